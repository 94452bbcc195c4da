/*
 * Builds a Bullet sphere from a stored centre and radius; each setter returns early on a refused
 * value and otherwise stores it before calling ShapeChanged.
 */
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
    if (!AcceptCenter(center, "SphereCollider::SetCenter")) return;
    center_ = FiniteOrZero(center);
    ShapeChanged();
}
void SphereCollider::SetRadius(float radius) {
    if (!AcceptSize(radius, "SphereCollider::SetRadius")) return;
    radius_ = Positive(radius);
    ShapeChanged();
}
std::unique_ptr<btCollisionShape> SphereCollider::CreateShape(const Vector3& scale) {
    return std::make_unique<btSphereShape>(RoundRadius(radius_, scale));
}
float SphereCollider::Volume(const Vector3& scale) const {
    float r = RoundRadius(radius_, scale);
    return 4.0f / 3.0f * Math::Pi * r * r * r;
}
