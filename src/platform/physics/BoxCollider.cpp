/*
 * Keeps a box's centre and size and turns them into a Bullet shape for a given scale. The setters
 * drop a value that the Accept checks turn down, and call ShapeChanged only after storing a new
 * one.
 */
#include "platform/physics/BoxCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"

using namespace bullet_convert;

void BoxCollider::SetCenter(const Vector3& center) {
    if (!AcceptCenter(center, "BoxCollider::SetCenter")) return;
    center_ = FiniteOrZero(center);
    ShapeChanged();
}
void BoxCollider::SetSize(const Vector3& size) {
    // All three sides are checked before any is stored, so a refused size leaves the old one
    // whole.
    if (!AcceptSize(size.x, "BoxCollider::SetSize") || !AcceptSize(size.y, "BoxCollider::SetSize") ||
        !AcceptSize(size.z, "BoxCollider::SetSize"))
        return;
    size_ = Vector3(Positive(size.x), Positive(size.y), Positive(size.z));
    ShapeChanged();
}
std::unique_ptr<btCollisionShape> BoxCollider::CreateShape(const Vector3& scale) {
    Vector3 half = Abs(size_ * scale) * 0.5f;
    // Bullet takes half extents. Size 1 under scale (2, -1, 0) gives (1, 0.5, 0.0005): mirrored
    // sides count as positive and flat ones keep a minimum.
    half = glm::max(half, Vector3(MIN_SIZE * 0.5f));
    auto shape = std::make_unique<btBoxShape>(ToBt(half));
    float smallest = std::min({half.x, half.y, half.z});
    // Bullet's margin lies inside the box, so it must stay smaller than the thinnest half side.
    shape->setMargin(std::min(0.04f, smallest * 0.5f));
    return shape;
}
float BoxCollider::Volume(const Vector3& scale) const {
    Vector3 s = Abs(size_ * scale);
    return s.x * s.y * s.z;
}
