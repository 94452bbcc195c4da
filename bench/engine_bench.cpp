// What one frame of a client costs: many components with per-frame and
// per-step callbacks, and many running routines.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

namespace {

class Ticker : public Component {
public:
    float Accumulated = 0;
    void OnFrame() override { Accumulated += Time::DeltaTime(); }
    void OnPhysicsStep() override {
        Vector3 p = GetTransform().Position();
        GetTransform().SetLocalPosition(p + Vector3(0, 0, 0.001f));
    }
    // Never returns, so a started routine stays in the running count for the whole benchmark. The
    // kind picks the wait: 0 resumes each frame, 1 each physics step, and anything else after 0.1
    // s, about every fifth frame at a 0.02 s step.
    Routine Pulse(int kind) {
        while (true) {
            ++Passes;
            if (kind == 0)
                co_await NextFrame{};
            else if (kind == 1)
                co_await NextPhysicsStep{};
            else
                co_await Seconds{0.1};
        }
    }
    int Passes = 0;
};

// A component with no per-frame work, to show that idle components cost nothing per frame.
class Idle : public Component {};

void BM_Frame(benchmark::State& state) {
    const int components = static_cast<int>(state.range(0));
    const int routines = static_cast<int>(state.range(1));
    ClientContext context({0, "bench", 1, std::filesystem::temp_directory_path()});
    ClientContext::Scope scope(context);
    Runtime& runtime = Runtime::Current();
    runtime.SetFixedFrameTime(Runtime::PHYSICS_STEP);  // one physics step per frame
    Scene& scene = runtime.ActiveScene();
    std::vector<Ticker*> tickers;
    for (int i = 0; i < components; ++i) {
        SceneObject* object = scene.CreateObject("ticker");
        tickers.push_back(object->Add<Ticker>());
        object->Add<Idle>();
    }
    // Deals the routines out in turn, each started on the same ticker whose Pulse it runs. With
    // 10000 components and 1000 routines, the first 1000 tickers get one each, split 334, 333 and
    // 333 over the three waits. The modulo needs at least one component.
    for (int i = 0; i < routines; ++i) tickers[static_cast<size_t>(i) % tickers.size()]->StartRoutine(
        tickers[static_cast<size_t>(i) % tickers.size()]->Pulse(i % 3));
    // This step is untimed, so work done only on the first frame stays out of the figures.
    runtime.Step();
    for (auto _ : state) runtime.Step();
    state.counters["components"] = components;
    state.counters["routines"] = static_cast<double>(runtime.Routines().RunningCount());
}
// The arguments are components, then routines.
BENCHMARK(BM_Frame)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
