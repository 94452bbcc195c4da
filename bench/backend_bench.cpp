// What the backend costs: sign-ins per second and a profile refresh, on the
// embedded service with 100,000 accounts in its file, and through the client;
// and what writing every commit to disk (synchronous=FULL) costs a match's end
// against NORMAL, beside bare SQLite's commits in the same two modes.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "RatioReporter.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace {

// The sign-in, refresh and leaderboard benchmarks share one population, so whichever of them runs
// first builds it ahead of its timed loop, and the accounts that one adds stay in the file for the
// later ones. The client benchmarks put a client context, a transport and hand-stepped frames in
// front of that same service. The two commit benchmarks stand apart, each call with its own
// scratch folder and database, so that the sync mode can differ. The main function then reads
// their least times back from the reporter by name and prints the ratios.
constexpr int ACCOUNTS = 100000;

// The parts asked for with a sign-in. RefreshParts leaves out the first and third of them and adds
// the fifth.
ProfileParts SignInParts() { return ProfileParts{true, true, true, true, false}; }
ProfileParts RefreshParts() { return ProfileParts{false, true, false, true, true}; }

// The same index gives the same id in every call, which is how the benchmarks find accounts that
// Population made: Device(50000) is "bench-device-50000".
std::string Device(int i) { return "bench-device-" + std::to_string(i); }

// One service file with ACCOUNTS accounts, made once per run.
struct Population {
    std::filesystem::path Folder;
    std::shared_ptr<BackendService> Service;
    // The session of the account in the middle of the range, used by the benchmarks that call the
    // service directly for a profile or a leaderboard.
    std::string Session;

    Population() {
        Log::SetPrintLevel(Log::Level::Error);
        // The process id keeps two runs at the same time apart; whatever an earlier process with
        // the same id left behind is removed first.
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
            // A gap would turn a later sign-in to an existing account into the making of a new
            // one, so the run stops here.
            if (!result.Ok()) std::abort();
            // One account in ten gets a name and one in seven gets scores. Account 70 gets both,
            // with a score of 10 (70 % 30) on each board.
            if (i % 10 == 0) Service->SetDisplayName(result.Value().Session, "Bench" + std::to_string(i));
            if (i % 7 == 0)
                Service->UpdateStatistics(result.Value().Session, {{"DayLeaderBoard", i % 30}, {"WeekLeaderBoard", i % 30}});
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "backend_bench: %d accounts made in %.1f s\n", ACCOUNTS, seconds);
        // Account 50000 has a display name from the loop but no scores, as 50000 % 7 is 6. Its
        // player data is written just below.
        auto me = Service->SignInWithDevice(DeviceSignIn{"zonefall", Device(ACCOUNTS / 2), "bench", true, {}});
        Session = me.Value().Session;
        Service->UpdatePlayerData(Session, {{"AllKills", "120"}, {"AllDeaths", "40"}, {"BattlesEnded", "60"}});
    }
    ~Population() {
        // The service is let go before its folder is removed, since its database file lies inside.
        Service.reset();
        // The overload that takes an error code reports a failure there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

// Built on the first call and kept until the process exits. A run filtered down to the commit
// benchmarks never pays for it.
Population& Shared() {
    static Population population;
    return population;
}

void BM_SignInExistingAccount(benchmark::State& state) {
    auto& population = Shared();
    // The fixed seed gives each call the same sequence of accounts, spread over the whole range so
    // that the loop does not keep reading one account.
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
    // Static because the library calls this function several times while it looks for an iteration
    // count. Starting again from 0 would sign in to accounts that already exist.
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

// The board is filled by every seventh account, 14,286 of them, with only 30 different scores, so
// ties are common.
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
        // Start returns the port to connect to, so no fixed port number is needed here.
        BackendClient::Current().UseHttp("127.0.0.1", server->Start(0));
    } else {
        BackendClient::Current().UseService(population.Service);
    }
    bool signedIn = false;
    // Account 33333 signs in ahead of the timed loop; frames are stepped by hand until the
    // callback has run.
    BackendClient::Current().SignInWithDevice(DeviceSignIn{"zonefall", Device(ACCOUNTS / 3), "bench", true, SignInParts()},
                                              [&](const SignInResult&) { signedIn = true; }, {});
    while (!signedIn) Runtime::Current().Step();
    for (auto _ : state) {
        // Both callbacks set the flag, so an error ends the wait as well. They hold it by
        // reference, which works because the iteration does not end before one of them has run.
        bool answered = false;
        BackendClient::Current().GetProfile(RefreshParts(), [&](const Profile&) { answered = true; },
                                            [&](const BackendError&) { answered = true; });
        while (!answered) Runtime::Current().Step();
    }
    state.SetItemsProcessed(state.iterations());
    // Detaches the client while the server and the context still exist; both are destroyed on
    // return, the server first.
    BackendClient::Current().UseTransport(nullptr);
}

