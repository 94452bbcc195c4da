#pragma once

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

// Vector maths of the game. Axes as the game uses them: x right, y up,
// z forward; a positive turn about y swings forward towards right.
using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Quaternion = glm::quat;

namespace Math {
inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;

inline const Vector3 Forward{0, 0, 1};
inline const Vector3 Right{1, 0, 0};
inline const Vector3 Up{0, 1, 0};

inline Quaternion Identity() { return Quaternion(1, 0, 0, 0); }

// Rotation from angles in degrees, applied z first, then x, then y.
Quaternion Euler(float x, float y, float z);
inline Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
// The angles (degrees, each in 0..360) that Euler turns back into the rotation.
Vector3 EulerAngles(const Quaternion& rotation);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// The rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Up);

inline float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }
inline float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float InverseLerp(float a, float b, float value) { return a == b ? 0.0f : Clamp01((value - a) / (b - a)); }
// Shortest signed difference between two angles in degrees (-180..180].
float DeltaAngle(float current, float target);
float MoveTowards(float current, float target, float maxDelta);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistance);
inline float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
inline Vector3 Normalized(const Vector3& v) {
    float length = glm::length(v);
    return length > 1e-6f ? v / length : Vector3(0);
}
// Unsigned angle between two directions in degrees.
float Angle(const Vector3& from, const Vector3& to);
// Unsigned angle between two rotations in degrees (0..180).
float Angle(const Quaternion& from, const Quaternion& to);
// Turns `from` towards `to` by at most `maxDegrees`, the short way.
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
}  // namespace Math
