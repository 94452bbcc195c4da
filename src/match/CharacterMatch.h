#pragma once

#include <vector>

#include "character/ICharacterMatch.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

// The match as its characters see it: the clock's phase rule for health
// changes, the teams, the registry's local player and the match camera.
// Sits beside the match managers; reads them through their Instance.
class CharacterMatch : public Component, public ICharacterMatch {
public:
    bool HealthChangesCount() const override;
    std::vector<Character*> StandingTeammates(const Character& character) const override;
    Character* LocalPlayer() const override;
    size_t TeamMembersCount(const Character& character) const override;
    Camera* MatchCamera() const override { return matchCamera.Get(); }

    // The scene's plain camera, posed by tools and tests until a camera rig drives it.
    Ref<Camera> matchCamera;
};
