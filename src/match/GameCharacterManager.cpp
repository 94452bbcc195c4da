/*
 * Sorts characters into lists as their spawn and death events arrive, and creates the local
 * player's character shortly after the scene begins. A spawn or death updates the overall lists
 * first, then those for players or bots. The lists hold references, so entries can outlive their
 * objects and lookups have to test them.
 */
#include "match/GameCharacterManager.h"

#include <algorithm>

#include "account/UserManager.h"
#include "character/Character.h"
#include "hud/GameUISystem.h"
#include "match/BattleRoyalSpawnManager.h"
#include "menu/MatchmakerManagerV2.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

PerClient<Ref<GameCharacterManager>> GameCharacterManager::Instance;

namespace {
bool Contains(const GameCharacterManager::List& list, const Character* c) {
    return std::any_of(list.begin(), list.end(), [&](const Ref<Character>& r) { return r.Get() == c; });
}
void AddOnce(GameCharacterManager::List& list, Character* c) {
    // Keeps a repeated spawn or death event from entering a character twice, which would also skew
    // the random picks.
    if (!Contains(list, c)) list.emplace_back(c);
}
void RemoveFrom(GameCharacterManager::List& list, const Character* c) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Character>& r) { return r.Get() == c; }), list.end());
}
// Spawn: into the all and live lists, out of the dead one.
void Spawned(GameCharacterManager::List& all, GameCharacterManager::List& live, GameCharacterManager::List& dead,
             Character* c) {
    AddOnce(all, c);
    AddOnce(live, c);
    // Matters for a character that spawns again after dying: without it, it would be in both the
    // live and the dead list.
    RemoveFrom(dead, c);
}
void Died(GameCharacterManager::List& live, GameCharacterManager::List& dead, Character* c) {
    RemoveFrom(live, c);
    AddOnce(dead, c);
}
}  // namespace

void GameCharacterManager::OnCreate() {
    *Instance = Ref<GameCharacterManager>(this);
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* c) { OnSpawn(c); });
    subscriptions_ += Character::EventDie->Subscribe([this](Character* c, int, Character::DamageType) { OnDie(c); });
}

void GameCharacterManager::OnBegin() {
    // Creation waits for this delay, so SceneLocalPlayerCharacter is still null when the scene
    // begins.
    CallLater(SPAWN_DELAY, [this] { SpawnLocalPlayerCharacter(); });
}

void GameCharacterManager::OnDestruction() { subscriptions_.Clear(); }

void GameCharacterManager::OnSpawn(Character* c) {
    Spawned(SceneCharacters, SceneLiveCharacters, SceneDeadCharacters, c);
    if (c->IsPlayer()) Spawned(ScenePlayersCharacters, SceneLivePlayersCharacters, SceneDeadPlayersCharacters, c);
    if (c->IsAiAgent()) Spawned(SceneAIAgentsCharacters, SceneLiveAIAgentsCharacters, SceneDeadAIAgentsCharacters, c);
}

void GameCharacterManager::OnDie(Character* c) {
    // SceneCharacters is left alone, so GetCharacterByViewId finds dead characters as well.
    Died(SceneLiveCharacters, SceneDeadCharacters, c);
    if (c->IsPlayer()) Died(SceneLivePlayersCharacters, SceneDeadPlayersCharacters, c);
    if (c->IsAiAgent()) Died(SceneLiveAIAgentsCharacters, SceneDeadAIAgentsCharacters, c);
}

Character* GameCharacterManager::GetCharacterByViewId(int viewId) const {
    for (auto& entry : SceneCharacters)
        if (Character* c = entry.Get(); c && c->ViewId() == viewId) return c;
    return nullptr;
}

Character* GameCharacterManager::RandomOf(const List& list) {
    // Gone entries are filtered out before the draw, so they neither get picked nor alter the odds
    // of the rest.
    std::vector<Character*> present;
    for (auto& entry : list)
        if (entry) present.push_back(entry.Get());
    if (present.empty()) return nullptr;
    return present[static_cast<size_t>(Random::Range(0, static_cast<int>(present.size())))];
}

void GameCharacterManager::SpawnLocalPlayerCharacter() {
    if (!SpawnCharacterAtStart) return;
    Vector3 position(0);
    BattleRoyalSpawnManager* spawns = BattleRoyalSpawnManager::Instance->Get();
    SceneObject* point = spawns ? spawns->GetSpawnPoint() : nullptr;
    if (point)
        position = point->GetTransform().Position();
    else
        Log::Error("GameCharacterManager::SpawnLocalPlayerCharacter - no spawn point; the character appears at the origin");
    // Each axis is shifted on its own, so characters spread over a square of 16 by 16 around the
    // point, up to about 11.3 away at a corner. Height stays that of the point.
    position.x += Random::Range(-SPAWN_SPREAD, SPAWN_SPREAD);
    position.z += Random::Range(-SPAWN_SPREAD, SPAWN_SPREAD);

    // The name, skins and team travel with the creation call, so they must be set in these
    // per-client values before the delay ends.
    WireArray data = Character::GenerateInstantiationData(*UserManager::UserNickname, *UserManager::UserCharacterSkinID,
                                                          *UserManager::UserParachuteSkinID, *MatchmakerManagerV2::TeamID);
    SceneObject* object = RoomClient::Instantiate(PlayerCharacterPrefab, position, Math::Identity(), 0, std::move(data));
    if (!object) {
        Log::Error("GameCharacterManager::SpawnLocalPlayerCharacter - \"{}\" could not be created", PlayerCharacterPrefab);
        return;
    }
    SceneLocalPlayerCharacter = object->Get<Character>();
    // Reached only once the object exists; after a failed creation this method leaves the loading
    // layer as it is.
    if (GameUISystem* screens = GameUISystem::Instance->Get()) screens->HideLoadingLayer();
}
