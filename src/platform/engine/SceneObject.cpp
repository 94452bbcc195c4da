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
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActiveInHierarchy();
}

void SceneObject::OnParentChanged() { RefreshActiveInHierarchy(); }

void SceneObject::RefreshActiveInHierarchy() {
    Transform* parent = transform_.Parent();
    bool now = activeSelf_ && (!parent || parent->Owner().activeInHierarchy_);
    if (now != activeInHierarchy_) {
        activeInHierarchy_ = now;
        scene_.OnActiveChanged(*this, now);
    }
    for (Transform* child : std::vector<Transform*>(transform_.Children())) child->Owner().RefreshActiveInHierarchy();
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    if (destroying_) throw std::logic_error("SceneObject::AddComponent - the object " + name_ + " is being destroyed");
    Component& c = *component;
    c.owner_ = this;
    components_.push_back(std::move(component));
    if (awoken_ && activeInHierarchy_) scene_.WakeComponent(c);
}
