/*
 * Carries one character's inventory changes between the clients of a room, with the master
 * deciding. Pick-ups, count changes, drops, destructions and swaps go through Perform: the master
 * applies them and calls the others, while another client only sends a request, which Receive
 * handles on the master. The matching Apply method checks the arguments, changes the container and
 * returns true when the change should be passed on. Slot selection skips the master: it is applied
 * at once and sent straight to the others. Events of the own container are relayed under the
 * character's name, and the hand follows the selected slot.
 */
#include "character/items/CharacterInventorySystem.h"

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/CharacterView.h"
#include "character/items/ILootRegistry.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "hud/GameUISystem.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

// These are static, so the inventories of different characters share them. Subscribers tell whose
// inventory changed by the Character* argument; EventSwapItems names the two containers instead.
PerClient<SystemRef<ILootRegistry>> CharacterInventorySystem::Registry;
PerClient<Event<Character*, int, LootItem*>> CharacterInventorySystem::EventChangeSelectedItem;
PerClient<Event<Character*, int, LootItem*>> CharacterInventorySystem::EventPickUpItem;
PerClient<Event<Character*, int, int>> CharacterInventorySystem::EventChangeItemCount;
PerClient<Event<Character*, int, LootItem*>> CharacterInventorySystem::EventDropItem;
PerClient<Event<Character*, int, LootItem*>> CharacterInventorySystem::EventDestroyItem;
PerClient<Event<LootContainer*, int, LootContainer*, int>> CharacterInventorySystem::EventSwapItems;
PerClient<Event<Character*, LootContainer*, LootContainer*>> CharacterInventorySystem::EventOpenInventory;

void CharacterInventorySystem::OnCreate() {
    view_ = Get<NetworkView>();
    character = Get<Character>();
    LootContainer* container = characterContainer.Get();
    if (container) {
        container->IsCharacter = true;
        // The container takes the view id as its own id, and swap calls name containers by that
        // id. Without a view it is 0.
        container->ContainerID = view_ ? view_->ViewId() : 0;
        container->ContainerName = "Container";
        // The first instantiation value is used as the name only when it is a string within the
        // length limit; otherwise the default set above stays.
        if (RoomClient::InRoom() && view_ && view_->IsNetworkInstantiated() && !view_->InstantiationData().empty())
            if (const std::string* name = view_->InstantiationData()[0].Get<std::string>();
                name && name->size() <= Character::MAX_NAME_LENGTH)
                container->ContainerName = *name;
    }
    ReadStartItems();

    if (NetworkView* view = view_.Get()) {
        view->Register(SELECT_SLOT_CALL, this, &CharacterInventorySystem::OnSelectSlotNetwork);
        view->Register(PICK_UP_ITEM_CALL, this, &CharacterInventorySystem::OnPickUpItemNetwork);
        view->Register(CHANGE_ITEM_COUNT_CALL, this, &CharacterInventorySystem::OnChangeItemCountNetwork);
        view->Register(DROP_ITEM_CALL, this, &CharacterInventorySystem::OnDropItemNetwork);
        view->Register(DESTROY_ITEM_CALL, this, &CharacterInventorySystem::OnDestroyItemNetwork);
        view->Register(SWAP_ITEMS_CALL, this, &CharacterInventorySystem::OnSwapItemsNetwork);
    }

    // The character events are raised for other characters too, so each handler filters by this
    // test. The null check keeps a null argument from matching an empty `character`.
    auto mine = [this](Character* c) { return c && c == character.Get(); };
    subscriptions_ += Character::EventSpawn->Subscribe([this, mine](Character* c) {
        if (mine(c)) ShowContainer(false);
    });
    subscriptions_ += Character::EventDie->Subscribe([this, mine](Character* c, int, Character::DamageType) {
        if (mine(c)) ShowContainer(true);
    });
    subscriptions_ += Character::EventKnockDown->Subscribe([this, mine](Character* c, int, Character::DamageType) {
        if (!mine(c)) return;
        ICharacterMatch* match = Character::Match->Get();
        Character* local = match ? match->LocalPlayer() : nullptr;
        // A knocked-down teammate's container stays hidden from the local player. With no match or
        // no local player there is no team to compare, and the container is shown.
        if (local && local->TeamId == c->TeamId) return;
        Log::Info("InventorySystemV2::Character KnockDown - {}", c->Name);
        Log::Info("InventorySystemV2::Show Container - {}", c->Name);
        ShowContainer(true);
    });
    subscriptions_ += Character::EventCatchUp->Subscribe([this, mine](Character* c, int) {
        if (mine(c)) ShowContainer(false);
    });
    subscriptions_ += CharacterInteractionSystem::EventChangeSelectedItem->Subscribe([this, mine](Character* c, LootItem* item) {
        if (mine(c)) viewedItem = item;
    });
    subscriptions_ += CharacterInteractionSystem::EventChangeSelectedContainer->Subscribe(
        [this, mine](Character* c, LootContainer* container) {
            if (mine(c)) viewedContainer = container;
        });
    // The slot choice is not kept by the room: the owner tells each newcomer, whose copy then keeps it.
    subscriptions_ += RoomClient::EventPlayerEntered->Subscribe([this](const RoomPlayer& player) {
        if (view_ && view_->IsMine() && RoomClient::InRoom())
            view_->Call(SELECT_SLOT_CALL, ToPlayer(player.ActorNumber), characterContainerSelectedSlot);
    });
    subscriptions_ += LootContainer::EventAddItem->Subscribe(
        [this](LootContainer* c, int slot, LootItem* item) { RelayAdd(c, slot, item); });
    subscriptions_ += LootContainer::EventDropItem->Subscribe(
        [this](LootContainer* c, int slot, LootItem* item) { RelayDrop(c, slot, item); });
    subscriptions_ += LootContainer::EventChangeItemCount->Subscribe([this](LootContainer* c, int slot, int count) {
        // The container event is raised for other containers as well; only changes in the
        // character's own one are passed on.
        if (c == characterContainer.Get()) EventChangeItemCount->Raise(character.Get(), slot, count);
    });
}

