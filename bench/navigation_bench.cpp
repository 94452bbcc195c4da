// What navigation costs a client on the battle-royale map (built from
// data/match.json as the game builds it): one path query (nearest polygons,
// path, straight path) next to the same query on bare Detour over the same
// mesh in the same run, with the ratio; 16 agents re-targeted every physics
// step (50 times a second) on one client; and building the map's mesh
// against loading it from the cache.
#include <benchmark/benchmark.h>

#include <DetourNavMeshQuery.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavQuery.h"
#include "platform/physics/PhysicsWorld.h"
#include "scenes/BattleRoyalScene.h"

namespace {

struct Pair {
    Vector3 From, To;
};

// One client with the match scene and its mesh, kept for the whole run.
struct Map {
    std::unique_ptr<ClientContext> Context;
    NavGeometry Geometry;
    NavMeshSettings Settings;
    std::shared_ptr<const NavMesh> Mesh;
    std::filesystem::path CacheFolder;
    std::vector<Pair> Pairs;
    double BuildSeconds = 0;

    Map() {
        Context = std::make_unique<ClientContext>(ClientContext::Options{0, "bench", 1, {}});
        ClientContext::Scope scope(*Context);
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        Scene& scene = Runtime::Current().ActiveScene();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, BattleRoyalScene::DefaultSettings());
        scene.EndBuild();
        Geometry = NavGeometry::FromScene(scene, PhysicsWorld::Current(), 1 << BattleRoyalScene::MAP_LAYER);
        auto start = std::chrono::steady_clock::now();
        Mesh = NavMeshBuilder::Build(Geometry, Settings);
        BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        CacheFolder = std::filesystem::temp_directory_path() / "zonefall-navigation-bench";
        NavMeshCache(CacheFolder).Save(*Mesh);
        NavQuery::Current().SetMesh(Mesh);

        // Bot-sized trips: 50 to 150 m across the middle of the map, many past a building.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spot(150, 850), angle(0, 2 * Math::Pi), reach(50, 150);
        const Vector3 extent(2, 50, 2);
        while (Pairs.size() < 200) {
            Vector3 a(spot(random), 0, spot(random));
            float turn = angle(random), far = reach(random);
            Vector3 b = a + Vector3(std::sin(turn) * far, 0, std::cos(turn) * far);
            Vector3 from, to;
            if (NavQuery::Current().NearestPoint(a, extent, &from) && NavQuery::Current().NearestPoint(b, extent, &to))
                Pairs.push_back({from, to});
        }
    }
    ~Map() {
        ClientContext::Scope scope(*Context);
        Runtime::Current().ActiveScene().DestroyAll();
        std::error_code error;
        std::filesystem::remove_all(CacheFolder, error);
    }
};

Map& TheMap() {
    static Map map;
    return map;
}

// The same query on Detour alone: its own query object and buffers.
struct BareQuery {
    dtNavMeshQuery* Query = dtAllocNavMeshQuery();
    dtQueryFilter Filter;
    std::vector<dtPolyRef> Path = std::vector<dtPolyRef>(NavQuery::MAX_PATH_POLYGONS);
    std::vector<float> Straight = std::vector<float>(NavQuery::MAX_PATH_POLYGONS * 3);

    explicit BareQuery(const NavMesh& mesh) {
        Query->init(&mesh.Detour(), NavQuery::MAX_SEARCH_NODES);
        Filter.setIncludeFlags(1);
    }
    ~BareQuery() { dtFreeNavMeshQuery(Query); }
    int Run(const Pair& pair) {
        const Vector3& extent = NavQuery::SEARCH_EXTENT;
        dtPolyRef start = 0, end = 0;
        float from[3], to[3];
        Query->findNearestPoly(&pair.From.x, &extent.x, &Filter, &start, from);
        Query->findNearestPoly(&pair.To.x, &extent.x, &Filter, &end, to);
        int count = 0, points = 0;
        Query->findPath(start, end, from, to, &Filter, Path.data(), &count, NavQuery::MAX_PATH_POLYGONS);
        if (count == 0) return 0;
        Query->findStraightPath(from, to, Path.data(), count, Straight.data(), nullptr, nullptr, &points,
                                NavQuery::MAX_PATH_POLYGONS);
        return points;
    }
};

