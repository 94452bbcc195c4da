/*
 * Holds an object's state and finds components by type, on the object itself, down its subtree or
 * up its ancestors. The object owns its components, while the tree itself lives in the transforms,
 * so searches step from transform to owner and back. Component's own lookup templates are defined
 * at the end and forward to the owner.
 */
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Transform.h"

class Scene;

// An object in a scene: a name, a layer, an active flag, a transform and components.
class SceneObject : public Object {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Layer() const { return layer_; }
    // Layers are 0-31; anything else is refused.
    void SetLayer(int layer);
    // Sets the layer of this object and every descendant.
    void SetLayerRecursively(int layer);

    bool IsActive() const { return active_; }
    bool IsActiveInTree() const { return activeInTree_; }
    void SetActive(bool active);

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    Scene& GetScene() const { return scene_; }
    bool IsDestroying() const { return destroying_; }

    template <class T, class... Args>
    T* Add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "Add needs a Component");
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        // Taken before the move, as the unique_ptr is empty afterwards. Attach throws on an object
        // being destroyed, and the new component is then freed.
        T* raw = component.get();
        // On a created object that is active in the tree this wakes the component before Add
        // returns.
        Attach(std::move(component));
        return raw;
    }

    template <class T>
    T* Get() const {
        // The first match in the order of adding wins. The dynamic_cast lets T be a base class or
        // an interface, and components no longer alive are passed over.
        for (auto& c : components_)
            if (c->Alive())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetAll() const {
        std::vector<T*> found;
        for (auto& c : components_)
            if (c->Alive())
                if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
        return found;
    }

    // This object first, then its descendants depth first.
    template <class T>
    T* GetInChildren(bool includeInactive = false) const {
        // Ends the search for the whole branch: below an object inactive in the tree, the
        // descendants are inactive in the tree too.
        if (!includeInactive && !activeInTree_) return nullptr;
        if (T* t = Get<T>()) return t;
        for (Transform* child : transform_.Children())
            if (T* t = child->Owner().GetInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    template <class T>
    std::vector<T*> GetAllInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectInChildren<T>(found, includeInactive);
        return found;
    }

    // This object first, then its ancestors.
    template <class T>
    T* GetInParents() const {
        // Starts at this object and, unlike the search downwards, pays no regard to active flags.
        for (const Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->Owner().Get<T>()) return c;
        return nullptr;
    }

    // The stored list as it is, including components that Get skips because they are no longer
    // alive.
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

private:
    friend class Scene;
    friend class Transform;
    friend class Component;

    template <class T>
    void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !activeInTree_) return;
        for (T* t : GetAll<T>()) found.push_back(t);
        for (Transform* child : transform_.Children())
            child->Owner().CollectInChildren<T>(found, includeInactive);
    }

    void Attach(std::unique_ptr<Component> component);
    void OnParentChanged();
    void RefreshActiveInTree();

    Scene& scene_;
    std::string name_;
    int layer_ = 0;
    bool active_ = true;
    // Derived: active_ here and on every ancestor. RefreshActiveInTree keeps it up to date.
    bool activeInTree_ = true;
    // While false, Attach stores components without waking them.
    bool created_ = true;
    // Destroying: asked for this object itself, or for an ancestor (then the mark follows the parent).
    bool destroyRequested_ = false;
    bool destroying_ = false;
    // Declared before components_, so the components are destroyed first, while the transform
    // still exists.
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

// These bodies need the complete SceneObject, so they stand below it.
template <class T>
T* Component::Get() const {
    return owner_->Get<T>();
}
template <class T>
T* Component::GetInChildren(bool includeInactive) const {
    return owner_->GetInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetInParents() const {
    return owner_->GetInParents<T>();
}
