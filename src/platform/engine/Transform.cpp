/*
 * Stores a local pose per transform and computes world values on demand by recursing through the
 * parents; nothing is cached, so a parent's change shows at once in its descendants. World setters
 * convert back into the parent's space. SetParent keeps both ends of the link, parent_ and
 * children_, in agreement and then informs the owning object.
 */
#include "platform/engine/Transform.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/SceneObject.h"

Vector3 Transform::Position() const {
    if (!parent_) return localPosition_;
    return parent_->TransformPoint(localPosition_);
}

void Transform::SetPosition(const Vector3& position) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
}

Quaternion Transform::Rotation() const {
    if (!parent_) return localRotation_;
    // Normalised so that rounding errors do not build up along a deep hierarchy.
    return glm::normalize(parent_->Rotation() * localRotation_);
}

void Transform::SetRotation(const Quaternion& rotation) {
    // Solves parent * local = world for the local rotation, hence the inverse on the left.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * rotation) : glm::normalize(rotation);
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

Vector3 Transform::LossyScale() const {
    return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

glm::mat4 Transform::LocalToWorld() const {
    glm::mat4 local = glm::mat4_cast(localRotation_);
    // Scaling the columns makes the matrix scale first, then rotate, then translate. With scale 2,
    // no rotation and position (1, 0, 0), the point (3, 0, 0) becomes (7, 0, 0).
    local[0] *= localScale_.x;
    local[1] *= localScale_.y;
    local[2] *= localScale_.z;
    local[3] = glm::vec4(localPosition_, 1.0f);
    return parent_ ? parent_->LocalToWorld() * local : local;
}

Vector3 Transform::TransformPoint(const Vector3& point) const {
    return Vector3(LocalToWorld() * glm::vec4(point, 1.0f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
    return Vector3(WorldToLocal() * glm::vec4(point, 1.0f));
}

void Transform::LookAt(const Vector3& target, const Vector3& up) {
    Vector3 direction = target - Position();
    // A target at the transform's own position gives no direction, so the rotation stays.
    if (glm::length(direction) < 1e-6f) return;
    SetRotation(Math::LookRotation(direction, up));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    // Starts at the new parent itself, so parenting to oneself is refused too, before anything has
    // changed.
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) throw std::logic_error("Transform::SetParent - a transform cannot be its own ancestor");
    // Read before detaching, while the old parent still counts. The scale is not converted:
    // localScale_ stays as it is.
    Vector3 position = Position();
    Quaternion rotation = Rotation();
    DetachFromParent();
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(position);
        SetRotation(rotation);
    }
    // Comes last, as the owner derives its active state from the new parent.
    owner_.OnParentChanged();
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    // Erasing this way keeps the order of the remaining siblings.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform& Transform::GetChild(size_t index) const {
    if (index >= children_.size()) throw std::out_of_range("Transform::GetChild - index out of range");
    return *children_[index];
}

// Takes one name per level: "Arm/Hand" looks for a child "Arm", then for "Hand" among its
// children. The first child with a matching name is followed without trying a later namesake.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* child : current->children_)
            if (child->owner_.Name() == name) {
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // An empty path has moved nowhere and gives null.
    return current == this ? nullptr : const_cast<Transform*>(current);
}

Transform* Transform::FindDeep(std::string_view name) const {
    // Depth first: a child's whole subtree is searched before the next sibling.
    for (Transform* child : children_) {
        if (child->owner_.Name() == name) return child;
        if (Transform* found = child->FindDeep(name)) return found;
    }
    return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    // A transform counts as a child of itself here.
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

size_t Transform::SiblingIndex() const {
    // A root also reports 0, the same as a first child.
    if (!parent_) return 0;
    auto& siblings = parent_->children_;
    return static_cast<size_t>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}
