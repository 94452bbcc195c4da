#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class Character;

// Marks a player character that can be invited into a team.
class CharacterInviteInteractionV2 : public CharacterInteraction {
public:
    Ref<::Character> character;

    ::Character* Character() const { return character.Get(); }
};