// Fills the list with the template's items first, then replaces it only for a networked bot whose
// own list passes every check. Each early return therefore leaves a usable list behind.
void CharacterInventorySystem::ReadStartItems() {
    startItemsIdsInt_.clear();
    for (ItemId id : characterStartItemsIds) startItemsIdsInt_.push_back(static_cast<int32_t>(id));
    Character* c = character.Get();
    if (!c || !c->isAiAgent || !RoomClient::InRoom() || !view_ || !view_->IsNetworkInstantiated()) return;
    // A bot's list comes from the master's instantiation data: checked before it makes any item.
    const WireArray& data = view_->InstantiationData();
    // The list is the fifth instantiation value. The pointer is null both when the data is too
    // short and when the value has another type.
    const std::vector<int32_t>* ids = data.size() > 4 ? data[4].Get<std::vector<int32_t>>() : nullptr;
    auto refuse = [&](const std::string& why) {
        Log::Warning("CharacterInventorySystem::OnCreate - view {}: {}; the template's start list is used", view_->ViewId(), why);
    };
    if (!ids) return refuse("no start item list");
    if (ids->size() > static_cast<size_t>(LootContainer::MAX_SLOTS))
        return refuse(fmt::format("{} start items are more than {}", ids->size(), LootContainer::MAX_SLOTS));
    // One bad id rejects the whole list, so a bot never starts with part of it.
    for (int32_t id : *ids)
        if (!IsItemId(id)) return refuse(fmt::format("start item {} is not an item kind", id));
    startItemsIdsInt_ = *ids;
}

void CharacterInventorySystem::OnBegin() {
    // On a copy the local player does not own, a selection from the owner that arrives during this
    // delay takes precedence over the default; see SelectFirstSlot.
    CallLater(SELECT_FIRST_SLOT_DELAY, [this] { SelectFirstSlot(); });
}

// The handlers capture `this`, so they must not outlive the component.
void CharacterInventorySystem::OnDestruction() { subscriptions_.Clear(); }

void CharacterInventorySystem::ShowContainer(bool shown) {
    LootContainer* container = characterContainer.Get();
    if (!container) return;
    // Moved only when shown, and before activation, so the container appears where the character
    // is now and not where it was last shown.
    if (shown && character) container->Owner().GetTransform().SetPosition(character->Owner().GetTransform().Position());
    container->Owner().SetActive(shown);
}

