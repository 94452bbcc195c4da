/*
 * Ties a collider's stay in the physics world to its component life and turns changed settings
 * into rebuilds. The world pointer gates both: while it is null, setters just store their value
 * and removal is skipped. BuildShape measures the scaled shape, which the checks on single values
 * cannot judge.
 */
#include "platform/physics/Collider.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

Collider::Collider() = default;

Collider::~Collider() {
    // Runs before the members are destroyed, so the world is told while shape and object still
    // exist.
    if (world_) world_->RemoveCollider(*this);
}

void Collider::OnActivate() { PhysicsWorld::Current().AddCollider(*this); }

void Collider::OnDeactivate() {
    if (world_) world_->RemoveCollider(*this);
}

void Collider::OnDestruction() {
    if (world_) world_->RemoveCollider(*this);
}

void Collider::SetIsTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    ShapeChanged();
}

void Collider::SetFriction(float friction) {
    // NaN and infinity become 0 rather than keeping the old value; there is no upper bound.
    friction_ = std::isfinite(friction) ? std::max(friction, 0.0f) : 0.0f;
    ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
    bounciness_ = std::isfinite(bounciness) ? Math::Clamp01(bounciness) : 0.0f;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    if (world_) world_->RebuildCollider(*this);
}

SceneObject& Collider::ContactReceiver() const { return body_ ? body_->Owner() : Owner(); }

bool Collider::AcceptSize(float value, const char* where) const {
    // Negated so that NaN, for which the comparison is false, is accepted.
    if (!(std::fabs(value) > bullet_convert::WORLD_LIMIT)) return true;
    Log::Warning("{} - {} refused {}: beyond {} m", where, Owner().Name(), value, bullet_convert::WORLD_LIMIT);
    return false;
}

bool Collider::AcceptCenter(const Vector3& value, const char* where) const {
    if (!bullet_convert::Finite(value) || bullet_convert::WithinWorld(value)) return true;
    Log::Warning("{} - {} refused ({}, {}, {}): beyond {} m", where, Owner().Name(), value.x, value.y, value.z,
                 bullet_convert::WORLD_LIMIT);
    return false;
}

std::unique_ptr<btCollisionShape> Collider::BuildShape(const Vector3& scale) {
    std::unique_ptr<btCollisionShape> shape = CreateShape(scale);
    btVector3 low, high;
    shape->getAabb(btTransform::getIdentity(), low, high);
    // Full width per axis, not half: a sphere of radius 3 measures about 6.
    Vector3 extent = bullet_convert::ToGlm(high - low);
    if (!bullet_convert::WithinWorld(extent)) {
        Log::Warning("Collider::BuildShape - {} left out: its scale ({}, {}, {}) makes it larger than {} m", Owner().Name(),
                     scale.x, scale.y, scale.z, bullet_convert::WORLD_LIMIT);
        // Callers still get a non-null shape, one that collides with nothing.
        shape = std::make_unique<btEmptyShape>();
    }
    // Set last, so that a replacement shape also leads back to this collider.
    shape->setUserPointer(this);
    return shape;
}
