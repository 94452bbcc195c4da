#pragma once

#include "platform/physics/Collider.h"

// A capsule along one local axis (0 x, 1 y, 2 z); the height includes both caps.
class CapsuleCollider : public Collider {
public:
    Vector3 Center() const { return center_; }
    void SetCenter(const Vector3& center);
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float Height() const { return height_; }
    void SetHeight(float height);
    int Direction() const { return direction_; }
    void SetDirection(int axis);

    // Radius and height with the object's scale, as the world uses them.
    float ScaledRadius() const;
    float ScaledHeight() const;

protected:
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    Vector3 ShapeCenter() const override { return center_; }
    float Volume(const Vector3& scale) const override;

private:
    Vector3 center_{0};
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};
