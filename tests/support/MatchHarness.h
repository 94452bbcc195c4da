#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/ClientCluster.h"

// A cluster set up for a match in one go from a table of options: teams,
// late joiners, phases, the clock's mode, latency and room properties.
class MatchHarness : public ClientCluster {
public:
    struct Options {
        int Clients = 3;
        // Team number per client (same number, same team); empty: every player alone.
        std::vector<int> Teams;
        // Clients that do not join at the start (JoinLate brings them in).
        std::vector<int> Late;
        PhaseDurations Phases = ShortPhases();
        std::string Mode = "BattleRoyal";
        double Latency = 0;
        double Jitter = 0;
        uint64_t Seed = 7;
        std::optional<WireTable> RoomProperties;
        // The map's loot spots (none by default).
        std::vector<LootSpotSetting> LootSpots;
    };

    explicit MatchHarness(Options options);

    bool Ok() const { return ok_; }
    ClientCluster& Cluster() { return *this; }
    bool IsLate(int i) const;
    bool JoinLate(int i) { return Join(i, MATCH_ROOM); }
    bool StartBattle() { return Ok() && ClientCluster::StartBattle(); }

private:
    static ClientCluster::Options ClusterOptions(const Options& o);

    Options options_;
    bool ok_ = false;
};
