/*
 * Owns a scene's objects and takes their components from waking through the frame passes to
 * destruction. Objects made during a build, or under a parent that has not woken, stay asleep
 * until WakeTree reaches them. Destroying has two stages: marking takes effect at once and keeps
 * components out of the passes, while ProcessDestroyed later runs the final callbacks and frees
 * the memory. The callback lists hold raw pointers, so they must be compacted before the owning
 * pointers are erased. User callbacks can re-enter nearly all of this, which is why flags are set
 * before a callback and lists are walked by index or copied.
 */
#include "platform/engine/Scene.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Templates.h"
#include "platform/engine/Time.h"

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() { DestroyAll(); }

// Contains what a callback throws: it is logged under the object's name and the pass goes on with
// the next component.
template <class F>
void Scene::Call(Component& component, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& error) {
        Log::Error("{}::{} - {}", component.Owner().Name(), what, error.what());
    } catch (...) {
        Log::Error("{}::{} - unknown error", component.Owner().Name(), what);
    }
}

SceneObject* Scene::NewObject(std::string name, Transform* parent, bool awoken) {
    if (parent && &parent->Owner().GetScene() != this)
        throw std::logic_error("Scene::CreateObject - the parent belongs to another scene");
    auto object = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = object.get();
    // created_ on an object means that its tree has been woken, so components added from now on
    // wake at once; otherwise they wait for WakeTree.
    raw->created_ = awoken;
    objects_.push_back(std::move(object));
    if (parent) {
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
        raw->activeInTree_ = parent->Owner().IsActiveInTree();
    }
    return raw;
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    // Under a sleeping parent the object must sleep too, or its components would wake before those
    // of the parent.
    bool awoken = buildDepth_ == 0 && (!parent || parent->Owner().created_);
    SceneObject* object = NewObject(std::move(name), parent, awoken);
    // Children are not listed, since WakeTree reaches them through their parent.
    if (!awoken && !parent) unwokenRoots_.push_back(object);
    return object;
}

SceneObject* Scene::Instantiate(const std::string& templateName, const Vector3& position,
                                const Quaternion& rotation, Transform* parent,
                                const std::function<void(SceneObject&)>& beforeCreate) {
    return Instantiate(Templates::Find(templateName), templateName, position, rotation, parent, beforeCreate);
}

SceneObject* Scene::Instantiate(const ObjectBuilder& builder, const std::string& name, const Vector3& position,
                                const Quaternion& rotation, Transform* parent,
                                const std::function<void(SceneObject&)>& beforeCreate) {
    // Created asleep even outside a build, so OnCreate runs only after the builder, the placement
    // and `beforeCreate` are done.
    SceneObject* root = NewObject(name, parent, false);
    Ref<SceneObject> handle(root);
    try {
        if (builder) builder(*root);
        root->GetTransform().SetPosition(position);
        root->GetTransform().SetRotation(rotation);
        if (beforeCreate) beforeCreate(*root);
    } catch (...) {
        // A half-built object is removed; none of its components has woken, so none gets a callback.
        if (SceneObject* built = handle.Get()) {
            MarkDestroying(*built);
            DestroyNow(*built);
        }
        throw;
    }
    // With a sleeping parent neither branch runs: the new tree wakes when WakeTree gets to that
    // parent.
    if (buildDepth_ > 0 && !parent) {
        unwokenRoots_.push_back(root);
    } else if (!parent || parent->Owner().created_) {
        WakeTree(*root);
    }
    // Read through the handle, because callbacks run by WakeTree may have removed the object.
    return handle.Get();
}

void Scene::EndBuild() {
    if (buildDepth_ == 0) return;
    // Builds nest, and only the outermost end wakes anything: at depth 2 the first call returns
    // here, the second goes on.
    if (--buildDepth_ > 0) return;
    // The list is moved out first, as a callback may open another build and add roots while this
    // loop runs.
    auto roots = std::move(unwokenRoots_);
    unwokenRoots_.clear();
    for (SceneObject* root : roots)
        if (root->Alive()) WakeTree(*root);
}

