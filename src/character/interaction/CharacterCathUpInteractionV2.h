#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class Character;

// Marks a knocked-down character to revive; its object is shown only while
// the character is down and in the local player's team.
class CharacterCathUpInteractionV2 : public CharacterInteraction {
public:
    Ref<::Character> character;

    ::Character* Character() const { return character.Get(); }
};
