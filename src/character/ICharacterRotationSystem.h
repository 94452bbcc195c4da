#pragma once

#include "platform/engine/Math.h"

class Transform;

// A character's aim: the body that turns about the vertical axis and the
// spine that pitches. Players (PlayerCharacterRotationSystem) and bots have their own implementations.
class ICharacterRotationSystem {
public:
    virtual ~ICharacterRotationSystem() = default;

    virtual Transform* BodyTransform() const = 0;
    virtual Transform* SpineTransform() const = 0;
    // The look input of this frame (x turns the body, y tilts the spine), already scaled by the
    // player's sensitivity; the local player's input mapping calls it every frame.
    virtual void Rotate(const Vector2& inputValue) = 0;
};
