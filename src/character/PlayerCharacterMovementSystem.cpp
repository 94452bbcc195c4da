/*
 * Turns walk, run and jump requests into the direction, speed and jump flag that the base
 * controller works with. Move, Run and Jump record the request; MoveStep then drops it if the
 * character may not move, adds the ladder climb and detects the end of a parachute descent.
 * OnPhysicsStep looks for ladders after the base's step and lifts a character that fell too low.
 * Move and Run write the same base direction, so their order within a frame matters.
 */
#include "character/PlayerCharacterMovementSystem.h"

#include <algorithm>
#include <cmath>

#include "character/Character.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/GroundDetection.h"
#include "platform/physics/Physics.h"
#include "platform/rooms/NetworkView.h"

void PlayerCharacterMovementSystem::OnCreate() {
    CharacterControllerBase::OnCreate();
    character_ = Get<Character>();
    view_ = Get<NetworkView>();
    // The event names the character it concerns, and both handlers ignore any but their own. The
    // callbacks hold this object, which is why OnDestruction drops the subscriptions.
    subscriptions_ += Character::EventStartLanding->Subscribe([this](Character* c) { OnStartLanding(c); });
    subscriptions_ += Character::EventEndLanding->Subscribe([this](Character* c) { OnEndLanding(c); });
}

void PlayerCharacterMovementSystem::OnDestruction() { subscriptions_.Clear(); }

void PlayerCharacterMovementSystem::SetWalkSpeed(float value) { StoreSpeed(walkSpeed_, value, "walkSpeed"); }
void PlayerCharacterMovementSystem::SetRunSpeed(float value) { StoreSpeed(runSpeed_, value, "runSpeed"); }

void PlayerCharacterMovementSystem::StoreSpeed(float& speed, float value, const char* name) {
    // Without this test std::max(0.0f, NaN) would return 0 and stop the character instead of
    // keeping its old speed.
    if (std::isnan(value)) {
        Log::Warning("PlayerCharacterMovementSystem::{} - refused {}, keeps {}", name, value, speed);
        return;
    }
    speed = std::max(0.0f, value);
}

bool PlayerCharacterMovementSystem::MayMove() const {
    Character* c = character_.Get();
    return c && c->IsLive && !c->IsDelivery && !c->IsKnockedDown;
}

bool PlayerCharacterMovementSystem::IsOwner() const {
    NetworkView* view = view_.Get();
    // Without a network view the character counts as owned, so it can still be moved.
    return !view || view->IsMine();
}

Transform& PlayerCharacterMovementSystem::Body() const {
    SceneObject* body = BodyTransform.Get();
    return body ? body->GetTransform() : GetTransform();
}

void PlayerCharacterMovementSystem::Move(bool value, const Vector2& moveDirection) {
    // Input that is not a number moves nowhere.
    Vector2 direction = std::isfinite(moveDirection.x) && std::isfinite(moveDirection.y) ? moveDirection : Vector2(0);
    moveDirection_ = direction;
    // Walking and running exclude each other: once isRunning_ is set, the next Move call ends the
    // walk and raises its end event, even while the input is held.
    bool walking = value && MayMove() && !isRunning_;
    if (walking && !isMoving_) {
        isMoving_ = true;
        eventStartMove_.Raise();
    } else if (!walking && isMoving_) {
        isMoving_ = false;
        eventEndMove_.Raise();
        direction = Vector2(0);
    }
    if (!IsOwner()) return;
    Transform& body = Body();
    // Input (0, 1) gives the body's forward axis and (1, 0) its right axis, so the move follows
    // the facing at the time of the call.
    CharacterControllerBase::MoveDirection = body.Right() * direction.x + body.Forward() * direction.y;
}

void PlayerCharacterMovementSystem::Run(bool value) {
    bool running = value && MayMove();
    if (running && !isRunning_) {
        isRunning_ = true;
        eventStartRun_.Raise();
    } else if (!running && isRunning_) {
        isRunning_ = false;
        eventEndRun_.Raise();
    }
    // Other copies leave here with the state and events updated but the base's input untouched. On
    // the owner's copy Run has to come after Move, or Move's direction replaces the straight run.
    if (!IsOwner()) return;
    // Running always goes straight ahead at full length.
    if (running) CharacterControllerBase::MoveDirection = Body().Forward();
    walk_ = !running;
}

