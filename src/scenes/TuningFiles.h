#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// Every data file the game ships, each with the struct that reads it: a check
// that loads it from the data root and its fields for the tuning listing.
class TuningFiles {
public:
    struct File {
        // Relative to the data root: "match.json", "backend/rules.json".
        std::string Name;
        // Loads the file; throws DataError when it cannot be used.
        std::function<void()> Load;
        std::function<std::vector<DataFieldInfo>()> Fields;
    };

    static const std::vector<File>& All();
    // Null when no struct reads `name`.
    static const File* Find(const std::string& name);
    // Every file's fields with their defaults, ranges and help, as Markdown.
    static std::string Listing();
};
