#pragma once

#include <string>
#include <vector>

#include "match/BRPhase.h"
#include "platform/engine/DataFile.h"

struct SpawnPointSetting {
    float X = 0;
    float Z = 0;
    static void Describe(DataSchema<SpawnPointSetting>& s);
};

struct TerrainSetting {
    float Size = 1000;
    int Samples = 129;
    float HillHeight = 12;
    float HillSpacing = 180;
    static void Describe(DataSchema<TerrainSetting>& s);
    // The ground height at a point of the map.
    float HeightAt(float x, float z) const;
};

struct BuildingSetting {
    float X = 0;
    float Z = 0;
    float SizeX = 10;
    float SizeY = 6;
    float SizeZ = 10;
    static void Describe(DataSchema<BuildingSetting>& s);
};

// A ladder: a climbing volume on the ladder layer, standing on the ground at
// (X, Z), Height metres tall, its face turned by Yaw degrees (0 faces +z).
struct LadderSetting {
    float X = 0;
    float Z = 0;
    float Height = 6;
    float Yaw = 0;
    static void Describe(DataSchema<LadderSetting>& s);
};

// One alternative item group of a loot spot: the kinds of its items.
struct LootGroupSetting {
    std::vector<int> Items;
    static void Describe(DataSchema<LootGroupSetting>& s);
};

// A loot spot on the map and its hidden item groups; the roll shows one weapon
// group, or one medical group and perhaps one of the second medical groups.
struct LootSpotSetting {
    float X = 0;
    float Z = 0;
    std::vector<LootGroupSetting> WeaponsAndAmmo;
    std::vector<LootGroupSetting> MedicalsAndAmmo1;
    std::vector<LootGroupSetting> MedicalsAndAmmo2;
    static void Describe(DataSchema<LootSpotSetting>& s);
};

// A zone on the map: its centre (on the ground) and its scale; the radius is 40 m per unit of scale.
struct ZoneCircleSetting {
    float X = 500;
    float Z = 500;
    float Scale = 25;
    static void Describe(DataSchema<ZoneCircleSetting>& s);
};

// The battle zone: where it starts, the target of each stage in stage order, and its damage per tick.
struct ZoneSetting {
    ZoneCircleSetting Start;
    std::vector<ZoneCircleSetting> Stages;
    float DamageBase = 2;
    float DamageAdding = 3;
    static void Describe(DataSchema<ZoneSetting>& s);
};

// data/match.json: the battle-royale scene's tuning.
struct MatchSettings {
    std::string Mode = "BattleRoyal";
    // In clock order: waiting for players, the game starting, the delivery, then each zone's stay and transition.
    PhaseDurations Phases{45, 10, 50, 90, 45, 75, 40, 60, 35, 45, 30, 40, 30};
    std::vector<SpawnPointSetting> SpawnPoints;
    TerrainSetting Terrain;
    std::vector<BuildingSetting> Buildings;
    std::vector<LadderSetting> Ladders;
    std::vector<LootSpotSetting> LootSpots;
    ZoneSetting Zone;

    BRModeType ModeType() const { return Mode == "Free" ? BRModeType::Free : BRModeType::BattleRoyal; }
    // Every duration times `scale` (tools run short matches).
    static PhaseDurations Scaled(const PhaseDurations& phases, float scale);
    // Seconds from the clock's start to the end of the last phase.
    static double Length(const PhaseDurations& phases);
    static void Describe(DataSchema<MatchSettings>& s);
};
