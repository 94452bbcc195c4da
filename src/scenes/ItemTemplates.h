#pragma once

#include <string>

#include "character/items/ItemId.h"
#include "scenes/ItemsSettings.h"

// One template per item kind ("LootItem_1" to "LootItem_29"): a LootItem
// with the kind's label, category and initial count, on the interaction
// layer (17) with a trigger sphere and its interaction marker, from data/items.json.
class ItemTemplates {
public:
    static constexpr int INTERACTION_LAYER = 17;

    static void Register();
    static void Register(const ItemsSettings& settings);
    static std::string Name(ItemId id);
};
