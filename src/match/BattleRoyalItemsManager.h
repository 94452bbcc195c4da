#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "character/items/ILootRegistry.h"
#include "character/items/ItemId.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/rooms/RemoteCall.h"
#include "platform/rooms/RoomTypes.h"

class AirDrop;
class Character;
class ItemSpawner;
class LootContainer;
class LootItem;
class Transform;
class NetworkView;

// The match's item registry. Scene items (the loot spots' items, part of the
// scene) are numbered 0 to S-1 in a fixed order; an item created at run time
// (start items, airdrop items) is numbered from its container and its entry
// in the start list, so every client gives it the same number whatever order
// the spawns reach it in. The master rolls the loot spots when the delivery
// starts and tells the others which scene items to show ("SpawnItemsNetwork").
class BattleRoyalItemsManager : public Component, public ILootRegistry {
public:
    static PerClient<Ref<BattleRoyalItemsManager>> Instance;
    // (character), after its container received its start items.
    static PerClient<Event<Character*>> EventHandleCharacterStartItems;

    // Template name of each item kind, indexed by ItemId (entry 0 is empty).
    std::vector<std::string> itemsInstancies;
    std::vector<Ref<ItemSpawner>> itemsSpawners;
    // The scene items; an item's ItemObjID is its index here.
    std::vector<Ref<LootItem>> allItems;
    // Scene items shown by the loot roll.
    std::vector<int32_t> spawnedItemsIds;

    // Null for a number no item has here, or for a destroyed item.
    LootItem* GetItem(int itemObjID) const override;
    // The container registry's entry (BattleRoyalContainersManager).
    LootContainer* GetContainer(int containerID) const override;
    Transform& ItemsParent() override;
    // Creates the items of a start or airdrop list held by `containerID`;
    // entries with no item stay null. Created items sit hidden under this object.
    std::vector<LootItem*> GenerateClientItems(int containerID, const std::vector<ItemId>& itemsIDs);
    // Rebuilds itemsSpawners and allItems from the scene's loot spots.
    void InitItemsList();
    // The master's loot roll; also reached from the delivery phase's start.
    void SpawnItems();

    int SceneItemCount() const { return static_cast<int>(allItems.size()); }
    // The number of entry k of container `containerID`'s start list, -1 when it does not fit an int.
    static int64_t RuntimeItemObjID(int sceneItemCount, int containerID, int k);
    const std::map<int32_t, Ref<LootItem>>& RuntimeItems() const { return runtimeItems_; }

    // The master's roll: the numbers of the scene items it shows (each checked against the scene here).
    static constexpr int MAX_ROLLED_ITEMS = 100000;
    static constexpr RemoteCall<std::vector<int>> SPAWN_ITEMS_CALL{
        "SpawnItemsNetwork", ParamRange<std::vector<int>>{MAX_ROLLED_ITEMS, Between(0, std::numeric_limits<int>::max())}};

private:
    void OnCreate() override;
    void OnDestruction() override;
    void NumberSceneItems();
    void HandleCharacterStartItems(Character* character);
    void HandleAirDropItems(AirDrop* crate);
    void SpawnItemsNetwork(const CallInfo& info, std::vector<int32_t> spawnedItemdIds);

    std::map<int32_t, Ref<LootItem>> runtimeItems_;
    Ref<NetworkView> view_;
    bool rolled_ = false;
    Subscriptions subscriptions_;
};
