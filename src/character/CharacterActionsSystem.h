#pragma once

#include "character/ICharacterActionsSystem.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class NetworkView;

// Holds a character's one timed action: measures its progress against game
// time every physics step, ends it when its time is up and then holds the
// character in a 0.8 s lock before the next action may start. What the
// actions do is the business of whoever starts them and of the listeners.
class CharacterActionsSystem : public Component, public ICharacterActionsSystem {
public:
    static constexpr float LOCK_DURATION = 0.8f;
    static constexpr const char* SEVERAL_ACTIONS_ERROR = "You cannot perform several actions at once";

    CharacterAction CurrentAction() const override { return currentAction_; }
    float CurrentActionDuration() const override { return currentActionDuration_; }
    float CurrentActionProgress() const override { return currentActionProgress_; }
    Event<CharacterAction>& EventStartAction() override { return eventStartAction_; }
    Event<CharacterAction>& EventEndAction() override { return eventEndAction_; }
    Event<CharacterAction>& EventInterruptAction() override { return eventInterruptAction_; }
    // The owner's copy refuses a start while an action or the lock runs (std::logic_error,
    // SEVERAL_ACTIONS_ERROR). Another client's copy mirrors the owner's start: it first
    // interrupts what it still runs, since under latency its lock may outlast the owner's.
    void StartAction(CharacterAction action, float duration) override;
    void EndAction() override;
    void InterruptAction() override;

    // Game time at which the running action ends; 0 when idle.
    double EndActionTime() const { return endActionTime_; }

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnPhysicsStep() override;

    bool IsOwnersCopy() const;
    void Set(CharacterAction action, float duration);

    CharacterAction currentAction_ = CharacterAction::NoAction;
    float currentActionDuration_ = 0;
    float currentActionProgress_ = 0;
    Event<CharacterAction> eventStartAction_;
    Event<CharacterAction> eventEndAction_;
    Event<CharacterAction> eventInterruptAction_;
    double endActionTime_ = 0;
    Ref<NetworkView> view_;
};
