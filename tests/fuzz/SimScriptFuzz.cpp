#include <stdexcept>
#include <string_view>

#include "FuzzTarget.h"
#include "SimScript.h"

// Any text as a simulator script for one to eight clients: read or refused with a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int clients = 1 + data[0] % 8;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        SimScript::Parse("fuzz.json", text, clients);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
