/*
 * Turns one options table into an opened match: the constructor passes the network settings to the
 * cluster, sets the teams, then opens the match and keeps the result for Ok().
 */
#include "support/MatchHarness.h"

#include <algorithm>

ClientCluster::Options MatchHarness::ClusterOptions(const Options& o) {
    ClientCluster::Options c;
    c.Seed = o.Seed;
    c.Latency = o.Latency;
    c.Jitter = o.Jitter;
    return c;
}

MatchHarness::MatchHarness(Options options) : ClientCluster(options.Clients, ClusterOptions(options)), options_(std::move(options)) {
    // Teams come before OpenMatch: {1, 1} pairs clients 0 and 1, and client 2 plays alone.
    for (size_t i = 0; i < options_.Teams.size(); ++i) Spawn(static_cast<int>(i), options_.Teams[i]);
    MatchOptions match;
    match.Settings.Mode = options_.Mode;
    match.Settings.Phases = options_.Phases;
    match.Late = options_.Late;
    match.RoomProperties = options_.RoomProperties;
    match.Settings.LootSpots = options_.LootSpots;
    ok_ = OpenMatch(match);
}

bool MatchHarness::IsLate(int i) const { return std::find(options_.Late.begin(), options_.Late.end(), i) != options_.Late.end(); }
