// What physics costs a client: one step with N walking characters on a 1 km
// terrain with 400 buildings, and a frame's worth of ray and sphere casts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterControllerBase.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/TerrainCollider.h"

namespace {

constexpr float MAP_SIZE = 1000;
constexpr int SAMPLES = 513;  // about 2 m between height samples
constexpr int BUILDINGS_PER_SIDE = 20;

float Height(float x, float z) {
    return 15 * std::sin(x / 90) * std::cos(z / 110) + 4 * std::sin(x / 23 + z / 31);
}

// Turns a character back towards the middle of the map when it strays too far.
class Wander : public Component {
public:
    CharacterControllerBase* Controller = nullptr;
    void OnPhysicsStep() override {
        Vector3 p = GetTransform().Position();
        Vector3 toMiddle(MAP_SIZE / 2 - p.x, 0, MAP_SIZE / 2 - p.z);
        if (glm::length(toMiddle) > 150) Controller->MoveDirection = glm::normalize(toMiddle);
    }
};

// One client with its scene, kept for the whole run (building the terrain takes a while).
struct Match {
    std::unique_ptr<ClientContext> Context;
    TerrainCollider* Terrain = nullptr;
    std::vector<CharacterControllerBase*> Characters;
    std::mt19937 Random{7};
    double BuildSeconds = 0;

    explicit Match(int characters) {
        Context = std::make_unique<ClientContext>(ClientContext::Options{0, "bench", 1, {}});
        ClientContext::Scope scope(*Context);
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        Scene& scene = Runtime::Current().ActiveScene();
        auto start = std::chrono::steady_clock::now();

        SceneObject* ground = scene.CreateObject("Terrain");
        ground->SetLayer(10);
        Terrain = ground->Add<TerrainCollider>();
        std::vector<float> heights(static_cast<size_t>(SAMPLES * SAMPLES));
        float step = MAP_SIZE / (SAMPLES - 1);
        for (int z = 0; z < SAMPLES; ++z)
            for (int x = 0; x < SAMPLES; ++x)
                heights[static_cast<size_t>(z * SAMPLES + x)] = Height(static_cast<float>(x) * step, static_cast<float>(z) * step);
        Terrain->SetHeights(SAMPLES, SAMPLES, MAP_SIZE, MAP_SIZE, std::move(heights));

        float spacing = MAP_SIZE / BUILDINGS_PER_SIDE;
        for (int i = 0; i < BUILDINGS_PER_SIDE; ++i)
            for (int j = 0; j < BUILDINGS_PER_SIDE; ++j) {
                Vector3 at((static_cast<float>(i) + 0.5f) * spacing, 0, (static_cast<float>(j) + 0.5f) * spacing);
                at.y = Terrain->SampleHeight(at) + 3;
                SceneObject* building = scene.CreateObject("Building");
                building->SetLayer(10);
                building->GetTransform().SetPosition(at);
                building->Add<BoxCollider>()->SetSize(Vector3(12, 10, 12));
            }

        std::uniform_real_distribution<float> spot(400, 600), angle(0, 2 * Math::Pi);
        for (int i = 0; i < characters; ++i) {
            Vector3 feet(spot(Random), 0, spot(Random));
            // In the streets, not inside a building.
            auto inBuilding = [&](float v) { return std::fabs(std::fmod(v, spacing) - spacing / 2) < 7; };
            while (inBuilding(feet.x) && inBuilding(feet.z)) feet = Vector3(spot(Random), 0, spot(Random));
            feet.y = Terrain->SampleHeight(feet) + 0.05f;
            SceneObject* o = scene.CreateObject("Character");
            o->SetLayer(15);
            o->GetTransform().SetPosition(feet);
            o->Add<RigidBody>()->SetFreezeRotation(true);
            auto* capsule = o->Add<CapsuleCollider>();
            capsule->SetRadius(0.3f);
            capsule->SetHeight(1.8f);
            capsule->SetCenter(Vector3(0, 0.9f, 0));
            auto* controller = o->Add<CharacterControllerBase>();
            float a = angle(Random);
            controller->MoveDirection = Vector3(std::sin(a), 0, std::cos(a));
            controller->TargetSpeed = 5;
            o->Add<Wander>()->Controller = controller;
            Characters.push_back(controller);
        }
        Runtime::Current().RunFor(1);  // everyone settles on the ground
        BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ~Match() {
        ClientContext::Scope scope(*Context);
        Runtime::Current().ActiveScene().DestroyAll();
    }
};

Match& MatchWith(int characters) {
    static std::map<int, std::unique_ptr<Match>> matches;
    auto& m = matches[characters];
    if (!m) m = std::make_unique<Match>(characters);
    return *m;
}

// One frame of the client with exactly one physics step in it.
void BM_PhysicsStep(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    for (auto _ : state) Runtime::Current().Frame(Runtime::PHYSICS_STEP);
    int grounded = 0;
    for (auto* c : match.Characters) grounded += c->IsGrounded();
    state.counters["grounded"] = grounded;
    state.counters["pairs"] = static_cast<double>(PhysicsWorld::Current().ContactPairCount());
    state.counters["setup_s"] = match.BuildSeconds;
}
BENCHMARK(BM_PhysicsStep)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

struct Query {
    Vector3 Origin, Direction;
};

// Where the characters stand, looking about them.
std::vector<Query> Queries(Match& match, size_t count) {
    std::uniform_real_distribution<float> spot(300, 700), angle(0, 2 * Math::Pi), tilt(-0.3f, 0.1f);
    std::vector<Query> queries(count);
    for (auto& q : queries) {
        q.Origin = Vector3(spot(match.Random), 0, spot(match.Random));
        q.Origin.y = match.Terrain->SampleHeight(q.Origin) + 1.6f;
        float a = angle(match.Random);
        q.Direction = glm::normalize(Vector3(std::sin(a), tilt(match.Random), std::cos(a)));
    }
    return queries;
}

// 1,000 shot rays of 45 m against the map, hit boxes, cars and characters.
void BM_Rays(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    auto queries = Queries(match, 1000);
    int hits = 0;
    for (auto _ : state) {
        Hit hit;
        for (const auto& q : queries) hits += Physics::CastRay(q.Origin, q.Direction, hit, 45, 0x90400 | 0x8000);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Rays)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// 100 aim sphere casts (radius 0.1) of 100 m.
void BM_CastSphere(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    auto queries = Queries(match, 100);
    int hits = 0;
    for (auto _ : state) {
        Hit hit;
        for (const auto& q : queries) hits += Physics::CastSphere(q.Origin, 0.1f, q.Direction, hit, 100, 0x90400);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CastSphere)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// The whole: one step and the frame's queries.
void BM_StepAndQueries(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    auto queries = Queries(match, 1000);
    int hits = 0;
    for (auto _ : state) {
        Runtime::Current().Frame(Runtime::PHYSICS_STEP);
        Hit hit;
        for (const auto& q : queries) hits += Physics::CastRay(q.Origin, q.Direction, hit, 45, 0x90400 | 0x8000);
        for (size_t i = 0; i < 100; ++i)
            hits += Physics::CastSphere(queries[i].Origin, 0.1f, queries[i].Direction, hit, 100, 0x90400);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_StepAndQueries)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
