/*
 * Converts between degrees, directions and quaternions, and steps values towards a target by a
 * bounded amount. Angles are degrees at the interface and become radians only around the glm and
 * trigonometric calls. Euler and EulerAngles rely on the same order of turns, so a change to one
 * must be matched in the other.
 */
#include "platform/engine/Math.h"

namespace Math {

Quaternion Euler(float x, float y, float z) {
    Quaternion qx = glm::angleAxis(x * Deg2Rad, Right);
    Quaternion qy = glm::angleAxis(y * Deg2Rad, Up);
    Quaternion qz = glm::angleAxis(z * Deg2Rad, Forward);
    return glm::normalize(qy * qx * qz);
}

Vector3 EulerAngles(const Quaternion& rotation) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    // R = Ry * Rx * Rz; m[col][row].
    auto r = [&](int row, int col) { return m[col][row]; };
    float sx = Clamp(-r(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // All four entries read below carry the cosine of x as a factor, so near 90 degrees they
    // vanish and yaw and roll can't be separated.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(r(0, 2), r(2, 2));
        z = std::atan2(r(1, 0), r(1, 1));
    } else {
        // Looking straight up or down: the roll folds into the yaw.
        y = std::atan2(-r(2, 0), r(0, 0));
        z = 0;
    }
    auto wrap = [](float degrees) {
        float d = std::fmod(degrees, 360.0f);
        if (d < 0) d += 360.0f;
        // Adding 360 to a tiny negative such as -1e-6 rounds to exactly 360, which becomes 0 here.
        if (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(x * Rad2Deg), wrap(y * Rad2Deg), wrap(z * Rad2Deg)};
}

Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * Deg2Rad, Normalized(axis));
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = Normalized(forward);
    // Normalized gives length 1 or zero, so this catches a forward too short to have a direction.
    if (glm::length(f) < 0.5f) return Identity();
    Vector3 r = glm::cross(up, f);
    // With up parallel to forward the cross product vanishes and another axis stands in: forward
    // (0, 1, 0) takes z.
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.y) < 0.9f ? Up : Forward, f);
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float DeltaAngle(float current, float target) {
    // From 350 to 10 the remainder is -340, which the last correction turns into 20.
    float delta = std::fmod(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta <= -180.0f) delta += 360.0f;
    return delta;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistance) {
    Vector3 delta = target - current;
    float distance = glm::length(delta);
    if (distance <= maxDistance || distance < 1e-6f) return target;
    return current + delta / distance * maxDistance;
}

float Angle(const Vector3& from, const Vector3& to) {
    float denominator = glm::length(from) * glm::length(to);
    if (denominator < 1e-12f) return 0;
    return std::acos(Clamp(glm::dot(from, to) / denominator, -1.0f, 1.0f)) * Rad2Deg;
}

float Angle(const Quaternion& from, const Quaternion& to) {
    // A quaternion and its negative are the same rotation, so dropping the sign measures the
    // shorter turn.
    float dot = std::fabs(glm::dot(glm::normalize(from), glm::normalize(to)));
    return 2 * std::acos(Clamp(dot, 0.0f, 1.0f)) * Rad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle < 1e-4f || maxDegrees >= angle) return glm::normalize(to);
    if (!(maxDegrees > 0)) return from;
    // A 90 degree gap with a limit of 30 gives a slerp fraction of one third.
    return glm::normalize(glm::slerp(glm::normalize(from), glm::normalize(to), maxDegrees / angle));
}

}  // namespace Math
