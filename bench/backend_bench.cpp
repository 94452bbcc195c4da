// What the backend costs: sign-ins per second and a profile refresh, on the
// embedded service with 100,000 accounts in its file, and through the client.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace {

constexpr int ACCOUNTS = 100000;

ProfileParts SignInParts() { return ProfileParts{true, true, true, true, false}; }
ProfileParts RefreshParts() { return ProfileParts{false, true, false, true, true}; }

std::string Device(int i) { return "bench-device-" + std::to_string(i); }

// One service file with ACCOUNTS accounts, made once per run.
struct Population {
    std::filesystem::path Folder;
    std::shared_ptr<BackendService> Service;
    std::string Session;

    Population() {
        Log::SetPrintLevel(Log::Level::Error);
        Folder = std::filesystem::temp_directory_path() / ("zonefall-backend-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        BackendService::Options options;
        options.DatabaseFile = Folder / "backend.db";
        options.GameServicesSecret = "bench-secret";
        options.AccountsPerAddressPerHour = 0;
        Service = std::make_shared<BackendService>(options);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < ACCOUNTS; ++i) {
            auto result = Service->SignInWithDevice(DeviceSignIn{"zonefall", Device(i), "bench", true, {}});
            if (!result.Ok()) std::abort();
            if (i % 10 == 0) Service->SetDisplayName(result.Value().Session, "Bench" + std::to_string(i));
            if (i % 7 == 0)
                Service->UpdateStatistics(result.Value().Session, {{"DayLeaderBoard", i % 30}, {"WeekLeaderBoard", i % 30}});
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "backend_bench: %d accounts made in %.1f s\n", ACCOUNTS, seconds);
        auto me = Service->SignInWithDevice(DeviceSignIn{"zonefall", Device(ACCOUNTS / 2), "bench", true, {}});
        Session = me.Value().Session;
        Service->UpdatePlayerData(Session, {{"AllKills", "120"}, {"AllDeaths", "40"}, {"BattlesEnded", "60"}});
    }
    ~Population() {
        Service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

Population& Shared() {
    static Population population;
    return population;
}

void BM_SignInExistingAccount(benchmark::State& state) {
    auto& population = Shared();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, ACCOUNTS - 1);
    for (auto _ : state) {
        auto result = population.Service->SignInWithDevice(DeviceSignIn{"zonefall", Device(pick(random)), "bench", true, SignInParts()});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignInExistingAccount)->Unit(benchmark::kMicrosecond);

void BM_SignInNewAccount(benchmark::State& state) {
    auto& population = Shared();
    static int next = 0;
    for (auto _ : state) {
        auto result = population.Service->SignInWithDevice(
            DeviceSignIn{"zonefall", "bench-new-" + std::to_string(next++), "bench", true, SignInParts()});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignInNewAccount)->Unit(benchmark::kMicrosecond);

void BM_ProfileRefresh(benchmark::State& state) {
    auto& population = Shared();
    for (auto _ : state) {
        auto result = population.Service->GetProfile(population.Session, RefreshParts());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfileRefresh)->Unit(benchmark::kMicrosecond);

void BM_DayLeaderboardTopTen(benchmark::State& state) {
    auto& population = Shared();
    for (auto _ : state) {
        auto result = population.Service->GetLeaderboard(population.Session, "DayLeaderBoard", 0, 10);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DayLeaderboardTopTen)->Unit(benchmark::kMicrosecond);

// The game's path: the client's call, the route and the JSON codec, the service and the delivery in the next frame.
void RunThroughClient(benchmark::State& state, bool http) {
    auto& population = Shared();
    auto folder = population.Folder / (http ? "client-http" : "client-embedded");
    std::filesystem::create_directories(folder);
    ClientContext context(ClientContext::Options{0, "bench", 1, folder});
    ClientContext::Scope scope(context);
    Runtime::Current().SetFixedFrameTime(1.0 / 60.0);
    std::unique_ptr<BackendHttpServer> server;
    if (http) {
        server = std::make_unique<BackendHttpServer>(population.Service);
        BackendClient::Current().UseHttp("127.0.0.1", server->Start(0));
    } else {
        BackendClient::Current().UseService(population.Service);
    }
    bool signedIn = false;
    BackendClient::Current().SignInWithDevice(DeviceSignIn{"zonefall", Device(ACCOUNTS / 3), "bench", true, SignInParts()},
                                              [&](const SignInResult&) { signedIn = true; }, {});
    while (!signedIn) Runtime::Current().Step();
    for (auto _ : state) {
        bool answered = false;
        BackendClient::Current().GetProfile(RefreshParts(), [&](const Profile&) { answered = true; },
                                            [&](const BackendError&) { answered = true; });
        while (!answered) Runtime::Current().Step();
    }
    state.SetItemsProcessed(state.iterations());
    BackendClient::Current().UseTransport(nullptr);
}

void BM_ProfileRefreshThroughClientEmbedded(benchmark::State& state) { RunThroughClient(state, false); }
BENCHMARK(BM_ProfileRefreshThroughClientEmbedded)->Unit(benchmark::kMicrosecond);

void BM_ProfileRefreshThroughClientHttp(benchmark::State& state) { RunThroughClient(state, true); }
BENCHMARK(BM_ProfileRefreshThroughClientHttp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
