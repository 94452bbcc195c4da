#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "MatchSimulation.h"
#include "character/Character.h"
#include "harness/HeadlessClient.h"
#include "match/BattleRoyalZoneManager.h"
#include "menu/GameRoomOptions.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"

// A whole headless match in simulated time against wall time: N clients in one
// room on the in-process service with 50 ms latency, phases at a tenth of their length.
static void BM_SimulatedMatch(benchmark::State& state) {
    Log::SetPrintLevel(Log::Level::Error);
    double simulated = 0;
    for (auto _ : state) {
        MatchSimulation::Options options;
        options.Clients = static_cast<int>(state.range(0));
        options.Seed = 3;
        options.LatencyMs = 50;
        options.JitterMs = 20;
        options.PhaseScale = 0.1f;
        nlohmann::json summary = MatchSimulation(options).Run();
        simulated += summary["simulatedSeconds"].get<double>();
        benchmark::DoNotOptimize(summary);
    }
    state.counters["simulated_s_per_wall_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimulatedMatch)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {
// One client alone in a room on the in-process service, with the battle-royale
// scene of data/match.json and `count` characters of its own, standing in a row.
struct ZoneRoom {
    InProcessRoomHub hub;
    std::unique_ptr<HeadlessClient> client;
    std::vector<Character*> characters;

    explicit ZoneRoom(int count) {
        Log::SetPrintLevel(Log::Level::Error);
        HeadlessClient::Options setup;
        setup.Connector = hub.Connector();
        setup.FolderPrefix = "zonefall-bench-";
        client = std::make_unique<HeadlessClient>(setup);
        client->PlayMatches(HeadlessClient::MatchPlayer{}, BattleRoyalScene::DefaultSettings());
        client->With([] { RoomClient::Connect(); });
        Until([] { return RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; });
        client->With([] { RoomClient::CreateRoom("zone-bench", GameRoomOptions::Make(RoomType::BattleRoyalSoloGame, 16)); });
        Until([] { return RoomClient::InRoom() && BattleRoyalZoneManager::Instance->Get(); });
        client->With([&] {
            for (int i = 0; i < count; ++i) {
                SceneObject* o = RoomClient::Instantiate("PlayerCharacter", Vector3(400 + 2.0f * float(i), 20, 500), Math::Identity(), 0,
                                                         Character::GenerateInstantiationData("Bench", 0, 0, i));
                Character* c = o->Get<Character>();
                // Enough health for every tick the benchmark runs.
                c->HealthMaximum = c->HealthCurrent = 1e30f;
                characters.push_back(c);
            }
        });
        Frames(5);
    }
    void Until(const std::function<bool()>& done) {
        for (int frame = 0; frame < 600; ++frame) {
            bool ok = false;
            client->With([&] { ok = done(); });
            if (ok) return;
            Frames(1);
        }
        throw std::runtime_error("the benchmark's room could not be set up");
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            hub.Advance(HeadlessClient::FRAME_TIME);
            client->Step();
        }
    }
};

// One zone damage tick with 100 characters of this client: all inside the zone
// (the distance tests alone) or all outside (each hurt and its change sent).
void BM_ZoneTick(benchmark::State& state) {
    ZoneRoom room(100);
    bool outside = state.range(0) != 0;
    room.client->With([&] {
        SceneObject* zone = BattleRoyalZoneManager::Instance->Get()->CurrentZone();
        zone->GetTransform().SetLocalScale(Vector3(outside ? 0.01f : 18.0f));
    });
    int ticks = 0;
    for (auto _ : state) {
        room.client->With([] { BattleRoyalZoneManager::Instance->Get()->DamageTick(); });
        // The changes sent are passed on outside the measure, as the client's frame would.
        if (++ticks % 64 == 0) {
            state.PauseTiming();
            room.Frames(1);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.SetLabel(outside ? "100 outside" : "100 inside");
}
}  // namespace
BENCHMARK(BM_ZoneTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