void Scene::WakeTree(SceneObject& object) {
    // Set before the callbacks, so that children they create under this object wake at once. An
    // inactive object is marked as well, but its components wait for OnActiveChanged.
    object.created_ = true;
    if (object.IsActiveInTree()) {
        // Components added while waking are woken by Attach itself.
        size_t count = object.components_.size();
        // The count is fixed up front and the size checked again in case the list shrinks. With
        // three components, a fourth added by the first one's OnCreate is left to Attach.
        for (size_t i = 0; i < count && i < object.components_.size(); ++i) {
            Component& c = *object.components_[i];
            if (!c.created_ && !c.destroying_) WakeComponent(c);
        }
    }
    // Walks a copy, since callbacks may move or add children. A child already woken during the
    // callbacks is visited again, but the created_ test keeps its components from waking twice.
    for (Transform* child : std::vector<Transform*>(object.transform_.Children())) WakeTree(child->Owner());
}

void Scene::WakeComponent(Component& component) {
    if (component.created_) return;
    // Set before OnCreate, so a nested call for the same component returns at the top.
    component.created_ = true;
    // Joins the pass lists whatever its wants flags say; the passes test those flags and
    // ProcessDestroyed later drops the entries that are not wanted.
    physicsStepList_.push_back(&component);
    frameList_.push_back(&component);
    lateList_.push_back(&component);
    beginQueue_.push_back(&component);
    component.inBeginQueue_ = true;
    Call(component, "OnCreate", [&] { component.OnCreate(); });
    // Checked after OnCreate, which may have disabled or destroyed the component or deactivated
    // its object.
    if (component.enabled_ && !component.destroying_ && component.Owner().IsActiveInTree())
        EnableComponent(component);
}

void Scene::EnableComponent(Component& component) {
    if (component.activated_) return;
    // Flipped before the callback, here and in DisableComponent, so OnActivate and OnDeactivate
    // alternate even when one of them triggers the other.
    component.activated_ = true;
    Call(component, "OnActivate", [&] { component.OnActivate(); });
}

void Scene::DisableComponent(Component& component) {
    if (!component.activated_) return;
    component.activated_ = false;
    Call(component, "OnDeactivate", [&] { component.OnDeactivate(); });
}

void Scene::OnActiveChanged(SceneObject& object, bool nowActive) {
    // A sleeping object needs nothing here: WakeTree reads its active state when its turn comes.
    if (!object.created_ || object.destroying_) return;
    size_t count = object.components_.size();
    for (size_t i = 0; i < count && i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroying_) continue;
        if (nowActive) {
            // The object was inactive when its tree woke, so this is the component's first wake;
            // WakeComponent also activates it if it is enabled.
            if (!c.created_)
                WakeComponent(c);
            else if (c.enabled_)
                EnableComponent(c);
        } else {
            DisableComponent(c);
            // Deactivation stops the object's routines; delayed calls go on.
            c.StopAllRoutines();
        }
    }
}

void Scene::Destroy(SceneObject* object, double delay) {
    // An object that only goes with its parent is still destroyed when asked, should it be moved away.
    if (!object || !object->Alive() || object->destroyRequested_) return;
    if (&object->GetScene() != this) throw std::logic_error("Scene::Destroy - the object belongs to another scene");
    if (delay > 0) {
        Ref<SceneObject> handle(object);
        // Until the call is due the object is unmarked and keeps its callbacks. Asked at 10 s with
        // a delay of 2, it is marked at the first frame whose game time reaches 12 s and removed
        // at that frame's end.
        Runtime::Current().Calls().Add(Time::GameTime() + delay, [this, handle] {
            if (SceneObject* o = handle.Get()) Destroy(o);
        }, object->LifeFlag(), nullptr);
        return;
    }
    MarkDestroying(*object);
    pendingDestroy_.push_back(object);
}

