#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class LootItem;

// Marks a loot item to pick up.
class ItemInteraction : public CharacterInteraction {
public:
    Ref<LootItem> item;

    LootItem* Item() const { return item.Get(); }
};