void BM_ProfileRefreshThroughClientEmbedded(benchmark::State& state) { RunThroughClient(state, false); }
BENCHMARK(BM_ProfileRefreshThroughClientEmbedded)->Unit(benchmark::kMicrosecond);

void BM_ProfileRefreshThroughClientHttp(benchmark::State& state) { RunThroughClient(state, true); }
BENCHMARK(BM_ProfileRefreshThroughClientHttp)->Unit(benchmark::kMicrosecond);

// A fresh folder for one benchmark's store, removed when it ends.
struct ScratchFolder {
    std::filesystem::path Path;
    explicit ScratchFolder(const std::string& name)
        : Path(std::filesystem::temp_directory_path() / ("zonefall-backend-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(Path);
        std::filesystem::create_directories(Path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

// The writes a player's match end makes: its statistics, then its per-player data; two commits. Arg: 1 for FULL.
void BM_MatchEndWrites(benchmark::State& state) {
    // Declared before the service, so it is destroyed after it and the folder goes only once the
    // service has.
    ScratchFolder folder(state.range(0) ? "full" : "normal");
    BackendService::Options options;
    options.DatabaseFile = folder.Path / "backend.db";
    options.AccountsPerAddressPerHour = 0;
    options.SyncEveryCommit = state.range(0) != 0;
    BackendService service(options);
    std::vector<std::string> sessions;
    for (int i = 0; i < 100; ++i)
        sessions.push_back(service.SignInWithDevice(DeviceSignIn{"zonefall", Device(i), "bench", true, {}}).Value().Session);
    size_t next = 0;
    int kills = 0;
    for (auto _ : state) {
        // Takes the hundred sessions in turn; the 101st iteration is back at the first.
        const std::string& session = sessions[next++ % sessions.size()];
        auto scores = service.UpdateStatistics(session, {{"DayLeaderBoard", 3}, {"WeekLeaderBoard", 3}});
        // The count rises with each iteration, so an account's new data differs from what it
        // stored before.
        auto data = service.UpdatePlayerData(session, {{"AllKills", std::to_string(++kills)}, {"BattlesEnded", std::to_string(kills)}});
        if (!scores.Ok() || !data.Ok()) state.SkipWithError("a write was refused");
    }
    state.SetItemsProcessed(state.iterations());
}
// Waiting for the disk uses no CPU time, so the wall clock is measured. This also adds
// "/real_time" to the benchmark's name, which main relies on.
BENCHMARK(BM_MatchEndWrites)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// SQLite alone, in WAL mode: two commits of one upserted row each, as many as a match end makes. Arg: 1 for FULL.
void BM_BareSqliteCommits(benchmark::State& state) {
    ScratchFolder folder(state.range(0) ? "bare-full" : "bare-normal");
    sqlite3* db = nullptr;
    sqlite3_open((folder.Path / "bare.db").string().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, state.range(0) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, v INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    // Prepared once, so the loop measures the commits and not the parsing of this statement.
    sqlite3_prepare_v2(db, "INSERT INTO t(k, v) VALUES(?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v", -1, &upsert, nullptr);
    int64_t i = 0;
    for (auto _ : state) {
        for (int commit = 0; commit < 2; ++commit) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // The key is taken before i moves on in the next line. The first iteration writes keys
            // 0 and 1, and from the 51st on the rows exist and are updated.
            sqlite3_bind_int64(upsert, 1, i % 100);
            sqlite3_bind_int64(upsert, 2, i++);
            sqlite3_step(upsert);
            // A stepped statement must be reset before its parameters can be bound again.
            sqlite3_reset(upsert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    // SQLite refuses to close a connection that still has unfinalized statements, so this comes
    // first.
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareSqliteCommits)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(RatioReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks up the least time under the full name, such as "BM_MatchEndWrites/0/real_time"; 0
    // means that the benchmark did not run.
    auto time = [&](const std::string& name) {
        auto found = reporter.Times.find(name + "/real_time");
        return found == reporter.Times.end() ? 0.0 : found->second;
    };
    double normal = time("BM_MatchEndWrites/0"), full = time("BM_MatchEndWrites/1");
    double bareNormal = time("BM_BareSqliteCommits/0"), bareFull = time("BM_BareSqliteCommits/1");
    // A filter on the command line can leave some of the four out, and a ratio needs them all.
    // With ours at 100 and 400 and the bare ones at 50 and 300, the lines read 4.0x and 6.0x, then
    // 2.00x and 1.33x.
    if (normal > 0 && full > 0 && bareNormal > 0 && bareFull > 0) {
        std::printf("\nA match end's writes, FULL over NORMAL: ours %.1fx, bare SQLite's %.1fx\n", full / normal, bareFull / bareNormal);
        std::printf("Our cost over bare SQLite's commits: NORMAL %.2fx, FULL %.2fx\n", normal / bareNormal, full / bareFull);
    }
    benchmark::Shutdown();
    return 0;
}
