#pragma once

#include "character/ICharacterMovementSystem.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/CharacterControllerBase.h"

class Character;
class GroundDetection;
class NetworkView;
class Transform;

// Moves a player's character on the character-controller base: walking and
// running relative to where the body faces, jumping, climbing ladders, the
// slow fall under the parachute and its end on the ground, and the rescue of
// a character that fell through the map. Move, Run and Jump keep the walking
// and running states on every copy (copies get them from the network view);
// only the owner's copy, where Character switches it on, moves the body.
class PlayerCharacterMovementSystem : public CharacterControllerBase, public ICharacterMovementSystem {
public:
    // Layer mask of ladders (layer 22).
    static constexpr int LADDER_LAYER = 0x400000;
    static constexpr float LADDER_CHECK_RADIUS = 0.24f;
    static constexpr float LADDER_CHECK_AHEAD = 0.8f;
    static constexpr float LADDER_CHECK_UP = 0.2f;
    static constexpr float LADDER_LIMIT = 89;
    static constexpr float GROUND_LIMIT = 50;
    // Below this height a character has fallen through the map and is lifted RESCUE_LIFT metres.
    static constexpr float RESCUE_HEIGHT = -20;
    static constexpr float RESCUE_LIFT = 80;

    // The character's body (its object); its right and forward axes orient the move.
    Ref<SceneObject> BodyTransform;
    float maxNormalFallSpeed = 20;
    float maxLandingFallSpeed = 5;

    float WalkSpeed() const { return walkSpeed_; }
    float RunSpeed() const { return runSpeed_; }
    // Store max(0, value); a value that is not a number is refused and the old one kept.
    void SetWalkSpeed(float value);
    void SetRunSpeed(float value);
    // True selects the walking speed, false the running speed.
    bool Walk() const { return walk_; }

    Event<>& EventStartMove() override { return eventStartMove_; }
    Event<>& EventEndMove() override { return eventEndMove_; }
    Event<>& EventStartRun() override { return eventStartRun_; }
    Event<>& EventEndRun() override { return eventEndRun_; }
    // Never raised by the player's locomotion (nor EventJump).
    Event<>& EventStartFalling() override { return eventStartFalling_; }
    // Raised when a parachute descent touches the ground.
    Event<>& EventEndFalling() override { return eventEndFalling_; }
    Event<>& EventJump() override { return eventJump_; }

    bool IsMoving() const override { return isMoving_; }
    bool IsRunning() const override { return isRunning_; }
    bool IsFalling() const override { return false; }
    bool IsLanding() const override { return isLanding_; }
    bool IsUsesLadder() const override { return isUsesLadder_; }
    Vector2 MoveDirection() const override { return moveDirection_; }

    void SetEnabled(bool enabled) override { Component::SetEnabled(enabled); }
    void Move(bool value, const Vector2& moveDirection) override;
    void Run(bool value) override;
    void Jump(bool value) override;

    void OnCreate() override;
    void OnDestruction() override;
    void OnPhysicsStep() override;

protected:
    Vector3 DesiredVelocityStep() override;
    void MoveStep() override;

private:
    static void StoreSpeed(float& speed, float value, const char* name);
    // Live, not carried and not knocked down.
    bool MayMove() const;
    bool IsOwner() const;
    Transform& Body() const;
    void OnStartLanding(Character* c);
    void OnEndLanding(Character* c);

    Ref<Character> character_;
    Ref<NetworkView> view_;
    Event<> eventStartMove_, eventEndMove_, eventStartRun_, eventEndRun_, eventStartFalling_, eventEndFalling_, eventJump_;
    bool isMoving_ = false;
    bool isRunning_ = false;
    bool isLanding_ = false;
    bool isUsesLadder_ = false;
    Vector2 moveDirection_{0};
    float walkSpeed_ = 2.5f;
    float runSpeed_ = 5;
    bool walk_ = false;
    Subscriptions subscriptions_;
};
