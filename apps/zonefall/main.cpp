#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>

#include "platform/engine/ClientContext.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/EngineSettings.h"
#include "platform/engine/Runtime.h"
#include "scenes/TuningFiles.h"

// The game's entry point. The match, the menu and the window are not built
// yet: it loads the game's data, starts the runtime and says so plainly
// instead of pretending to run.
int main(int argc, char** argv) {
    CLI::App app{"zonefall"};
    bool headless = false, printTuning = false;
    std::string dataDir;
    app.add_flag("--headless", headless, "run without a window");
    app.add_flag("--print-tuning", printTuning, "list every tuning value of data/ with its default, range and help, and exit");
    app.add_option("--data", dataDir, "folder of the game's data files");
    CLI11_PARSE(app, argc, argv);

    if (printTuning) {
        std::fputs(TuningFiles::Listing().c_str(), stdout);
        return 0;
    }
    if (!dataDir.empty()) DataFile::SetRoot(dataDir);
    EngineSettings settings;
    try {
        settings = DataFile::Load<EngineSettings>("engine.json");
    } catch (const DataError& error) {
        std::fprintf(stderr, "zonefall: cannot start: %s\n", error.what());
        return 1;
    }

    ClientContext client({0, "zonefall", 1, std::filesystem::temp_directory_path() / "zonefall"});
    ClientContext::Scope scope(client);
    Runtime::Current().Apply(settings);
    Runtime::Current().RunFor(0.1);
    std::printf("zonefall %s: the engine runtime is in place; no playable match exists yet%s.\n", ZF_VERSION,
                headless ? " (headless)" : "");
    return 0;
}
