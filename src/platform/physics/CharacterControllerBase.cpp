/*
 * Turns the game-facing fields into one CharacterMovement move per physics step. Input runs before
 * the move, so values it writes count in the same step. The move step repairs its settings, queues
 * a jump if one is due, then moves.
 */
#include "platform/physics/CharacterControllerBase.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/PhysicsWorld.h"

void CharacterControllerBase::OnCreate() {
    movement_ = Get<CharacterMovement>();
    if (!movement_) movement_ = Owner().Add<CharacterMovement>();
}

GroundDetection* CharacterControllerBase::Detection() const {
    CharacterMovement* m = movement_.Get();
    return m ? m->Detection() : nullptr;
}

bool CharacterControllerBase::IsGrounded() const {
    CharacterMovement* m = movement_.Get();
    return m && m->IsGrounded();
}

void CharacterControllerBase::OnPhysicsStep() {
    InputStep();
    MoveStep();
}

Vector3 CharacterControllerBase::DesiredVelocityStep() {
    Vector3 direction = MoveDirection;
    float length = glm::length(direction);
    // Without this, an infinite length would turn the direction into NaN below.
    if (!std::isfinite(length)) return Vector3(0);
    // Length 2 is cut to 1, while 0.5 stays and gives 2.5 m/s at speed 5.
    if (length > 1) direction /= length;
    return direction * TargetSpeed;
}

void CharacterControllerBase::KeepFinite(float& field, float& lastGood, const char* name) {
    if (std::isfinite(field)) {
        lastGood = field;
        return;
    }
    Log::Warning("CharacterControllerBase::MoveStep - {} refused {} {}, keeps {}", Owner().Name(), name, field, lastGood);
    field = lastGood;
}

void CharacterControllerBase::MoveStep() {
    CharacterMovement* m = movement_.Get();
    if (!m || !m->IsActivated()) return;
    KeepFinite(TargetSpeed, goodSpeed_, "TargetSpeed");
    KeepFinite(Acceleration, goodAcceleration_, "Acceleration");
    KeepFinite(Deceleration, goodDeceleration_, "Deceleration");
    KeepFinite(AirControl, goodAirControl_, "AirControl");
    // A held jump flag jumps once; it has to be let go before the next jump.
    bool jumpNow = Jump && !jumpHeld_ && m->IsGrounded();
    if (!Jump) jumpHeld_ = false;
    if (jumpNow) {
        // The take-off speed that just reaches the height: gravity 9.81 and 1 m give sqrt(19.62),
        // about 4.43 m/s.
        float gravity = std::fabs(PhysicsWorld::Current().Gravity().y * m->GravityScale);
        m->ApplyJump(std::sqrt(2 * gravity * std::max(JumpHeight, 0.0f)));
        jumpHeld_ = true;
        isJumping_ = true;
    }
    // Has to follow ApplyJump, which only stores the speed that this call uses up.
    m->Move(DesiredVelocityStep(), Acceleration, Deceleration, AirControl);
    // Skipped in the jump's own step, so the flag lasts until a later step ends grounded.
    if (!jumpNow && m->IsGrounded()) isJumping_ = false;
}
