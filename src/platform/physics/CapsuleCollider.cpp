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
    center_ = FiniteOrZero(center);
    ShapeChanged();
}
void CapsuleCollider::SetRadius(float radius) {
    radius_ = Positive(radius);
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
    height_ = Positive(height);
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) throw std::invalid_argument("CapsuleCollider::SetDirection - axis must be 0, 1 or 2");
    direction_ = axis;
    ShapeChanged();
}
namespace {
float CapsuleRadius(float radius, int axis, const Vector3& scale) {
    Vector3 s = Abs(scale);
    float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
    return std::max(radius * across, MIN_SIZE);
}
float CapsuleHeight(float height, float scaledRadius, int axis, const Vector3& scale) {
    float along = std::fabs(axis == 0 ? scale.x : axis == 1 ? scale.y : scale.z);
    return std::max(height * along, 2 * scaledRadius);
}
}  // namespace
float CapsuleCollider::ScaledRadius() const { return CapsuleRadius(radius_, direction_, GetTransform().LossyScale()); }
float CapsuleCollider::ScaledHeight() const {
    Vector3 scale = GetTransform().LossyScale();
    return CapsuleHeight(height_, CapsuleRadius(radius_, direction_, scale), direction_, scale);
}
std::unique_ptr<btCollisionShape> CapsuleCollider::CreateShape(const Vector3& scale) {
    float r = CapsuleRadius(radius_, direction_, scale);
    float cylinder = CapsuleHeight(height_, r, direction_, scale) - 2 * r;
    if (direction_ == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
    if (direction_ == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    return std::make_unique<btCapsuleShape>(r, cylinder);
}
float CapsuleCollider::Volume(const Vector3& scale) const {
    float r = CapsuleRadius(radius_, direction_, scale);
    float cylinder = CapsuleHeight(height_, r, direction_, scale) - 2 * r;
    return Math::Pi * r * r * (cylinder + 4.0f / 3.0f * r);
}
