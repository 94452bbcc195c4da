/*
 * Keeps two active flags in step: the object's own, set by SetActive, and the one derived from its
 * ancestors. A change of flag or parent ends in RefreshActiveInTree, which tells the scene of each
 * change and walks down the subtree.
 */
#include "platform/engine/SceneObject.h"

#include <stdexcept>

#include "platform/engine/Scene.h"

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31)
        throw std::out_of_range("SceneObject::SetLayer - layer " + std::to_string(layer) + " is outside 0..31");
    layer_ = layer;
}

void SceneObject::SetLayerRecursively(int layer) {
    SetLayer(layer);
    for (Transform* child : transform_.Children()) child->Owner().SetLayerRecursively(layer);
}

void SceneObject::SetActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    RefreshActiveInTree();
}

void SceneObject::OnParentChanged() {
    scene_.FollowParentDestroying(*this);
    RefreshActiveInTree();
}

void SceneObject::RefreshActiveInTree() {
    Transform* parent = transform_.Parent();
    // Reads the parent's derived flag, so a parent has to be refreshed before its children.
    bool now = active_ && (!parent || parent->Owner().activeInTree_);
    if (now != activeInTree_) {
        activeInTree_ = now;
        scene_.OnActiveChanged(*this, now);
    }
    // Walks a copy of the list, so a change of children during the walk cannot invalidate the
    // iteration.
    for (Transform* child : std::vector<Transform*>(transform_.Children())) child->Owner().RefreshActiveInTree();
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    if (destroying_) throw std::logic_error("SceneObject::Add - the object " + name_ + " is being destroyed");
    Component& c = *component;
    // The owner is set before waking, since the component's lookups go through owner_.
    c.owner_ = this;
    components_.push_back(std::move(component));
    if (created_ && activeInTree_) scene_.WakeComponent(c);
}
