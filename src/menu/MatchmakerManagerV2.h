#pragma once

#include <cstdint>
#include <string_view>

#include "platform/engine/ClientContext.h"

// Matchmaking, as far as the match needs it: the local player's team id.
// A solo player's team id is the hash of its nickname, a team's the hash of
// its lobby room's name, so the members agree without exchanging it.
class MatchmakerManagerV2 {
public:
    static PerClient<int> TeamID;

    // A 32-bit hash of the text's UTF-8 bytes: the same on every client,
    // device and run, spread over the whole range, and never 0 (no team).
    static int32_t TeamIdHash(std::string_view text);
};
