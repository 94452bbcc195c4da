#pragma once

#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class Character;

// The registry of the scene's characters on every client (all, players and
// bots; each all, live and dead), kept from the characters' callback lists,
// and the local player's own character, which it creates over the network
// 0.2 s after the scene starts. Entries of characters whose object went
// away read as null and are skipped by the lookups.
class GameCharacterManager : public Component {
public:
    using List = std::vector<Ref<Character>>;

    static PerClient<Ref<GameCharacterManager>> Instance;

    Ref<Character> SceneLocalPlayerCharacter;
    List SceneCharacters;
    List ScenePlayersCharacters;
    List SceneAIAgentsCharacters;
    List SceneLiveCharacters;
    List SceneLivePlayersCharacters;
    List SceneLiveAIAgentsCharacters;
    List SceneDeadCharacters;
    List SceneDeadPlayersCharacters;
    List SceneDeadAIAgentsCharacters;

    // Tuning values: the player template's name and whether this scene creates a player character at all.
    std::string PlayerCharacterPrefab = "PlayerCharacter";
    bool SpawnCharacterAtStart = true;
    static constexpr double SPAWN_DELAY = 0.2;
    static constexpr float SPAWN_SPREAD = 8;

    Character* GetCharacterByViewId(int viewId) const;
    Character* GetRandomSceneCharacter() const { return RandomOf(SceneCharacters); }
    Character* GetRandomScenePlayersCharacter() const { return RandomOf(ScenePlayersCharacters); }
    Character* GetRandomSceneAIAgentCharacter() const { return RandomOf(SceneAIAgentsCharacters); }
    Character* GetRandomSceneLiveCharacter() const { return RandomOf(SceneLiveCharacters); }
    Character* GetRandomSceneLivePlayersCharacter() const { return RandomOf(SceneLivePlayersCharacters); }
    Character* GetRandomSceneLiveAIAgentCharacter() const { return RandomOf(SceneLiveAIAgentsCharacters); }
    Character* GetRandomSceneDeadCharacter() const { return RandomOf(SceneDeadCharacters); }
    Character* GetRandomSceneDeadPlayersCharacter() const { return RandomOf(SceneDeadPlayersCharacters); }
    Character* GetRandomSceneDeadAIAgentCharacter() const { return RandomOf(SceneDeadAIAgentsCharacters); }

    void SpawnLocalPlayerCharacter();

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnDestruction() override;
    void OnSpawn(Character* character);
    void OnDie(Character* character);
    // A uniformly drawn entry whose object still exists, or null.
    static Character* RandomOf(const List& list);

    Subscriptions subscriptions_;
};
