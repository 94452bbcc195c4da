// What the local player's interaction scan costs: one pass among 1,000 item
// markers (a capsule overlap, a sight line to the marker found and the
// selection bookkeeping), beside the platform's capsule overlap alone and
// bare Bullet's contact test of the same capsule against the same spheres.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BareCollisionWorld.h"
#include "RatioReporter.h"
#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/ICharacterMatch.h"
#include "match/GameCharacterManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/ItemTemplates.h"

namespace {
constexpr int MARKERS = 1000;
constexpr int COLUMNS = 40;
constexpr float SPACING = 1.5f;

Vector3 MarkerAt(int i) {
    return Vector3(10 + SPACING * static_cast<float>(i % COLUMNS), 0, 10 + SPACING * static_cast<float>(i / COLUMNS));
}
// Two poses of the camera, each looking along a column of markers from 3 m before one of them.
Vector3 EyeBefore(int marker) { return MarkerAt(marker) + Vector3(0, 0.6f, -3); }
const int FIRST_LOOK = 12 * COLUMNS + 20, SECOND_LOOK = 12 * COLUMNS + 22;

// One offline client on a flat map with 1,000 loose items and its player character.
struct ScanScene {
    ClientContext context{{0, "bench", 1, std::filesystem::temp_directory_path()}};
    ClientContext::Scope scope{context};
    CharacterInteractionSystem* scan = nullptr;
    Transform* eye = nullptr;

    ScanScene() {
        Log::SetPrintLevel(Log::Level::Error);
        BattleRoyalScene::Register();
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        RoomClient::SetOfflineMode(true);
        MatchSettings settings;
        settings.Terrain.Size = 100;
        settings.Terrain.Samples = 17;
        settings.Terrain.HillHeight = 0;
        settings.SpawnPoints = {{90, 90}};
        Scene& scene = Runtime::Current().ActiveScene();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, settings);
        scene.EndBuild();
        for (int i = 0; i < MARKERS; ++i)
            scene.Instantiate(ItemTemplates::Name(static_cast<ItemId>(1 + i % 29)), MarkerAt(i), Math::Identity());
        Runtime::Current().RunFor(0.5);
        scan = GameCharacterManager::Instance->Get()->SceneLocalPlayerCharacter->Get<CharacterInteractionSystem>();
        eye = &Character::Match->Get()->MatchCamera()->Owner().GetTransform();
        Look(FIRST_LOOK);
    }
    void Look(int marker) { eye->SetPositionAndRotation(EyeBefore(marker), Math::Identity()); }
};

ScanScene& Scene1000() {
    static ScanScene scene;
    return scene;
}

void BM_InteractionScan(benchmark::State& state) {
    ScanScene& s = Scene1000();
    ClientContext::Scope scope{s.context};
    s.Look(FIRST_LOOK);
    s.scan->Scan();
    for (auto _ : state) s.scan->Scan();
    state.counters["selected"] = s.scan->SelectedItem() ? 1 : 0;
}
BENCHMARK(BM_InteractionScan)->Unit(benchmark::kMicrosecond);

// Every pass sees another item, so each one raises the item list (the inventory listens).
void BM_InteractionScanSwitching(benchmark::State& state) {
    ScanScene& s = Scene1000();
    ClientContext::Scope scope{s.context};
    bool first = true;
    for (auto _ : state) {
        s.Look(first ? FIRST_LOOK : SECOND_LOOK);
        first = !first;
        s.scan->Scan();
    }
}
BENCHMARK(BM_InteractionScanSwitching)->Unit(benchmark::kMicrosecond);

void BM_OverlapCapsule(benchmark::State& state) {
    ScanScene& s = Scene1000();
    ClientContext::Scope scope{s.context};
    std::array<Ref<Collider>, 1> result;
    Vector3 from = EyeBefore(FIRST_LOOK), to = from + Vector3(0, 0, CharacterInteractionSystem::SCAN_DISTANCE);
    int found = 0;
    for (auto _ : state)
        found += Physics::OverlapCapsule(from, to, CharacterInteractionSystem::SCAN_RADIUS, result,
                                         CharacterInteractionSystem::InteractionLayer);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_OverlapCapsule)->Unit(benchmark::kMicrosecond);

// Bullet alone: the same spheres in a collision world and the same capsule's contact test.
struct BareWorld : BareCollisionWorld {
    btSphereShape sphere{0.6f};
    BareWorld() {
        for (int i = 0; i < MARKERS; ++i) {
            Vector3 at = MarkerAt(i);
            Add(sphere, btVector3(at.x, at.y, at.z));
        }
        world.updateAabbs();
    }
};

void BM_BareBulletOverlap(benchmark::State& state) {
    static BareWorld bare;
    Vector3 from = EyeBefore(FIRST_LOOK);
    float length = CharacterInteractionSystem::SCAN_DISTANCE;
    btCapsuleShapeZ capsule(CharacterInteractionSystem::SCAN_RADIUS, length);
    bare.TimeContacts(state, capsule, btVector3(from.x, from.y, from.z + length / 2));
}
BENCHMARK(BM_BareBulletOverlap)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    return RatioReporter::Main(argc, argv, RatioReporter::Clock::Cpu, [](const RatioReporter& reporter) {
        double scan = reporter.Time("BM_InteractionScan"), overlap = reporter.Time("BM_OverlapCapsule");
        double bare = reporter.Time("BM_BareBulletOverlap");
        if (scan > 0 && overlap > 0 && bare > 0)
            std::printf("\nOne scan among %d markers over the capsule overlap alone: %.2fx ours, %.2fx bare Bullet's\n", MARKERS,
                        scan / overlap, scan / bare);
    });
}
