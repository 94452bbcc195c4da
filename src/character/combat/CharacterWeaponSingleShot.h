#pragma once

#include "character/combat/CharacterWeaponFirearm.h"

// A firearm that casts one ray per shot; its spread grows with each shot
// and falls back over time, within its bounds.
class CharacterWeaponSingleShot : public CharacterWeaponFirearm {
public:
    float shootingDistance = 100;
    // Degrees added per shot and removed per second.
    float spreadIncrease = 0;
    float spreadDecrease = 0;

    float ShootingDistance() const { return shootingDistance; }
    float SpreadIncreased() const { return spreadIncrease; }
    float SpreadDecrease() const { return spreadDecrease; }

    void Shot() override;

private:
    void OnFrame() override;
};
