#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class btRigidBody;
class btCompoundShape;
class btCollisionShape;
class Collider;
class PhysicsWorld;
struct BodyMotionState;

enum class ForceKind { Force, Acceleration, Impulse, VelocityChange };
enum class RigidBodyInterpolation { None, Interpolate, Extrapolate };

// A body the physics world moves. Its solid colliders (on its object and on
// descendants without a body of their own) are its shape; their contacts are
// reported to its object. After each step a dynamic body writes its pose to
// the transform; a transform moved by code teleports the body, and a
// kinematic body follows its transform.
class RigidBody : public Component {
public:
    RigidBody();
    ~RigidBody() override;

    float Mass() const { return mass_; }
    // Kept at 0.0001 or more.
    void SetMass(float mass);
    bool IsKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool kinematic);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool useGravity);
    // Linear and angular drag per second (0 = none).
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool FreezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool freeze);
    // Poses between steps for drawing; headless the transform keeps the step's pose.
    RigidBodyInterpolation Interpolation = RigidBodyInterpolation::None;

    Vector3 Velocity() const;
    void SetVelocity(const Vector3& velocity);
    // Radians per second.
    Vector3 AngularVelocity() const;
    void SetAngularVelocity(const Vector3& velocity);
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;

    // Local to the body's object. Computed from the colliders (by volume) until set.
    Vector3 CenterOfMass() const;
    void SetCenterOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 WorldCenterOfMass() const;

    // The body's pose as the physics world has it.
    Vector3 Position() const;
    Quaternion Rotation() const;
    // Physics moves: a kinematic body travels there during the next step
    // (pushing what is in its way); a dynamic body is placed there at once.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    void AddForce(const Vector3& force, ForceKind mode = ForceKind::Force);
    void AddRelativeForce(const Vector3& force, ForceKind mode = ForceKind::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceKind mode = ForceKind::Force);
    void AddTorque(const Vector3& torque, ForceKind mode = ForceKind::Force);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    // Pose to draw `sinceStep` seconds after the last step, by the interpolation mode.
    Vector3 DrawPosition(float sinceStep) const;

    // Solid colliders that make the body's shape, in the order of their ids.
    const std::vector<Collider*>& Parts() const { return parts_; }

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestruction() override;

private:
    friend class PhysicsWorld;
    friend class CharacterMovement;

    bool BulletKinematic() const { return isKinematic_ || driven_; }
    // The character controller drives the body itself (moved each step, kinematic to Bullet).
    void SetDriven(bool driven);
    void MarkDirty();
    // A physics move to this pose: the kinematic body's target, the dynamic body's pose at once.
    void MoveTo(const Vector3& position, const Quaternion& rotation);
    // Builds a body that changed since the last step, so that calls reach Bullet now.
    void EnsureBuilt() const;

    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<btRigidBody> body_;
    std::unique_ptr<btCollisionShape> shape_;
    std::unique_ptr<BodyMotionState> motion_;
    std::vector<Collider*> parts_;     // solid colliders in its compound shape
    std::vector<Collider*> attached_;  // triggers and concave colliders that follow it
    int id_ = 0;
    int layer_ = 0;
    bool dirty_ = false;

    float mass_ = 1;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool driven_ = false;
    bool pushed_ = false;  // a driven body overlaps another after the last step
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool freezeRotation_ = false;
    bool explicitCenterOfMass_ = false;
    Vector3 centerOfMass_{0};
    Vector3 velocity_{0};
    Vector3 angularVelocity_{0};
    Vector3 preStepVelocity_{0};
    Vector3 previousPosition_{0};
    Vector3 lastPosition_{0};
    Quaternion lastRotation_ = Math::Identity();
    bool hasMoveTarget_ = false;
    Vector3 movePosition_{0};
    Quaternion moveRotation_ = Math::Identity();
};
