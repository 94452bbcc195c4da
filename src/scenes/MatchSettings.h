#pragma once

#include <string>
#include <vector>

#include "match/BRPhase.h"
#include "platform/engine/DataFile.h"

// The thirteen phase durations, seconds.
struct PhaseDurations {
    float WaitingPlayersTime = 45;
    float StartingGameTime = 10;
    float DeliveryTime = 50;
    float Zone1StayTime = 90;
    float Zone1TransitionTime = 45;
    float Zone2StayTime = 75;
    float Zone2TransitionTime = 40;
    float Zone3StayTime = 60;
    float Zone3TransitionTime = 35;
    float Zone4StayTime = 45;
    float Zone4TransitionTime = 30;
    float Zone5StayTime = 40;
    float Zone5TransitionTime = 30;

    // In BRPhaseType order.
    std::array<float, BR_PHASE_COUNT> InOrder() const;
    // Every duration times `scale` (tools run short matches).
    PhaseDurations Scaled(float scale) const;
    static void Describe(DataSchema<PhaseDurations>& s);
};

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

// data/match.json: the battle-royale scene's tuning.
struct MatchSettings {
    std::string Mode = "BattleRoyal";
    PhaseDurations Phases;
    std::vector<SpawnPointSetting> SpawnPoints;
    TerrainSetting Terrain;
    std::vector<BuildingSetting> Buildings;
    std::vector<LootSpotSetting> LootSpots;

    BRModeType ModeType() const { return Mode == "Free" ? BRModeType::Free : BRModeType::BattleRoyal; }
    static void Describe(DataSchema<MatchSettings>& s);
};

// data/character.json: the player character template.
struct CharacterSettings {
    float Mass = 70;
    float BodyRadius = 0.35f;
    float BodyHeight = 1.8f;
    float TriggerRadius = 0.5f;
    float TriggerHeight = 1.9f;
    // One model per skin and parachute of the catalogue.
    int SkinCount = 40;
    int ParachuteCount = 8;
    // The player's start list: one item kind per inventory slot (0 = empty); slots 15 and up are quick slots.
    std::vector<int> StartItems = std::vector<int>(20, 0);
    static void Describe(DataSchema<CharacterSettings>& s);
};
