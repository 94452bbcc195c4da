#include <benchmark/benchmark.h>

#include "MatchSimulation.h"
#include "platform/engine/Log.h"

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

BENCHMARK_MAIN();