void Scene::Destroy(Component* component) {
    if (!component || !component->Alive() || component->destroyRequested_) return;
    component->destroyRequested_ = true;
    component->destroying_ = true;
    pendingComponentDestroy_.push_back(component);
}

void Scene::MarkDestroying(SceneObject& object) {
    object.destroyRequested_ = true;
    SetDestroying(object, false);
}

void Scene::SetDestroying(SceneObject& object, bool byParent) {
    // destroying_ is derived: the object's own request or a parent that is going. Keeping
    // destroyRequested_ apart lets a moved child lose the inherited part without losing a request
    // of its own.
    bool destroying = object.destroyRequested_ || byParent;
    object.destroying_ = destroying;
    for (auto& c : object.components_) c->destroying_ = destroying || c->destroyRequested_;
    for (Transform* child : object.transform_.Children()) SetDestroying(child->Owner(), destroying);
}

void Scene::FollowParentDestroying(SceneObject& object) {
    // A child moved out of an object being destroyed lives on; one moved under it goes with it.
    Transform* parent = object.transform_.Parent();
    bool byParent = parent && parent->Owner().destroying_;
    // The subtree is walked only when the answer changes. A child without a request, moved from a
    // dying parent to a living one, goes from true to false; one with its own request stays
    // marked.
    if ((object.destroyRequested_ || byParent) != object.destroying_) SetDestroying(object, byParent);
}

SceneObject* Scene::Find(const std::string& name) const {
    for (auto& object : objects_)
        if (object->Name() == name && object->IsActiveInTree() && !object->destroying_) return object.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> roots;
    for (auto& object : objects_)
        if (!object->transform_.Parent() && object->Alive()) roots.push_back(object.get());
    return roots;
}

void Scene::RunBegins() {
    if (beginQueue_.empty()) return;
    // Components that wake during this pass start in the same pass, after the others.
    for (size_t i = 0; i < beginQueue_.size(); ++i) {
        Component* c = beginQueue_[i];
        if (!c) continue;
        if (c->destroying_) {
            beginQueue_[i] = nullptr;
            continue;
        }
        if (!c->activated_) continue;  // waits until enabled
        beginQueue_[i] = nullptr;
        c->inBeginQueue_ = false;
        // The frame passes require begun_, so no component gets OnPhysicsStep, OnFrame or
        // OnLateFrame before its OnBegin has been called.
        c->begun_ = true;
        Call(*c, "OnBegin", [&] { c->OnBegin(); });
    }
    beginQueue_.erase(std::remove(beginQueue_.begin(), beginQueue_.end(), nullptr), beginQueue_.end());
}

void Scene::PhysicsStepAll() {
    // The length is taken once, so components that wake during the pass are left for a later one.
    // The flags are read just before each call, so disabling or destroying a component further
    // down the list takes effect in this same pass.
    for (size_t i = 0, n = physicsStepList_.size(); i < n; ++i) {
        Component* c = physicsStepList_[i];
        if (c->begun_ && c->activated_ && !c->destroying_ && c->wantsPhysicsStep_)
            Call(*c, "OnPhysicsStep", [&] { c->OnPhysicsStep(); });
    }
}

void Scene::FrameAll() {
    for (size_t i = 0, n = frameList_.size(); i < n; ++i) {
        Component* c = frameList_[i];
        if (c->begun_ && c->activated_ && !c->destroying_ && c->wantsFrame_)
            Call(*c, "OnFrame", [&] { c->OnFrame(); });
    }
}

// A component that wakes during FrameAll has not begun yet, so it also misses this pass and starts
// with the next frame.
void Scene::LateFrameAll() {
    for (size_t i = 0, n = lateList_.size(); i < n; ++i) {
        Component* c = lateList_[i];
        if (c->begun_ && c->activated_ && !c->destroying_ && c->wantsLateFrame_)
            Call(*c, "OnLateFrame", [&] { c->OnLateFrame(); });
    }
}