// True where this client decides changes itself: on the master, or outside a room, where there is
// nobody to ask.
bool CharacterInventorySystem::Orders() { return !RoomClient::InRoom() || RoomClient::IsMasterClient(); }

// Also fails when there is no container. The Apply methods rely on this: after a true result they
// use the container without a null check of their own.
bool CharacterInventorySystem::CheckSlot(const char* call, int32_t slot) const {
    LootContainer* container = characterContainer.Get();
    if (container && container->HasSlot(slot)) return true;
    Log::Warning("CharacterInventorySystem::{} - slot {} is outside the {} slots of container {}", call, slot,
                 container ? container->SlotCount() : 0, container ? container->ContainerID : 0);
    return false;
}

// Performs a change here or asks the master for it. `apply` takes the arguments by reference, so a
// value it corrects, such as another free slot, is what the others receive. A refused change is
// not sent. On a client that is not the master nothing changes until the master's call comes back.
template <class... Args>
void CharacterInventorySystem::Perform(const RemoteCall<Args...>& call, bool (CharacterInventorySystem::*apply)(Args&...),
                                       Args... args) {
    if (Orders()) {
        if ((this->*apply)(args...) && RoomClient::InRoom() && view_) view_->Call(call, ToOthers, args...);
    } else if (view_) {
        view_->Call(call, ToPlayer(RoomClient::MasterActor()), args...);
    }
}

// Sorts an incoming call by its sender. The master's word is applied and not sent on; an owner's
// request is applied only on the master, which then tells the others, the asking owner included.
// Other combinations are logged and dropped.
template <class... Args>
void CharacterInventorySystem::Receive(const RemoteCall<Args...>& call, const CallInfo& info,
                                       bool (CharacterInventorySystem::*apply)(Args&...), Args... args) {
    if (info.SentByMaster) {
        // Set only while the master's word is applied. ApplyPickUp reads it to follow the given
        // slot exactly instead of choosing another.
        followingMaster_ = true;
        (this->*apply)(args...);
        followingMaster_ = false;
        return;
    }
    if (info.SentByOwner && RoomClient::IsMasterClient()) {
        if ((this->*apply)(args...) && view_) view_->Call(call, ToOthers, args...);
        return;
    }
    Log::Warning("CharacterInventorySystem::{} - dropped for view {}: actor {} is neither the master nor the owner asking it",
                 call.Name(), view_ ? view_->ViewId() : 0, info.SenderActor);
}

// Selection.

void CharacterInventorySystem::SelectSlot(int slot) {
    // Sent only when the selection really changed, so choosing the current slot again causes no
    // traffic.
    if (ApplySelectSlot(slot) && RoomClient::InRoom() && view_) view_->Call(SELECT_SLOT_CALL, ToOthers, slot);
}

// The owner's copy selects the slot and tells the others. Another copy sets it only locally, and
// only if the owner has not spoken yet, since the default would otherwise overwrite the owner's
// real choice.
void CharacterInventorySystem::SelectFirstSlot() {
    if (!view_ || view_->IsMine()) {
        SelectSlot(FIRST_SLOT);
        return;
    }
    if (!ownerSelectionArrived_) ApplySelectSlot(FIRST_SLOT);
}

bool CharacterInventorySystem::ApplySelectSlot(int32_t slot) {
    // Returning false for the current slot also means no event is raised and the model in the hand
    // is not set again.
    if (slot == characterContainerSelectedSlot) return false;
    LootContainer* container = characterContainer.Get();
    // A slot the container does not have is refused; 0 stays selectable before the start items exist.
    if (!container || (slot != 0 && !CheckSlot("SelectSlot", slot))) return false;
    // Must come before the selected slot is overwritten, because it asks whether the old slot
    // holds an item to hide.
    if (container->ItemAt(characterContainerSelectedSlot) && characterView) characterView->HideItem();
    characterContainerSelectedSlot = slot;
    LootItem* item = container->ItemAt(slot);
    ShowInHand(item);
    EventChangeSelectedItem->Raise(character.Get(), slot, item);
    return true;
}

