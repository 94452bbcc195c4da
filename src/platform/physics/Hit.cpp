/*
 * Answers who was hit from the stored collider reference; without a collider both lookups return
 * null.
 */
#include "platform/physics/Hit.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

RigidBody* Hit::GetRigidBody() const {
    Collider* c = collider_.Get();
    return c ? c->AttachedRigidBody() : nullptr;
}

Transform* Hit::GetTransform() const {
    Collider* c = collider_.Get();
    if (!c) return nullptr;
    // A part of a body yields the body's transform, not its own.
    return c->AttachedRigidBody() ? &c->AttachedRigidBody()->GetTransform() : &c->GetTransform();
}

void Hit::SetCollider(Collider* collider) { collider_ = collider; }
