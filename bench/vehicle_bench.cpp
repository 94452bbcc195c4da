// What a car's explosion costs among 100 characters: the blast (the sphere
// overlap, each character in reach damaged once) and the explosion's
// bookkeeping, beside the platform's sphere overlap alone and bare Bullet's
// contact test of the same sphere against the same capsules.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BareCollisionWorld.h"
#include "RatioReporter.h"
#include "character/Character.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/CharacterSettings.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "scenes/VehicleCarTemplate.h"
#include "vehicles/VehicleCar.h"

namespace {
constexpr int CHARACTERS = 100;
constexpr int COLUMNS = 10;
constexpr float SPACING = 2;
const Vector3 CAR_AT(50, 0, 50);

// A 10 x 10 grid around the car: about a third of it within the blast's 7 m.
Vector3 CharacterAt(int i) {
    float half = SPACING * (COLUMNS - 1) / 2;
    return CAR_AT + Vector3(SPACING * static_cast<float>(i % COLUMNS) - half, 0, SPACING * static_cast<float>(i / COLUMNS) - half);
}

// One offline client with a floor, the characters and one live car at a time.
struct BlastScene {
    ClientContext context{{0, "bench", 1, std::filesystem::temp_directory_path()}};
    ClientContext::Scope scope{context};
    std::vector<Character*> characters;
    SceneObject* car = nullptr;

    BlastScene() {
        Log::SetPrintLevel(Log::Level::Error);
        PlayerCharacterTemplate::Register();
        VehicleCarTemplate::Register();
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        RoomClient::SetOfflineMode(true);
        Scene& scene = Runtime::Current().ActiveScene();
        SceneObject* floor = scene.CreateObject("Floor");
        floor->SetLayer(10);
        floor->GetTransform().SetPosition(Vector3(50, -0.5f, 50));
        floor->Add<BoxCollider>()->SetSize(Vector3(100, 1, 100));
        for (int i = 0; i < CHARACTERS; ++i)
            characters.push_back(RoomClient::Instantiate(PlayerCharacterTemplate::NAME, CharacterAt(i), Math::Identity())->Get<Character>());
        Runtime::Current().RunFor(0.2);
        NewCar();
    }
    // The last car's wreck goes; a new car stands in its place, and nobody has died of the blasts.
    void NewCar() {
        Scene& scene = Runtime::Current().ActiveScene();
        if (car) scene.Destroy(car);
        for (Character* c : characters) c->HealthMaximum = c->HealthCurrent = 1e9f;
        Runtime::Current().Step();
        car = scene.Instantiate(VehicleCarTemplate::NAME, CAR_AT, Math::Identity());
        Runtime::Current().Step();
    }
};

BlastScene& Scene100() {
    static BlastScene scene;
    return scene;
}

void BM_CarExplosion(benchmark::State& state) {
    BlastScene& s = Scene100();
    ClientContext::Scope scope{s.context};
    int exploded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.NewCar();
        VehicleCar* car = s.car->Get<VehicleCar>();
        state.ResumeTiming();
        car->ChangeHealth(-1e6f, 0);
        exploded += car->IsLive ? 0 : 1;
    }
    int hurt = 0;
    for (Character* c : s.characters) hurt += c->HealthCurrent < c->HealthMaximum ? 1 : 0;
    state.counters["exploded"] = static_cast<double>(exploded) / static_cast<double>(state.iterations());
    state.counters["hurt"] = hurt;
}
BENCHMARK(BM_CarExplosion)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_OverlapSphere(benchmark::State& state) {
    BlastScene& s = Scene100();
    ClientContext::Scope scope{s.context};
    std::array<Ref<Collider>, VehicleCar::BLAST_COLLIDERS> found;
    int count = 0;
    for (auto _ : state)
        count += Physics::OverlapSphere(CAR_AT, VehicleCar::BLAST_RADIUS, found, VehicleCar::LIVE_CHARACTER_MASK);
    benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_OverlapSphere)->Unit(benchmark::kMicrosecond);

// Bullet alone: each character's body and trigger capsules in a collision world and the blast sphere's contact test.
struct BareWorld : BareCollisionWorld {
    CharacterSettings settings;
    btCapsuleShape body{settings.BodyRadius, settings.BodyHeight - 2 * settings.BodyRadius};
    btCapsuleShape trigger{settings.TriggerRadius, settings.TriggerHeight - 2 * settings.TriggerRadius};
    BareWorld() {
        for (int i = 0; i < CHARACTERS; ++i) {
            Vector3 at = CharacterAt(i);
            Add(body, btVector3(at.x, at.y + settings.BodyHeight / 2, at.z));
            Add(trigger, btVector3(at.x, at.y + settings.TriggerHeight / 2, at.z));
        }
        world.updateAabbs();
    }
};

void BM_BareBulletOverlap(benchmark::State& state) {
    static BareWorld bare;
    btSphereShape sphere(VehicleCar::BLAST_RADIUS);
    bare.TimeContacts(state, sphere, btVector3(CAR_AT.x, CAR_AT.y, CAR_AT.z));
}
BENCHMARK(BM_BareBulletOverlap)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    return RatioReporter::Main(argc, argv, RatioReporter::Clock::Cpu, [](const RatioReporter& reporter) {
        double blast = reporter.Time("BM_CarExplosion/iterations:2000"), overlap = reporter.Time("BM_OverlapSphere");
        double bare = reporter.Time("BM_BareBulletOverlap");
        if (blast > 0 && overlap > 0 && bare > 0)
            std::printf("\nOne car explosion among %d characters over the sphere overlap alone: %.2fx ours, %.2fx bare Bullet's\n",
                        CHARACTERS, blast / overlap, blast / bare);
    });
}
