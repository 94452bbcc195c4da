#include "platform/physics/GroundDetection.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace {
constexpr float LIFT = 0.05f;          // the cast starts a little above the bottom sphere
constexpr float RADIUS_SHARE = 0.9f;   // a slimmer sphere does not catch walls beside the feet
}  // namespace

const GroundHit& GroundDetection::DetectGround(const Vector3& position, const CapsuleCollider& capsule,
                                               const RigidBody* self) {
    ground_ = GroundHit{};
    float radius = capsule.ScaledRadius();
    float height = capsule.ScaledHeight();
    Vector3 center = position + GetTransform().Rotation() * (capsule.Center() * GetTransform().LossyScale());
    Vector3 bottom = center - Math::Up * (height * 0.5f - radius);
    float probe = radius * RADIUS_SHARE;
    // The slimmer sphere sits this much higher in the bottom cap than the capsule's own.
    float inset = radius - probe;
    Vector3 start = bottom + Math::Up * LIFT;

    PhysicsWorld::Filter filter;
    filter.LayerMask = GroundMask & PhysicsWorld::Current().CollisionMask(Owner().Layer());
    filter.TriggerRule = Triggers::Ignore;
    filter.IgnoreBody = self;
    filter.OnlyFacing = true;
    Hit hit;
    float limit = std::clamp(GroundLimit, 0.0f, 89.0f);
    if (!PhysicsWorld::Current().CastCapsule(start, start, probe, -Math::Up, LIFT + inset + CastDistance, filter, &hit))
        return ground_;
    ground_.IsOnGround = true;
    ground_.Normal = hit.Normal;
    ground_.Angle = Math::Angle(hit.Normal, Math::Up);
    ground_.Distance = std::max(0.0f, hit.Distance - LIFT - inset);
    ground_.Point = start - Math::Up * hit.Distance - hit.Normal * probe;
    ground_.HitCollider = hit.GetCollider();
    ground_.IsValidGround = ground_.Angle <= limit;
    return ground_;
}
