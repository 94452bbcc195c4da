/*
 * Collects the files named on the command line and hands each one's bytes to
 * LLVMFuzzerTestOneInput in this process, so a target that aborts ends the run before the count is
 * printed.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "FuzzTarget.h"

// Replays a fuzz target's corpus: every file (or every file in every folder) given, in name order.
int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) files.push_back(entry.path());
        } else {
            files.push_back(path);
        }
    }
    // Folder iteration has no fixed order; sorting makes every run replay alike.
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    // Having no input counts as a failure, so an empty corpus folder cannot pass unnoticed.
    return files.empty() ? 1 : 0;
}
