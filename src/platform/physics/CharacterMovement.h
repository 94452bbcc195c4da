#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/GroundDetection.h"

class CapsuleCollider;
class RigidBody;

// The character controller's movement: moves its rigid body's capsule once
// per physics step with Bullet sweeps, sliding along what it meets, keeping
// to the ground while walking, falling under gravity no faster than
// MaxFallSpeed, and refusing slopes steeper than SlopeLimit. While enabled it
// drives the body (which Bullet then treats as kinematic); needs a
// RigidBody and a CapsuleCollider on its object, and adds a GroundDetection.
class CharacterMovement : public Component {
public:
    static constexpr float SKIN = 0.02f;

    // m/s, downwards.
    float MaxFallSpeed = 20;
    // Degrees, 0..89: steeper surfaces stop an uphill move and are slid down.
    float SlopeLimit = 45;
    float GravityScale = 1;
    // Ground closer than this below the feet holds a walking character down (m).
    float SnapDistance = 0.35f;

    bool IsGrounded() const { return isGrounded_; }
    bool WasGrounded() const { return wasGrounded_; }
    const GroundHit& Ground() const;
    Vector3 Velocity() const { return velocity_; }
    void SetVelocity(const Vector3& velocity);
    GroundDetection* Detection() const { return detection_.Get(); }

    // One physics step towards `desiredVelocity`: horizontally by acceleration
    // (deceleration when it is zero, scaled by airControl in the air); a
    // positive vertical part climbs instead of falling.
    void Move(Vector3 desiredVelocity, float acceleration, float deceleration, float airControl);
    // Leaves the ground at this upward speed at the next Move.
    void ApplyJump(float upwardSpeed);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    Vector3 Slide(Vector3 position, Vector3 delta, bool walking);
    bool Resolve();
    // Walkable ground, or the edge of a step with walkable ground right below the feet.
    bool Supports(const GroundHit& ground, const Vector3& position, float slopeLimit) const;

    Ref<RigidBody> body_;
    Ref<CapsuleCollider> capsule_;
    Ref<GroundDetection> detection_;
    Vector3 velocity_{0};
    // Where the last move left the body, and whether its sweeps ended pressed against something.
    Vector3 lastPosition_{0};
    GroundHit lastGround_;
    bool lastSupported_ = false;
    float goodGravityScale_ = 1;
    bool pressed_ = true;
    int stepsSinceFreed_ = 0;
    float pendingJump_ = 0;
    bool isGrounded_ = false;
    bool wasGrounded_ = false;
    bool jumping_ = false;
    bool warned_ = false;
};
