/*
 * Converts between world positions and pixels and builds OpenGL's matrices from the object's
 * position and rotation. The conversions read the settings through the Safe accessors, while
 * CullDistance returns FarClipPlane as it is set. Nothing is cached, so a changed field or pose
 * counts from the next call.
 */
#include "platform/engine/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace {
constexpr float MIN_FIELD_OF_VIEW = 0.01f;
constexpr float MAX_FIELD_OF_VIEW = 179.0f;
constexpr float MIN_NEAR = 1e-4f;
// Depth used for a point exactly in the camera's plane, where the perspective divide has no value.
constexpr float MIN_DEPTH = 1e-6f;
}  // namespace

float Camera::SafeFieldOfView() const {
    // NaN can slip through the comparisons of a clamp, so it is replaced before clamping; an
    // infinite angle also gives 60, not the upper limit.
    if (!std::isfinite(FieldOfView)) return 60.0f;
    return Math::Clamp(FieldOfView, MIN_FIELD_OF_VIEW, MAX_FIELD_OF_VIEW);
}

float Camera::SafeNear() const {
    return std::isfinite(NearClipPlane) && NearClipPlane > MIN_NEAR ? NearClipPlane : MIN_NEAR;
}

float Camera::SafeFar() const {
    const float near = SafeNear();
    const float far = std::isfinite(FarClipPlane) ? FarClipPlane : 1000.0f;
    // The projection divides by far minus near, so far must stay beyond near. With near 10 and far
    // 5 this gives 10.01 + 0.0001 = 10.0101.
    return far > near * 1.001f ? far : near * 1.001f + MIN_NEAR;
}

float Camera::SafeWidth() const { return static_cast<float>(PixelWidth > 0 ? PixelWidth : 1); }
float Camera::SafeHeight() const { return static_cast<float>(PixelHeight > 0 ? PixelHeight : 1); }

float Camera::Aspect() const { return SafeWidth() / SafeHeight(); }

float Camera::TanHalfHeight() const { return std::tan(SafeFieldOfView() * 0.5f * Math::Deg2Rad); }

float Camera::CullDistance(int layer) const {
    if (layer < 0 || layer >= LAYER_COUNT) return FarClipPlane;
    const float distance = LayerCullDistances[static_cast<size_t>(layer)];
    return distance > 0 ? distance : FarClipPlane;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Transform& transform = GetTransform();
    const Vector3 local = glm::inverse(transform.Rotation()) * (world - transform.Position());
    float depth = local.z;
    // The sign is kept so that a point just behind the camera is still mirrored. The returned z is
    // the unadjusted depth.
    if (std::abs(depth) < MIN_DEPTH) depth = depth < 0 ? -MIN_DEPTH : MIN_DEPTH;
    const float tanHalfHeight = TanHalfHeight();
    const float ndcX = local.x / (depth * tanHalfHeight * Aspect());
    const float ndcY = local.y / (depth * tanHalfHeight);
    // With a 60 degree field of view at 1280 x 720, a local point (0, 5.77, 10) has ndcY 5.77 /
    // (10 * 0.577) = 1 and lands at (640, 720), the middle of the top edge.
    return {(ndcX + 1) * 0.5f * SafeWidth(), (ndcY + 1) * 0.5f * SafeHeight(), local.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenWithDepth) const {
    const float tanHalfHeight = TanHalfHeight();
    const float ndcX = screenWithDepth.x / SafeWidth() * 2 - 1;
    const float ndcY = screenWithDepth.y / SafeHeight() * 2 - 1;
    const float depth = screenWithDepth.z;
    const Vector3 local{ndcX * tanHalfHeight * Aspect() * depth, ndcY * tanHalfHeight * depth, depth};
    const Transform& transform = GetTransform();
    return transform.Position() + transform.Rotation() * local;
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    const Transform& transform = GetTransform();
    const Vector3 position = transform.Position();
    // The point at depth 1 through this pixel gives the direction; scaling it to the near depth gives the origin.
    const Vector3 throughPixel = ScreenToWorldPoint({screen.x, screen.y, 1.0f}) - position;
    const Vector3 direction = Math::Normalized(throughPixel);
    // throughPixel has depth 1, not length 1, so scaling it before normalizing puts the origin on
    // the near plane for pixels off the centre too. A zero or NaN direction fails the length test
    // and becomes the camera's forward.
    return {position + throughPixel * SafeNear(), glm::length(direction) > 0.5f ? direction : transform.Forward()};
}

glm::mat4 Camera::ViewMatrix() const {
    const Transform& transform = GetTransform();
    glm::mat4 cameraToWorld = glm::mat4_cast(transform.Rotation());
    cameraToWorld[3] = glm::vec4(transform.Position(), 1.0f);
    // Our forward is +z; OpenGL's eye looks down -z.
    const glm::mat4 flipZ = glm::scale(glm::mat4(1.0f), Vector3(1, 1, -1));
    // The flip must come after the inverse: a point 5 units ahead is first at z = 5 in camera
    // space, then at -5 for OpenGL.
    return flipZ * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::ProjectionMatrix() const {
    return glm::perspective(SafeFieldOfView() * Math::Deg2Rad, Aspect(), SafeNear(), SafeFar());
}
