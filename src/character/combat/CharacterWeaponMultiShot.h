#pragma once

#include "character/combat/CharacterWeaponFirearm.h"

// A firearm that casts several pellet rays per shot, each with the full
// damage; its spread stays at the minimum.
class CharacterWeaponMultiShot : public CharacterWeaponFirearm {
public:
    float shootingDistance = 30;
    int shootingShellCount = 1;

    float ShootingDistance() const { return shootingDistance; }
    int ShootingShellCount() const { return shootingShellCount; }
};
