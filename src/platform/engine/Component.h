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
struct Contact;

// A behaviour attached to a scene object. The engine calls:
//   OnCreate       once, when the component is created (inside Instantiate)
//   OnActivate     every time it is switched on with its object active
//   OnBegin        once, before its first frame, as soon as it is on
//   OnPhysicsStep  every physics step, OnFrame every frame, OnLateFrame
//                  after the frame's callbacks and animation
//   OnDeactivate   when it is switched off or its object deactivated
//   OnDestruction  when it or its object is destroyed (at the end of the frame)
// and the contact callbacks of the physics world. Components that do not
// override OnFrame, OnPhysicsStep or OnLateFrame cost nothing there.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    SceneObject& Owner() const { return *owner_; }
    Transform& GetTransform() const;
    Scene& GetScene() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActivated() const { return activated_; }

    template <class T> T* Get() const;
    template <class T> T* GetInChildren(bool includeInactive = false) const;
    template <class T> T* GetInParents() const;

    // Timed routines (see Routine).
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();

    // One-shot delayed calls in game time. They keep running while the
    // component is disabled or its object inactive, and end when it is destroyed.
    LaterId CallLater(double seconds, std::function<void()> call);
    void CancelLater(LaterId id);
    // Cancels every pending delayed call of this component.
    void CancelLater();
    bool IsCallPending(LaterId id) const;

    // Lifecycle and contact callbacks; called by the engine only.
    virtual void OnCreate() {}
    virtual void OnActivate() {}
    virtual void OnBegin() {}
    // The base versions only take the component off their list.
    virtual void OnFrame();
    virtual void OnPhysicsStep();
    virtual void OnLateFrame();
    virtual void OnDeactivate() {}
    virtual void OnDestruction() {}
    virtual void OnContactBegin(const Contact&) {}
    virtual void OnContactStay(const Contact&) {}
    virtual void OnContactEnd(const Contact&) {}
    virtual void OnTriggerBegin(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerEnd(Collider&) {}

private:
    friend class SceneObject;
    friend class Scene;

    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool begun_ = false;
    bool activated_ = false;
    bool destroyRequested_ = false;
    bool destroying_ = false;
    bool inBeginQueue_ = false;
    bool wantsFrame_ = true;
    bool wantsPhysicsStep_ = true;
    bool wantsLateFrame_ = true;
    // Whether the scheduler or the delayed calls may hold something of this component.
    bool startedRoutine_ = false;
    bool startedCallLater_ = false;
};
