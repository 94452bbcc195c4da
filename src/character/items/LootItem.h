#pragma once

#include <cstdint>
#include <string>

#include "character/items/ItemId.h"
#include "character/items/ItemType.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class LootContainer;

// A loot object of the match: its kind, category, units and its number in
// the item registry, the only way items are named on the wire.
class LootItem : public Component {
public:
    std::string ItemName;
    ItemId ItemID = ItemId::Item_NO_ITEM_00;
    ::ItemType ItemType = ::ItemType::NoType;
    int32_t ItemCount = 0;
    int32_t ItemObjID = -1;

    // The container whose slot holds this item, or null.
    LootContainer* Holder() const { return holder_.Get(); }
    // Lies in the scene where anyone may pick it up: shown and held by nobody.
    bool IsLoose() const;
    // A scene item that never left its loot spot.
    bool InSpot() const { return inSpot_; }
    void SetInSpot(bool inSpot) { inSpot_ = inSpot; }

private:
    friend class LootContainer;
    Ref<LootContainer> holder_;
    bool inSpot_ = false;
};
