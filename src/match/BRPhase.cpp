/*
 * Converts between phases and their names through one table, whose order must match the
 * BRPhaseType values because the value is the index.
 */
#include "match/BRPhase.h"

namespace {
constexpr std::array<std::string_view, BR_PHASE_COUNT> NAMES = {
    "WaitingPlayers", "StartingGame", "Delivery",  "Zone1Stay",       "Zone1Transition",
    "Zone2Stay",      "Zone2Transition", "Zone3Stay", "Zone3Transition", "Zone4Stay",
    "Zone4Transition", "Zone5Stay",   "Zone5Transition",
};
}

std::string_view BRPhaseTypeName(BRPhaseType type) {
    int index = static_cast<int>(type);
    // A value outside the table, such as 13, gives "Unknown", which BRPhaseTypeFromName answers
    // with an empty optional.
    return index >= 0 && index < BR_PHASE_COUNT ? NAMES[static_cast<size_t>(index)] : std::string_view("Unknown");
}

std::optional<BRPhaseType> BRPhaseTypeFromName(std::string_view name) {
    for (int i = 0; i < BR_PHASE_COUNT; ++i)
        if (NAMES[static_cast<size_t>(i)] == name) return static_cast<BRPhaseType>(i);
    return std::nullopt;
}
