/*
 * Keeps an array of item slots together with each item's link back to its holder, which
 * LootItem::IsLoose reads. SetContainerItems sizes the array, so it has to run before a slot can
 * be used. AddItem, DropItem and ChangeItemCount refuse a bad slot, then change the array or item
 * and raise a per-client event. The free-slot searches change nothing and return -1 when they find
 * no room.
 */
#include "character/items/LootContainer.h"

#include <algorithm>

#include "character/items/LootItem.h"
#include "platform/engine/Log.h"

PerClient<Event<LootContainer*, int, LootItem*>> LootContainer::EventAddItem;
PerClient<Event<LootContainer*, int, LootItem*>> LootContainer::EventDropItem;
PerClient<Event<LootContainer*, int, int>> LootContainer::EventChangeItemCount;

LootItem* LootContainer::ItemAt(int slot) const { return HasSlot(slot) ? ContainerItems[static_cast<size_t>(slot)].Get() : nullptr; }

bool LootContainer::CheckSlot(const char* operation, int slot) const {
    if (HasSlot(slot)) return true;
    Log::Warning("LootContainer::{} - slot {} is outside 0..{} of container {}", operation, slot, SlotCount() - 1, ContainerID);
    return false;
}

// The list's length becomes the slot count, and null entries become empty slots.
void LootContainer::SetContainerItems(const std::vector<LootItem*>& items) {
    ContainerItems.assign(items.begin(), items.end());
    for (LootItem* item : items)
        if (item) {
            item->holder_ = this;
            item->inSpot_ = false;
        }
}

void LootContainer::AddItem(int slot, LootItem* item) {
    if (!CheckSlot("AddItem", slot)) return;
    Ref<LootItem>& entry = ContainerItems[static_cast<size_t>(slot)];
    // The item pushed out loses its holder, or it could not count as loose. One already held by
    // another container keeps its link.
    if (LootItem* old = entry.Get(); old && old != item && old->holder_ == this) old->holder_.Reset();
    entry = item;
    if (item) {
        // An item is held by exactly one slot: leaving another container's slot empties it.
        if (LootContainer* previous = item->holder_.Get(); previous && previous != this)
            for (auto& other : previous->ContainerItems)
                if (other == item) other.Reset();
        item->holder_ = this;
        item->inSpot_ = false;
    }
    EventAddItem->Raise(this, slot, item);
}

void LootContainer::DropItem(int slot) {
    if (!CheckSlot("DropItem", slot)) return;
    // This copy still names the item if a listener empties or refills the slot.
    Ref<LootItem> item = ContainerItems[static_cast<size_t>(slot)];
    EventDropItem->Raise(this, slot, item.Get());
    // A listener may have moved items meanwhile: clear only what is still there.
    Ref<LootItem>& entry = ContainerItems[static_cast<size_t>(slot)];
    if (entry == item) {
        entry.Reset();
        // If a listener put the item in another container, that AddItem already emptied this slot,
        // so the new holder is left alone.
        if (LootItem* held = item.Get(); held && held->holder_ == this) held->holder_.Reset();
    }
}

void LootContainer::ChangeItemCount(int slot, int count) {
    if (!CheckSlot("ChangeItemCount", slot)) return;
    LootItem* item = ItemAt(slot);
    if (!item) {
        Log::Warning("LootContainer::ChangeItemCount - slot {} of container {} is empty", slot, ContainerID);
        return;
    }
    // A count of 0 is stored like any other; the item stays in its slot.
    item->ItemCount = count;
    EventChangeItemCount->Raise(this, slot, count);
}

bool LootContainer::IsFull() const {
    for (const auto& item : ContainerItems)
        if (!item) return false;
    return true;
}

// Searches from the given slot to the end, then wraps: with 20 slots and a start of 18, it tries
// 18, 19, then 0 upwards.
int LootContainer::GetFirstFreeSlotAt(int slot) const {
    for (int i = std::max(slot, 0); i < SlotCount(); ++i)
        if (!ContainerItems[static_cast<size_t>(i)]) return i;
    for (int i = 0; i < SlotCount(); ++i)
        if (!ContainerItems[static_cast<size_t>(i)]) return i;
    return -1;
}

// The first item of a kind prefers a quick slot, further ones the backpack. With that kind in slot
// 16, the next goes to the first free slot from 0; without it, the search starts at 15 and wraps.
int LootContainer::GetFirstFreeSlotSmart(ItemId itemID) const {
    for (int i = FIRST_QUICK_SLOT; i < SlotCount(); ++i)
        if (LootItem* item = ItemAt(i); item && item->ItemID == itemID) return GetFirstFreeSlotAt(0);
    return GetFirstFreeSlotAt(FIRST_QUICK_SLOT);
}

// The given slot itself is excluded: 15 searches 14 down to 0, so only the backpack.
int LootContainer::GetLastFreeSlotAt(int slot) const {
    for (int i = std::min(slot, SlotCount()) - 1; i >= 0; --i)
        if (!ContainerItems[static_cast<size_t>(i)]) return i;
    return -1;
}

int LootContainer::ChooseSlotFor(const LootItem& item) const {
    if (IsFull()) return -1;
    return item.ItemType == ItemType::Ammo ? GetFirstFreeSlotAt(0) : GetFirstFreeSlotSmart(item.ItemID);
}