void BM_PathQuery(benchmark::State& state) {
    Map& map = TheMap();
    ClientContext::Scope scope(*map.Context);
    std::vector<Vector3> corners;
    size_t i = 0, points = 0;
    for (auto _ : state) {
        NavQuery::Current().FindPath(map.Pairs[i].From, map.Pairs[i].To, corners);
        points += corners.size();
        i = (i + 1) % map.Pairs.size();
    }
    state.counters["corners"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PathQuery)->Unit(benchmark::kMicrosecond);

void BM_BarePathQuery(benchmark::State& state) {
    Map& map = TheMap();
    BareQuery bare(*map.Mesh);
    size_t i = 0, points = 0;
    for (auto _ : state) {
        points += static_cast<size_t>(bare.Run(map.Pairs[i]));
        i = (i + 1) % map.Pairs.size();
    }
    state.counters["corners"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BarePathQuery)->Unit(benchmark::kMicrosecond);

// Ours and bare Detour's in turns over the same pairs, so that other work on
// the machine weighs on both alike; the counters give each side and the ratio.
void BM_PathQueryRatio(benchmark::State& state) {
    Map& map = TheMap();
    ClientContext::Scope scope(*map.Context);
    BareQuery bare(*map.Mesh);
    std::vector<Vector3> corners;
    double ours = 0, theirs = 0;
    size_t answers = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (const Pair& p : map.Pairs) {
            NavQuery::Current().FindPath(p.From, p.To, corners);
            answers += corners.size();
        }
        auto t1 = Clock::now();
        for (const Pair& p : map.Pairs) answers += static_cast<size_t>(bare.Run(p));
        auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(answers);
    double queries = static_cast<double>(state.iterations() * map.Pairs.size());
    state.counters["ours_us"] = ours / queries;
    state.counters["detour_us"] = theirs / queries;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_PathQueryRatio)->Unit(benchmark::kMillisecond);

// 16 agents chasing targets that drift every physics step, as bots re-aim at
// a moving character; the whole client frame is timed (its physics included).
// Arg: the retarget distance (0: every re-target searches the whole path).
void BM_SixteenAgentsRetargeted(benchmark::State& state) {
    Map& map = TheMap();
    ClientContext::Scope scope(*map.Context);
    Scene& scene = Runtime::Current().ActiveScene();
    std::vector<NavAgent*> agents;
    std::vector<Vector3> targets;
    for (int i = 0; i < 16; ++i) {
        const Pair& p = map.Pairs[static_cast<size_t>(i)];
        SceneObject* o = scene.CreateObject("Bot");
        o->GetTransform().SetPosition(p.From);
        auto* agent = o->Add<NavAgent>();
        agent->SetRetargetDistance(static_cast<float>(state.range(0)));
        agents.push_back(agent);
        targets.push_back(p.To);
    }
    int64_t steps = 0, refused = 0;
    int searchesBefore = 0;
    for (NavAgent* a : agents) searchesBefore += a->PathSearches();
    for (auto _ : state) {
        // Every 5 s the bots start again, so that they chase from afar rather than circle their targets.
        if (steps % 250 == 0)
            for (size_t i = 0; i < agents.size(); ++i) agents[i]->Warp(map.Pairs[i].From);
        // A target walks at 5 m/s around its point: 10 cm per step.
        float phase = static_cast<float>(steps) * 0.02f;
        for (size_t i = 0; i < agents.size(); ++i) {
            Vector3 drift(std::sin(phase) * 10, 0, std::cos(phase) * 10);
            refused += !agents[i]->SetDestination(targets[i] + drift);
        }
        Runtime::Current().Frame(Runtime::PHYSICS_STEP);
        ++steps;
    }
    int searches = -searchesBefore;
    for (NavAgent* a : agents) {
        searches += a->PathSearches();
        scene.Destroy(&a->Owner());
    }
    Runtime::Current().Frame(Runtime::PHYSICS_STEP);
    state.counters["searches_per_retarget"] = static_cast<double>(searches) / static_cast<double>(steps * 16);
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_SixteenAgentsRetargeted)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same client frame without the agents, to subtract.
void BM_FrameWithoutAgents(benchmark::State& state) {
    Map& map = TheMap();
    ClientContext::Scope scope(*map.Context);
    for (auto _ : state) Runtime::Current().Frame(Runtime::PHYSICS_STEP);
}
BENCHMARK(BM_FrameWithoutAgents)->Unit(benchmark::kMicrosecond);

void BM_BuildMapMesh(benchmark::State& state) {
    Map& map = TheMap();
    int polygons = 0;
    for (auto _ : state) polygons = NavMeshBuilder::Build(map.Geometry, map.Settings)->PolygonCount();
    state.counters["polygons"] = polygons;
    state.counters["triangles"] = static_cast<double>(map.Geometry.TriangleCount());
    state.counters["tiles"] = static_cast<double>(map.Mesh->Tiles().size());
}
BENCHMARK(BM_BuildMapMesh)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMapMeshFromCache(benchmark::State& state) {
    Map& map = TheMap();
    NavMeshCache cache(map.CacheFolder);
    int polygons = 0;
    for (auto _ : state) polygons = cache.Load(map.Mesh->Key())->PolygonCount();
    state.counters["polygons"] = polygons;
    state.counters["file_kb"] =
        static_cast<double>(std::filesystem::file_size(cache.FileFor(map.Mesh->Key()))) / 1024.0;
}
BENCHMARK(BM_LoadMapMeshFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
