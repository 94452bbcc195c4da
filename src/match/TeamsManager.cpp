/*
 * Files characters into one list per team id and answers team queries from those lists. The spawn
 * event adds a character, and the team change event moves it between lists and then announces the
 * change. The member queries build on each other: one resolves the team and copies out the members
 * still present, and the others filter that copy. Both subscriptions are taken on creation and
 * dropped on destruction.
 */
#include "match/TeamsManager.h"

#include <algorithm>

#include "character/Character.h"
#include "platform/engine/Log.h"

PerClient<Ref<TeamsManager>> TeamsManager::Instance;
PerClient<Event<Character*>> TeamsManager::EventUpdateTeams;

namespace {
bool Contains(const std::vector<Ref<Character>>& list, const Character* character) {
    return std::any_of(list.begin(), list.end(), [&](const Ref<Character>& c) { return c.Get() == character; });
}
bool Standing(const Character* c) { return c->IsLive && !c->IsKnockedDown; }
}  // namespace

void TeamsManager::OnCreate() {
    *Instance = Ref<TeamsManager>(this);
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* c) { OnSpawn(c); });
    subscriptions_ += Character::EventChangeTeam->Subscribe([this](Character* c, int o, int n) { OnChangeTeam(c, o, n); });
}

void TeamsManager::OnDestruction() { subscriptions_.Clear(); }

void TeamsManager::OnSpawn(Character* character) {
    // Indexing creates the team's list on its first spawn. The check below matters because a team
    // change may already have listed this character.
    auto& list = charactersTeams_[character->TeamId];
    if (!Contains(list, character)) list.emplace_back(character);
}

void TeamsManager::OnChangeTeam(Character* character, int oldTeamId, int newTeamId) {
    auto old = charactersTeams_.find(oldTeamId);
    if (old != charactersTeams_.end()) {
        auto& list = old->second;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Character>& c) { return c.Get() == character; }),
                   list.end());
        // Dropping an emptied team keeps GetTeamsCount from counting it. The new team is looked up
        // only after this, so moving the sole member to the same id simply creates its list again.
        if (list.empty()) charactersTeams_.erase(old);
    }
    auto found = charactersTeams_.find(newTeamId);
    if (found != charactersTeams_.end()) {
        if (!Contains(found->second, character)) found->second.emplace_back(character);
        for (auto& member : found->second)
            if (member) Log::Info("TeamsManager::ChangeTeam - {}", member->Name);
    } else {
        charactersTeams_[newTeamId].emplace_back(character);
    }
    // Raised last, so subscribers that query the teams already see the character in its new list.
    EventUpdateTeams->Raise(character);
}

// Gives null for a null character, a bot or a team id not in the map. The pointer leads into the
// map itself, so it must not be kept across a spawn or team change.
const std::vector<Ref<Character>>* TeamsManager::PlayerTeam(const Character* character) const {
    if (!character || !character->IsPlayer()) return nullptr;
    auto it = charactersTeams_.find(character->TeamId);
    return it == charactersTeams_.end() ? nullptr : &it->second;
}

std::vector<Character*> TeamsManager::GetCharacterTeamMembers(const Character* character) const {
    std::vector<Character*> result;
    if (auto* team = PlayerTeam(character))
        for (auto& member : *team)
            if (member) result.push_back(member.Get());
    return result;
}

std::vector<Character*> TeamsManager::GetCharacterTeamOthersMembers(const Character* character) const {
    // This is a copy, so the erase below leaves the stored team list alone.
    std::vector<Character*> result = GetCharacterTeamMembers(character);
    result.erase(std::remove(result.begin(), result.end(), character), result.end());
    return result;
}

std::vector<Character*> TeamsManager::GetCharacterTeamLiveMembers(const Character* character) const {
    std::vector<Character*> result = GetCharacterTeamMembers(character);
    result.erase(std::remove_if(result.begin(), result.end(), [](Character* c) { return !Standing(c); }), result.end());
    return result;
}

std::vector<Character*> TeamsManager::GetCharacterTeamLiveMembersOthers(const Character* character) const {
    std::vector<Character*> result = GetCharacterTeamLiveMembers(character);
    result.erase(std::remove(result.begin(), result.end(), character), result.end());
    return result;
}

// Counts a team at its first member whose death is not announced. With team 1 all announced dead,
// team 2 having one announced and one not, and team 3 holding only empty references, the result is
// 1.
int TeamsManager::GetLiveTeamsCount() const {
    int count = 0;
    for (auto& [team, members] : charactersTeams_)
        // Only the owner's word ends a member: a copy's provisional mark must not end the match.
        if (std::any_of(members.begin(), members.end(), [](const Ref<Character>& c) { return c && !c->IsDeathAnnounced(); }))
            ++count;
    return count;
}
