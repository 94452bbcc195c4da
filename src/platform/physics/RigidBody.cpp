/*
 * Keeps a body's settings and velocities in plain fields and passes them to a Bullet body when
 * there is one. Changes to mass, gravity, kinematic state or centre of mass only mark the body
 * dirty, while velocity, force and move calls run EnsureBuilt first so that they act on an
 * up-to-date Bullet body. Drag and frozen rotation are written straight through. Pose reads prefer
 * a pending move target, then a dynamic Bullet body, then the transform.
 */
#include "platform/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

using namespace bullet_convert;

namespace {
Vector3 FiniteOr(const Vector3& v, const Vector3& fallback) { return Finite(v) ? v : fallback; }
// The finite test is needed because std::max(NaN, 0) returns NaN: the comparison NaN < 0 is false.
float NonNegative(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }
}  // namespace

RigidBody::RigidBody() = default;

RigidBody::~RigidBody() {
    if (world_) world_->RemoveBody(*this);
}

void RigidBody::OnActivate() { PhysicsWorld::Current().AddBody(*this); }

void RigidBody::OnDeactivate() {
    if (world_) world_->RemoveBody(*this);
}

void RigidBody::OnDestruction() {
    if (world_) world_->RemoveBody(*this);
}

void RigidBody::MarkDirty() {
    if (world_) world_->MarkDirty(*this);
}

// Const, since the rebuild goes through the world_ pointer; this lets getters such as Velocity
// bring the body up to date.
void RigidBody::EnsureBuilt() const {
    if (dirty_ && world_) world_->Flush();
}

void RigidBody::SetMass(float mass) {
    // Zero must not get through, as Bullet treats a body of mass 0 as static. Zero and negative
    // input become 0.0001, NaN and infinity become 1.
    mass_ = std::isfinite(mass) ? std::max(mass, 0.0001f) : 1.0f;
    MarkDirty();
}

void RigidBody::SetIsKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    // SetVelocity on a kinematic body fills only these fields, so they are cleared here instead of
    // being carried into the dynamic state.
    if (!kinematic) velocity_ = angularVelocity_ = Vector3(0);
    isKinematic_ = kinematic;
    MarkDirty();
}

void RigidBody::SetDriven(bool driven) {
    if (driven_ == driven) return;
    driven_ = driven;
    if (!driven) velocity_ = angularVelocity_ = Vector3(0);
    MarkDirty();
}

void RigidBody::SetUseGravity(bool useGravity) {
    if (useGravity_ == useGravity) return;
    useGravity_ = useGravity;
    MarkDirty();
}

void RigidBody::SetDrag(float drag) {
    drag_ = NonNegative(drag);
    // Bullet scales velocity by (1 - damping)^dt, so this damping yields exp(-drag * dt). Drag 2
    // gives damping 0.865, which leaves 13.5% of the speed after one second.
    if (body_) body_->setDamping(1 - std::exp(-drag_), 1 - std::exp(-angularDrag_));
}

void RigidBody::SetAngularDrag(float drag) {
    angularDrag_ = NonNegative(drag);
    if (body_) body_->setDamping(1 - std::exp(-drag_), 1 - std::exp(-angularDrag_));
}

void RigidBody::SetFreezeRotation(bool freeze) {
    freezeRotation_ = freeze;
    if (body_) {
        body_->setAngularFactor(freeze ? 0.0f : 1.0f);
        // The angular factor scales only later torques and impulses; spin the body already has
        // would go on without this.
        if (freeze) body_->setAngularVelocity(btVector3(0, 0, 0));
    }
}

Vector3 RigidBody::Velocity() const {
    EnsureBuilt();
    if (body_) return ToGlm(body_->getLinearVelocity());
    return velocity_;
}

void RigidBody::SetVelocity(const Vector3& velocity) {
    EnsureBuilt();
    velocity_ = FiniteOr(velocity, Vector3(0));
    if (body_ && !BulletKinematic()) {
        body_->setLinearVelocity(ToBt(velocity_));
        // Bullet does not move a sleeping body, so a new velocity has to wake it. Setting zero
        // leaves a sleeper asleep.
        if (velocity_ != Vector3(0)) body_->activate(true);
    }
}

