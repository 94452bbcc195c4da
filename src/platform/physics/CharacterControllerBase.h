#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class CharacterMovement;
class GroundDetection;

// The base of a character controller: every physics step it runs its input
// step, then its move step, which asks for the desired velocity and moves the
// body with its CharacterMovement. The game writes MoveDirection, Jump and
// TargetSpeed, and may replace any of the three steps. Switched on and off
// with SetEnabled.
class CharacterControllerBase : public Component {
public:
    // World space; its length (kept to 1 or less) scales the speed.
    Vector3 MoveDirection{0};
    bool Jump = false;
    // m/s at full length of MoveDirection.
    float TargetSpeed = 5;
    float Acceleration = 50;
    float Deceleration = 20;
    // Share of the acceleration left in the air.
    float AirControl = 0.2f;
    float JumpHeight = 1;

    CharacterMovement* Movement() const { return movement_.Get(); }
    GroundDetection* Detection() const;
    bool IsGrounded() const;
    bool IsJumping() const { return isJumping_; }

    void OnCreate() override;
    void OnPhysicsStep() override;

protected:
    // The base reads no input; a derived controller may.
    virtual void InputStep() {}
    virtual Vector3 DesiredVelocityStep();
    virtual void MoveStep();

private:
    // Puts back the last good value of a setting that is not finite.
    void KeepFinite(float& field, float& lastGood, const char* name);

    Ref<CharacterMovement> movement_;
    float goodSpeed_ = 5, goodAcceleration_ = 50, goodDeceleration_ = 20, goodAirControl_ = 0.2f;
    bool jumpHeld_ = false;
    bool isJumping_ = false;
};
