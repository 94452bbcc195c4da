/*
 * Runs a one-slot timer for a character. StartAction fills the slot through Set, OnPhysicsStep
 * turns the time left into progress, and EndAction replaces a finished action with the lock, or a
 * finished lock with nothing. The start event is raised after the new state is in place, the end
 * and interrupt events before the old state goes, so listeners can still read the action
 * concerned.
 */
#include "character/CharacterActionsSystem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/rooms/NetworkView.h"

void CharacterActionsSystem::OnCreate() { view_ = GetInParents<NetworkView>(); }

void CharacterActionsSystem::OnBegin() { Set(CharacterAction::NoAction, 0); }

// Without a network view the component counts as the owner's, so a second start throws.
bool CharacterActionsSystem::IsOwnersCopy() const { return !view_ || view_->IsMine(); }

void CharacterActionsSystem::Set(CharacterAction action, float duration) {
    currentAction_ = action;
    currentActionProgress_ = 0;
    if (action == CharacterAction::NoAction) {
        currentActionDuration_ = 0;
        endActionTime_ = 0;
    } else {
        currentActionDuration_ = duration;
        endActionTime_ = Time::GameTime() + duration;
    }
}

void CharacterActionsSystem::StartAction(CharacterAction action, float duration) {
    // Zero passes and ends at the next physics step; an infinite duration would never end, so it
    // is refused.
    if (action == CharacterAction::NoAction || !std::isfinite(duration) || duration < 0) {
        Log::Warning("CharacterActionsSystem::StartAction - refused action {} of {} s", static_cast<int>(action), duration);
        return;
    }
    if (currentAction_ != CharacterAction::NoAction) {
        if (IsOwnersCopy()) throw std::logic_error(SEVERAL_ACTIONS_ERROR);
        InterruptAction();
    }
    Set(action, duration);
    eventStartAction_.Raise(action);
}

void CharacterActionsSystem::OnPhysicsStep() {
    if (currentAction_ == CharacterAction::NoAction) return;
    double now = Time::GameTime();
    if (!(now < endActionTime_)) {
        EndAction();
        return;
    }
    float left = static_cast<float>(endActionTime_ - now);
    // With 1 s left of 4 s this gives 1 - 1/4 = 0.75.
    currentActionProgress_ = currentActionDuration_ > 0 ? std::clamp(1 - left / currentActionDuration_, 0.0f, 1.0f) : 1;
}

// The lock is entered through Set, so it raises no start event, yet its own end raises the end
// event with LockAction.
void CharacterActionsSystem::EndAction() {
    CharacterAction ended = currentAction_;
    eventEndAction_.Raise(ended);
    // A listener may have started, ended or interrupted an action meanwhile: that one stands.
    if (currentAction_ != ended) return;
    if (ended == CharacterAction::LockAction || ended == CharacterAction::NoAction)
        Set(CharacterAction::NoAction, 0);
    else
        Set(CharacterAction::LockAction, LOCK_DURATION);
}

void CharacterActionsSystem::InterruptAction() {
    eventInterruptAction_.Raise(currentAction_);
    Set(CharacterAction::NoAction, 0);
}