// The item kind doubles as the index into the view's items, and no item counts as kind 0. A kind
// past the end of that list leaves the hand unchanged.
void CharacterInventorySystem::ShowInHand(LootItem* item) {
    CharacterView* view = characterView.Get();
    int kind = item ? static_cast<int>(item->ItemID) : 0;
    if (view && kind < static_cast<int>(view->items.size())) view->SetItem(kind);
}

// Only the owner may choose the slot, so even the master's call is dropped here unless the master
// owns the view.
void CharacterInventorySystem::OnSelectSlotNetwork(const CallInfo& info, int32_t slot) {
    if (!info.SentByOwner) {
        Log::Warning("CharacterInventorySystem::OnSelectSlotNetwork - dropped: actor {} does not own view {}", info.SenderActor,
                     view_ ? view_->ViewId() : 0);
        return;
    }
    if (slot != 0 && !CheckSlot(SELECT_SLOT_CALL.Name(), slot)) return;
    // Set after the slot check, so a refused slot does not stop SelectFirstSlot from applying its
    // default. It is set even when the slot is already the current one.
    ownerSelectionArrived_ = true;
    ApplySelectSlot(slot);
}

// Pick-up.

void CharacterInventorySystem::PickUpItem() {
    LootContainer* container = characterContainer.Get();
    LootItem* item = viewedItem.Get();
    // The item may have been taken since it was looked at.
    if (!container || !item || !item->IsLoose() || container->IsFull()) return;
    // The item travels as its id, which each client looks up in its own registry.
    Perform(PICK_UP_ITEM_CALL, &CharacterInventorySystem::ApplyPickUp, container->ChooseSlotFor(*item), item->ItemObjID);
}

void CharacterInventorySystem::PickUpItem(int slot) {
    LootContainer* container = characterContainer.Get();
    LootItem* item = viewedItem.Get();
    if (!container || !item || !item->IsLoose()) return;
    Perform(PICK_UP_ITEM_CALL, &CharacterInventorySystem::ApplyPickUp, slot, item->ItemObjID);
}

// Runs on the master for a request and on the others for the master's word, with looser or
// stricter checks according to followingMaster_. The item is changed only after all checks have
// passed, so a refusal leaves it where it was.
bool CharacterInventorySystem::ApplyPickUp(int32_t& slot, int32_t& itemObjID) {
    if (!CheckSlot("PickUpItem", slot)) return false;
    LootContainer* container = characterContainer.Get();
    ILootRegistry* registry = Registry->Get();
    LootItem* item = registry ? registry->GetItem(itemObjID) : nullptr;
    if (!item) {
        Log::Warning("CharacterInventorySystem::PickUpItem - item {} is unknown here", itemObjID);
        return false;
    }
    if (container->ItemAt(slot)) {
        // A second pick-up asked for before the first one's word came back names the same slot.
        int other = followingMaster_ ? -1 : container->ChooseSlotFor(*item);
        // A follower always ends here when the slot is taken: picking its own slot would part its
        // inventory from the master's. On the master a negative choice means that no slot suits
        // the item.
        if (other < 0) {
            Log::Warning("CharacterInventorySystem::PickUpItem - slot {} of container {} is taken; item {} stays", slot,
                         container->ContainerID, itemObjID);
            return false;
        }
        // Written through the reference, so the master's call names the slot really used. If slot
        // 2 was asked for but 5 was chosen, the others are told 5.
        slot = other;
    }
    // The master only hands out an item that lies loose; a follower only needs nobody to hold it.
    if (followingMaster_ ? item->Holder() != nullptr : !item->IsLoose()) {
        Log::Info("CharacterInventorySystem::PickUpItem - item {} does not lie loose; refused for container {}", itemObjID,
                  container->ContainerID);
        return false;
    }
    Transform& object = item->Owner().GetTransform();
    // The item rides along with the container from here on, at its origin and inactive. This is
    // done before AddItem, so the item is already stowed when the container takes it.
    object.SetParent(&container->Owner().GetTransform(), false);
    object.SetLocalPosition(Vector3(0));
    object.SetLocalRotation(Quaternion(1, 0, 0, 0));
    item->Owner().SetActive(false);
    container->AddItem(slot, item);
    EventPickUpItem->Raise(character.Get(), slot, item);
    return true;
}

