#pragma once

#include "scenes/WeaponsSettings.h"

class CharacterView;
class SceneObject;

// The weapons a character template carries: one weapon component per item
// kind (0 to 29) on its own child of `parent`, in kind order, tuned from
// data/weapons.json. Firearms get their sounds and muzzle flash and show
// the held-item model of their kind; kinds that are no weapon get a plain component.
class CharacterWeaponsTemplate {
public:
    static constexpr const char* WEAPONS_OBJECT = "Weapons";
    static void Build(SceneObject& parent, const WeaponsSettings& weapons, const CharacterView& view);
};
