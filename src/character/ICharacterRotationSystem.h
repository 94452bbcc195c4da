#pragma once

class Transform;

// A character's aim: the body that turns about the vertical axis and the
// spine that pitches. Players and bots have their own implementations (none exists yet).
class ICharacterRotationSystem {
public:
    virtual ~ICharacterRotationSystem() = default;

    virtual Transform* BodyTransform() const = 0;
    virtual Transform* SpineTransform() const = 0;
};
