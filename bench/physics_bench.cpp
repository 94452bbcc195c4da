// What physics costs a client: one step with N walking characters on a 1 km
// terrain with 400 buildings, and a frame's worth of ray and sphere casts.
// The same map, characters and queries are also built on bare Bullet in this
// program, and the run ends with the ratio of our cost to Bullet's alone. Our
// step includes the character controller's sweeps; the bare step moves
// kinematic capsules along the same paths (one ground ray each) and steps.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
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
// 513 samples span 512 cells, so the step is 1000 / 512 = 1.953 m and the last sample falls
// exactly on the map's edge.
constexpr int SAMPLES = 513;  // about 2 m between height samples
// 20 by 20 gives the 400 buildings, one in the middle of each 50 m cell, which leaves streets 38 m
// wide between the 12 m boxes.
constexpr int BUILDINGS_PER_SIDE = 20;

// Two smooth waves added together, so the ground stays between -19 and 19 m and is the same for
// each match.
float Height(float x, float z) {
    return 15 * std::sin(x / 90) * std::cos(z / 110) + 4 * std::sin(x / 23 + z / 31);
}

// Turns a character back towards the middle of the map when it strays too far.
class Wander : public Component {
public:
    // Must be set before the first physics step, because OnPhysicsStep uses it unchecked.
    CharacterControllerBase* Controller = nullptr;
    void OnPhysicsStep() override {
        Vector3 p = GetTransform().Position();
        Vector3 toMiddle(MAP_SIZE / 2 - p.x, 0, MAP_SIZE / 2 - p.z);
        // Inside 150 m the character keeps its heading. The limit also keeps normalize away from a
        // zero vector, and the zero y keeps the new heading level.
        if (glm::length(toMiddle) > 150) Controller->MoveDirection = glm::normalize(toMiddle);
    }
};

// Direction has unit length, so multiplying it by a cast's length in metres gives the end point.
struct Query {
    Vector3 Origin, Direction;
};

// Where the characters stand, looking about them (tilt: the range of the
// direction's upward part).
std::vector<Query> MakeQueries(std::mt19937& random, TerrainCollider& terrain, size_t count, float lowTilt = -0.3f,
                               float highTilt = 0.1f) {
    // Origins stay in the middle 400 m, so even a 100 m cast ends at least 200 m from the map's
    // edge. The level part of a direction has length 1 before it is normalized, so tilt is the
    // slope: -0.3 looks about 17 degrees down and 0.1 about 6 degrees up.
    std::uniform_real_distribution<float> spot(300, 700), angle(0, 2 * Math::Pi), tilt(lowTilt, highTilt);
    std::vector<Query> queries(count);
    for (auto& q : queries) {
        q.Origin = Vector3(spot(random), 0, spot(random));
        q.Origin.y = terrain.SampleHeight(q.Origin) + 1.6f;
        float a = angle(random);
        q.Direction = glm::normalize(Vector3(std::sin(a), tilt(random), std::cos(a)));
    }
    return queries;
}

// One bit per layer: 0x400 is layer 10 (terrain and buildings) and 0x8000 is layer 15
// (characters). The other two bits, 16 and 19, match nothing this scene creates.
constexpr int SHOT_MASK = 0x90400 | 0x8000;
// The shot mask without bit 15, so aim casts pass through characters.
constexpr int AIM_MASK = 0x90400;

// One client with its scene, kept for the whole run (building the terrain takes a while).
struct Match {
    // Declared first and so destroyed last. Terrain and Characters are borrowed pointers into this
    // context's scene.
    std::unique_ptr<ClientContext> Context;
    TerrainCollider* Terrain = nullptr;
    std::vector<CharacterControllerBase*> Characters;
    // The fixed seed repeats the scene from run to run. Characters draw from it before the queries
    // do, so the matches with 16 and 100 characters cast different rays; compare results only at
    // the same character count.
    std::mt19937 Random{7};
    double BuildSeconds = 0;
    // Kept for BareMatch, which builds its triangle mesh from the same samples.
    std::vector<float> Heights;
    std::vector<Vector3> BuildingSpots;
    std::vector<Query> Rays, Spheres, Skyward;

