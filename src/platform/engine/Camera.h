#pragma once

#include <array>

#include "platform/engine/Math.h"
#include "platform/engine/Ray.h"
#include "platform/engine/SceneObject.h"

// A perspective view from its object's world pose, looking along the object's
// forward (+z). Screen points are in pixels from the bottom-left corner of a
// PixelWidth x PixelHeight view; the front-end sets the size and draws.
class Camera : public Component {
public:
    static constexpr int LAYER_COUNT = 32;

    float FieldOfView = 60;  // vertical, degrees
    float NearClipPlane = 0.3f;
    float FarClipPlane = 1000;
    float FogEndDistance = 300;
    // How far objects on each layer are drawn; 0 uses the far plane.
    std::array<float, LAYER_COUNT> LayerCullDistances{};
    int PixelWidth = 1280;
    int PixelHeight = 720;

    // Width over height of the view.
    float Aspect() const;
    // The drawing distance of a layer: its cull distance when set, else the far plane.
    float CullDistance(int layer) const;

    // x, y in pixels; z the depth along the camera's forward in world units,
    // negative for a point behind the camera (its x, y are then mirrored
    // through the centre, as a perspective divide by a negative depth gives).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    // The point at depth z along the forward that shows at pixel (x, y); the
    // inverse of WorldToScreenPoint.
    Vector3 ScreenToWorldPoint(const Vector3& screenWithDepth) const;
    // The ray from the camera through a pixel. Its origin is where the ray
    // crosses the near plane, so hits between camera and near plane (not drawn) are skipped.
    Ray ScreenPointToRay(const Vector2& screen) const;

    // World to eye space in OpenGL's convention (looking down -z, y up).
    glm::mat4 ViewMatrix() const;
    // OpenGL perspective projection (clip depth -1..1) from the field of view,
    // aspect and clip planes.
    glm::mat4 ProjectionMatrix() const;

private:
    // The settings as used by the maths: out-of-range values are brought
    // back into range rather than dividing by zero.
    float SafeFieldOfView() const;
    float SafeNear() const;
    float SafeFar() const;
    float SafeWidth() const;
    float SafeHeight() const;
    // Half the view's height and width at depth 1.
    float TanHalfHeight() const;
};