// Counts, drops and destruction.

void CharacterInventorySystem::ChangeItemCount(int slot, int count) {
    Perform(CHANGE_ITEM_COUNT_CALL, &CharacterInventorySystem::ApplyChangeItemCount, slot, count);
}

// A count of 0 is accepted and keeps the item in its slot; removing it is the job of DestroyItem.
// For an empty slot the container is left alone, but the event is still raised and the call is
// still passed on.
bool CharacterInventorySystem::ApplyChangeItemCount(int32_t& slot, int32_t& count) {
    if (!CheckSlot("ChangeItemCount", slot)) return false;
    if (count < 0) {
        Log::Warning("CharacterInventorySystem::ChangeItemCount - refused the negative count {} for slot {}", count, slot);
        return false;
    }
    LootContainer* container = characterContainer.Get();
    if (container->ItemAt(slot)) container->ChangeItemCount(slot, count);
    EventChangeItemCount->Raise(character.Get(), slot, count);
    return true;
}

void CharacterInventorySystem::DropItem(int slot) {
    LootContainer* container = characterContainer.Get();
    // Spares a request that could do nothing. ApplyDrop tests the slot again, because the master's
    // copy may differ from this one by the time the request arrives.
    if (!container || !container->ItemAt(slot)) return;
    Perform(DROP_ITEM_CALL, &CharacterInventorySystem::ApplyDrop, slot);
}

void CharacterInventorySystem::DestroyItem(int slot) {
    LootContainer* container = characterContainer.Get();
    if (!container || !container->ItemAt(slot)) return;
    Perform(DESTROY_ITEM_CALL, &CharacterInventorySystem::ApplyDestroy, slot);
}

// Shared by drop and destroy: moves the item out of the container to the character's position and
// raises the drop event. The caller must have passed CheckSlot. Returns null for an empty slot,
// which makes both callers report that nothing happened.
LootItem* CharacterInventorySystem::TakeOut(int32_t slot, bool shown) {
    LootContainer* container = characterContainer.Get();
    LootItem* item = container->ItemAt(slot);
    if (!item) return nullptr;
    ILootRegistry* registry = Registry->Get();
    Transform& object = item->Owner().GetTransform();
    // Leaves the container's hierarchy first, so the item no longer moves or hides with it.
    // Without a registry it gets no parent.
    object.SetParent(registry ? &registry->ItemsParent() : nullptr, true);
    if (character) {
        const Transform& at = character->Owner().GetTransform();
        object.SetPositionAndRotation(at.Position(), at.Rotation());
    }
    // A picked-up item is inactive, so a drop has to show it again. An item about to be destroyed
    // stays hidden.
    if (shown) item->Owner().SetActive(true);
    container->DropItem(slot);
    EventDropItem->Raise(character.Get(), slot, item);
    return item;
}

bool CharacterInventorySystem::ApplyDrop(int32_t& slot) {
    if (!CheckSlot("DropItem", slot)) return false;
    return TakeOut(slot, true) != nullptr;
}

bool CharacterInventorySystem::ApplyDestroy(int32_t& slot) {
    if (!CheckSlot("DestroyItem", slot)) return false;
    LootItem* item = TakeOut(slot, false);
    if (!item) return false;
    // Raised before the scene is told to destroy the object, so subscribers still receive a live
    // item. They have already had the drop event from TakeOut.
    EventDestroyItem->Raise(character.Get(), slot, item);
    item->Owner().GetScene().Destroy(&item->Owner());
    return true;
}

// Swaps.

void CharacterInventorySystem::SwapItems(LootContainer* first, int firstSlot, LootContainer* second, int secondSlot) {
    if (!first || !second || (first == second && firstSlot == secondSlot)) return;
    // Containers are named by id because a pointer means nothing on another client; ApplySwap
    // turns the ids back into containers through the registry.
    Perform(SWAP_ITEMS_CALL, &CharacterInventorySystem::ApplySwap, first->ContainerID, firstSlot,
                                                second->ContainerID, secondSlot);
}