    explicit Match(int characters) {
        Context = std::make_unique<ClientContext>(ClientContext::Options{0, "bench", 1, {}});
        // Runtime::Current() and the calls built on it work on the context in scope, so each
        // function that touches a match opens a scope first.
        ClientContext::Scope scope(*Context);
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        Scene& scene = Runtime::Current().ActiveScene();
        auto start = std::chrono::steady_clock::now();

        SceneObject* ground = scene.CreateObject("Terrain");
        ground->SetLayer(10);
        Terrain = ground->Add<TerrainCollider>();
        std::vector<float> heights(static_cast<size_t>(SAMPLES * SAMPLES));
        float step = MAP_SIZE / (SAMPLES - 1);
        // Stored row by row along x: the sample at (x, z) is element z * 513 + x. BareMatch reads
        // the heights with the same formula.
        for (int z = 0; z < SAMPLES; ++z)
            for (int x = 0; x < SAMPLES; ++x)
                heights[static_cast<size_t>(z * SAMPLES + x)] = Height(static_cast<float>(x) * step, static_cast<float>(z) * step);
        // Copied before the move below leaves the local vector without its contents.
        Heights = heights;
        Terrain->SetHeights(SAMPLES, SAMPLES, MAP_SIZE, MAP_SIZE, std::move(heights));

        float spacing = MAP_SIZE / BUILDINGS_PER_SIDE;
        for (int i = 0; i < BUILDINGS_PER_SIDE; ++i)
            for (int j = 0; j < BUILDINGS_PER_SIDE; ++j) {
                // The middle of the cell: with 50 m spacing, index 0 gives 25 and index 19 gives
                // 975.
                Vector3 at((static_cast<float>(i) + 0.5f) * spacing, 0, (static_cast<float>(j) + 0.5f) * spacing);
                // The box is 10 m high and centred 3 m above the ground, so it reaches 8 m up and
                // 2 m down. The buried part covers the gap a slope would leave under its edges.
                at.y = Terrain->SampleHeight(at) + 3;
                BuildingSpots.push_back(at);
                SceneObject* building = scene.CreateObject("Building");
                building->SetLayer(10);
                building->GetTransform().SetPosition(at);
                building->Add<BoxCollider>()->SetSize(Vector3(12, 10, 12));
            }

        std::uniform_real_distribution<float> spot(400, 600), angle(0, 2 * Math::Pi);
        for (int i = 0; i < characters; ++i) {
            // Drawn again while the spot is within 7 m of a building's centre on both axes: 6 m is
            // half the box and 1 m is margin for the capsule. For v = 430, fmod gives 30, and 30 -
            // 25 = 5 is under 7, so that axis overlaps; the spot is still accepted if the other
            // axis is clear.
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
            // The object's position is at the feet, so the centre sits half the 1.8 m height above
            // it. BareMatch adds the same 0.9 when it places its capsules.
            capsule->SetCenter(Vector3(0, 0.9f, 0));
            auto* controller = o->Add<CharacterControllerBase>();
            float a = angle(Random);
            controller->MoveDirection = Vector3(std::sin(a), 0, std::cos(a));
            // The same 5 m/s that BareMatch::Step uses; change both together or the paths stop
            // being comparable.
            controller->TargetSpeed = 5;
            o->Add<Wander>()->Controller = controller;
            Characters.push_back(controller);
        }
        Runtime::Current().RunFor(1);  // everyone settles on the ground
        Rays = MakeQueries(Random, *Terrain, 1000);
        Spheres = MakeQueries(Random, *Terrain, 100);
        // Slopes from 0.3 to 0.9 point about 17 to 42 degrees upward.
        Skyward = MakeQueries(Random, *Terrain, 100, 0.3f, 0.9f);
        BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ~Match() {
        // The scene is emptied while its context still exists and is current; the members are
        // destroyed only after this body ends.
        ClientContext::Scope scope(*Context);
        Runtime::Current().ActiveScene().DestroyAll();
    }
};

// Google Benchmark may call one benchmark several times while it looks for an iteration count, so
// each match is built once and reused. Callers fetch it before their timed loop, which keeps the
// building out of the measurement. The characters walk on from wherever the previous run left
// them.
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
    // Read after timing, as a check that the characters really walk on the ground and the step had
    // its normal work to do.
    int grounded = 0;
    for (auto* c : match.Characters) grounded += c->IsGrounded();
    state.counters["grounded"] = grounded;
    state.counters["pairs"] = static_cast<double>(PhysicsWorld::Current().ContactPairCount());
    state.counters["setup_s"] = match.BuildSeconds;
}
BENCHMARK(BM_PhysicsStep)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// 1,000 shot rays of 45 m against the map, hit boxes, cars and characters.
void BM_Rays(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    int hits = 0;
    for (auto _ : state) {
        Hit hit;
        for (const auto& q : match.Rays) hits += Physics::CastRay(q.Origin, q.Direction, hit, 45, SHOT_MASK);
    }
    // Uses the result, so the compiler can't drop the casts as dead code.
    benchmark::DoNotOptimize(hits);
    // Hits per ray cast: 350,000 hits in 500 iterations of 1,000 rays give 0.7. The bare benchmark
    // reports the same share, so a difference between the two shows that they aren't doing equal
    // work.
    state.counters["hit_share"] = static_cast<double>(hits) / (1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Rays)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// 100 aim sphere casts (radius 0.1) of 100 m.
void BM_CastSphere(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    int hits = 0;
    for (auto _ : state) {
        Hit hit;
        for (const auto& q : match.Spheres) hits += Physics::CastSphere(q.Origin, 0.1f, q.Direction, hit, 100, AIM_MASK);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CastSphere)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// 100 sphere casts of the default length, aimed at the sky: most find nothing.
void BM_CastSphereUnbounded(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    int hits = 0;
    for (auto _ : state) {
        Hit hit;
        // No length or mask is passed, so this measures CastSphere with its defaults.
        for (const auto& q : match.Skyward) hits += Physics::CastSphere(q.Origin, 0.1f, q.Direction, hit);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CastSphereUnbounded)->Arg(16)->Unit(benchmark::kMicrosecond);

// The whole: one step and the frame's queries.
void BM_StepAndQueries(benchmark::State& state) {
    Match& match = MatchWith(static_cast<int>(state.range(0)));
    ClientContext::Scope scope(*match.Context);
    int hits = 0;
    for (auto _ : state) {
        // The step comes first, so the queries run against a world whose characters have just
        // moved, as they would in a played frame.
        Runtime::Current().Frame(Runtime::PHYSICS_STEP);
        Hit hit;
        for (const auto& q : match.Rays) hits += Physics::CastRay(q.Origin, q.Direction, hit, 45, SHOT_MASK);
        for (const auto& q : match.Spheres) hits += Physics::CastSphere(q.Origin, 0.1f, q.Direction, hit, 100, AIM_MASK);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_StepAndQueries)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

// ---- the same on bare Bullet

btVector3 Bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

// The match's map and characters in a Bullet world of their own: the terrain
// as the same triangle mesh, the buildings as boxes, the characters as
// kinematic capsules; layers as Bullet's filter groups.
struct BareMatch {
    // The world keeps pointers to the four objects above it, so they must be declared before it
    // and outlive it.
    btDefaultCollisionConfiguration Configuration;
    btCollisionDispatcher Dispatcher{&Configuration};
    btDbvtBroadphase Broadphase;
    btSequentialImpulseConstraintSolver Solver;
    btDiscreteDynamicsWorld World{&Dispatcher, &Broadphase, &Solver, &Configuration};
    // Bullet's index and vertex array points into these two vectors without copying, so they must
    // not grow or shrink once Mesh is made.
    std::vector<float> Vertices;
    std::vector<int> Indices;
    std::unique_ptr<btTriangleIndexVertexArray> Mesh;
    std::unique_ptr<btBvhTriangleMeshShape> TerrainShape;
    // Bullet takes half extents: this is the same 12 x 10 x 12 box.
    btBoxShape BuildingShape{btVector3(6, 5, 6)};
    // Bullet's capsule height leaves out the round ends: 1.2 + 2 * 0.3 = 1.8 m in all.
    btCapsuleShape CharacterShape{0.3f, 1.2f};
    std::vector<std::unique_ptr<btCollisionObject>> Statics;
    // Motions, Characters and Headings run in parallel: index i is the same character in all
    // three.
    std::vector<std::unique_ptr<btDefaultMotionState>> Motions;
    std::vector<std::unique_ptr<btRigidBody>> Characters;
    std::vector<btVector3> Headings;
    Match* Ours;

    explicit BareMatch(Match& match) : Ours(&match) {
        // Only active objects get their bounds recomputed in a step. By default Bullet does it for
        // each object, the whole static map included.
        World.setForceUpdateAllAabbs(false);
        float step = MAP_SIZE / (SAMPLES - 1);
        for (int z = 0; z < SAMPLES; ++z)
            for (int x = 0; x < SAMPLES; ++x)
                Vertices.insert(Vertices.end(), {static_cast<float>(x) * step, match.Heights[static_cast<size_t>(z * SAMPLES + x)],
                                                 static_cast<float>(z) * step});
        for (int z = 0; z + 1 < SAMPLES; ++z)
            for (int x = 0; x + 1 < SAMPLES; ++x) {
                // Corners are named by x, then z. The first cell has corners 0, 1, 513 and 514 and
                // gives the triangles (0, 513, 1) and (1, 513, 514), both wound to face up. The
                // whole map comes to 512 * 512 * 2 = 524,288 triangles.
                int i00 = z * SAMPLES + x, i10 = i00 + 1, i01 = i00 + SAMPLES, i11 = i01 + 1;
                Indices.insert(Indices.end(), {i00, i01, i10, i10, i01, i11});
            }
        Mesh = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(Indices.size() / 3), Indices.data(),
                                                            static_cast<int>(3 * sizeof(int)), SAMPLES * SAMPLES,
                                                            Vertices.data(), static_cast<int>(3 * sizeof(float)));
        TerrainShape = std::make_unique<btBvhTriangleMeshShape>(Mesh.get(), true);
        // The vertices are already in world coordinates, so the mesh sits at the origin.
        AddStatic(TerrainShape.get(), btVector3(0, 0, 0));
        for (const Vector3& at : match.BuildingSpots) AddStatic(&BuildingShape, Bt(at));
        for (CharacterControllerBase* c : match.Characters) {
            // Taken from where the character stands now, which is further along its walk if our
            // own benchmarks ran before this world was built.
            btTransform pose(btQuaternion::getIdentity(), Bt(c->GetTransform().Position() + Vector3(0, 0.9f, 0)));
            Motions.push_back(std::make_unique<btDefaultMotionState>(pose));
            btRigidBody::btRigidBodyConstructionInfo info(0, Motions.back().get(), &CharacterShape);
            auto body = std::make_unique<btRigidBody>(info);
            // Bullet then takes the body's pose from its motion state at each step instead of
            // simulating it. This goes with the zero mass above.
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            // A sleeping kinematic body would no longer have its motion state read, so it must
            // never fall asleep.
            body->setActivationState(DISABLE_DEACTIVATION);
            // Like our controller's body, it leaves the map to its own queries.
            World.addRigidBody(body.get(), 1 << 15, ~(1 << 10));
            Characters.push_back(std::move(body));
            Headings.push_back(Bt(c->MoveDirection));
        }
    }
    // The world holds raw pointers and is destroyed after the bodies and objects, so they have to
    // leave it first. Nothing here touches Ours, so it doesn't matter which of the two static maps
    // is destroyed first.
    ~BareMatch() {
        for (auto& b : Characters) World.removeRigidBody(b.get());
        for (auto& o : Statics) World.removeCollisionObject(o.get());
    }
    void AddStatic(btCollisionShape* shape, const btVector3& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape);
        o->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        // Accepts each group, but Bullet needs both sides to agree, so the characters' mask still
        // rules out pairs with the map.
        World.addCollisionObject(o.get(), 1 << 10, ~0);
        // Static objects asleep and their bounds left alone, as Bullet's users do for a map.
        o->forceActivationState(ISLAND_SLEEPING);
        Statics.push_back(std::move(o));
    }
    // Each character walks on at 5 m/s, kept on the ground by a ray, then the world steps.
    void Step() {
        float dt = static_cast<float>(Runtime::PHYSICS_STEP);
        for (size_t i = 0; i < Characters.size(); ++i) {
            btTransform pose;
            // The motion state holds the pose written in the last step, or the starting pose the
            // first time.
            Motions[i]->getWorldTransform(pose);
            btVector3 next = pose.getOrigin() + Headings[i] * (5 * dt);
            // Takes the character's own height, so the distance and the new heading are level.
            btVector3 middle(MAP_SIZE / 2, next.y(), MAP_SIZE / 2);
            if ((middle - next).length() > 150) Headings[i] = (middle - next).normalized();
            // The ray starts at the capsule's centre, 0.9 m above the feet, and so finds ground up
            // to 2.1 m below them. With no hit the height stays as it was.
            btCollisionWorld::ClosestRayResultCallback ground(next, next - btVector3(0, 3, 0));
            // Only the map's group, so the ray can't hit the capsule it starts in.
            ground.m_collisionFilterMask = 1 << 10;
            World.rayTest(next, next - btVector3(0, 3, 0), ground);
            if (ground.hasHit()) next.setY(ground.m_hitPointWorld.y() + 0.9f);
            pose.setOrigin(next);
            Motions[i]->setWorldTransform(pose);
        }
        // With zero substeps Bullet makes exactly one step of dt and carries no time over to the
        // next call. The new poses must be in the motion states by now.
        World.stepSimulation(dt, 0, dt);
    }
};

// Builds our match too if it doesn't exist yet, since the map, characters and queries are copied
// or borrowed from it.
BareMatch& BareWith(int characters) {
    static std::map<int, std::unique_ptr<BareMatch>> matches;
    auto& m = matches[characters];
    if (!m) m = std::make_unique<BareMatch>(MatchWith(characters));
    return *m;
}

void BM_BarePhysicsStep(benchmark::State& state) {
    BareMatch& bare = BareWith(static_cast<int>(state.range(0)));
    for (auto _ : state) bare.Step();
}
BENCHMARK(BM_BarePhysicsStep)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_BareRays(benchmark::State& state) {
    BareMatch& bare = BareWith(static_cast<int>(state.range(0)));
    int hits = 0;
    for (auto _ : state)
        for (const auto& q : bare.Ours->Rays) {
            btVector3 from = Bt(q.Origin), to = Bt(q.Origin + q.Direction * 45.0f);
            // A new callback for each ray: it keeps the closest hit fraction so far, and a used
            // one would cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            // The callback's own group stays Bullet's default, bit 0, which the masks of both the
            // map and the characters accept.
            callback.m_collisionFilterMask = SHOT_MASK;
            bare.World.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BareRays)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_BareCastSphere(benchmark::State& state) {
    BareMatch& bare = BareWith(static_cast<int>(state.range(0)));
    btSphereShape sphere(0.1f);
    int hits = 0;
    for (auto _ : state)
        for (const auto& q : bare.Ours->Spheres) {
            btTransform from(btQuaternion::getIdentity(), Bt(q.Origin));
            btTransform to(btQuaternion::getIdentity(), Bt(q.Origin + q.Direction * 100.0f));
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            callback.m_collisionFilterMask = AIM_MASK;
            bare.World.convexSweepTest(&sphere, from, to, callback);
            hits += callback.hasHit();
        }
    benchmark::DoNotOptimize(hits);
    state.counters["hit_share"] = static_cast<double>(hits) / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BareCastSphere)->Arg(16)->Arg(100)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    // argv points into this vector from here on, so it has to live until the end of main.
    std::vector<char*> args = RatioReporter::Interleaved(argc, argv);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows; whatever is left is a mistake on the command
    // line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(RatioReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool heading = false;
    // These names must match the registered functions, with "Bare" after "BM_" for the Bullet
    // side: BM_Rays/16 is divided by BM_BareRays/16. Benchmarks without a bare twin are left out.
    for (const char* what : {"PhysicsStep", "Rays", "CastSphere"})
        for (const char* characters : {"16", "100"}) {
            std::string name = std::string("BM_") + what + "/" + characters;
            std::string bare = std::string("BM_Bare") + what + "/" + characters;
            auto ours = reporter.Times.find(name), theirs = reporter.Times.find(bare);
            // A filter on the command line may have left out either side; such a pair is skipped,
            // and so is a zero time that can't be divided by.
            if (ours == reporter.Times.end() || theirs == reporter.Times.end() || theirs->second <= 0) continue;
            if (!heading) std::printf("\nOur cost over bare Bullet's on the same scene (least CPU time of each):\n");
            heading = true;
            // Skips "BM_" in the printed name. 30 against 20 prints as 1.50x.
            std::printf("  %-22s %6.2fx\n", name.c_str() + 3, ours->second / theirs->second);
        }
    benchmark::Shutdown();
    return 0;
}
