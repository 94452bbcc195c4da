/*
 * Keeps walking, running and jump state from the input calls and turns it into rigid body velocity
 * in the physics step. Move, Run and Jump check CanMove when they are called; the physics step
 * uses the state they left.
 */
#include "support/StandInMovementSystem.h"

#include "character/Character.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"

void StandInMovementSystem::InstallOn(Character& character) {
    if (character.MovementSystem) return;
    auto* system = character.Owner().Add<StandInMovementSystem>();
    character.MovementSystem.Set(system);
    // The character switches its movement on for the owner only.
    NetworkView* view = character.Get<NetworkView>();
    // A character without a view counts as local and stays enabled.
    system->SetEnabled(!view || view->IsMine());
}

void StandInMovementSystem::OnCreate() {
    character_ = Get<Character>();
    body_ = Get<RigidBody>();
}

bool StandInMovementSystem::CanMove() const {
    Character* c = character_.Get();
    return c && c->IsLive && !c->IsDelivery && !c->IsKnockedDown;
}

// Callbacks are raised on a change only, so repeating the same input raises nothing. Running wins
// over walking: a Move during a run ends the walk. The direction is stored even when the character
// can't move.
void StandInMovementSystem::Move(bool value, const Vector2& moveDirection) {
    direction_ = moveDirection;
    bool walking = value && CanMove() && !running_;
    if (walking && !moving_) {
        moving_ = true;
        ++StartMoves;
        startMove_.Raise();
    } else if (!walking && moving_) {
        moving_ = false;
        endMove_.Raise();
    }
}

void StandInMovementSystem::Run(bool value) {
    bool running = value && CanMove();
    if (running && !running_) {
        // The state changes before the callback, so a handler that asks IsRunning() sees the new
        // value.
        running_ = true;
        ++StartRuns;
        startRun_.Raise();
    } else if (!running && running_) {
        running_ = false;
        endRun_.Raise();
    }
}

// Only a fresh press counts: holding the button gives one jump, and a press made while unable to
// move is used up until release.
void StandInMovementSystem::Jump(bool value) {
    if (value && !jumpHeld_ && CanMove()) jumpPending_ = true;
    jumpHeld_ = value;
}

void StandInMovementSystem::OnPhysicsStep() {
    Character* c = character_.Get();
    RigidBody* body = body_.Get();
    if (!c || !body || body->IsKinematic()) return;
    Transform* facing = &GetTransform();
    if (ICharacterRotationSystem* rotation = c->RotationSystem.Get())
        if (Transform* t = rotation->BodyTransform()) facing = t;
    // Flattened and normalized again, so that a tilted facing doesn't lower the speed.
    Vector3 forward = Math::Normalized(Vector3(facing->Forward().x, 0, facing->Forward().z));
    Vector3 right = Math::Normalized(Vector3(facing->Right().x, 0, facing->Right().z));
    Vector3 horizontal{0};
    if (running_)
        horizontal = forward * RunSpeed;
    else if (moving_)
        horizontal = (right * direction_.x + forward * direction_.y) * WalkSpeed;
    // Vertical velocity is kept unless a jump is pending, so falling goes on. Walking with
    // direction (0, 1) gives 2.5 along forward.
    Vector3 velocity = body->Velocity();
    velocity.x = horizontal.x;
    velocity.z = horizontal.z;
    if (jumpPending_) velocity.y = JumpSpeed;
    jumpPending_ = false;
    body->SetVelocity(velocity);
}
