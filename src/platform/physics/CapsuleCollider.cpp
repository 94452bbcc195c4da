/*
 * Keeps a capsule as a radius, a full height and an axis, and works out its scaled form on demand.
 * The shape, the volume and the public scaled sizes all go through RoundRadius and CapsuleHeight,
 * so they agree for the same scale.
 */
#include "platform/physics/CapsuleCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"

using namespace bullet_convert;

void CapsuleCollider::SetCenter(const Vector3& center) {
    if (!AcceptCenter(center, "CapsuleCollider::SetCenter")) return;
    center_ = FiniteOrZero(center);
    ShapeChanged();
}
void CapsuleCollider::SetRadius(float radius) {
    if (!AcceptSize(radius, "CapsuleCollider::SetRadius")) return;
    radius_ = Positive(radius);
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    if (!AcceptSize(height, "CapsuleCollider::SetHeight")) return;
    height_ = Positive(height);
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    // Checked before it is stored, because direction_ later serves as an index into the scale.
    if (axis < 0 || axis > 2) throw std::invalid_argument("CapsuleCollider::SetDirection - axis must be 0, 1 or 2");
    direction_ = axis;
    ShapeChanged();
}
namespace {
// The height along its axis with scale, the caps included; never less than the two caps.
float CapsuleHeight(float height, float scaledRadius, int axis, const Vector3& scale) {
    return std::max(height * std::fabs(scale[axis]), 2 * scaledRadius);
}
}  // namespace
// Uses the transform's present scale, whereas CreateShape and Volume use the one they are handed.
float CapsuleCollider::ScaledRadius() const { return RoundRadius(radius_, GetTransform().LossyScale(), direction_); }
float CapsuleCollider::ScaledHeight() const {
    Vector3 scale = GetTransform().LossyScale();
    return CapsuleHeight(height_, RoundRadius(radius_, scale, direction_), direction_, scale);
}
std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(const Vector3& scale) {
    float r = RoundRadius(radius_, scale, direction_);
    // Bullet wants the length between the cap centres. Radius 0.5 and height 2 along y under scale
    // (1, 3, 2) give r = 1, a height of 6 and a cylinder of 4. Under a small y scale the cylinder
    // shrinks to 0, which leaves a sphere.
    float cylinder = CapsuleHeight(height_, r, direction_, scale) - 2 * r;
    if (direction_ == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
    if (direction_ == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    // Bullet's plain capsule stands along y, which is axis 1.
    return std::make_unique<btCapsuleShape>(r, cylinder);
}
float CapsuleCollider::Volume(const Vector3& scale) const {
    float r = RoundRadius(radius_, scale, direction_);
    float cylinder = CapsuleHeight(height_, r, direction_, scale) - 2 * r;
    // The cylinder plus the two caps, which make one full sphere.
    return Math::Pi * r * r * (cylinder + 4.0f / 3.0f * r);
}