void Scene::DestroyComponentNow(Component& c) {
    if (!c.Alive()) return;
    c.destroyRequested_ = true;
    c.destroying_ = true;
    // One that never woke goes without callbacks; the others get OnDeactivate, if active, before
    // OnDestruction.
    if (c.created_) {
        DisableComponent(c);
        Call(c, "OnDestruction", [&] { c.OnDestruction(); });
    }
    // Comes after the callbacks, so routines and delayed calls they start are ended as well.
    c.StopAllRoutines();
    c.CancelLater();
    c.MarkDestroyed();
    anyDestroyed_ = true;
}

void Scene::DestroyNow(SceneObject& object) {
    if (!object.Alive()) return;
    object.destroyRequested_ = true;
    object.destroying_ = true;
    for (size_t i = 0; i < object.components_.size(); ++i) DestroyComponentNow(*object.components_[i]);
    // The callbacks may move children away (they live on) or bring new ones (they go too).
    while (!object.transform_.Children().empty()) {
        Transform* child = object.transform_.Children().front();
        DestroyNow(child->Owner());
        // DestroyNow returns early for a child that is already gone and leaves it attached;
        // without this detach the loop would not end.
        child->DetachFromParent();
    }
    object.transform_.DetachFromParent();
    // Only marked here: the memory stays in objects_ until ProcessDestroyed, so raw pointers held
    // by the lists remain readable.
    object.MarkDestroyed();
    anyDestroyed_ = true;
}

void Scene::ProcessDestroyed() {
    // OnDestruction may destroy more; keep going until nothing is pending.
    while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
        // Both lists are moved out before their callbacks run, so new requests go into the emptied
        // lists and are handled in the next round.
        auto components = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (Component* c : components) DestroyComponentNow(*c);
        auto objects = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // An object may already have gone with its parent earlier in this loop; DestroyNow then
        // returns at once.
        for (SceneObject* o : objects) DestroyNow(*o);
    }
    if (!listsChanged_ && !anyDestroyed_) return;
    listsChanged_ = false;
    auto gone = [](Component* c) { return !c->Alive(); };
    auto compact = [&](std::vector<Component*>& list, bool Component::*wants) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](Component* c) { return gone(c) || !(c->*wants); }),
                   list.end());
    };
    compact(physicsStepList_, &Component::wantsPhysicsStep_);
    compact(frameList_, &Component::wantsFrame_);
    compact(lateList_, &Component::wantsLateFrame_);
    if (!anyDestroyed_) return;
    anyDestroyed_ = false;
    // Must come before the erasures below, because `gone` reads the components that they free.
    beginQueue_.erase(std::remove_if(beginQueue_.begin(), beginQueue_.end(), gone), beginQueue_.end());
    for (auto& object : objects_) {
        auto& list = object->components_;
        list.erase(std::remove_if(list.begin(), list.end(), [](const std::unique_ptr<Component>& c) { return !c->Alive(); }),
                   list.end());
    }
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [](const std::unique_ptr<SceneObject>& o) { return !o->Alive(); }),
                   objects_.end());
}

void Scene::DestroyAll() {
    if (objects_.empty()) return;
    for (SceneObject* root : RootObjects()) {
        // Every root is marked before the first callback runs, so components see the whole scene
        // as going. A root that was already pending is listed twice, which DestroyNow tolerates.
        MarkDestroying(*root);
        pendingDestroy_.push_back(root);
    }
    ProcessDestroyed();
    // Objects created by OnDestruction handlers while the scene goes are dropped too.
    while (!objects_.empty()) {
        for (SceneObject* root : RootObjects()) DestroyNow(*root);
        ProcessDestroyed();
        // With no live root left, whatever remains is dropped without callbacks and the loop ends;
        // otherwise another round follows.
        if (RootObjects().empty()) objects_.clear();
    }
    physicsStepList_.clear();
    frameList_.clear();
    lateList_.clear();
    beginQueue_.clear();
}
