#pragma once

#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"

class Collider;
class RigidBody;
class SceneObject;

// One point of a contact, seen from the object that receives it: the normal
// points from the other collider towards this one.
struct ContactPoint {
    Vector3 Point{0};
    Vector3 Normal{0};
    // Negative when the colliders overlap.
    float Separation = 0;
    float Impulse = 0;
};

// A solid contact as the receiving object sees it (OnContactBegin, Stay, End).
struct Contact {
    Ref<Collider> OtherCollider;
    Ref<RigidBody> OtherRigidBody;
    // The receiving side's own collider.
    Ref<Collider> ThisCollider;
    // Empty for an exit.
    std::vector<ContactPoint> Points;
    // The other body's velocity minus this one's, before the step resolved the contact.
    Vector3 RelativeVelocity{0};
    // Total impulse the step applied to this side.
    Vector3 Impulse{0};

    SceneObject* OtherObject() const;
};
