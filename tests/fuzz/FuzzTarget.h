#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/Log.h"

// Every fuzz target defines this one entry point. Built with clang's
// -fsanitize=fuzzer it is driven by libFuzzer (make fuzz); built with the
// normal compiler, FuzzReplayMain runs it on each file of the target's corpus.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Keeps the targets' expected warnings off the fuzzer's output; call at the start of every input.
inline void QuietLogs() {
    static bool quiet = [] {
        Log::SetPrintLevel(Log::Level::Error);
        return true;
    }();
    (void)quiet;
}
