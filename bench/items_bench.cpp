// What loot costs one client: numbering and creating the start items of 100
// characters with 20 items each, the bytes of the master's loot roll for the
// whole map, and inventory operations (pick up, drop, swap) per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "match/BattleRoyalItemsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "match/ItemSpawner.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/PlayerCharacterTemplate.h"

namespace {
// One offline client with the battle-royale scene of data/match.json built.
struct OfflineMatch {
    ClientContext context{{0, "bench", 1, std::filesystem::temp_directory_path()}};
    // Declared after the context, so it is built once the context exists and released before the
    // context is destroyed. The constructor body below and the benchmark holding this object both
    // rely on it, since Runtime::Current() is reached without naming a client.
    ClientContext::Scope scope{context};
    OfflineMatch() {
        Log::SetPrintLevel(Log::Level::Error);
        BattleRoyalScene::Register();
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        RoomClient::SetOfflineMode(true);
        Scene& scene = Runtime::Current().ActiveScene();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, BattleRoyalScene::DefaultSettings());
        scene.EndBuild();
        Runtime::Current().Step();
    }
    BattleRoyalItemsManager& Registry() { return *BattleRoyalItemsManager::Instance->Get(); }
};

std::vector<ItemId> StartList() {
    std::vector<ItemId> ids;
    // Gives the ids 1 to 20. The modulo would only wrap back to 1 from k = 29, so the twenty
    // entries are all different.
    for (int k = 0; k < 20; ++k) ids.push_back(static_cast<ItemId>(1 + k % 29));
    return ids;
}

void BM_StartItemsOf100Characters(benchmark::State& state) {
    OfflineMatch match;
    std::vector<ItemId> ids = StartList();
    std::vector<LootContainer*> containers;
    for (int c = 0; c < 100; ++c) {
        auto* container = Runtime::Current().ActiveScene().CreateObject("Container")->Add<LootContainer>();
        // Numbers run from 1001 for the first container to 100001 for the last, 1000 apart, so no
        // two containers share one.
        container->ContainerID = (c + 1) * 1000 + 1;
        containers.push_back(container);
    }
    for (auto _ : state) {
        for (LootContainer* container : containers)
            container->SetContainerItems(match.Registry().GenerateClientItems(container->ContainerID, ids));
        // Only generating the items and handing them to the containers is timed. The clean-up is
        // paused, and it is needed so that each pass starts with empty containers and the scene
        // does not grow by 2000 items a pass.
        state.PauseTiming();
        for (LootContainer* container : containers) {
            // Entries can be empty, hence the test before an item's owner is used.
            for (auto& item : container->ContainerItems)
                if (item) Runtime::Current().ActiveScene().Destroy(&item->Owner());
            container->ContainerItems.clear();
        }
        // Stepping inside the pause keeps the frame after the destruction out of the measure.
        Runtime::Current().Step();
        state.ResumeTiming();
    }
    // 2000 is 100 containers times 20 items. The rate counter divides the total by the measured
    // time, which leaves out the paused clean-up.
    state.counters["items_per_s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StartItemsOf100Characters)->Unit(benchmark::kMillisecond);

// The roll of every loot spot of data/match.json and the bytes of its "SpawnItemsNetwork":
// the master's message to the room and the room's message to each other client.
void BM_LootRollBytes(benchmark::State& state) {
    OfflineMatch match;
    BattleRoyalItemsManager& registry = match.Registry();
    double sent = 0, received = 0, shown = 0;
    uint64_t seed = 1;
    for (auto _ : state) {
        // The seeds count up from 1, so the 200 fixed iterations use seeds 1 to 200 and the
        // averages of separate runs cover the same seeds.
        Random::InitState(seed++);
        // Hides the parent of each item, so that nothing shown by the previous roll is still
        // active in the tree when the ids are collected below.
        for (auto& item : registry.allItems)
            if (Transform* group = item->Owner().GetTransform().Parent()) group->Owner().SetActive(false);
        // A fresh roll each time: the registry rolls once per match.
        registry.spawnedItemsIds.clear();
        std::vector<int32_t> ids;
        for (auto& spawner : registry.itemsSpawners) spawner->SpawnItem();
        // The roll is read back from the scene: an id is the item's index in allItems, not its
        // kind, and is listed only if the item and its parents are active.
        for (size_t i = 0; i < registry.allItems.size(); ++i)
            if (registry.allItems[i]->Owner().IsActiveInTree()) ids.push_back(static_cast<int32_t>(i));
        RoomMessages::Call call;
        call.ViewId = BattleRoyalScene::ITEMS_MANAGER_VIEW_ID;
        call.Method = BattleRoyalItemsManager::SPAWN_ITEMS_CALL.Name();
        call.To = static_cast<uint8_t>(Recipients::Kind::Others);
        call.Arguments = {ids};
        // The relay repeats the view, method and arguments, but no recipients are set on it. Both
        // messages are encoded only to take their size; neither is sent.
        RoomMessages::RemoteCall relay;
        relay.ViewId = call.ViewId;
        relay.Method = call.Method;
        relay.Arguments = call.Arguments;
        sent += static_cast<double>(RoomMessage::Encode(call).size());
        received += static_cast<double>(RoomMessage::Encode(relay).size());
        shown += static_cast<double>(ids.size());
    }
    // The totals become averages per roll.
    auto n = static_cast<double>(state.iterations());
    state.counters["scene_items"] = static_cast<double>(registry.SceneItemCount());
    state.counters["shown_items"] = shown / n;
    state.counters["bytes_sent"] = sent / n;
    state.counters["bytes_per_receiver"] = received / n;
}
BENCHMARK(BM_LootRollBytes)->Iterations(200);

// One character picks up a loose item, swaps it into another slot and drops it again.
void BM_InventoryOperations(benchmark::State& state) {
    OfflineMatch match;
    SceneObject* object = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(100, 50, 100), Math::Identity());
    Runtime::Current().Step();
    Character* character = object->Get<Character>();
    CharacterInventorySystem* inventory = character->InventorySystem.Get();
    LootContainer* own = inventory->Container();
    LootItem* item = match.Registry().GetItem(0);
    item->Owner().SetActive(true);
    // An item counts as active only when its parent is too, so both are switched on, whatever the
    // loot roll left hidden.
    if (Transform* group = item->Owner().GetTransform().Parent()) group->Owner().SetActive(true);
    // PickUpItem takes no argument, so the item is named by this selection event. It is raised
    // once, before the loop, and every later round picks up the same item again after the drop.
    CharacterInteractionSystem::EventChangeSelectedItem->Raise(character, item);
    int64_t operations = 0;
    for (auto _ : state) {
        inventory->PickUpItem();
        int slot = -1;
        // The slot the item landed in is found by looking through the container. This search is
        // part of the timed round.
        for (int s = 0; s < own->SlotCount(); ++s)
            if (own->ItemAt(s) == item) slot = s;
        // The search for a free slot starts just past the item, so an item in slot 0 is looked up
        // from slot 1.
        int other = own->GetFirstFreeSlotAt(slot + 1);
        inventory->SwapItems(own, slot, own, other);
        // After the swap the item lies in the other slot, so that is the slot to drop from. The
        // drop also puts the item back on the ground for the next round.
        inventory->DropItem(other);
        operations += 3;
    }
    // A holder left after the last round means the drop did not work, and the run is reported as
    // an error instead of giving a rate.
    if (item->Holder()) state.SkipWithError("the item did not come back to the ground");
    state.counters["operations_per_s"] = benchmark::Counter(static_cast<double>(operations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InventoryOperations);
}  // namespace

BENCHMARK_MAIN();