Vector3 RigidBody::AngularVelocity() const {
    EnsureBuilt();
    if (body_) return ToGlm(body_->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::SetAngularVelocity(const Vector3& velocity) {
    EnsureBuilt();
    angularVelocity_ = FiniteOr(velocity, Vector3(0));
    if (body_ && !BulletKinematic()) {
        body_->setAngularVelocity(ToBt(angularVelocity_));
        if (angularVelocity_ != Vector3(0)) body_->activate(true);
    }
}

Vector3 RigidBody::GetPointVelocity(const Vector3& worldPoint) const {
    EnsureBuilt();
    if (!body_) return velocity_;
    // Bullet wants the offset from the centre of mass in world axes and adds spin × offset to the
    // linear velocity. Spin (0, 2, 0) at offset (3, 0, 0) adds (0, 0, -6).
    return ToGlm(body_->getVelocityInLocalPoint(ToBt(worldPoint) - body_->getCenterOfMassPosition()));
}

Vector3 RigidBody::CenterOfMass() const { return centerOfMass_; }

void RigidBody::SetCenterOfMass(const Vector3& local) {
    if (!Finite(local)) return;
    explicitCenterOfMass_ = true;
    centerOfMass_ = local;
    MarkDirty();
}

void RigidBody::ResetCenterOfMass() {
    explicitCenterOfMass_ = false;
    MarkDirty();
}

Vector3 RigidBody::WorldCenterOfMass() const { return Position() + Rotation() * centerOfMass_; }

Vector3 RigidBody::Position() const {
    // Returning the pending target lets MovePosition and MoveRotation combine within one step:
    // each passes on the other's target instead of resetting it to the current pose.
    if (hasMoveTarget_) return movePosition_;
    if (body_ && !BulletKinematic()) {
        const btTransform& t = body_->getWorldTransform();
        // Bullet's origin is the centre of mass, not the object's origin. With a local centre of
        // (0, 1, 0), no rotation and Bullet at y = 5, the object is at y = 4. MoveTo applies the
        // opposite shift.
        return ToGlm(t.getOrigin()) - ToGlm(t.getRotation()) * centerOfMass_;
    }
    return GetTransform().Position();
}

Quaternion RigidBody::Rotation() const {
    if (hasMoveTarget_) return moveRotation_;
    if (body_ && !BulletKinematic()) return ToGlm(body_->getWorldTransform().getRotation());
    return GetTransform().Rotation();
}

void RigidBody::MovePosition(const Vector3& position) {
    EnsureBuilt();
    if (!WithinWorld(position)) {
        // Only a finite position is worth a warning; a refused one with NaN or infinity is dropped
        // silently.
        if (Finite(position))
            Log::Warning("RigidBody::MovePosition - {} refused ({}, {}, {}): beyond {} m", Owner().Name(), position.x,
                         position.y, position.z, WORLD_LIMIT);
        return;
    }
    MoveTo(position, Rotation());
}

void RigidBody::MoveRotation(const Quaternion& rotation) {
    EnsureBuilt();
    Quaternion r = glm::normalize(rotation);
    // Tested after normalizing, because a NaN or infinite component still shows up as NaN in the
    // result.
    if (!(std::isfinite(r.w) && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z))) return;
    MoveTo(Position(), r);
}

void RigidBody::MoveTo(const Vector3& position, const Quaternion& rotation) {
    if (!body_) {
        GetTransform().SetPositionAndRotation(position, rotation);
        return;
    }
    // Only the target is recorded and the transform stays put. A later call before the target is
    // consumed replaces it.
    if (BulletKinematic()) {
        movePosition_ = position;
        moveRotation_ = rotation;
        hasMoveTarget_ = true;
        return;
    }
    GetTransform().SetPositionAndRotation(position, rotation);
    body_->setCenterOfMassTransform(Pose(position + rotation * centerOfMass_, rotation));
    body_->activate(true);
    // Read back from the transform rather than copied from the arguments, so the record matches
    // exactly what the transform reports.
    lastPosition_ = GetTransform().Position();
    lastRotation_ = GetTransform().Rotation();
}

void RigidBody::AddForce(const Vector3& force, ForceKind mode) {
    EnsureBuilt();
    if (!body_ || BulletKinematic() || !Finite(force)) return;
    btVector3 f = ToBt(force);
    // Force and Acceleration accumulate until Bullet steps; the other two change velocity at once.
    // For mass 2 and an input of 10, over 0.02 s Force adds 0.1 m/s and Acceleration 0.2, while
    // Impulse adds 5 and VelocityChange 10.
    switch (mode) {
        case ForceKind::Force: body_->applyCentralForce(f); break;
        case ForceKind::Acceleration: body_->applyCentralForce(f * mass_); break;
        case ForceKind::Impulse: body_->applyCentralImpulse(f); break;
        case ForceKind::VelocityChange: body_->setLinearVelocity(body_->getLinearVelocity() + f); break;
    }
    body_->activate(true);
}

void RigidBody::AddRelativeForce(const Vector3& force, ForceKind mode) { AddForce(Rotation() * force, mode); }

void RigidBody::AddForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceKind mode) {
    EnsureBuilt();
    if (!body_ || BulletKinematic() || !Finite(force) || !Finite(worldPosition)) return;
    btVector3 f = ToBt(force);
    // The lever arm runs from the centre of mass, not the object's origin; a force through the
    // centre gives no spin.
    btVector3 arm = ToBt(worldPosition) - body_->getCenterOfMassPosition();
    switch (mode) {
        case ForceKind::Force: body_->applyForce(f, arm); break;
        case ForceKind::Acceleration: body_->applyForce(f * mass_, arm); break;
        case ForceKind::Impulse: body_->applyImpulse(f, arm); break;
        // Multiplying by mass cancels Bullet's division in the linear part, so the velocity gains
        // exactly `force`; the spin gained still depends on mass and inertia.
        case ForceKind::VelocityChange: body_->applyImpulse(f * mass_, arm); break;
    }
    body_->activate(true);
}

