#pragma once

#include <map>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class Character;

// Team id to the characters of that team, kept the same on every client
// from the characters' callback lists, and the match's team queries. Every
// bot is a team of its own; team queries about a bot are empty.
class TeamsManager : public Component {
public:
    static PerClient<Ref<TeamsManager>> Instance;

    // The character's team in the order of joining, itself included.
    std::vector<Character*> GetCharacterTeamMembers(const Character* character) const;
    std::vector<Character*> GetCharacterTeamOthersMembers(const Character* character) const;
    // Members that are live and not knocked down.
    std::vector<Character*> GetCharacterTeamLiveMembers(const Character* character) const;
    std::vector<Character*> GetCharacterTeamLiveMembersOthers(const Character* character) const;
    int GetTeamsCount() const { return static_cast<int>(charactersTeams_.size()); }
    // Teams with at least one live member; a knocked-down member counts as live.
    int GetLiveTeamsCount() const;

    // Raised after a character changed team.
    static PerClient<Event<Character*>> EventUpdateTeams;

private:
    void OnCreate() override;
    void OnDestruction() override;
    void OnSpawn(Character* character);
    void OnChangeTeam(Character* character, int oldTeamId, int newTeamId);
    // The character's team list when it is a player in the map, else null.
    const std::vector<Ref<Character>>* PlayerTeam(const Character* character) const;

    std::map<int, std::vector<Ref<Character>>> charactersTeams_;
    Subscriptions subscriptions_;
};
