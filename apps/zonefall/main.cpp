#include <cstdio>
#include <cstring>

// The game's entry point. The match, the menu and the window are not built
// yet; for now it says so plainly instead of pretending to run.
int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--headless") == 0) headless = true;
    std::printf("zonefall %s: the engine runtime is in place; no playable match exists yet%s.\n", ZF_VERSION,
                headless ? " (headless)" : "");
    return 0;
}
