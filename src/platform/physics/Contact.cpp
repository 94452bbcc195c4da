/*
 * Gives the other collider's own object, even when a body owns it.
 */
#include "platform/physics/Contact.h"

#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"

SceneObject* Contact::OtherObject() const {
    Collider* c = OtherCollider.Get();
    return c ? &c->Owner() : nullptr;
}
