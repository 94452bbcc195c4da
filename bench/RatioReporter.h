#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Prints as usual and keeps each benchmark's least time over its runs (the one
// other work on the machine disturbed least), for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };
    explicit RatioReporter(Clock clock) : clock_(clock) {}

    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            double time = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            auto [it, added] = Times.try_emplace(run.benchmark_name(), time);
            if (!added) it->second = std::min(it->second, time);
        }
    }
    // The command line with repetitions taken in random turns added, unless it sets repetitions
    // itself: runs of ours and of the bare library then share the machine's other load alike.
    // Sets argc; argv is to become the list's data.
    static std::vector<char*> Interleaved(int& argc, char** argv) {
        static std::string repetitions = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
        std::vector<char*> args(argv, argv + argc);
        bool repeated = std::any_of(args.begin(), args.end(),
                                    [](const char* a) { return std::string(a).rfind("--benchmark_repetitions", 0) == 0; });
        if (!repeated) {
            args.push_back(repetitions.data());
            args.push_back(interleave.data());
        }
        argc = static_cast<int>(args.size());
        args.push_back(nullptr);
        return args;
    }
    // The least time of a benchmark, 0 when it did not run.
    double Time(const std::string& name) const {
        auto found = Times.find(name);
        return found == Times.end() ? 0.0 : found->second;
    }

private:
    Clock clock_;
};
