/*
 * Answers from the collider a hit holds: the attached body's transform comes before the collider's
 * own, and both getters return null when the handle resolves to nothing.
 */
#include "platform/physics/RaycastHit.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"

RigidBody* RaycastHit::GetRigidBody() const {
    Collider* c = collider_.Get();
    return c ? c->AttachedRigidBody() : nullptr;
}

Transform* RaycastHit::GetTransform() const {
    Collider* c = collider_.Get();
    if (!c) return nullptr;
    return c->AttachedRigidBody() ? &c->AttachedRigidBody()->GetTransform() : &c->GetTransform();
}

void RaycastHit::SetCollider(Collider* collider) { collider_ = collider; }
