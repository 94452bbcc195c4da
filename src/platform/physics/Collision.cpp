/*
 * Finds the object carrying the other collider, not its rigid body's owner.
 */
#include "platform/physics/Collision.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"

SceneObject* Collision::OtherObject() const {
    Collider* c = OtherCollider.Get();
    return c ? &c->Owner() : nullptr;
}
