/*
 * Reads the command line into the match options, runs one match and prints its summary. The script
 * is loaded after the options are parsed, because its checks need the final client count. The
 * summary goes to stdout and errors to stderr, so the output can be piped. Exit code 0 means the
 * match ran, 2 that an exception ended it, and 3 that --strict found a disagreement.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "MatchSimulation.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/Log.h"

// Headless matches on the in-process services: prints one JSON summary on stdout.
int main(int argc, char** argv) {
    CLI::App app{"zonefall-sim: headless matches with several clients in one process"};
    MatchSimulation::Options options;
    std::string script, dataDir;
    bool strict = false, quiet = false;
    // At least one client, since client 0 creates the room.
    app.add_option("--clients", options.Clients, "number of clients")->check(CLI::Range(1, 16));
    // A validator sees the raw text and accepts by returning an empty string. The sign is tested
    // here because Seed is unsigned and cannot hold a negative number.
    app.add_option("--seed", options.Seed, "seed of every random choice (0 or more)")
        ->check(CLI::Validator(
            [](std::string& value) { return value.find('-') != std::string::npos ? "the seed must be 0 or more, not " + value : std::string(); },
            "SEED"));
    app.add_option("--latency", options.LatencyMs, "one-way latency of the room service, ms")->check(CLI::Range(0.0, 2000.0));
    app.add_option("--jitter", options.JitterMs, "extra random delay of each message, up to this many ms")->check(CLI::Range(0.0, 2000.0));
    app.add_option("--phase-scale", options.PhaseScale, "factor on every phase duration")->check(CLI::Range(0.001, 10.0));
    app.add_option("--script", script, "timed joins, leaves, health changes and revives (JSON)");
    app.add_option("--data", dataDir, "folder of the game's data files");
    app.add_flag("--narrate", options.Narrate, "tell what happens on stderr");
    app.add_flag("--strict", strict, "exit with 3 when the clients disagree");
    app.add_flag("--quiet", quiet, "print only warnings and errors of the game's log");
    // Returns from main on a bad option or --help, so nothing below runs then.
    CLI11_PARSE(app, argc, argv);

    if (!dataDir.empty()) DataFile::SetRoot(dataDir);
    if (quiet) Log::SetPrintLevel(Log::Level::Warning);
    try {
        if (!script.empty()) options.Script = SimScript::Load(script, options.Clients);
        MatchSimulation simulation(options);
        nlohmann::json summary = simulation.Run();
        std::printf("%s\n", summary.dump(2).c_str());
        // Comes after the print, so a run that exits with 3 has still written its full summary.
        if (strict && !summary["agreement"]["all"].get<bool>()) {
            std::fprintf(stderr, "zonefall-sim: the clients disagree\n");
            return 3;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zonefall-sim: %s\n", error.what());
        return 2;
    }
    return 0;
}
