/*
 * Declares a box collider whose centre and size are stored unscaled; the scale arrives with each
 * CreateShape or Volume call.
 */
#pragma once

#include "platform/physics/Collider.h"

class BoxCollider : public Collider {
public:
    Vector3 Center() const { return center_; }
    void SetCenter(const Vector3& center);
    Vector3 Size() const { return size_; }
    // Each side is kept at 1 mm or more.
    void SetSize(const Vector3& size);

protected:
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    Vector3 ShapeCenter() const override { return center_; }
    float Volume(const Vector3& scale) const override;

private:
    Vector3 center_{0};
    // Full side lengths, not half extents.
    Vector3 size_{1};
};
