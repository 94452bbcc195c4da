#pragma once

#include "character/items/ItemId.h"
#include "character/items/ItemType.h"
#include "platform/engine/Component.h"

class NetworkView;

// The base of every weapon and item model a character holds: its item kind
// and category. A plain one stands for a kind that is no weapon (empty
// hands, ammunition, medkits, grenades, fuel, the toolbox).
class CharacterWeaponV2 : public Component {
public:
    ::ItemId itemId = ::ItemId::Item_NO_ITEM_00;
    ::ItemType itemType = ::ItemType::NoType;

    ::ItemId ItemId() const { return itemId; }
    ::ItemType ItemType() const { return itemType; }

protected:
    // True on the client that owns the character (or with no network view):
    // only there does a counter that drifted count as a fault.
    bool OnOwnersCopy() const;
};
