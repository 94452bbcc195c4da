#pragma once

class Transform;

// A character's aim: the body that turns about the vertical axis and the
// spine that pitches. Players (PlayerCharacterRotationSystem) and bots have their own implementations.
class ICharacterRotationSystem {
public:
    virtual ~ICharacterRotationSystem() = default;

    virtual Transform* BodyTransform() const = 0;
    virtual Transform* SpineTransform() const = 0;
};
