/*
 * Gives loot items numbers by which clients can name the same item to each other. Scene items are
 * numbered by their index in allItems; items made at run time get numbers above those, worked out
 * from the container id and the slot, so no message is needed to agree on them. Starting items are
 * built locally when a character or crate spawns. Scene loot is instead rolled by the master at
 * the delivery phase and sent to the others as a list of item numbers.
 */
#include "match/BattleRoyalItemsManager.h"

#include <algorithm>
#include <limits>

#include "character/Character.h"
#include "character/items/CharacterInventorySystem.h"
#include "match/ItemSpawner.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "match/AirDrop.h"
#include "match/BattleRoyalContainersManager.h"
#include "match/BattleRoyalGameManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

PerClient<Ref<BattleRoyalItemsManager>> BattleRoyalItemsManager::Instance;
PerClient<Event<Character*>> BattleRoyalItemsManager::EventHandleCharacterStartItems;

void BattleRoyalItemsManager::OnCreate() {
    *Instance = this;
    view_ = Get<NetworkView>();
    // Works on what allItems already holds, since OnCreate does not call InitItemsList.
    NumberSceneItems();
    if (NetworkView* view = view_.Get()) view->Register(SPAWN_ITEMS_CALL, this, &BattleRoyalItemsManager::SpawnItemsNetwork);
    subscriptions_ += BattleRoyalGameManager::EventStartDeliveryPhase->Subscribe([this](double, double) { SpawnItems(); });
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* character) { HandleCharacterStartItems(character); });
    subscriptions_ += AirDrop::EventSpawn->Subscribe([this](AirDrop* crate) { HandleAirDropItems(crate); });
}

void BattleRoyalItemsManager::OnDestruction() { subscriptions_.Clear(); }

// An empty entry is skipped but keeps its index, so the numbers of the items after it do not move.
void BattleRoyalItemsManager::NumberSceneItems() {
    for (size_t i = 0; i < allItems.size(); ++i)
        if (LootItem* item = allItems[i].Get()) {
            item->ItemObjID = static_cast<int32_t>(i);
            item->SetInSpot(true);
        }
}

// The order of the spawners and of their objects fixes each item's number, so clients must walk
// them in the same order for the numbers to agree.
void BattleRoyalItemsManager::InitItemsList() {
    itemsSpawners.clear();
    allItems.clear();
    for (ItemSpawner* spawner : Owner().GetScene().FindAllByType<ItemSpawner>()) {
        itemsSpawners.emplace_back(spawner);
        for (const Ref<SceneObject>& object : spawner->GetAllItemsGmObjs())
            if (SceneObject* o = object.Get()) allItems.emplace_back(o->Get<LootItem>());
    }
    Log::Info("ItemsManager::All Items:{}", allItems.size());
    NumberSceneItems();
}

LootItem* BattleRoyalItemsManager::GetItem(int itemObjID) const {
    // A number in the scene range is answered from the list alone, even when its entry is empty,
    // because runtime numbers start above that range.
    if (itemObjID >= 0 && itemObjID < SceneItemCount()) return allItems[static_cast<size_t>(itemObjID)].Get();
    auto found = runtimeItems_.find(itemObjID);
    return found == runtimeItems_.end() ? nullptr : found->second.Get();
}

LootContainer* BattleRoyalItemsManager::GetContainer(int containerID) const {
    BattleRoyalContainersManager* containers = BattleRoyalContainersManager::Instance->Get();
    return containers ? containers->GetContainer(containerID) : nullptr;
}

Transform& BattleRoyalItemsManager::ItemsParent() { return Owner().GetTransform(); }

// Each container owns a block of MAX_SLOTS numbers above the scene items: with 100 scene items,
// entry 3 of container 0 is 103 and entry 0 of container 1 is 100 + MAX_SLOTS. Clients agree on
// these numbers only if they have the same scene item count.
int64_t BattleRoyalItemsManager::RuntimeItemObjID(int sceneItemCount, int containerID, int k) {
    if (containerID < 0 || k < 0 || k >= LootContainer::MAX_SLOTS) return -1;
    // Worked out in 64 bits, so a large container id cannot overflow before the check against the
    // int32_t limit.
    int64_t number = int64_t{sceneItemCount} + int64_t{containerID} * LootContainer::MAX_SLOTS + k;
    return number > std::numeric_limits<int32_t>::max() ? -1 : number;
}

