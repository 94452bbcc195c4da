/*
 * Keeps a sphere's centre and radius, by default radius 0.5 around a zero centre; the centre goes
 * through ShapeCenter because CreateShape builds only the sphere.
 */
#pragma once

#include "platform/physics/Collider.h"

class SphereCollider : public Collider {
public:
    Vector3 Center() const { return center_; }
    void SetCenter(const Vector3& center);
    float Radius() const { return radius_; }
    void SetRadius(float radius);

protected:
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    Vector3 ShapeCenter() const override { return center_; }
    float Volume(const Vector3& scale) const override;

private:
    Vector3 center_{0};
    float radius_ = 0.5f;
};
