#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

class SceneObject;

// Local pose in a hierarchy; world values are derived from the parents'.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& Owner() const { return owner_; }

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& position) { localPosition_ = position; }
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& rotation) { localRotation_ = glm::normalize(rotation); }
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(const Vector3& scale) { localScale_ = scale; }
    Vector3 LocalEulerAngles() const { return Math::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& degrees) { localRotation_ = Math::Euler(degrees); }

    Vector3 Position() const;
    void SetPosition(const Vector3& position);
    Quaternion Rotation() const;
    void SetRotation(const Quaternion& rotation);
    Vector3 EulerAngles() const { return Math::EulerAngles(Rotation()); }
    void SetEulerAngles(const Vector3& degrees) { SetRotation(Math::Euler(degrees)); }
    void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);
    // Product of the scales up the hierarchy (exact without rotated, non-uniform parents).
    Vector3 LossyScale() const;

    Vector3 Forward() const { return Rotation() * Math::Forward; }
    Vector3 Right() const { return Rotation() * Math::Right; }
    Vector3 Up() const { return Rotation() * Math::Up; }

    glm::mat4 LocalToWorld() const;
    glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
    Vector3 TransformPoint(const Vector3& point) const;
    Vector3 InverseTransformPoint(const Vector3& point) const;
    Vector3 TransformDirection(const Vector3& direction) const { return Rotation() * direction; }
    Vector3 InverseTransformDirection(const Vector3& direction) const {
        return glm::inverse(Rotation()) * direction;
    }
    void LookAt(const Vector3& target, const Vector3& up = Math::Up);
    void Translate(const Vector3& worldOffset) { SetPosition(Position() + worldOffset); }
    void Rotate(const Vector3& localDegrees) { SetLocalRotation(localRotation_ * Math::Euler(localDegrees)); }

    Transform* Parent() const { return parent_; }
    // Moves this transform under a new parent (null for the scene root).
    // With worldPositionStays the world pose is kept, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform& Root();
    size_t ChildCount() const { return children_.size(); }
    Transform& GetChild(size_t index) const;
    const std::vector<Transform*>& Children() const { return children_; }
    // A descendant by name, or by a path of names separated by '/'; null if none.
    Transform* Find(std::string_view path) const;
    // The first descendant with this name at any depth; null if none.
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform& ancestor) const;
    size_t SiblingIndex() const;

private:
    friend class Scene;
    void DetachFromParent();

    SceneObject& owner_;
    Vector3 localPosition_{0};
    Quaternion localRotation_ = Math::Identity();
    Vector3 localScale_{1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};
