/*
 * Defines what a match's data may contain, from the phase clock to the ground, the objects placed
 * on it and the battle zone. The nested Describe functions set the fields and ranges of one entry
 * each, and MatchSettings::Describe joins them and limits the lists. Beside the schema stand small
 * calculations on the values: scaling and summing the phases, and the height of the ground at a
 * point.
 */
#include "scenes/MatchSettings.h"

#include <cmath>
#include <numeric>

// Works on a copy, so the given durations stay as they are; a phase of 60 s at scale 0.5 becomes
// 30 s.
PhaseDurations MatchSettings::Scaled(const PhaseDurations& phases, float scale) {
    PhaseDurations scaled = phases;
    for (float& d : scaled) d *= scale;
    return scaled;
}

// The 0.0 start value makes the sum run in double; an integer 0 would cut off the fraction at each
// step.
double MatchSettings::Length(const PhaseDurations& phases) { return std::accumulate(phases.begin(), phases.end(), 0.0); }

// Positions are required here and in the other placed entries, while sizes may fall back to their
// defaults.
void SpawnPointSetting::Describe(DataSchema<SpawnPointSetting>& s) {
    s.Field("x", &SpawnPointSetting::X, 0, 100000, "metres along the map's x axis").Required();
    s.Field("z", &SpawnPointSetting::Z, 0, 100000, "metres along the map's z axis").Required();
}

void TerrainSetting::Describe(DataSchema<TerrainSetting>& s) {
    s.Field("size", &TerrainSetting::Size, 10, 100000, "metres along each side of the square map");
    s.Field("samples", &TerrainSetting::Samples, 2, 4097, "height samples along each side of the ground's collider");
    s.Field("hillHeight", &TerrainSetting::HillHeight, 0, 500, "metres from the lowest valley to the highest hilltop");
    // The lower limit of 1 also keeps HeightAt from dividing by zero.
    s.Field("hillSpacing", &TerrainSetting::HillSpacing, 1, 100000, "metres from one hilltop to the next");
}

// Adds a sine wave along x to a cosine wave along z. Their sum lies between -2 and 2, so adding 2
// and taking a quarter keeps the result between 0 and HillHeight. With HillHeight 20 and
// HillSpacing 100, the point (25, 0) has both waves at 1 and gives 20 m, a hilltop; (75, 50) has
// both at -1 and gives 0, a valley floor.
float TerrainSetting::HeightAt(float x, float z) const {
    float k = 2 * 3.14159265f / HillSpacing;
    return HillHeight * 0.25f * (2 + std::sin(x * k) + std::cos(z * k));
}

void BuildingSetting::Describe(DataSchema<BuildingSetting>& s) {
    s.Field("x", &BuildingSetting::X, 0, 100000, "metres along the map's x axis to the building's centre").Required();
    s.Field("z", &BuildingSetting::Z, 0, 100000, "metres along the map's z axis to the building's centre").Required();
    s.Field("sizeX", &BuildingSetting::SizeX, 0.1f, 1000, "metres of width");
    s.Field("sizeY", &BuildingSetting::SizeY, 0.1f, 1000, "metres of height");
    s.Field("sizeZ", &BuildingSetting::SizeZ, 0.1f, 1000, "metres of depth");
}

void LadderSetting::Describe(DataSchema<LadderSetting>& s) {
    s.Field("x", &LadderSetting::X, 0, 100000, "metres along the map's x axis to the ladder's foot").Required();
    s.Field("z", &LadderSetting::Z, 0, 100000, "metres along the map's z axis to the ladder's foot").Required();
    s.Field("height", &LadderSetting::Height, 0.5f, 1000, "metres from the ground to the ladder's top");
    s.Field("yaw", &LadderSetting::Yaw, -360, 360, "degrees the ladder's face is turned from facing +z");
}

void LootGroupSetting::Describe(DataSchema<LootGroupSetting>& s) {
    // Kind 0 is refused, so a group has no empty entries; a kind may be repeated to give several
    // items of it.
    s.Field("items", &LootGroupSetting::Items, 1, 29, "item kinds of the group's items, one entry per item").Required().Count(1, 8);
}

void LootSpotSetting::Describe(DataSchema<LootSpotSetting>& s) {
    s.Field("x", &LootSpotSetting::X, 0, 100000, "metres along the map's x axis").Required();
    s.Field("z", &LootSpotSetting::Z, 0, 100000, "metres along the map's z axis").Required();
    // Any of the three lists may be empty. At their limits they hold 3 x 16 groups of 8 items, 384
    // items for one spot.
    s.Field("weaponsAndAmmo", &LootSpotSetting::WeaponsAndAmmo, "groups of which the roll may show one weapon group").Count(0, 16);
    s.Field("medicalsAndAmmo1", &LootSpotSetting::MedicalsAndAmmo1, "groups of which the roll may show one instead").Count(0, 16);
    s.Field("medicalsAndAmmo2", &LootSpotSetting::MedicalsAndAmmo2, "groups of which the roll may add one to a first medical group")
        .Count(0, 16);
}

void ZoneCircleSetting::Describe(DataSchema<ZoneCircleSetting>& s) {
    s.Field("x", &ZoneCircleSetting::X, 0, 100000, "metres along the map's x axis to the zone's centre").Required();
    s.Field("z", &ZoneCircleSetting::Z, 0, 100000, "metres along the map's z axis to the zone's centre").Required();
    // The largest scale, 2500, means a radius of 100000 m, the same as the largest map side.
    s.Field("scale", &ZoneCircleSetting::Scale, 0, 2500, "the zone's scale; its radius is 40 m per unit").Required();
}

void ZoneSetting::Describe(DataSchema<ZoneSetting>& s) {
    s.Field("start", &ZoneSetting::Start, "the zone as it first shows, at the delivery");
    s.Field("stages", &ZoneSetting::Stages, "the target of each zone stage, in stage order").Count(0, 5);
    s.Field("damageBase", &ZoneSetting::DamageBase, 0, 1000, "health taken each second outside the zone in the first stage");
    s.Field("damageAdding", &ZoneSetting::DamageAdding, 0, 1000, "health added to that damage as each transition ends");
}

void MatchSettings::Describe(DataSchema<MatchSettings>& s) {
    s.Field("mode", &MatchSettings::Mode, "BattleRoyal runs the timed phases; Free has none").OneOf({"BattleRoyal", "Free"});
    // The function gives the schema a phase's name for its index, so the names follow the
    // BRPhaseType order.
    s.Field("phases", &MatchSettings::Phases, [](size_t i) { return BRPhaseTypeName(static_cast<BRPhaseType>(i)); }, 0, 3600,
            "seconds each phase of the clock lasts, by phase");
    s.Field("spawnPoints", &MatchSettings::SpawnPoints, "where players start").Required().Count(1, 64);
    s.Field("terrain", &MatchSettings::Terrain, "the ground: size, collider resolution and hills");
    s.Field("buildings", &MatchSettings::Buildings, "boxes standing on the map layer").Count(0, 1000);
    s.Field("ladders", &MatchSettings::Ladders, "climbing volumes on the ladder layer, usually against a wall").Count(0, 1000);
    // Order matters: a spot inserted in the middle shifts the numbers of those after it, while one
    // added at the end leaves them alone.
    s.Field("lootSpots", &MatchSettings::LootSpots, "loot spots with their hidden item groups, numbered in this order").Count(0, 4000);
    s.Field("zone", &MatchSettings::Zone, "the shrinking battle zone: its start, its stage targets and its damage");
}
