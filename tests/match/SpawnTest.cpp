/*
 * Checks where characters appear in a match, from single spawn points up to the whole battle
 * royale scene, and how match data is validated. The point tests build small scenes by hand inside
 * an OfflineMatch. The scene tests share a fixture that overrides the match settings, loads the
 * real scene and then runs the clock. The last test needs no scene and feeds JSON text straight to
 * the data loader.
 */
#include <gtest/gtest.h>

#include "character/EffectsManager.h"
#include "match/BattleRoyalGameManager.h"
#include "match/BattleRoyalSpawnManager.h"
#include "match/OfflineMatch.h"
#include "match/SpawnPoint.h"
#include "platform/engine/SceneLoader.h"
#include "platform/physics/TerrainCollider.h"
#include "scenes/BattleRoyalScene.h"

namespace {
// GetSpawnPoint looks at the counts in array order and takes the first above zero: with 0, 2, 1
// that is index 1. Free mode ignores the counts and gives index 0, even though that point's count
// is 0.
TEST(SpawnPoints, EverybodyGathersAtTheFirstPointAnyoneUsed) {
    struct Case {
        const char* Name;
        std::vector<int> Counts;
        BRModeType Mode;
        int Expected;  // -1: any point
    };
    std::vector<Case> cases = {
        {"no point used yet: a random one", {0, 0, 0}, BRModeType::BattleRoyal, -1},
        {"the first used in array order", {0, 2, 1}, BRModeType::BattleRoyal, 1},
        {"Free mode: always the first", {0, 2, 1}, BRModeType::Free, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OfflineMatch m;
        Scene& scene = m.client.GetScene();
        scene.BeginBuild();
        SceneObject* managers = scene.CreateObject("Spawns");
        managers->Add<NetworkView>()->SetViewId(1);
        managers->Add<BattleRoyalGameManager>()->startMode = c.Mode;
        auto* spawns = managers->Add<BattleRoyalSpawnManager>();
        std::vector<SceneObject*> objects;
        for (size_t i = 0; i < c.Counts.size(); ++i) {
            SceneObject* o = scene.CreateObject("Point" + std::to_string(i));
            auto* point = o->Add<SpawnPoint>();
            // Counts are written directly instead of spawning characters, so each case fixes
            // exactly what the choice depends on.
            point->CharactersCount = c.Counts[i];
            spawns->spawnPoints.emplace_back(point);
            objects.push_back(o);
        }
        scene.EndBuild();
        // Ten draws, because a single one could hit the expected point by luck. With no expected
        // index, a draw only has to be one of the points built above.
        for (int draw = 0; draw < 10; ++draw) {
            SceneObject* chosen = spawns->GetSpawnPoint();
            if (c.Expected >= 0)
                EXPECT_EQ(chosen, objects[static_cast<size_t>(c.Expected)]);
            else
                EXPECT_NE(std::find(objects.begin(), objects.end(), chosen), objects.end());
        }
    }
}

// The radius is measured in three dimensions. A character at x 7.5 is 7.5 from the points at 0 and
// 15 and 52.5 from the one at 60. At x 60 only height separates the others from the third point:
// 19.9 counts and 20.1 does not.
TEST(SpawnPoints, CountCharactersAppearingWithin20Metres) {
    OfflineMatch m;
    std::vector<SpawnPoint*> points;
    for (float x : {0.0f, 15.0f, 60.0f}) {
        SceneObject* o = m.client.GetScene().CreateObject("Point");
        o->GetTransform().SetPosition(Vector3(x, 0, 0));
        points.push_back(o->Add<SpawnPoint>());
    }
    m.Spawn(1, false, Vector3(7.5f, 0, 0));   // between the first two: both count it
    m.Spawn(2, false, Vector3(60, 19.9f, 0));  // just inside the third's radius
    m.Spawn(3, true, Vector3(60, 20.1f, 0));   // just outside; bots count too when inside
    EXPECT_EQ(points[0]->CharactersCount, 1);
    EXPECT_EQ(points[1]->CharactersCount, 1);
    EXPECT_EQ(points[2]->CharactersCount, 1);
}

// The real scene, offline, on a small map.
class BattleRoyalSceneTest : public ::testing::Test {
protected:
    // The settings must be in the override before the scene loads, because the scene is built from
    // them. The spawn flag is set straight after loading, before any frame runs. A failed
    // ASSERT_TRUE here leaves only Load, and the test body still goes on.
    void Load(bool spawnAtStart = true) {
        BattleRoyalScene::Register();
        RoomClient::SetOfflineMode(true);
        settings_.SpawnPoints = {{30, 30}, {150, 150}};
        settings_.Terrain.Size = 200;
        settings_.Terrain.Samples = 17;
        settings_.Phases = MatchSettings::Scaled(MatchSettings{}.Phases, 0.1f);
        *BattleRoyalScene::SettingsOverride = settings_;
        ASSERT_TRUE(SceneLoader::LoadSceneNow(BattleRoyalScene::NAME));
        GameCharacterManager::Instance->Get()->SpawnCharacterAtStart = spawnAtStart;
    }
    TestClient client_;
    MatchSettings settings_;
};

TEST_F(BattleRoyalSceneTest, HoldsTheTerrainOnTheMapLayerTheManagersAndTheSpawnPoints) {
    Load();
    Scene& scene = client_.GetScene();
    SceneObject* terrain = scene.Find("MainTerrain");
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->Layer(), 10);
    EXPECT_NE(terrain->Get<TerrainCollider>(), nullptr);
    BattleRoyalGameManager* clock = BattleRoyalGameManager::Instance->Get();
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->Get<NetworkView>()->ViewId(), BattleRoyalScene::GAME_MANAGER_VIEW_ID);
    EXPECT_EQ(clock->phaseDurations, settings_.Phases);
    // The phases are scaled by 0.1, so the last one ends at 59.5 seconds, a tenth of 595.
    EXPECT_FLOAT_EQ(static_cast<float>(clock->Phases().back().EndTime), 0.1f * 595);
    EXPECT_EQ(BattleRoyalSpawnManager::Instance->Get()->spawnPoints.size(), 2u);
    EXPECT_NE(TeamsManager::Instance->Get(), nullptr);
    EffectsManager* effects = EffectsManager::Instance->Get();
    ASSERT_NE(effects, nullptr);
    for (ParticleSystem* fx : {effects->ShotsCollisionsFx.Get(), effects->ShotsBloodFx.Get(), effects->ShotsMetalFx.Get(),
                               effects->MedicalFx.Get()}) {
        ASSERT_NE(fx, nullptr);
        // A frame passes before the count is read, so an effect that started emitting by itself
        // would show up here.
        client_.Step();
        EXPECT_EQ(fx->ParticleCount(), 0) << "nothing is emitted until something is hit";
        fx->GetTransform().SetPosition(Vector3(10, 2, 10));
        fx->Emit(14);
        EXPECT_EQ(fx->ParticleCount(), 14);
    }
}

