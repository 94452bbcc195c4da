/*
 * Answers the characters' questions about the match by looking up the managers anew on each call
 * and storing nothing. Each answer has a fallback for when the manager is absent, so characters
 * also work in a scene without one.
 */
#include "match/CharacterMatch.h"

#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "match/TeamsManager.h"

bool CharacterMatch::HealthChangesCount() const {
    BattleRoyalGameManager* clock = BattleRoyalGameManager::Instance->Get();
    // The phase rule binds only BattleRoyal mode; in other modes, or without a clock, health
    // changes count.
    if (!clock || clock->CurrentMode != BRModeType::BattleRoyal) return true;
    // Before the delivery nobody is hurt or healed; before the first phase starts counts as waiting.
    const BRPhase* phase = clock->CurrentPhase();
    return phase && phase->Type != BRPhaseType::WaitingPlayers && phase->Type != BRPhaseType::StartingGame;
}

std::vector<Character*> CharacterMatch::StandingTeammates(const Character& character) const {
    TeamsManager* teams = TeamsManager::Instance->Get();
    return teams ? teams->GetCharacterTeamLiveMembersOthers(&character) : std::vector<Character*>{};
}

size_t CharacterMatch::TeamMembersCount(const Character& character) const {
    TeamsManager* teams = TeamsManager::Instance->Get();
    // Without teams a character counts as a team of one.
    return teams ? teams->GetCharacterTeamMembers(&character).size() : 1;
}

Character* CharacterMatch::LocalPlayer() const {
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    return registry ? registry->SceneLocalPlayerCharacter.Get() : nullptr;
}
