#include "platform/physics/Collider.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

Collider::Collider() = default;

Collider::~Collider() {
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
