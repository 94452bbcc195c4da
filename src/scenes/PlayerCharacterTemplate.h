#pragma once

#include "scenes/CharacterSettings.h"
#include "scenes/WeaponsSettings.h"

// The player character template "PlayerCharacter": a rigid body with a body
// and a trigger capsule on layer 15, the character root, its skins and
// parachute skins, the revive and invite marker children, and the
// inventory with its container child and start list, an animator rig with
// hit boxes on layer 16, the held-item models and one weapon per item kind,
// and the network view that streams it to the other clients.
class PlayerCharacterTemplate {
public:
    static constexpr const char* NAME = "PlayerCharacter";
    // Registers the template once, from data/character.json and data/weapons.json.
    static void Register();
    static void Register(const CharacterSettings& settings, const WeaponsSettings& weapons);
};
