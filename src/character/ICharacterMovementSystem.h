#pragma once

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"

// A character's locomotion; players (PlayerCharacterMovementSystem) and bots
// have their own implementations.
class ICharacterMovementSystem {
public:
    virtual ~ICharacterMovementSystem() = default;

    // Per-character callback lists.
    virtual Event<>& EventStartMove() = 0;
    virtual Event<>& EventEndMove() = 0;
    virtual Event<>& EventStartRun() = 0;
    virtual Event<>& EventEndRun() = 0;
    virtual Event<>& EventStartFalling() = 0;
    virtual Event<>& EventEndFalling() = 0;
    virtual Event<>& EventJump() = 0;

    virtual bool IsMoving() const = 0;
    virtual bool IsRunning() const = 0;
    virtual bool IsFalling() const = 0;
    virtual bool IsLanding() const = 0;
    virtual bool IsUsesLadder() const = 0;
    // The last direction given to Move (x right, y forward).
    virtual Vector2 MoveDirection() const = 0;

    virtual void SetEnabled(bool enabled) = 0;
    virtual void Move(bool value, const Vector2& moveDirection) = 0;
    virtual void Run(bool value) = 0;
    virtual void Jump(bool value) = 0;
};
