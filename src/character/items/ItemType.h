#pragma once

#include <cstdint>

#include "character/items/ItemId.h"

// An item's category. It travels with the item; ExpectedItemType only says
// which category the game logic expects each kind's template to carry.
enum class ItemType : int32_t { NoType = 0, Weapon = 1, Medical = 2, Ammo = 3, Grenade = 4, Others = 5, WeaponMelee = 6 };

inline constexpr int ITEM_TYPE_COUNT = 7;

constexpr ItemType ExpectedItemType(ItemId id) {
    int v = static_cast<int>(id);
    if (v >= 1 && v <= 13) return ItemType::Weapon;
    if (v == 14 || v == 15) return ItemType::Grenade;
    if (v == 16 || v == 17) return ItemType::Medical;
    if (v >= 18 && v <= 22) return ItemType::Ammo;
    if (v == 23 || v == 24) return ItemType::Others;
    if (v >= 25 && v <= 29) return ItemType::WeaponMelee;
    return ItemType::NoType;
}
