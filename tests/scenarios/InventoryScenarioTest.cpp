/*
 * Runs several clients in one process and checks that their item maps agree after each kind of
 * inventory action. The fixture builds a match, and code meant for one client runs inside `With(i,
 * ...)`, which makes that client current. Actions only start the exchange between clients, so a
 * test acts, calls `Settle` to let the messages arrive, and then compares snapshots read from each
 * client. Item numbers are the shared key: a number found on client 0 is used to name the same
 * item on the others. The last test bypasses the inventory methods and sends raw calls, which must
 * leave each map as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "ItemMap.h"
#include "character/CharacterInteractionSystem.h"
#include "match/BattleRoyalItemsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "match/AirDrop.h"
#include "platform/engine/Log.h"
#include "platform/engine/Templates.h"
#include "scenes/BattleRoyalScene.h"
#include "support/MatchHarness.h"
#include "scenes/PlayerCharacterTemplate.h"

// Loot and inventories across clients: every client numbers the same items,
// shows the master's loot roll, and ends with the same item map after picks,
// drops, swaps and races for one item.
namespace {
// Registration and the later `InstantiateRoomObject` calls must use the same name, so both take it
// from here.
constexpr const char* TEST_CRATE = "TestAirDropCrate";

// Builds a small crate: the root carries the network view, and a child object carries the
// `LootContainer`. Tests therefore find the view first and then search its children for the
// container.
void RegisterTestCrate() {
    static std::once_flag once;
    // Every fixture set-up comes through here, and the race test does so three times in one run,
    // so the flag keeps the registration to one per process.
    std::call_once(once, [] {
        Templates::Register(TEST_CRATE, [](SceneObject& root) {
            root.Add<NetworkView>();
            SceneObject* child = root.GetScene().CreateObject("Container", &root.GetTransform());
            auto* container = child->Add<LootContainer>();
            container->IsAirdrop = true;
            // Added last because it needs the pointer to the container created just above.
            root.Add<AirDrop>()->Container = container;
        });
    });
}

// Twelve spots; every group carries ammunition 18, so stacks are easy to find.
std::vector<LootSpotSetting> TestSpots() {
    std::vector<LootSpotSetting> spots;
    for (int i = 0; i < 12; ++i) {
        LootSpotSetting s;
        // The spots form one row at Z 60, from X 20 for i = 0 to X 152 for i = 11.
        s.X = 20 + 12.0f * static_cast<float>(i);
        s.Z = 60;
        s.WeaponsAndAmmo = {{{9, 18, 18}}, {{1, 18}}};
        s.MedicalsAndAmmo1 = {{{16, 18}}};
        s.MedicalsAndAmmo2 = {{{17}}, {{15}}};
        spots.push_back(s);
    }
    return spots;
}

// Options for a match with the test loot. Jitter is half the latency, so 0.1 s comes with 0.05 s.
// `late` lists the indices of clients that stay out until `JoinLate` is called for them.
MatchHarness::Options Loot(int clients, double latency, std::vector<int> late = {}) {
    MatchHarness::Options o;
    o.Clients = clients;
    o.Latency = latency;
    o.Jitter = latency / 2;
    o.LootSpots = TestSpots();
    o.Late = std::move(late);
    return o;
}

class InventoryScenario : public ::testing::Test {
protected:
    // Must come first in a test, since the other helpers dereference `match_`. The crate template
    // is registered before the match exists, so any client can build a crate as soon as one is
    // announced. The final settling lets the opening loot and characters reach every client before
    // a test takes its first snapshot.
    void Make(MatchHarness::Options options) {
        RegisterTestCrate();
        match_ = std::make_unique<MatchHarness>(options);
        ASSERT_TRUE(match_->StartBattle());
        Settle();
    }
    MatchHarness& M() { return *match_; }
    ClientCluster& C() { return match_->Cluster(); }
    // The default of 1.5 s is many times the largest latency used here, 0.1 s, which leaves room
    // for a request to the master and its answer to the others.
    void Settle(double seconds = 1.5) { C().Run(seconds); }

    // Looks the character up in whichever client is current, so call it inside `With`. The result
    // is null when that client has no character with this number.
    CharacterInventorySystem* Inventory(int viewId) {
        Character* c = ClientCluster::Find<Character>(viewId);
        return c ? c->InventorySystem.Get() : nullptr;
    }
    // As client `i`: its own character's inventory.
    CharacterInventorySystem* Own(int i) { return Inventory(M().CharacterOf(i)); }

    // `ItemMap::Read` sees the current client only, so it runs inside `With` and the result is
    // carried out by value. The snapshot stays as it was while the match runs on.
    ItemMap MapOf(int i) {
        ItemMap map;
        C().With(i, [&] { map = ItemMap::Read(); });
        return map;
    }
    // Every present client has client `reference`'s item map.
    void ExpectSameMaps(const char* when, int reference = 0) {
        ItemMap expected = MapOf(reference);
        // Without this check, maps that are empty on every client would compare as equal and the
        // test would pass with no items at all.
        EXPECT_FALSE(expected.Items.empty()) << when;
        for (int i : M().Present())
            if (i != reference) {
                EXPECT_EQ(ItemMap::Difference(MapOf(i), expected), "") << when << ", client " << i;
            }
    }
    // The first loose item of `kind` on client 0, or -1.
    int LooseItem(ItemId kind, int skip = 0) {
        // `skip` is lowered only for items that already match in state and kind, because `&&`
        // stops earlier for the rest. With `skip` = 1 the first match compares 1 with 0 and is
        // passed over, and the second compares 0 with 0 and is returned.
        int found = -1;
        C().With(0, [&] {
            for (const auto& [id, place] : ItemMap::Read().Items)
                if (place.Where == ItemPlace::State::Loose && place.Kind == static_cast<int>(kind) && skip-- == 0) {
                    found = id;
                    break;
                }
        });
        return found;
    }
    // Client i looks at item `id` and picks it up.
    void PickUp(int i, int id) {
        // `PickUpItem` takes no argument and works on the selected item, so the selection event
        // has to be raised first. Nothing is awaited here: callers can issue a second pick-up
        // before any message travels, and must settle before they check the result.
        C().With(i, [&] {
            Character* c = ClientCluster::Find<Character>(M().CharacterOf(i));
            LootItem* item = BattleRoyalItemsManager::Instance->Get()->GetItem(id);
            CharacterInteractionSystem::EventChangeSelectedItem->Raise(c, item);
            c->InventorySystem->PickUpItem();
        });
    }
    // `at` throws when the client does not know the number, so a missing item fails the test
    // instead of yielding an empty place.
    ItemPlace PlaceOn(int client, int id) { return MapOf(client).Items.at(id); }

    std::unique_ptr<MatchHarness> match_;
};

TEST_F(InventoryScenario, EveryClientShowsTheMastersRollAndIgnoresOtherRolls) {
    Make(Loot(3, 0.1));
    std::vector<int32_t> shown;
    // Client 0 is the master in these tests, so its list is the reference for the others.
    C().With(0, [&] { shown = BattleRoyalItemsManager::Instance->Get()->spawnedItemsIds; });
    ASSERT_FALSE(shown.empty());
    for (int i = 1; i < 3; ++i)
        C().With(i, [&] {
            std::vector<int32_t> here = BattleRoyalItemsManager::Instance->Get()->spawnedItemsIds;
            // Only the other clients' lists are sorted. The master's list is compared as it
            // stands, so it has to be in ascending order already.
            std::sort(here.begin(), here.end());
            EXPECT_EQ(here, shown) << "client " << i;
        });
    ExpectSameMaps("after the roll");

    // A roll from a player that is not the master, and a master's roll with bad or repeated numbers, change nothing.
    ItemMap before = MapOf(1);
    // Has to exist before the first bad call is sent, or the lines checked at the end would not be
    // captured.
    LogCapture log;
    std::vector<int32_t> all;
    C().With(0, [&] {
        // Naming every scene item makes an accepted roll visible: items the real roll left out
        // would appear in the map.
        for (int id = 0; id < BattleRoyalItemsManager::Instance->Get()->SceneItemCount(); ++id) all.push_back(id);
    });
    // Sends the raw call on the items manager's view, so the receivers' checks are what is tested
    // and not the sender's own code.
    auto send = [&](int client, WireArray args) {
        C().With(client, [&] {
            RoomClient::SendCall(*RoomClient::FindView(BattleRoyalScene::ITEMS_MANAGER_VIEW_ID), "SpawnItemsNetwork", ToOthers, Keep::No,
                                 std::move(args));
        });
    };
    // Client 1 is actor 2, since actor numbers here are the client index plus one. The list itself
    // is well formed, so only the sender is wrong.
    send(1, {std::vector<int32_t>(all)});
    std::vector<int32_t> repeated = shown;
    // The list repeats the master's real roll and then adds 1073741824, a number far past the
    // scene items.
    repeated.push_back(1 << 30);
    send(0, {repeated});
    send(0, {std::vector<int32_t>{-1, 0, 1}});
    send(0, {std::string("not a list")});
    Settle();
    // Client 2 receives all four calls and client 1 the three from the master, so both must still
    // match the snapshot.
    EXPECT_EQ(ItemMap::Difference(MapOf(1), before), "");
    EXPECT_EQ(ItemMap::Difference(MapOf(2), before), "");
    EXPECT_TRUE(log.Contains("SpawnItemsNetwork - dropped: actor 2 is not the master"));
    EXPECT_TRUE(log.Contains("is not a scene item"));
    EXPECT_TRUE(log.Contains("dropped \"SpawnItemsNetwork\" on view 2 from actor 1: argument 0 is"));
}

TEST_F(InventoryScenario, CharactersSpawningInOneFrameAndACrateGetTheSameNumbersEverywhere) {
    Make(Loot(3, 0.1));
    // Each client adds a character in the same frame while the master drops a crate.
    std::vector<int32_t> crateItems = {9, 18, 18, 0, 1, 19, 16, 16, 17, 15, 14, 0};
    // All three spawns are issued before the match runs again, so no client has heard of the
    // others' characters when it creates its own. The numbers must not depend on the order in
    // which the news arrives.
    for (int i = 0; i < 3; ++i)
        C().With(i, [&] {
            RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(30 + 5.0f * static_cast<float>(i), 20, 30),
                                    Math::Identity(), 0, Character::GenerateInstantiationData("Extra", 1, 0, 500 + i));
            if (i == 0) RoomClient::InstantiateRoomObject(TEST_CRATE, Vector3(50, 20, 50), Math::Identity(), 0, WireArray{crateItems});
        });
    Settle(2);
    ExpectSameMaps("after the spawns");
    ItemMap map = MapOf(2);
    int runtime = 0, crate = 0, first = std::numeric_limits<int>::max();
    int sceneItems = 0;
    C().With(2, [&] { sceneItems = BattleRoyalItemsManager::Instance->Get()->SceneItemCount(); });
    for (const auto& [id, place] : map.Items) {
        // Scene items hold the numbers from 0 to `sceneItems` - 1. What remains was created while
        // the match ran.
        if (id < sceneItems) continue;
        ++runtime;
        first = std::min(first, id);
        EXPECT_EQ(place.Where, ItemPlace::State::Held) << id;
        // A held item's container is given by view number. Characters lie at 1000 or above and
        // room objects such as the crate below, which is how the two are told apart.
        if (place.Container < 1000) ++crate;
    }
    // Twelve entries were passed and two of them are 0, an empty slot, which leaves ten.
    EXPECT_EQ(crate, 10) << "the crate's ten items";
    // Three characters from the match start and three extra ones make six, so 6 * 2 + 10 = 22.
    EXPECT_EQ(runtime, 6 * 2 + 10) << "two start items for each of six characters, and the crate's";
    // The comparison is strict: the number equal to `sceneItems` must stay unused too. If no
    // run-time item existed, `first` would keep its huge start value and pass, but the count above
    // would already have failed.
    EXPECT_GT(first, sceneItems) << "run-time numbers lie past the scene items";
}

TEST_F(InventoryScenario, PickUpDropSwapAndSelectAreMirroredEverywhere) {
    Make(Loot(3, 0.1));
    int rifle = LooseItem(ItemId::Weapon_Assault_01);
    int pistol = LooseItem(ItemId::Weapon_Pistol_01);
    // -1 means the roll has no such item, and the test can't go on with it.
    ASSERT_GE(rifle, 0);
    ASSERT_GE(pistol, 0);
    int me = M().CharacterOf(1);
    // Both pick-ups go out without a pause, so the second must not be given the slot meant for the
    // first: they end in 16 and 17.
    PickUp(1, rifle);
    PickUp(1, pistol);
    Settle();
    // Read on client 0 although client 1 picked the item up, so the check covers what was sent
    // across.
    EXPECT_EQ(PlaceOn(0, rifle).Container, me);
    EXPECT_EQ(PlaceOn(0, rifle).Slot, 16) << "the first free quick slot after the knife";
    EXPECT_EQ(PlaceOn(0, pistol).Slot, 17);
    ExpectSameMaps("after two pick-ups");

    C().With(1, [&] {
        CharacterInventorySystem* inv = Own(1);
        inv->SelectSlot(16);
        // Moves the rifle from 16 to 3 while 16 is selected. All three actions leave in one frame
        // and must take effect in this order elsewhere.
        inv->SwapItems(inv->Container(), 16, inv->Container(), 3);
        inv->DropItem(17);
    });
    Settle();
    EXPECT_EQ(PlaceOn(2, rifle).Slot, 3);
    EXPECT_EQ(PlaceOn(2, pistol).Where, ItemPlace::State::Loose);
    // The selection belongs to the slot and not to the item, so it stays at 16 after the rifle has
    // gone to slot 3.
    M().ForEachCopy(me, [&](int i, Character& c) { EXPECT_EQ(c.InventorySystem->characterContainerSelectedSlot, 16) << i; });
    ExpectSameMaps("after a swap, a drop and a selection");

    // Client 2 picks up what client 1 dropped.
    PickUp(2, pistol);
    Settle();
    EXPECT_EQ(PlaceOn(1, pistol).Container, M().CharacterOf(2));
    ExpectSameMaps("after the dropped pistol changed hands");
}

TEST_F(InventoryScenario, TwoCharactersRacingForOneItemLeaveOneHolderEverywhere) {
    struct Race {
        int first, second;
    };
    // The pairs cover a race without the master, one where the master acts first and one where it
    // acts second.
    for (Race race : {Race{1, 2}, Race{0, 1}, Race{2, 0}}) {
        SCOPED_TRACE(testing::Message() << "clients " << race.first << " and " << race.second);
        Make(Loot(3, 0.1));
        int item = LooseItem(ItemId::Item_Ammo_01);
        ASSERT_GE(item, 0);
        // No time passes between the two pick-ups, so each client still sees the item as loose
        // when it asks.
        PickUp(race.first, item);
        PickUp(race.second, item);
        Settle();
        ItemPlace place = PlaceOn(0, item);
        // Fatal on failure, because the loser is worked out from the holder's number below.
        ASSERT_EQ(place.Where, ItemPlace::State::Held);
        EXPECT_TRUE(place.Container == M().CharacterOf(race.first) || place.Container == M().CharacterOf(race.second));
        ExpectSameMaps("after the race");
        // The loser holds nothing new on any client.
        int loser = place.Container == M().CharacterOf(race.first) ? race.second : race.first;
        for (int i = 0; i < 3; ++i)
            for (const auto& [id, p] : MapOf(i).Items)
                if (p.Where == ItemPlace::State::Held && p.Container == M().CharacterOf(loser)) {
                    // Compares the kind and not the number, so a second copy made under another
                    // number would be noticed as well.
                    EXPECT_NE(p.Kind, static_cast<int>(ItemId::Item_Ammo_01)) << "client " << i;
                }
        // Ends this match before the next is built. Assigning a new one in `Make` would construct
        // it while the old one was still alive.
        match_.reset();
    }
}

TEST_F(InventoryScenario, TwoCharactersTakingTheSameCrateSlotLeaveTheItemInOnePlace) {
    Make(Loot(3, 0.1));
    C().With(0, [&] {
        // Only the first of the twelve slots is filled, so the search below can find just one item
        // in a room object's container.
        RoomClient::InstantiateRoomObject(TEST_CRATE, Vector3(50, 20, 50), Math::Identity(), 0,
                                          WireArray{std::vector<int32_t>{9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    });
    Settle();
    int crate = 0, rifle = -1;
    for (const auto& [id, place] : MapOf(0).Items)
        if (place.Where == ItemPlace::State::Held && place.Container < 1000) {
            crate = place.Container;
            rifle = id;
        }
    ASSERT_GE(rifle, 0);
    // Both clients reach into the crate before the match runs, so each still sees the item in its
    // slot 0.
    for (int i : {1, 2})
        C().With(i, [&] {
            LootContainer* box = RoomClient::FindView(crate)->GetInChildren<LootContainer>(true);
            // A failed check leaves only this lambda, which is enough to keep the null pointer
            // from the next line.
            ASSERT_NE(box, nullptr);
            Own(i)->SwapItemsSmart(box, 0);
        });
    Settle();
    ItemPlace place = PlaceOn(0, rifle);
    EXPECT_EQ(place.Where, ItemPlace::State::Held);
    EXPECT_TRUE(place.Container == M().CharacterOf(1) || place.Container == M().CharacterOf(2)) << place.Container;
    ExpectSameMaps("after both reached into the crate");
}

TEST_F(InventoryScenario, UsingItemsAcrossStacksIsMirrored) {
    Make(Loot(3, 0.1));
    int a = LooseItem(ItemId::Item_Ammo_01, 0), b = LooseItem(ItemId::Item_Ammo_01, 1);
    // A second match exists only if there was a first, so this one check covers `a` too.
    ASSERT_GE(b, 0);
    PickUp(1, a);
    PickUp(1, b);
    Settle();
    int slotA = PlaceOn(1, a).Slot, slotB = PlaceOn(1, b).Slot;
    // The expected counts rest on this order: the stack in the lower slot is used up first.
    ASSERT_LT(slotA, slotB);
    C().With(1, [&] {
        Own(1)->ChangeItemCount(slotA, 3);
        Own(1)->ChangeItemCount(slotB, 5);
    });
    Settle();
    int used = 0;
    // Four are taken from stacks of 3 and 5: the first gives 3 and is gone, the second gives 1 and
    // keeps 4.
    C().With(1, [&] { used = Own(1)->UseItemsCount(ItemId::Item_Ammo_01, 4); });
    // Checked before settling, because the owner gets the result at once without waiting for the
    // others.
    EXPECT_EQ(used, 4);
    Settle();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(PlaceOn(i, a).Where, ItemPlace::State::Destroyed) << "client " << i;
        EXPECT_EQ(PlaceOn(i, b).Count, 4) << "client " << i;
        C().With(i, [&] { EXPECT_EQ(Inventory(M().CharacterOf(1))->GetItemsCount(ItemId::Item_Ammo_01), 4) << "client " << i; });
    }
    ExpectSameMaps("after using four of 3 + 5");
}

TEST_F(InventoryScenario, ALateCopyKeepsTheOwnersSlotChoice) {
    RegisterTestCrate();
    MatchHarness::Options o = Loot(3, 0.1, {2});
    o.Phases[static_cast<size_t>(BRPhaseType::WaitingPlayers)] = 20;  // the room stays open for the late joiner
    // The match is built here and not through `Make`, which would start the battle. The room has
    // to remain in its waiting phase for client 2 to get in.
    match_ = std::make_unique<MatchHarness>(o);
    ASSERT_TRUE(M().Ok());
    ASSERT_TRUE(M().WaitForCharacters());
    Settle(1.5);  // past the owner's own first selection of slot 15
    int me = M().CharacterOf(1);
    // Slot 3 differs from the first selection of 15, so a copy that fell back to the default would
    // be seen.
    C().With(1, [&] { Own(1)->SelectSlot(3); });
    Settle();
    ASSERT_TRUE(M().JoinLate(2));
    ASSERT_TRUE(M().WaitForCharacters());
    // Leaves the new copy time to run its own start-up, which must not replace the slot it was
    // told about.
    Settle(2);
    M().ForEachCopy(me, [&](int i, Character& c) {
        EXPECT_EQ(c.InventorySystem->characterContainerSelectedSlot, 3) << "client " << i << " undid the owner's choice";
    });
}

TEST_F(InventoryScenario, MalformedAndForeignCallsAreDroppedWithALogLine) {
    Make(Loot(3, 0.05));
    int me = M().CharacterOf(1);
    ItemMap before = MapOf(0);
    struct Case {
        int from;  // the sending client; 1 owns the character and asks the master, 2 does not own it
        const char* name;
        WireArray args;
        const char* log;
    };
    // Numbers are checked in two stages, and the cases reach both. Slot 99 fails the range of the
    // argument itself, 0 to 31, while 25 passes that and then fails against the 20 slots of the
    // container. In each case the expected text shows which check refused the call.
    const std::vector<Case> cases = {
        {2, "OnDropItemNetwork", {int32_t{15}}, "actor 3 is neither the master nor the owner"},
        {2, "OnSwapItemsNetwork", {int32_t{me}, int32_t{15}, int32_t{me}, int32_t{0}}, "actor 3 is neither the master nor the owner"},
        {1, "OnDropItemNetwork", {int32_t{99}}, "argument 0 is 99, outside 0 .. 31"},
        {1, "OnPickUpItemNetwork", {int32_t{3}, int32_t{-7}}, "argument 1 is -7"},
        {1, "OnPickUpItemNetwork", {int32_t{3}, int32_t{1 << 30}}, "item 1073741824 is unknown"},
        {1, "OnPickUpItemNetwork", {int32_t{-1}, int32_t{0}}, "argument 0 is -1"},
        {1, "OnPickUpItemNetwork", {int32_t{25}, int32_t{0}}, "slot 25 is outside the 20 slots"},
        {1, "OnChangeItemCountNetwork", {int32_t{15}, int32_t{-5}}, "argument 1 is -5"},
        {1, "OnChangeItemCountNetwork", {int32_t{15}, std::nanf("")}, "OnChangeItemCountNetwork"},
        {1, "OnSwapItemsNetwork", {int32_t{me}, int32_t{15}, int32_t{424242}, int32_t{0}}, "Container not found. ID:424242"},
        {1, "OnSwapItemsNetwork", {int32_t{me}, int32_t{15}, int32_t{M().CharacterOf(0)}, int32_t{15}}, "may not reach container"},
        {1, "OnSelectSlotNetwork", {int32_t{400}}, "argument 0 is 400"},
        {1, "OnSelectSlotNetwork", {int32_t{25}}, "slot 25 is outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.log);
        // A new capture for each case, so a line logged by an earlier case can't satisfy this one.
        LogCapture log;
        C().With(c.from, [&] {
            bool select = std::string(c.name) == "OnSelectSlotNetwork";
            // Selections and calls from the non-owner go to all other clients, and the owner's
            // remaining calls go to the master alone, which decides on them.
            RoomClient::SendCall(*RoomClient::FindView(me), c.name, select || c.from == 2 ? ToOthers : ToPlayer(RoomClient::MasterActor()),
                                 Keep::No, c.args);
        });
        Settle(0.5);
        EXPECT_TRUE(log.Contains(c.log));
        // The snapshot came from client 0, but it serves for all three because their maps were
        // equal at the start.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ItemMap::Difference(MapOf(i), before), "") << "client " << i;
    }
}
}  // namespace
