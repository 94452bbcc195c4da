#pragma once

#include <cstdint>

// The item kinds; the value is also the index of the kind's template in the item registry.
enum class ItemId : int32_t {
    Item_NO_ITEM_00 = 0,
    Weapon_Pistol_01 = 1,
    Weapon_Pistol_02 = 2,
    Weapon_Pistol_03 = 3,
    Weapon_Pistol_04 = 4,
    Weapon_Shotgun_01 = 5,
    Weapon_Shotgun_02 = 6,
    Weapon_Smg_01 = 7,
    Weapon_Smg_02 = 8,
    Weapon_Assault_01 = 9,
    Weapon_Assault_02 = 10,
    Weapon_Sniper_01 = 11,
    Weapon_Sniper_02 = 12,
    Weapon_RockLauncher_01 = 13,
    Item_Grenade_01 = 14,
    Item_Grenade_02 = 15,
    Item_Medical_01 = 16,
    Item_Medical_02 = 17,
    Item_Ammo_01 = 18,
    Item_Ammo_02 = 19,
    Item_Ammo_03 = 20,
    Item_Ammo_04 = 21,
    Item_Ammo_05 = 22,
    Item_Fuel = 23,
    Item_ToolBox = 24,
    Weapon_Knife = 25,
    Weapon_Bat = 26,
    Weapon_Axe = 27,
    Weapon_Baton = 28,
    Weapon_FryPan = 29,
};

inline constexpr int ITEM_ID_COUNT = 30;

// True for 0 (no item) to 29.
constexpr bool IsItemId(int value) { return value >= 0 && value < ITEM_ID_COUNT; }
