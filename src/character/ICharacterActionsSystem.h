#pragma once

#include "character/CharacterAction.h"
#include "platform/engine/Event.h"

// A character's one timed action: start, end, interrupt, and what runs now.
// Implemented by the character's actions component; no implementation exists yet.
class ICharacterActionsSystem {
public:
    virtual ~ICharacterActionsSystem() = default;

    virtual CharacterAction CurrentAction() const = 0;
    virtual float CurrentActionDuration() const = 0;
    // Share of the duration that has passed, 0 to 1.
    virtual float CurrentActionProgress() const = 0;
    // Per-character callback lists; each receives the action concerned.
    virtual Event<CharacterAction>& EventStartAction() = 0;
    virtual Event<CharacterAction>& EventEndAction() = 0;
    virtual Event<CharacterAction>& EventInterruptAction() = 0;
    // Throws "You cannot perform several actions at once" while an action (or the lock) runs.
    virtual void StartAction(CharacterAction action, float duration) = 0;
    virtual void EndAction() = 0;
    virtual void InterruptAction() = 0;
};
