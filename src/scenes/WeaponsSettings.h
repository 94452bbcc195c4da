#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// One firearm kind's tuning.
struct FirearmSetting {
    int Id = 1;
    // How a shot is cast: one ray, several pellet rays, or a rocket.
    std::string Kind = "SingleShot";
    int AmmoId = 18;
    float Damage = 10;
    float ShotsPerSecond = 1;
    float ReloadTime = 1;
    int Magazine = 1;
    float SpreadMinimum = 0;
    float SpreadMaximum = 0;
    float SpreadIncrease = 0;
    float SpreadDecrease = 0;
    float Distance = 100;
    int Pellets = 1;
    std::string Shell;
    int ShotSounds = 1;
    static void Describe(DataSchema<FirearmSetting>& s);
};

// One melee weapon kind's tuning.
struct MeleeSetting {
    int Id = 25;
    float Damage = 10;
    float SwingsPerSecond = 1;
    float Distance = 1;
    static void Describe(DataSchema<MeleeSetting>& s);
};

// data/weapons.json: every firearm kind (1 to 13) and melee kind (25 to 29) once.
struct WeaponsSettings {
    std::vector<FirearmSetting> Firearms;
    std::vector<MeleeSetting> Melee;
    static void Describe(DataSchema<WeaponsSettings>& s);

    static constexpr const char* FILE = "weapons.json";
    // Run by CheckedDataFile: a kind missing or listed twice, a spread minimum above its maximum,
    // a rocket firearm without its shell or an ammunition id that is no ammunition kind names the entry.
    void Check(const std::string& shownName) const;

    const FirearmSetting* FindFirearm(int id) const;
    const MeleeSetting* FindMelee(int id) const;
};