void CharacterInventorySystem::SwapItemsSmart(LootContainer* container, int slot) {
    LootContainer* own = characterContainer.Get();
    LootItem* item = container ? container->ItemAt(slot) : nullptr;
    // A full inventory is refused outright, so this never trades items: it only moves one into the
    // slot the own container chooses for it.
    if (!own || !item || own->IsFull()) return;
    SwapItems(container, slot, own, own->ChooseSlotFor(*item));
}

// Limits which containers this character may swap with: its own, an airdrop, or one under a
// character that is dead or knocked down. A container with no character above it that is not an
// airdrop is out of reach.
bool CharacterInventorySystem::MayReach(const LootContainer& container) const {
    if (&container == characterContainer.Get() || container.IsAirdrop) return true;
    // Another character's inventory only while it lies searchable: dead or knocked down.
    const Character* holder = container.Owner().GetInParents<Character>();
    return holder && (!holder->IsLive || holder->IsKnockedDown);
}

// Exchanges the contents of two slots, in one container or across two. Both containers must pass
// MayReach, so neither side of the swap can be a living, standing opponent's inventory.
bool CharacterInventorySystem::ApplySwap(int32_t& firstContainerID, int32_t& firstSlot, int32_t& secondContainerID,
                                         int32_t& secondSlot) {
    ILootRegistry* registry = Registry->Get();
    LootContainer* first = registry ? registry->GetContainer(firstContainerID) : nullptr;
    LootContainer* second = registry ? registry->GetContainer(secondContainerID) : nullptr;
    if (!first || !second) return false;
    if (!first->HasSlot(firstSlot) || !second->HasSlot(secondSlot)) {
        Log::Warning("CharacterInventorySystem::SwapItems - slot {} of {} or {} of {} does not exist", firstSlot, firstContainerID,
                     secondSlot, secondContainerID);
        return false;
    }
    if (first == second && firstSlot == secondSlot) return false;
    if (!MayReach(*first) || !MayReach(*second)) {
        Log::Warning("CharacterInventorySystem::SwapItems - view {} may not reach container {} or {}", view_ ? view_->ViewId() : 0,
                     firstContainerID, secondContainerID);
        return false;
    }
    // Kept as Ref because DropItem runs before the items are put back: an item destroyed in
    // between reads as null and is skipped.
    Ref<LootItem> a = first->ItemAt(firstSlot);
    Ref<LootItem> b = second->ItemAt(secondSlot);
    // Both slots are emptied before either is filled, so neither item is placed on top of the
    // other.
    if (a) first->DropItem(firstSlot);
    if (b) second->DropItem(secondSlot);
    auto put = [](LootItem* item, LootContainer& into, int slot) {
        Transform& object = item->Owner().GetTransform();
        object.SetParent(&into.Owner().GetTransform(), false);
        object.SetLocalPosition(Vector3(0));
        object.SetLocalRotation(Quaternion(1, 0, 0, 0));
        into.AddItem(slot, item);
    };
    // With one slot empty the swap becomes a move: if slot 2 holds an item and slot 5 none, the
    // item goes to 5 and slot 2 stays empty. Two empty slots change nothing but still raise the
    // event.
    if (LootItem* item = a.Get()) put(item, *second, secondSlot);
    if (LootItem* item = b.Get()) put(item, *first, firstSlot);
    EventSwapItems->Raise(first, firstSlot, second, secondSlot);
    return true;
}

// Screens and counts.

void CharacterInventorySystem::OpenCharacterInventory() {
    // The null third argument means that no other container is shown beside the character's own.
    EventOpenInventory->Raise(character.Get(), characterContainer.Get(), nullptr);
    ShowInventoryScreen();
}

void CharacterInventorySystem::OpenViewedInventory() {
    // When nothing is being viewed this passes null too, so subscribers must accept a missing
    // second container.
    EventOpenInventory->Raise(character.Get(), characterContainer.Get(), viewedContainer.Get());
    ShowInventoryScreen();
}

void CharacterInventorySystem::ShowInventoryScreen() {
    if (GameUISystem* screens = GameUISystem::Instance->Get()) screens->ShowInventoryLayer();
}

