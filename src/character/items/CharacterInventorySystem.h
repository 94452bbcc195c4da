#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "character/SystemRef.h"
#include "character/items/ILootRegistry.h"
#include "character/items/ItemId.h"
#include "character/items/LootContainer.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/rooms/RemoteCall.h"
#include "platform/rooms/RoomTypes.h"

class Character;
class CharacterView;
class LootItem;
class NetworkView;

// A character's inventory on every client: its container, the slot in its
// hands, and every change of items (select, pick up, drop, destroy, swap,
// counts, use). The slot in hand is the owner's to choose and goes straight
// to the other clients. Changes of items are put in one order by the master
// client: it applies them (its own characters' and bots' at once, a player's
// on that player's request) and passes them on, and every other client,
// the asking owner included, applies them when the master's word arrives.
// So two characters reaching for the same item, body slot or crate slot
// end with it in one place on every client: the first the master heard.
class CharacterInventorySystem : public Component {
public:
    Ref<CharacterView> characterView;
    Ref<LootContainer> characterContainer;
    // The template's start list for players.
    std::vector<ItemId> characterStartItemsIds;
    // What the local player looks at (from the interaction scan).
    Ref<LootItem> viewedItem;
    Ref<LootContainer> viewedContainer;
    Ref<Character> character;
    int characterContainerSelectedSlot = 0;

    LootContainer* Container() const { return characterContainer.Get(); }
    const std::vector<int32_t>& StartItemsIds() const { return startItemsIdsInt_; }

    void SelectSlot(int slot);
    // Slot 15: the owner selects and sends it; a copy selects it locally unless the owner's choice arrived.
    void SelectFirstSlot();
    void PickUpItem();
    void PickUpItem(int slot);
    void ChangeItemCount(int slot, int count);
    void DropItem(int slot);
    void DestroyItem(int slot);
    void SwapItems(LootContainer* first, int firstSlot, LootContainer* second, int secondSlot);
    void SwapItemsSmart(LootContainer* container, int slot);
    void OpenCharacterInventory();
    void OpenViewedInventory();
    int GetItemsCount(ItemId itemID) const;
    int UseItemsCount(ItemId itemID, int count);

    static constexpr int FIRST_SLOT = 15;
    static constexpr double SELECT_FIRST_SLOT_DELAY = 1.0;

    // The remote calls of the inventory, through the character's view. Slots
    // lie within the largest container; the handlers check the real one.
    static constexpr ParamRange<int> SLOT = Between(0, LootContainer::MAX_SLOTS - 1);
    static constexpr ParamRange<int> NUMBER = Between(0, std::numeric_limits<int>::max());
    static constexpr RemoteCall<int> SELECT_SLOT_CALL{"OnSelectSlotNetwork", SLOT};
    static constexpr RemoteCall<int, int> PICK_UP_ITEM_CALL{"OnPickUpItemNetwork", SLOT, NUMBER};
    static constexpr RemoteCall<int, int> CHANGE_ITEM_COUNT_CALL{"OnChangeItemCountNetwork", SLOT, NUMBER};
    static constexpr RemoteCall<int> DROP_ITEM_CALL{"OnDropItemNetwork", SLOT};
    static constexpr RemoteCall<int> DESTROY_ITEM_CALL{"OnDestroyItemNetwork", SLOT};
    static constexpr RemoteCall<int, int, int, int> SWAP_ITEMS_CALL{"OnSwapItemsNetwork", NUMBER, SLOT, NUMBER, SLOT};

    // The match's item and container registries; the scene sets them.
    static PerClient<SystemRef<ILootRegistry>> Registry;

    static PerClient<Event<Character*, int, LootItem*>> EventChangeSelectedItem;
    static PerClient<Event<Character*, int, LootItem*>> EventPickUpItem;
    static PerClient<Event<Character*, int, int>> EventChangeItemCount;
    static PerClient<Event<Character*, int, LootItem*>> EventDropItem;
    static PerClient<Event<Character*, int, LootItem*>> EventDestroyItem;
    static PerClient<Event<LootContainer*, int, LootContainer*, int>> EventSwapItems;
    static PerClient<Event<Character*, LootContainer*, LootContainer*>> EventOpenInventory;

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnDestruction() override;
    void ReadStartItems();
    static void ShowInventoryScreen();

    // Changes of items; each returns whether it changed anything (and so is passed on).
    bool ApplySelectSlot(int32_t slot);
    // Deciding on a request whose slot was taken meanwhile, the master chooses another free one.
    bool ApplyPickUp(int32_t& slot, int32_t& itemObjID);
    bool ApplyChangeItemCount(int32_t& slot, int32_t& count);
    bool ApplyDrop(int32_t& slot);
    bool ApplyDestroy(int32_t& slot);
    bool ApplySwap(int32_t& firstContainerID, int32_t& firstSlot, int32_t& secondContainerID, int32_t& secondSlot);
    // Takes the item out of its slot and leaves it at the character, shown or not.
    LootItem* TakeOut(int32_t slot, bool shown);
    bool MayReach(const LootContainer& container) const;
    bool CheckSlot(const char* call, int32_t slot) const;
    void ShowInHand(LootItem* item);

    // This client puts the character's item changes in order: offline, or the master.
    static bool Orders();
    template <class... Args>
    void Perform(const RemoteCall<Args...>& call, bool (CharacterInventorySystem::*apply)(Args&...), Args... args);
    template <class... Args>
    void Receive(const RemoteCall<Args...>& call, const CallInfo& info, bool (CharacterInventorySystem::*apply)(Args&...),
                 Args... args);

    void OnSelectSlotNetwork(const CallInfo& info, int32_t slot);
    void OnPickUpItemNetwork(const CallInfo& info, int32_t slot, int32_t itemObjID);
    void OnChangeItemCountNetwork(const CallInfo& info, int32_t slot, int32_t count);
    void OnDropItemNetwork(const CallInfo& info, int32_t slot);
    void OnDestroyItemNetwork(const CallInfo& info, int32_t slot);
    void OnSwapItemsNetwork(const CallInfo& info, int32_t firstContainerID, int32_t firstSlot, int32_t secondContainerID,
                            int32_t secondSlot);

    void RelayAdd(LootContainer* container, int slot, LootItem* item);
    void RelayDrop(LootContainer* container, int slot, LootItem* item);
    void ShowContainer(bool shown);

    std::vector<int32_t> startItemsIdsInt_;
    Ref<NetworkView> view_;
    // The owner's choice of slot reached this copy; the copy's own first selection then gives way.
    bool ownerSelectionArrived_ = false;
    // Applying the master's word: the master already decided, so a held-elsewhere check is all that is left.
    bool followingMaster_ = false;
    Subscriptions subscriptions_;
};
