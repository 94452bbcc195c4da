#include "scenes/MatchSettings.h"

#include <cmath>

std::array<float, BR_PHASE_COUNT> PhaseDurations::InOrder() const {
    return {WaitingPlayersTime, StartingGameTime,    DeliveryTime,     Zone1StayTime,       Zone1TransitionTime,
            Zone2StayTime,      Zone2TransitionTime, Zone3StayTime,    Zone3TransitionTime, Zone4StayTime,
            Zone4TransitionTime, Zone5StayTime,      Zone5TransitionTime};
}

PhaseDurations PhaseDurations::Scaled(float scale) const {
    PhaseDurations scaled = *this;
    for (float* d : {&scaled.WaitingPlayersTime, &scaled.StartingGameTime, &scaled.DeliveryTime, &scaled.Zone1StayTime,
                     &scaled.Zone1TransitionTime, &scaled.Zone2StayTime, &scaled.Zone2TransitionTime,
                     &scaled.Zone3StayTime, &scaled.Zone3TransitionTime, &scaled.Zone4StayTime,
                     &scaled.Zone4TransitionTime, &scaled.Zone5StayTime, &scaled.Zone5TransitionTime})
        *d *= scale;
    return scaled;
}

void PhaseDurations::Describe(DataSchema<PhaseDurations>& s) {
    using P = PhaseDurations;
    s.Field("waitingPlayersTime", &P::WaitingPlayersTime, 45, 0, 3600);
    s.Field("startingGameTime", &P::StartingGameTime, 10, 0, 3600);
    s.Field("deliveryTime", &P::DeliveryTime, 50, 0, 3600);
    s.Field("zone1StayTime", &P::Zone1StayTime, 90, 0, 3600);
    s.Field("zone1TransitionTime", &P::Zone1TransitionTime, 45, 0, 3600);
    s.Field("zone2StayTime", &P::Zone2StayTime, 75, 0, 3600);
    s.Field("zone2TransitionTime", &P::Zone2TransitionTime, 40, 0, 3600);
    s.Field("zone3StayTime", &P::Zone3StayTime, 60, 0, 3600);
    s.Field("zone3TransitionTime", &P::Zone3TransitionTime, 35, 0, 3600);
    s.Field("zone4StayTime", &P::Zone4StayTime, 45, 0, 3600);
    s.Field("zone4TransitionTime", &P::Zone4TransitionTime, 30, 0, 3600);
    s.Field("zone5StayTime", &P::Zone5StayTime, 40, 0, 3600);
    s.Field("zone5TransitionTime", &P::Zone5TransitionTime, 30, 0, 3600);
}

void SpawnPointSetting::Describe(DataSchema<SpawnPointSetting>& s) {
    s.Field("x", &SpawnPointSetting::X, 0, 0, 100000).Required();
    s.Field("z", &SpawnPointSetting::Z, 0, 0, 100000).Required();
}

void TerrainSetting::Describe(DataSchema<TerrainSetting>& s) {
    s.Field("size", &TerrainSetting::Size, 1000, 10, 100000);
    s.Field("samples", &TerrainSetting::Samples, 129, 2, 4097);
    s.Field("hillHeight", &TerrainSetting::HillHeight, 12, 0, 500);
    s.Field("hillSpacing", &TerrainSetting::HillSpacing, 180, 1, 100000);
}

float TerrainSetting::HeightAt(float x, float z) const {
    float k = 2 * 3.14159265f / HillSpacing;
    return HillHeight * 0.25f * (2 + std::sin(x * k) + std::cos(z * k));
}

void BuildingSetting::Describe(DataSchema<BuildingSetting>& s) {
    s.Field("x", &BuildingSetting::X, 0, 0, 100000).Required();
    s.Field("z", &BuildingSetting::Z, 0, 0, 100000).Required();
    s.Field("sizeX", &BuildingSetting::SizeX, 10, 0.1f, 1000);
    s.Field("sizeY", &BuildingSetting::SizeY, 6, 0.1f, 1000);
    s.Field("sizeZ", &BuildingSetting::SizeZ, 10, 0.1f, 1000);
}

void LootGroupSetting::Describe(DataSchema<LootGroupSetting>& s) {
    s.Field("items", &LootGroupSetting::Items, {}, 1, 29).Required().Count(1, 8);
}

void LootSpotSetting::Describe(DataSchema<LootSpotSetting>& s) {
    s.Field("x", &LootSpotSetting::X, 0, 0, 100000).Required();
    s.Field("z", &LootSpotSetting::Z, 0, 0, 100000).Required();
    s.Field("weaponsAndAmmo", &LootSpotSetting::WeaponsAndAmmo).Count(0, 16);
    s.Field("medicalsAndAmmo1", &LootSpotSetting::MedicalsAndAmmo1).Count(0, 16);
    s.Field("medicalsAndAmmo2", &LootSpotSetting::MedicalsAndAmmo2).Count(0, 16);
}

void MatchSettings::Describe(DataSchema<MatchSettings>& s) {
    s.Field("mode", &MatchSettings::Mode, "BattleRoyal").OneOf({"BattleRoyal", "Free"});
    s.Field("phases", &MatchSettings::Phases);
    s.Field("spawnPoints", &MatchSettings::SpawnPoints).Required().Count(1, 64);
    s.Field("terrain", &MatchSettings::Terrain);
    s.Field("buildings", &MatchSettings::Buildings).Count(0, 1000);
    s.Field("lootSpots", &MatchSettings::LootSpots).Count(0, 4000);
}

void CharacterSettings::Describe(DataSchema<CharacterSettings>& s) {
    using C = CharacterSettings;
    s.Field("mass", &C::Mass, 70, 1, 1000);
    s.Field("bodyRadius", &C::BodyRadius, 0.35f, 0.05f, 5);
    s.Field("bodyHeight", &C::BodyHeight, 1.8f, 0.1f, 10);
    s.Field("triggerRadius", &C::TriggerRadius, 0.5f, 0.05f, 5);
    s.Field("triggerHeight", &C::TriggerHeight, 1.9f, 0.1f, 10);
    s.Field("skinCount", &C::SkinCount, 40, 1, 256);
    s.Field("parachuteCount", &C::ParachuteCount, 8, 1, 256);
    s.Field("startItems", &C::StartItems, std::vector<int>(20, 0), 0, 29).Count(0, 32);
}
