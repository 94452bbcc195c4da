#include <exception>
#include <string_view>

#include "FuzzTarget.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/EngineSettings.h"

// Any text as a data file: read into its struct or refused with a DataError, nothing else.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        DataFile::LoadFromString<EngineSettings>("engine.json", text);
    } catch (const DataError&) {
    }
    return 0;
}
