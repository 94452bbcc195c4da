#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

// Builds the content of a new object (components, children) before it wakes.
using ObjectBuilder = std::function<void(SceneObject& root)>;

// The objects of one loaded scene and the lifecycle passes over their components.
class Scene {
public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    int BuildIndex() const { return buildIndex_; }

    // An empty object; its components wake as they are added.
    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);
    // A new object from a registered template. Its components wake (OnCreate,
    // OnActivate) inside this call, after `beforeCreate` has run on the built tree.
    SceneObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                             Transform* parent = nullptr, const std::function<void(SceneObject&)>& beforeCreate = {});
    SceneObject* Instantiate(const ObjectBuilder& builder, const std::string& name, const Vector3& position,
                             const Quaternion& rotation, Transform* parent = nullptr,
                             const std::function<void(SceneObject&)>& beforeCreate = {});
    // Destruction happens at the end of the frame (or after `delay` seconds of game time).
    void Destroy(SceneObject* object, double delay = 0);
    void Destroy(Component* component);

    // Active objects only, in creation order.
    SceneObject* Find(const std::string& name) const;
    template <class T>
    T* FindByType() const {
        for (auto& object : objects_)
            if (object->IsActiveInTree() && !object->IsDestroying())
                if (T* t = object->Get<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAllByType() const {
        std::vector<T*> found;
        for (auto& object : objects_)
            if (object->IsActiveInTree() && !object->IsDestroying())
                for (T* t : object->GetAll<T>()) found.push_back(t);
        return found;
    }
    size_t ObjectCount() const { return objects_.size(); }
    std::vector<SceneObject*> RootObjects() const;

    // While building (scene builders), new objects wait to wake until EndBuild.
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();

    // Frame passes, called by the runtime.
    void RunBegins();
    void PhysicsStepAll();
    void FrameAll();
    void LateFrameAll();
    void ProcessDestroyed();
    void DestroyAll();

private:
    friend class SceneObject;
    friend class Component;

    SceneObject* NewObject(std::string name, Transform* parent, bool awoken);
    void WakeTree(SceneObject& object);
    void WakeComponent(Component& component);
    void EnableComponent(Component& component);
    void DisableComponent(Component& component);
    void OnActiveChanged(SceneObject& object, bool nowActive);
    void MarkDestroying(SceneObject& object);
    void SetDestroying(SceneObject& object, bool byParent);
    void FollowParentDestroying(SceneObject& object);
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    template <class F> void Call(Component& component, const char* what, F&& f);

    std::string name_;
    int buildIndex_;
    int buildDepth_ = 0;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> unwokenRoots_;
    std::vector<Component*> beginQueue_;
    std::vector<Component*> physicsStepList_;
    std::vector<Component*> frameList_;
    std::vector<Component*> lateList_;
    std::vector<SceneObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    bool anyDestroyed_ = false;
    // A component left a callback list (or was destroyed) since the last compaction.
    bool listsChanged_ = false;
};
