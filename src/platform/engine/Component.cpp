/*
 * Passes a component's requests on to its scene, the routine scheduler and the delayed calls.
 * Routines and calls are registered under this component together with its LifeFlag(), and two
 * flags remember whether there was ever anything to cancel.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"

Transform& Component::GetTransform() const { return owner_->GetTransform(); }

Scene& Component::GetScene() const { return owner_->GetScene(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The new setting is already stored, so a component not yet created or on an inactive object
    // merely remembers it, and the scene is told nothing.
    if (!owner_ || !created_ || destroying_ || !owner_->IsActiveInTree()) return;
    if (enabled)
        owner_->GetScene().EnableComponent(*this);
    else
        owner_->GetScene().DisableComponent(*this);
}

void Component::OnFrame() {
    // An override that calls this base version also gives up its own frame calls.
    wantsFrame_ = false;
    GetScene().listsChanged_ = true;
}

void Component::OnPhysicsStep() {
    wantsPhysicsStep_ = false;
    GetScene().listsChanged_ = true;
}

void Component::OnLateFrame() {
    wantsLateFrame_ = false;
    GetScene().listsChanged_ = true;
}

RoutineId Component::StartRoutine(Routine routine) {
    // enabled_ is not tested: a disabled component on an active object can start routines.
    // CallLater does not even need the object to be active.
    if (destroying_ || !owner_ || !owner_->IsActiveInTree()) {
        Log::Warning("Component::StartRoutine - {} is inactive or destroyed; the routine does not start",
                     owner_ ? owner_->Name() : std::string("?"));
        return 0;
    }
    startedRoutine_ = true;
    return Runtime::Current().Routines().Start(this, std::move(routine), LifeFlag());
}

void Component::StopRoutine(RoutineId id) { Runtime::Current().Routines().Stop(id); }

void Component::StopAllRoutines() {
    if (startedRoutine_) Runtime::Current().Routines().StopAllOf(this);
}

LaterId Component::CallLater(double seconds, std::function<void()> call) {
    if (destroying_) return 0;
    startedCallLater_ = true;
    Runtime& runtime = Runtime::Current();
    return runtime.Calls().Add(runtime.DueTime(seconds, "Component::CallLater"), std::move(call), LifeFlag(), this);
}

void Component::CancelLater(LaterId id) { Runtime::Current().Calls().Cancel(id); }

void Component::CancelLater() {
    if (startedCallLater_) Runtime::Current().Calls().CancelAllOf(this);
}

bool Component::IsCallPending(LaterId id) const { return Runtime::Current().Calls().IsPending(id); }
