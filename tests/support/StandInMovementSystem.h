#pragma once

#include "character/ICharacterMovementSystem.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class Character;
class RigidBody;

// A small stand-in for a character's locomotion in tests: Move, Run and Jump
// keep the walking and running states and raise the callback lists as the
// player's locomotion does, and on the owner's client it drives the rigid
// body at the walking or running speed, relative to where the body faces.
class StandInMovementSystem : public Component, public ICharacterMovementSystem {
public:
    float WalkSpeed = 2.5f;
    float RunSpeed = 5;
    float JumpSpeed = 5;
    // Start callbacks raised so far on this copy.
    int StartMoves = 0;
    int StartRuns = 0;

    // Adds a stand-in to `character` unless it has a movement system already.
    static void InstallOn(Character& character);

    Event<>& EventStartMove() override { return startMove_; }
    Event<>& EventEndMove() override { return endMove_; }
    Event<>& EventStartRun() override { return startRun_; }
    Event<>& EventEndRun() override { return endRun_; }
    Event<>& EventStartFalling() override { return startFalling_; }
    Event<>& EventEndFalling() override { return endFalling_; }
    Event<>& EventJump() override { return jump_; }

    bool IsMoving() const override { return moving_; }
    bool IsRunning() const override { return running_; }
    bool IsFalling() const override { return false; }
    bool IsLanding() const override { return false; }
    bool IsUsesLadder() const override { return false; }
    Vector2 MoveDirection() const override { return direction_; }

    void SetEnabled(bool enabled) override { Component::SetEnabled(enabled); }
    void Move(bool value, const Vector2& moveDirection) override;
    void Run(bool value) override;
    void Jump(bool value) override;

private:
    void OnCreate() override;
    void OnPhysicsStep() override;
    bool CanMove() const;

    Ref<Character> character_;
    Ref<RigidBody> body_;
    Vector2 direction_{0};
    bool moving_ = false;
    bool running_ = false;
    bool jumpHeld_ = false;
    bool jumpPending_ = false;
    Event<> startMove_, endMove_, startRun_, endRun_, startFalling_, endFalling_, jump_;
};