void RigidBody::AddTorque(const Vector3& torque, ForceKind mode) {
    EnsureBuilt();
    if (!body_ || BulletKinematic() || !Finite(torque)) return;
    btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceKind::Force: body_->applyTorque(t); break;
        case ForceKind::Acceleration:
            // Torque is inertia times angular acceleration. Bullet exposes the world tensor as its
            // inverse, so inverting it gives the inertia that the step divides out again.
            body_->applyTorque(body_->getInvInertiaTensorWorld().inverse() * t);
            break;
        case ForceKind::Impulse: body_->applyTorqueImpulse(t); break;
        case ForceKind::VelocityChange: body_->setAngularVelocity(body_->getAngularVelocity() + t); break;
    }
    body_->activate(true);
}

bool RigidBody::IsSleeping() const {
    EnsureBuilt();
    // Without a Bullet body, or while kinematic or driven, the answer is false.
    return body_ && !BulletKinematic() && !body_->isActive();
}

void RigidBody::WakeUp() {
    if (body_) body_->activate(true);
}

void RigidBody::Sleep() {
    if (!body_ || BulletKinematic()) return;
    // Velocities are cleared before sleeping so that the body does not resume its old motion when
    // something wakes it.
    body_->setLinearVelocity(btVector3(0, 0, 0));
    body_->setAngularVelocity(btVector3(0, 0, 0));
    body_->setActivationState(ISLAND_SLEEPING);
}

Vector3 RigidBody::DrawPosition(float sinceStep) const {
    Vector3 now = GetTransform().Position();
    if (!std::isfinite(sinceStep) || sinceStep <= 0) return now;
    switch (Interpolation) {
        case RigidBodyInterpolation::Extrapolate: return now + Velocity() * sinceStep;
        case RigidBodyInterpolation::Interpolate: {
            // Drawing runs up to one step behind and stops at the current pose when a frame is
            // late. With a 0.02 s step, 0.005 s after it t is 0.25, so a move from x = 1 to x = 2
            // is drawn at 1.25. Extrapolate has no such clamp.
            float t = Math::Clamp01(sinceStep / Time::PhysicsStepLength());
            return previousPosition_ + (now - previousPosition_) * t;
        }
        case RigidBodyInterpolation::None: break;
    }
    return now;
}