void PlayerCharacterMovementSystem::Jump(bool value) {
    Character* c = character_.Get();
    // A carried character passes this test, but MoveStep clears its jump before the base's step.
    if (c && c->IsLive && !c->IsKnockedDown) CharacterControllerBase::Jump = value;
}

Vector3 PlayerCharacterMovementSystem::DesiredVelocityStep() {
    TargetSpeed = walk_ ? walkSpeed_ : runSpeed_;
    return CharacterControllerBase::DesiredVelocityStep();
}

void PlayerCharacterMovementSystem::OnPhysicsStep() {
    // Whatever the base does here still sees the ladder flag and limits found in the previous
    // step.
    CharacterControllerBase::OnPhysicsStep();

    Transform& t = GetTransform();
    // With the radius of 0.24, the sphere covers 0.56 to 1.04 ahead of the character at the
    // probe's height.
    Vector3 probe = t.Position() + LADDER_CHECK_AHEAD * Body().Forward() + LADDER_CHECK_UP * Math::Up;
    isUsesLadder_ = Physics::AnyInSphere(probe, LADDER_CHECK_RADIUS, LADDER_LAYER);
    // Set anew in each step, so leaving a ladder brings the limit back from 89 to 50.
    float limit = isUsesLadder_ ? LADDER_LIMIT : GROUND_LIMIT;
    if (GroundDetection* detection = Detection()) detection->GroundLimit = limit;
    if (CharacterMovement* movement = Movement()) movement->SlopeLimit = limit;

    Vector3 position = t.Position();
    if (position.y < RESCUE_HEIGHT) {
        Log::Info("PlayerCharacterMovementSystem::OnPhysicsStep - {} fell through the map at {:.1f}, lifted {} m", Owner().Name(),
                  position.y, RESCUE_LIFT);
        // A character at -21 ends up at 59. Its velocity is cleared below so that the speed gained
        // in the fall is not carried on.
        t.SetPosition(position + RESCUE_LIFT * Math::Up);
        if (CharacterMovement* movement = Movement()) movement->SetVelocity(Vector3(0));
    }
}

void PlayerCharacterMovementSystem::MoveStep() {
    if (!MayMove()) {
        // Input stored before the character died, was knocked down or was picked up would
        // otherwise keep driving it.
        CharacterControllerBase::MoveDirection = Vector3(0);
        CharacterControllerBase::Jump = false;
        walk_ = true;
    }
    // Touching a ladder climbs it, with or without input; the climb is added for this step only.
    Vector3 given = CharacterControllerBase::MoveDirection;
    if (isUsesLadder_ && MayMove()) CharacterControllerBase::MoveDirection += Math::Up;
    CharacterControllerBase::MoveStep();
    // Without this a climb with no input would add up: (0, 1, 0) in the first step, (0, 2, 0) in
    // the second.
    CharacterControllerBase::MoveDirection = given;
    CharacterMovement* movement = Movement();
    // Tested after the base's step to use its result. The flag is cleared before the event, so a
    // descent raises it once and listeners already see IsLanding() as false.
    if (isLanding_ && movement && movement->IsGrounded()) {
        isLanding_ = false;
        eventEndFalling_.Raise();
    }
}

void PlayerCharacterMovementSystem::OnStartLanding(Character* c) {
    if (c != character_.Get()) return;
    isLanding_ = true;
    if (CharacterMovement* movement = Movement()) movement->MaxFallSpeed = maxLandingFallSpeed;
}

void PlayerCharacterMovementSystem::OnEndLanding(Character* c) {
    if (c != character_.Get()) return;
    // If this comes before the ground is touched, MoveStep no longer raises the end-of-fall event
    // for the descent.
    isLanding_ = false;
    if (CharacterMovement* movement = Movement()) movement->MaxFallSpeed = maxNormalFallSpeed;
}
