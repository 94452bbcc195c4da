#pragma once

// Conversions between the game's vector maths and Bullet's, and the tags
// that tell what a Bullet object stands for. Only physics sources include this.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/Math.h"

namespace bullet_convert {
// btCollisionObject::getUserIndex() values.
inline constexpr int KIND_COLLIDER = 1;  // user pointer: Collider
inline constexpr int KIND_BODY = 2;      // user pointer: RigidBody; child shapes point to their Collider
inline constexpr int KIND_QUERY = 3;

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 ToGlm(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion ToGlm(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Pose(const Vector3& position, const Quaternion& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// Collider sizes: the smallest size a shape takes, so that a zero or bad value never makes a degenerate shape.
inline constexpr float MIN_SIZE = 0.001f;
// Sizes and positions beyond this (m) are refused: Bullet's sums overflow into NaN far sooner than floats do.
inline constexpr float WORLD_LIMIT = 100000;
inline bool WithinWorld(const Vector3& v) {
    return Finite(v) && std::fabs(v.x) <= WORLD_LIMIT && std::fabs(v.y) <= WORLD_LIMIT && std::fabs(v.z) <= WORLD_LIMIT;
}
// The radius of a round shape (sphere, capsule) under a scale: the largest of the
// scales across it (`along`, the axis it does not span: -1 for a sphere).
inline float RoundRadius(float radius, const Vector3& scale, int along = -1) {
    float across = 0;
    for (int i = 0; i < 3; ++i)
        if (i != along) across = std::max(across, std::fabs(scale[i]));
    return std::max(radius * across, MIN_SIZE);
}
inline float Positive(float value) { return std::isfinite(value) ? std::max(value, MIN_SIZE) : MIN_SIZE; }
inline Vector3 FiniteOrZero(const Vector3& v) { return Finite(v) ? v : Vector3(0); }
inline Vector3 Abs(const Vector3& v) { return Vector3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
}  // namespace bullet_convert

// Holds the pose a kinematic body is to reach in the next step.
struct BodyMotionState : btMotionState {
    btTransform Target = btTransform::getIdentity();
    void getWorldTransform(btTransform& pose) const override { pose = Target; }
    void setWorldTransform(const btTransform& pose) override { Target = pose; }
};