// Sums over all stacks of the kind: stacks of 30 and 12 give 42. Without a container the total is
// 0.
int CharacterInventorySystem::GetItemsCount(ItemId itemID) const {
    LootContainer* container = characterContainer.Get();
    int total = 0;
    if (!container) return 0;
    for (int slot = 0; slot < container->SlotCount(); ++slot)
        if (LootItem* item = container->ItemAt(slot); item && item->ItemID == itemID) total += item->ItemCount;
    return total;
}

// Takes up to `count` items of a kind, slot by slot, and returns how many it found to take. With
// stacks of 3 and 4 and a count of 5, the first stack is destroyed, 2 remain to take, the second
// is cut to 2, and the result is 5. With only the stack of 3, the result is 3.
int CharacterInventorySystem::UseItemsCount(ItemId itemID, int count) {
    LootContainer* container = characterContainer.Get();
    int consumed = 0;
    if (!container || count <= 0) return 0;
    for (int slot = 0; slot < container->SlotCount(); ++slot) {
        LootItem* item = container->ItemAt(slot);
        if (!item || item->ItemID != itemID) continue;
        // Read before DestroyItem, which on the master destroys the item at once; the steps after
        // it use this number and not the item.
        int n = item->ItemCount;
        // The stack is cut only if at least one item remains. A stack used up exactly is destroyed
        // below, so no stack of 0 is left.
        if (n - count >= 1) {
            ChangeItemCount(slot, n - count);
            return count + consumed;
        }
        consumed += n;
        DestroyItem(slot);
        if (n == count) return consumed;
        // The stack was too small, so the search goes on for the rest.
        count -= n;
    }
    return consumed;
}

// Remote calls: a player's changes reach the master as requests; the master's word reaches everyone else.

void CharacterInventorySystem::OnPickUpItemNetwork(const CallInfo& info, int32_t slot, int32_t itemObjID) {
    Receive(PICK_UP_ITEM_CALL, info, &CharacterInventorySystem::ApplyPickUp, slot, itemObjID);
}
void CharacterInventorySystem::OnChangeItemCountNetwork(const CallInfo& info, int32_t slot, int32_t count) {
    Receive(CHANGE_ITEM_COUNT_CALL, info, &CharacterInventorySystem::ApplyChangeItemCount, slot, count);
}
void CharacterInventorySystem::OnDropItemNetwork(const CallInfo& info, int32_t slot) {
    Receive(DROP_ITEM_CALL, info, &CharacterInventorySystem::ApplyDrop, slot);
}
void CharacterInventorySystem::OnDestroyItemNetwork(const CallInfo& info, int32_t slot) {
    Receive(DESTROY_ITEM_CALL, info, &CharacterInventorySystem::ApplyDestroy, slot);
}
void CharacterInventorySystem::OnSwapItemsNetwork(const CallInfo& info, int32_t firstContainerID, int32_t firstSlot,
                                                  int32_t secondContainerID, int32_t secondSlot) {
    Receive(SWAP_ITEMS_CALL, info, &CharacterInventorySystem::ApplySwap, firstContainerID, firstSlot,
                                                secondContainerID, secondSlot);
}

// Relay of the own container's callbacks, named after the character.

void CharacterInventorySystem::RelayAdd(LootContainer* container, int slot, LootItem* item) {
    if (container != characterContainer.Get()) return;
    if (slot == characterContainerSelectedSlot) {
        // The slot is read again from the container, so the hand and the event show what it holds
        // now.
        LootItem* inSlot = container->ItemAt(slot);
        ShowInHand(inSlot);
        EventChangeSelectedItem->Raise(character.Get(), slot, inSlot);
    }
    EventPickUpItem->Raise(character.Get(), slot, item);
}

void CharacterInventorySystem::RelayDrop(LootContainer* container, int slot, LootItem* item) {
    if (container != characterContainer.Get()) return;
    // The drop is announced before the selection change, so subscribers hear that the item left
    // before they hear that the hand is empty.
    EventDropItem->Raise(character.Get(), slot, item);
    if (slot == characterContainerSelectedSlot) {
        if (characterView) characterView->HideItem();
        ShowInHand(nullptr);
        // The slot stays selected although it is empty; the null item tells subscribers so. An
        // item added to it later appears in the hand through RelayAdd.
        EventChangeSelectedItem->Raise(character.Get(), slot, nullptr);
    }
}
