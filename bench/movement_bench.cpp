// What player locomotion costs one client: one physics step (one frame of
// 0.02 s) of the battle-royale map of data/match.json with 16 and 100 player
// characters walking, each fed its input every frame as the input mapping
// does. The same map is also stepped with bare controller capsules (the
// character-controller base alone, walking the same way), and the run ends
// with the ratio of the players' cost to the bare controllers'.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "character/Character.h"
#include "character/PlayerCharacterMovementSystem.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterControllerBase.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/PlayerCharacterTemplate.h"

namespace {

// One offline client with the battle-royale scene of data/match.json and `count` walkers near its middle.
struct Walkers {
    std::unique_ptr<ClientContext> Context;
    std::vector<PlayerCharacterMovementSystem*> Players;
    std::vector<CharacterControllerBase*> Bare;
    std::vector<Vector2> Directions;

    Walkers(int count, bool players) {
        Context = std::make_unique<ClientContext>(ClientContext::Options{0, "bench", 1, std::filesystem::temp_directory_path()});
        ClientContext::Scope scope(*Context);
        Log::SetPrintLevel(Log::Level::Error);
        BattleRoyalScene::Register();
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        RoomClient::SetOfflineMode(true);
        Scene& scene = Runtime::Current().ActiveScene();
        const MatchSettings& settings = BattleRoyalScene::DefaultSettings();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, settings);
        scene.EndBuild();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spot(350, 450), angle(0, 2 * Math::Pi);
        for (int i = 0; i < count; ++i) {
            Vector3 feet(spot(random), 0, spot(random));
            feet.y = settings.Terrain.HeightAt(feet.x, feet.z) + 0.05f;
            float a = angle(random);
            Directions.emplace_back(std::sin(a), std::cos(a));
            if (players) {
                SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, feet, Math::Identity());
                Players.push_back(o->Get<PlayerCharacterMovementSystem>());
                continue;
            }
            SceneObject* o = scene.CreateObject("Walker");
            o->SetLayer(15);
            o->GetTransform().SetPosition(feet);
            o->Add<RigidBody>()->SetFreezeRotation(true);
            auto* capsule = o->Add<CapsuleCollider>();
            capsule->SetRadius(0.35f);
            capsule->SetHeight(1.8f);
            capsule->SetCenter(Vector3(0, 0.9f, 0));
            auto* controller = o->Add<CharacterControllerBase>();
            controller->TargetSpeed = 2.5f;
            Bare.push_back(controller);
        }
        for (int i = 0; i < 50; ++i) Step();  // everyone settles on the ground
    }

    // One frame: every walker's input (walking on its own heading, turning back near the edge of the middle), then one physics step.
    void Step() {
        ClientContext::Scope scope(*Context);
        for (size_t i = 0; i < Directions.size(); ++i) {
            CharacterControllerBase* body = Players.empty() ? Bare[i] : Players[i];
            Vector3 p = body->GetTransform().Position();
            if (std::hypot(p.x - 400, p.z - 400) > 80) Directions[i] = -Directions[i];
            if (!Players.empty()) {
                Players[i]->Move(true, Directions[i]);
                Players[i]->Run(false);
            } else {
                Bare[i]->MoveDirection = Vector3(Directions[i].x, 0, Directions[i].y);
            }
        }
        Runtime::Current().Step();
    }
};

void Measure(benchmark::State& state, bool players) {
    int count = static_cast<int>(state.range(0));
    Walkers walkers(count, players);
    for (auto _ : state) walkers.Step();
    state.SetItemsProcessed(state.iterations());
}

void BM_PhysicsStepWithWalkingPlayers(benchmark::State& state) { Measure(state, true); }
void BM_PhysicsStepWithBareControllers(benchmark::State& state) { Measure(state, false); }
BENCHMARK(BM_PhysicsStepWithWalkingPlayers)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsStepWithBareControllers)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = RatioReporter::Interleaved(argc, argv);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int count : {16, 100}) {
        std::string playersName = "BM_PhysicsStepWithWalkingPlayers/", bareName = "BM_PhysicsStepWithBareControllers/";
        playersName += std::to_string(count);
        bareName += std::to_string(count);
        double players = reporter.Time(playersName), bare = reporter.Time(bareName);
        if (players > 0 && bare > 0)
            std::printf("%d walkers: %.1f us per step with player characters, %.1f us with bare controllers, ratio %.2f\n", count,
                        players, bare, players / bare);
    }
    benchmark::Shutdown();
    return 0;
}
