/*
 * Spawns and kills characters in an offline match and checks how the character registry sorts them
 * into live, dead, player and bot lists. An OfflineMatch supplies the client and the registry, and
 * the tests change state only through spawning, damage and destruction, then read the lists and
 * lookups back. Expected lists are in spawn order.
 */
#include <gtest/gtest.h>

#include "match/OfflineMatch.h"

namespace {
using List = GameCharacterManager::List;

// Copies raw pointers out of the registry's references so that a whole list can be compared at
// once, order included.
std::vector<Character*> Of(const List& list) {
    std::vector<Character*> out;
    for (auto& r : list) out.push_back(r.Get());
    return out;
}

TEST(GameCharacterManager, KeepsNineListsFromSpawnsAndDeaths) {
    OfflineMatch m;
    GameCharacterManager& r = *m.registry;
    EXPECT_EQ(r.GetRandomSceneDeadAIAgentCharacter(), nullptr) << "no bot has died yet";
    Character* p1 = m.Spawn(1);
    Character* p2 = m.Spawn(2);
    Character* bot = m.Spawn(3, true);
    OfflineMatch::Kill(p2);
    OfflineMatch::Kill(bot);

    using V = std::vector<Character*>;
    struct Case {
        const char* Name;
        // A reference to the registry's own list, so a case reads whatever the list holds when it
        // is compared.
        const List& Entries;
        V Expected;
    };
    std::vector<Case> cases = {
        {"SceneCharacters", r.SceneCharacters, V{p1, p2, bot}},
        {"ScenePlayersCharacters", r.ScenePlayersCharacters, V{p1, p2}},
        {"SceneAIAgentsCharacters", r.SceneAIAgentsCharacters, V{bot}},
        {"SceneLiveCharacters", r.SceneLiveCharacters, V{p1}},
        {"SceneLivePlayersCharacters", r.SceneLivePlayersCharacters, V{p1}},
        {"SceneLiveAIAgentsCharacters", r.SceneLiveAIAgentsCharacters, V{}},
        {"SceneDeadCharacters", r.SceneDeadCharacters, V{p2, bot}},
        {"SceneDeadPlayersCharacters", r.SceneDeadPlayersCharacters, V{p2}},
        {"SceneDeadAIAgentsCharacters", r.SceneDeadAIAgentsCharacters, V{bot}},
    };
    for (const Case& c : cases) EXPECT_EQ(Of(c.Entries), c.Expected) << c.Name;

    EXPECT_EQ(r.GetCharacterByViewId(p2->ViewId()), p2);
    EXPECT_EQ(r.GetCharacterByViewId(4242), nullptr);
    EXPECT_EQ(r.GetRandomSceneLiveCharacter(), p1);
    EXPECT_EQ(r.GetRandomSceneDeadAIAgentCharacter(), bot);
    EXPECT_EQ(r.GetRandomSceneLiveAIAgentCharacter(), nullptr);
    for (int i = 0; i < 20; ++i) {
        Character* any = r.GetRandomSceneCharacter();
        EXPECT_TRUE(any == p1 || any == p2 || any == bot);
    }
}

TEST(GameCharacterManager, AKnockedDownOrRevivedPlayerStaysInTheLiveLists) {
    OfflineMatch m;
    Character* a = m.Spawn(1);
    // The second member of team 1 is what makes the hit knock a down instead of killing it.
    m.Spawn(1);
    OfflineMatch::Kill(a);
    ASSERT_TRUE(a->IsKnockedDown);
    a->CatchUp(0);
    EXPECT_EQ(Of(m.registry->SceneLiveCharacters).size(), 2u);
    EXPECT_TRUE(m.registry->SceneDeadCharacters.empty());
}

TEST(GameCharacterManager, EntriesOfDestroyedCharactersAreSkipped) {
    OfflineMatch m;
    Character* gone = m.Spawn(1);
    // The id is read first because the pointer must not be used once the object is destroyed.
    int id = gone->ViewId();
    m.client.GetScene().Destroy(&gone->Owner());
    m.client.Step();
    EXPECT_EQ(m.registry->GetCharacterByViewId(id), nullptr);
    EXPECT_EQ(m.registry->GetRandomSceneCharacter(), nullptr);
}
}  // namespace
