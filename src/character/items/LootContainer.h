#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "character/items/ItemId.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class LootItem;

// The slot array of a character, a body or an airdrop crate. Slots 0 to 14
// are the backpack, 15 and above the quick slots. A slot index outside the
// array is refused with a log line.
class LootContainer : public Component {
public:
    static constexpr int FIRST_QUICK_SLOT = 15;
    // The most slots a container may have; start lists longer than this are refused.
    static constexpr int MAX_SLOTS = 32;

    bool IsCharacter = false;
    bool IsAirdrop = false;
    int32_t ContainerID = 0;
    std::string ContainerName = "Container";
    std::vector<Ref<LootItem>> ContainerItems;

    int SlotCount() const { return static_cast<int>(ContainerItems.size()); }
    bool HasSlot(int slot) const { return slot >= 0 && slot < SlotCount(); }
    // The item in a slot; null for an empty slot or one outside the array.
    LootItem* ItemAt(int slot) const;

    // Sets the slot array once, from the start items, without callbacks.
    void SetContainerItems(const std::vector<LootItem*>& items);
    void AddItem(int slot, LootItem* item);
    void DropItem(int slot);
    void ChangeItemCount(int slot, int count);
    bool IsFull() const;
    int GetFirstFreeSlotAt(int slot) const;
    int GetFirstFreeSlotSmart(ItemId itemID) const;
    int GetLastFreeSlotAt(int slot) const;
    // The slot a new item goes to: ammunition anywhere from 0, other kinds by the smart rule; -1 when full.
    int ChooseSlotFor(const LootItem& item) const;

    // (container, slot, item): after the slot is written.
    static PerClient<Event<LootContainer*, int, LootItem*>> EventAddItem;
    // (container, slot, item or null): before the slot is cleared.
    static PerClient<Event<LootContainer*, int, LootItem*>> EventDropItem;
    // (container, slot, new count): after the count is written.
    static PerClient<Event<LootContainer*, int, int>> EventChangeItemCount;

private:
    bool CheckSlot(const char* operation, int slot) const;
};