TEST_F(BattleRoyalSceneTest, TheLocalPlayerAppearsNearASpawnPoint02SecondsAfterTheSceneStarts) {
    Load();
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    // The two runs bracket the delay: nothing at 0.18 seconds, a character by 0.23.
    client_.Run(0.18);
    EXPECT_FALSE(registry->SceneLocalPlayerCharacter);
    client_.Run(0.05);
    ASSERT_TRUE(registry->SceneLocalPlayerCharacter);
    Character* me = registry->SceneLocalPlayerCharacter.Get();
    EXPECT_TRUE(me->IsLocalPlayer);
    Vector3 at = me->GetTransform().Position();
    bool near = false;
    // Near means within 8 on x and on z separately, a square around the point, with height
    // ignored. For the point at 30, 30 that is 22 to 38 on both axes.
    for (auto& p : settings_.SpawnPoints) near = near || (std::fabs(at.x - p.X) <= 8 && std::fabs(at.z - p.Z) <= 8);
    EXPECT_TRUE(near) << at.x << ", " << at.z;
    EXPECT_EQ(registry->SceneCharacters.size(), 1u);
}

TEST_F(BattleRoyalSceneTest, ASceneWithoutAPlayerCharacterSpawnsNone) {
    // With the flag off, a full second, five times the usual delay, still brings no character.
    Load(false);
    client_.Run(1);
    EXPECT_FALSE(GameCharacterManager::Instance->Get()->SceneLocalPlayerCharacter);
    EXPECT_TRUE(GameCharacterManager::Instance->Get()->SceneCharacters.empty());
}

// The shipped settings get only loose limits, so the match can be tuned without touching this
// test. The refused texts must produce an error that names the offending field.
TEST(MatchData, TheShippedMatchLoadsAndBadValuesAreRefusedByName) {
    const MatchSettings& shipped = BattleRoyalScene::DefaultSettings();
    float total = 0;
    for (float d : shipped.Phases) total += d;
    EXPECT_GT(total, 300);
    EXPECT_GE(shipped.SpawnPoints.size(), 1u);
    struct Case {
        const char* Text;
        const char* Message;
    };
    // In order: a negative duration, an empty point list, an unknown mode, and no point list at
    // all. The last has an empty phases object, yet the complaint is about spawnPoints, so leaving
    // out phase values is accepted.
    for (Case c : {Case{R"({"phases": {"deliveryTime": -1}, "spawnPoints": [{"x": 1, "z": 1}]})", "phases.deliveryTime"},
                   Case{R"({"spawnPoints": []})", "spawnPoints"}, Case{R"({"mode": "Arcade", "spawnPoints": [{"x": 1, "z": 1}]})", "mode"},
                   Case{R"({"phases": {}})", "spawnPoints"}}) {
        try {
            DataFile::LoadFromString<MatchSettings>("data/match.json", c.Text);
            // Reached only if the loader accepted the text. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << c.Text;
        } catch (const DataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}
}  // namespace
