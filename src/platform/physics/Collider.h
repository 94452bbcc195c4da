#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class btCollisionShape;
class btCollisionObject;
class PhysicsWorld;
class RigidBody;

// Base of every collider. An enabled collider on an active object is in its
// client's physics world: alone (static, or following its transform), or as
// a part of the nearest rigid body above it. Triggers report overlaps
// instead of pushing, and queries hit them unless told otherwise.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    float Friction() const { return friction_; }
    void SetFriction(float friction);
    float Bounciness() const { return bounciness_; }
    void SetBounciness(float bounciness);

    // The rigid body this collider is a part of, or null when it is static.
    RigidBody* AttachedRigidBody() const { return body_; }
    // The object that receives this collider's contacts: its rigid body's, else its own.
    SceneObject& ContactReceiver() const;
    // A number unique in its world (by order of entry), 0 while not in a world.
    int Id() const { return id_; }
    bool InWorld() const { return world_ != nullptr; }

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestruction() override;

    // The shape in the collider's own frame with the object's scale applied;
    // the centre offset is applied by the world.
    virtual std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) = 0;
    virtual Vector3 ShapeCenter() const { return Vector3(0); }
    // Volume with scale, to weigh the parts of a body for its centre of mass.
    virtual float Volume(const Vector3& scale) const = 0;
    // Concave shapes (meshes, terrain) stay separate objects even under a rigid body.
    virtual bool Convex() const { return true; }
    // Subclasses call this when their size changes; the world rebuilds the shape.
    void ShapeChanged();
    // False, with a log line naming `where`, for a size or centre beyond the world's range
    // (one that is not finite is taken, and made the smallest size or zero).
    bool AcceptSize(float value, const char* where) const;
    bool AcceptCenter(const Vector3& value, const char* where) const;

private:
    friend class PhysicsWorld;
    friend class RigidBody;

    // The shape with this scale, or an empty one (with a log line) when the scale
    // makes it larger than the world's range.
    std::unique_ptr<btCollisionShape> BuildShape(const Vector3& scale);

    PhysicsWorld* world_ = nullptr;
    RigidBody* body_ = nullptr;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<btCollisionObject> object_;  // when standing alone
    int id_ = 0;
    int childIndex_ = -1;  // its place in the body's compound shape
    int layer_ = 0;
    Vector3 scale_{1};
    Vector3 lastPosition_{0};
    Quaternion lastRotation_ = Math::Identity();
    bool isTrigger_ = false;
    float friction_ = 0.6f;
    float bounciness_ = 0;
};
