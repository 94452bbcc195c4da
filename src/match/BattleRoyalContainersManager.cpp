/*
 * Listens for spawned characters and crates and files their containers under ContainerID, which
 * must be set before the spawn event is raised. Lookups then go by that id.
 */
#include "match/BattleRoyalContainersManager.h"

#include "character/Character.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "match/AirDrop.h"
#include "platform/engine/Log.h"

PerClient<Ref<BattleRoyalContainersManager>> BattleRoyalContainersManager::Instance;

void BattleRoyalContainersManager::OnCreate() {
    *Instance = this;
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* character) {
        CharacterInventorySystem* inventory = character->InventorySystem.Get();
        LootContainer* container = inventory ? inventory->Container() : nullptr;
        if (!container) {
            Log::Error("BattleRoyalContainersManager::Character container is null{}", character->Name);
            return;
        }
        Add(container);
    });
    subscriptions_ += AirDrop::EventSpawn->Subscribe([this](AirDrop* crate) {
        if (!crate->Container) {
            Log::Error("BattleRoyalContainersManager::Airdrop container is null");
            return;
        }
        Add(crate->Container.Get());
    });
}

// Drops the spawn listeners, since their lambdas hold a pointer to this object.
void BattleRoyalContainersManager::OnDestruction() { subscriptions_.Clear(); }

void BattleRoyalContainersManager::Add(LootContainer* container) {
    // try_emplace leaves an existing entry alone: a second container with id 7 is ignored while
    // the first one lives, and takes over the entry once the first is gone.
    auto [entry, added] = containers_.try_emplace(container->ContainerID, container);
    // An entry whose container went away gives way; a live first registration stays.
    if (!added && !entry->second) entry->second = container;
}

LootContainer* BattleRoyalContainersManager::FindContainer(int containerID) const {
    auto found = containers_.find(containerID);
    // Null stands both for an unknown id and for an entry whose container has gone away.
    return found == containers_.end() ? nullptr : found->second.Get();
}

LootContainer* BattleRoyalContainersManager::GetContainer(int containerID) const {
    LootContainer* container = FindContainer(containerID);
    if (!container) Log::Warning("BattleRoyalContainersManager::Container not found. ID:{}", containerID);
    return container;
}
