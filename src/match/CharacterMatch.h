#pragma once

#include <vector>

#include "character/ICharacterMatch.h"
#include "platform/engine/Component.h"

// The match as its characters see it: the clock's phase rule for health
// changes, the teams' standing members and the registry's local player.
// Sits beside the match managers; reads them through their Instance.
class CharacterMatch : public Component, public ICharacterMatch {
public:
    bool HealthChangesCount() const override;
    std::vector<Character*> StandingTeammates(const Character& character) const override;
    Character* LocalPlayer() const override;
};
