#pragma once

#include <array>
#include <optional>
#include <string_view>

// The thirteen phases of a match, in clock order.
enum class BRPhaseType {
    WaitingPlayers = 0,
    StartingGame = 1,
    Delivery = 2,
    Zone1Stay = 3,
    Zone1Transition = 4,
    Zone2Stay = 5,
    Zone2Transition = 6,
    Zone3Stay = 7,
    Zone3Transition = 8,
    Zone4Stay = 9,
    Zone4Transition = 10,
    Zone5Stay = 11,
    Zone5Transition = 12,
};
inline constexpr int BR_PHASE_COUNT = 13;

// Seconds per phase, indexed by BRPhaseType.
using PhaseDurations = std::array<float, BR_PHASE_COUNT>;
constexpr size_t PhaseIndex(BRPhaseType type) { return static_cast<size_t>(type); }

// BattleRoyal runs the timed phases; Free has none.
enum class BRModeType { BattleRoyal = 0, Free = 1 };

// One phase of the clock; times are seconds from the clock's start.
struct BRPhase {
    BRPhaseType Type = BRPhaseType::WaitingPlayers;
    bool IsStarted = false;
    bool IsEnded = false;
    double StartTime = 0;
    double EndTime = 0;
};

// "WaitingPlayers", "Zone3Stay", ...
std::string_view BRPhaseTypeName(BRPhaseType type);
std::optional<BRPhaseType> BRPhaseTypeFromName(std::string_view name);
