#pragma once

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class Collider;
class RigidBody;
class Transform;

// What a ray or a sweep hit. A sweep that starts inside a collider reports
// it at distance 0 with the point zero and the normal against the sweep.
struct Hit {
    Vector3 Point{0};
    Vector3 Normal{0};
    float Distance = 0;

    Collider* GetCollider() const { return collider_.Get(); }
    // The rigid body the collider belongs to, or null for a static collider.
    RigidBody* GetRigidBody() const;
    // The transform of the collider's rigid body, or of the collider when it has none.
    Transform* GetTransform() const;
    void SetCollider(Collider* collider);

private:
    Ref<Collider> collider_;
};
