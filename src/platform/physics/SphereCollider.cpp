#include "platform/physics/SphereCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"

using namespace bullet_convert;

void SphereCollider::SetCenter(const Vector3& center) {
    center_ = FiniteOrZero(center);
    ShapeChanged();
}
void SphereCollider::SetRadius(float radius) {
    radius_ = Positive(radius);
    ShapeChanged();
}
std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(const Vector3& scale) {
    float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return std::make_unique<btSphereShape>(std::max(radius_ * s, MIN_SIZE));
}
float SphereCollider::Volume(const Vector3& scale) const {
    float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    float r = radius_ * s;
    return 4.0f / 3.0f * Math::Pi * r * r * r;
}
