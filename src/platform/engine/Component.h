#pragma once

#include <functional>

#include "platform/engine/DelayedCalls.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

class SceneObject;
class Transform;
class Scene;
class Collider;
struct Collision;

// A behaviour attached to a scene object. The engine calls:
//   Awake      once, when the component is created (inside Instantiate)
//   OnEnable   every time it becomes enabled and its object active
//   Start      once, before its first update, as soon as it is enabled
//   FixedUpdate every physics step, Update every frame, LateUpdate after
//              the frame's updates and animation
//   OnDisable  when it stops being enabled or its object inactive
//   OnDestroy  when it or its object is destroyed (at the end of the frame)
// and the contact callbacks of the physics world. Components that do not
// override Update, FixedUpdate or LateUpdate cost nothing there.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& Owner() const { return *owner_; }
    Transform& GetTransform() const;
    Scene& GetScene() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const { return enableCalled_; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Timed routines (see Routine).
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // One-shot delayed calls in game time. They keep running while the
    // component is disabled or its object inactive, and end when it is destroyed.
    InvokeId Invoke(std::function<void()> call, double seconds);
    void CancelInvoke(InvokeId id);
    void CancelAllInvokes();
    bool IsInvoking(InvokeId id) const;

    // Lifecycle and contact callbacks; called by the engine only.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions only take the component off their list.
    virtual void Update();
    virtual void FixedUpdate();
    virtual void LateUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

private:
    friend class SceneObject;
    friend class Scene;

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false;
    bool destroying_ = false;
    bool inStartQueue_ = false;
    bool wantsUpdate_ = true;
    bool wantsFixedUpdate_ = true;
    bool wantsLateUpdate_ = true;
    // Whether the scheduler or the delayed calls may hold something of this component.
    bool startedRoutine_ = false;
    bool startedInvoke_ = false;
};
