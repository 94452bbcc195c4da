#include "platform/engine/Component.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

#include <algorithm>

Transform& Component::GetTransform() const { return owner_->GetTransform(); }

Scene& Component::GetScene() const { return owner_->GetScene(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!owner_ || !awoken_ || destroying_ || !owner_->ActiveInHierarchy()) return;
    if (enabled)
        owner_->GetScene().EnableComponent(*this);
    else
        owner_->GetScene().DisableComponent(*this);
}

void Component::Update() {
    wantsUpdate_ = false;
    GetScene().listsChanged_ = true;
}

void Component::FixedUpdate() {
    wantsFixedUpdate_ = false;
    GetScene().listsChanged_ = true;
}

void Component::LateUpdate() {
    wantsLateUpdate_ = false;
    GetScene().listsChanged_ = true;
}

RoutineId Component::StartRoutine(Routine routine) {
    if (destroying_ || !owner_ || !owner_->ActiveInHierarchy()) {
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

InvokeId Component::Invoke(std::function<void()> call, double seconds) {
    if (destroying_) return 0;
    startedInvoke_ = true;
    return Runtime::Current().Calls().Add(Time::GameTime() + std::max(0.0, seconds), std::move(call), LifeFlag(), this);
}

void Component::CancelInvoke(InvokeId id) { Runtime::Current().Calls().Cancel(id); }

void Component::CancelAllInvokes() {
    if (startedInvoke_) Runtime::Current().Calls().CancelAllOf(this);
}

bool Component::IsInvoking(InvokeId id) const { return Runtime::Current().Calls().IsPending(id); }
