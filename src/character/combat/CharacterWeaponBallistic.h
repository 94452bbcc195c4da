#pragma once

#include <string>

#include "character/combat/CharacterWeaponFirearm.h"

// A firearm that fires a networked rocket; the rocket owns its range and flight.
class CharacterWeaponBallistic : public CharacterWeaponFirearm {
public:
    // The rocket's object template.
    std::string shell;

    const std::string& Shell() const { return shell; }
};