// The result runs parallel to itemsIDs, with null for an entry that is empty or could not be made,
// so the other items keep their slots.
std::vector<LootItem*> BattleRoyalItemsManager::GenerateClientItems(int containerID, const std::vector<ItemId>& itemsIDs) {
    std::vector<LootItem*> result(itemsIDs.size(), nullptr);
    if (itemsIDs.size() > static_cast<size_t>(LootContainer::MAX_SLOTS)) {
        Log::Warning("BattleRoyalItemsManager::GenerateClientItems - {} items for container {} are more than {}; none made",
                     itemsIDs.size(), containerID, LootContainer::MAX_SLOTS);
        return result;
    }
    Transform& here = Owner().GetTransform();
    for (size_t k = 0; k < itemsIDs.size(); ++k) {
        int kind = static_cast<int>(itemsIDs[k]);
        if (kind == 0) continue;
        // The order of the tests matters: the kind is checked against the size before it indexes
        // the templates.
        if (!IsItemId(kind) || static_cast<size_t>(kind) >= itemsInstancies.size() || itemsInstancies[static_cast<size_t>(kind)].empty()) {
            Log::Warning("BattleRoyalItemsManager::GenerateClientItems - container {} entry {}: no template for kind {}",
                         containerID, k, kind);
            continue;
        }
        int64_t number = RuntimeItemObjID(SceneItemCount(), containerID, static_cast<int>(k));
        if (number < 0) {
            Log::Warning("BattleRoyalItemsManager::GenerateClientItems - container {} entry {}: the item number does not fit",
                         containerID, k);
            continue;
        }
        auto id = static_cast<int32_t>(number);
        // A number whose item has gone away reads as null here and can be used again.
        if (GetItem(id)) {
            Log::Warning("BattleRoyalItemsManager::GenerateClientItems - item {} exists already; container {} entry {} stays empty",
                         id, containerID, k);
            continue;
        }
        // Held from creation: hidden under the registry until it is moved, so nobody can pick it up here.
        SceneObject* object = Owner().GetScene().Instantiate(itemsInstancies[static_cast<size_t>(kind)], here.Position(),
                                                             here.Rotation(), &here, [](SceneObject& o) { o.SetActive(false); });
        LootItem* item = object ? object->Get<LootItem>() : nullptr;
        if (!item) continue;
        item->ItemObjID = id;
        runtimeItems_[id] = item;
        result[k] = item;
    }
    return result;
}

namespace {
std::vector<ItemId> ToItemIds(const std::vector<int32_t>& ids) {
    std::vector<ItemId> kinds;
    kinds.reserve(ids.size());
    // An unknown id becomes the no-item kind instead of being left out, so the ids after it keep
    // their positions.
    for (int32_t id : ids) kinds.push_back(IsItemId(id) ? static_cast<ItemId>(id) : ItemId::Item_NO_ITEM_00);
    return kinds;
}
}  // namespace

void BattleRoyalItemsManager::HandleCharacterStartItems(Character* character) {
    CharacterInventorySystem* inventory = character->InventorySystem.Get();
    LootContainer* container = inventory ? inventory->Container() : nullptr;
    if (!container) return;
    container->SetContainerItems(GenerateClientItems(container->ContainerID, ToItemIds(inventory->StartItemsIds())));
    // Raised once the container is filled, so listeners find the starting items in place.
    EventHandleCharacterStartItems->Raise(character);
}

void BattleRoyalItemsManager::HandleAirDropItems(AirDrop* crate) {
    LootContainer* container = crate->Container.Get();
    if (!container) return;
    container->SetContainerItems(GenerateClientItems(container->ContainerID, ToItemIds(crate->StartItemsIds)));
}

void BattleRoyalItemsManager::SpawnItems() {
    // The master rolls, or the lone client outside a room; the others wait for SpawnItemsNetwork.
    if (RoomClient::InRoom() && !RoomClient::IsMasterClient()) return;
    if (rolled_) return;
    rolled_ = true;
    Log::Info("ItemsManager:: Spawn Items");
    for (const Ref<ItemSpawner>& spawner : itemsSpawners)
        if (ItemSpawner* s = spawner.Get()) s->SpawnItem();
    Log::Info("ItemsManager:: Find Spawned Items");
    spawnedItemsIds.clear();
    // The outcome is read back from the items themselves: one counts as spawned if it and its
    // parents are active.
    for (size_t i = 0; i < allItems.size(); ++i)
        if (LootItem* item = allItems[i].Get(); item && item->Owner().IsActiveInTree())
            spawnedItemsIds.push_back(static_cast<int32_t>(i));
    if (RoomClient::InRoom() && view_) view_->Call(SPAWN_ITEMS_CALL, ToOthers, spawnedItemsIds);
}

void BattleRoyalItemsManager::SpawnItemsNetwork(const CallInfo& info, std::vector<int32_t> spawnedItemdIds) {
    if (!info.SentByMaster) {
        Log::Warning("BattleRoyalItemsManager::SpawnItemsNetwork - dropped: actor {} is not the master", info.SenderActor);
        return;
    }
    Log::Info("ItemsManager:: Getting data from server");
    for (int32_t id : spawnedItemdIds) {
        // The ids index allItems below, so negative numbers and those of runtime items must be
        // refused first.
        if (id < 0 || id >= SceneItemCount()) {
            Log::Warning("BattleRoyalItemsManager::SpawnItemsNetwork - item {} is not a scene item (0..{})", id, SceneItemCount() - 1);
            continue;
        }
        LootItem* item = allItems[static_cast<size_t>(id)].Get();
        // Only items still lying in their spot: one already picked up or dropped stays where it is.
        if (!item || !item->InSpot() || item->Holder()) continue;
        item->Owner().SetActive(true);
        // An active item under an inactive parent would still not be active in the tree.
        if (Transform* group = item->Owner().GetTransform().Parent()) group->Owner().SetActive(true);
        // The search keeps the list free of repeats when an id arrives twice.
        if (std::find(spawnedItemsIds.begin(), spawnedItemsIds.end(), id) == spawnedItemsIds.end()) spawnedItemsIds.push_back(id);
    }
}
