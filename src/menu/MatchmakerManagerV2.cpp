#include "menu/MatchmakerManagerV2.h"

#include <bit>

PerClient<int> MatchmakerManagerV2::TeamID;

int32_t MatchmakerManagerV2::TeamIdHash(std::string_view text) {
    // FNV-1a, then the murmur3 finaliser so that near-equal names land far apart.
    uint32_t hash = 2166136261u;
    for (char c : text) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    hash ^= hash >> 16;
    hash *= 0x85ebca6bu;
    hash ^= hash >> 13;
    hash *= 0xc2b2ae35u;
    hash ^= hash >> 16;
    if (hash == 0) hash = 1;
    return std::bit_cast<int32_t>(hash);
}
