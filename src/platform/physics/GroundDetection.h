#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class CapsuleCollider;
class Collider;
class RigidBody;

// What lies under a character's feet.
struct GroundHit {
    // Something solid lies within the cast distance below the feet.
    bool IsOnGround = false;
    // ... and its slope is within the ground limit.
    bool IsValidGround = false;
    Vector3 Point{0};
    Vector3 Normal{0, 1, 0};
    // Gap between the bottom of the capsule and the ground, along the vertical.
    float Distance = 0;
    // Slope in degrees (0 flat).
    float Angle = 0;
    Ref<Collider> HitCollider;
};

// The character controller's look for ground: a sphere swept down from the
// bottom of the capsule. Ground steeper than GroundLimit is not ground.
class GroundDetection : public Component {
public:
    // Degrees, 0..89.
    float GroundLimit = 60;
    // How far below the feet ground is looked for (m).
    float CastDistance = 0.5f;
    // Layers that can be ground; the layer collision matrix narrows it further.
    int GroundMask = ~0;

    const GroundHit& Ground() const { return ground_; }
    bool IsOnGround() const { return ground_.IsOnGround; }
    bool IsValidGround() const { return ground_.IsValidGround; }

    // Looks for ground under the capsule when its object stands at `position`.
    const GroundHit& DetectGround(const Vector3& position, const CapsuleCollider& capsule, const RigidBody* self);

private:
    GroundHit ground_;
};
