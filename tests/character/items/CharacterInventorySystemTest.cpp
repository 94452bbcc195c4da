/*
 * Builds a small offline match with four scene items and one character, then picks up, drops,
 * swaps and consumes items and checks the slots afterwards. Picking up takes two steps: an
 * interaction event names the item, and PickUpItem then takes it. Static inventory events are
 * recorded as short strings, so the tests can compare which changes were announced and in what
 * order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "match/BattleRoyalItemsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

// One character's inventory offline, where every change applies at once.
namespace {
class OfflineInventory : public ::testing::Test {
protected:
    void SetUp() override {
        BattleRoyalScene::Register();
        RoomClient::SetOfflineMode(true);
        MatchSettings settings;
        settings.SpawnPoints = {{40, 40}};
        settings.Terrain.Size = 100;
        settings.Terrain.Samples = 9;
        LootSpotSetting spot;
        spot.X = 50;
        spot.Z = 50;
        spot.WeaponsAndAmmo = {{{18, 18, 1, 1}}};
        settings.LootSpots = {spot};
        Scene& scene = client_.GetScene();
        // The scene is filled between BeginBuild and EndBuild, and the step after them runs before
        // the items manager is asked for items.
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, settings);
        scene.EndBuild();
        client_.Step();
        // The tests use scene items 0 to 3: 0 and 1 are ammunition stacks, 2 and 3 are pistols.
        for (int id = 0; id < 4; ++id) Loose(id);
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(50, 20, 50), Math::Identity());
        client_.Step();
        character_ = o->Get<Character>();
        inventory_ = character_->InventorySystem.Get();
        // Logs the slot with + for an item and - for empty hands, such as 15+ or 15-. The event is
        // static and the character is not checked, so changes by other characters would be logged
        // too.
        subscriptions_ += CharacterInventorySystem::EventChangeSelectedItem->Subscribe(
            [this](Character*, int slot, LootItem* item) { selections_.push_back(std::to_string(slot) + (item ? "+" : "-")); });
    }
    LootItem* Loose(int id) {
        LootItem* item = BattleRoyalItemsManager::Instance->Get()->GetItem(id);
        // Activates the object above the item, not the item itself.
        item->Owner().GetTransform().Parent()->Owner().SetActive(true);
        return item;
    }
    // Picks up scene item `id`; returns its slot.
    int PickUp(int id) {
        LootItem* item = BattleRoyalItemsManager::Instance->Get()->GetItem(id);
        // Takes the place of a player looking at the item. It has to come before PickUpItem, which
        // acts on the item selected last.
        CharacterInteractionSystem::EventChangeSelectedItem->Raise(character_, item);
        inventory_->PickUpItem();
        LootContainer* own = inventory_->Container();
        // The slot is found by searching for the item itself. The result is -1 when the pick-up
        // was refused.
        for (int s = 0; s < own->SlotCount(); ++s)
            if (own->ItemAt(s) == item) return s;
        return -1;
    }
    LootContainer* Own() { return inventory_->Container(); }

    TestClient client_;
    Character* character_ = nullptr;
    CharacterInventorySystem* inventory_ = nullptr;
    std::vector<std::string> selections_;
    // Declared last and so destroyed first, ahead of the log that its callbacks write to.
    Subscriptions subscriptions_;
};

TEST_F(OfflineInventory, StartsWithTheTemplatesItemsAndSelectsSlot15AfterOneSecond) {
    ASSERT_EQ(Own()->SlotCount(), 20);
    ASSERT_NE(Own()->ItemAt(0), nullptr);
    EXPECT_EQ(Own()->ItemAt(0)->ItemID, ItemId::Item_Medical_01);
    EXPECT_EQ(Own()->ItemAt(15)->ItemID, ItemId::Weapon_Knife);
    EXPECT_FALSE(Own()->ItemAt(15)->IsLoose()) << "a start item is held, not lying about";
    EXPECT_EQ(inventory_->characterContainerSelectedSlot, 0);
    // Just past the one second after which slot 15 is selected. Until then the selected slot is 0.
    client_.Run(1.1);
    EXPECT_EQ(inventory_->characterContainerSelectedSlot, 15);
    EXPECT_EQ(selections_, std::vector<std::string>{"15+"});
    inventory_->SelectSlot(15);
    EXPECT_EQ(selections_.size(), 1u) << "selecting the slot in hand changes nothing";
}

TEST_F(OfflineInventory, DroppingTheItemInHandLeavesEmptyHandsAndTheItemLoose) {
    client_.Run(1.1);
    LootItem* knife = Own()->ItemAt(15);
    // Removes the 15+ entry of the first selection, so that the drop's own entry is left alone in
    // the log.
    selections_.clear();
    inventory_->DropItem(15);
    EXPECT_TRUE(knife->IsLoose());
    EXPECT_EQ(Own()->ItemAt(15), nullptr);
    EXPECT_EQ(selections_, std::vector<std::string>{"15-"});
    EXPECT_EQ(PickUp(knife->ItemObjID), 15) << "a dropped item can be picked up again";
}

struct UseCase {
    // The counts of the two stacks, the number asked for and the number that is really taken.
    int first, second, use, consumed;
    bool firstLeft;
    // The count expected in the second stack. At 0 the test leaves that slot unread, since it may
    // be empty.
    int secondLeft;
};
class UseItemsCount : public OfflineInventory, public ::testing::WithParamInterface<UseCase> {};

TEST_P(UseItemsCount, ConsumesStacksInSlotOrder) {
    const UseCase& c = GetParam();
    int a = PickUp(0), b = PickUp(1);
    ASSERT_GE(a, 0);
    // The stack sizes are given in slot order, so the first pick-up must lie in the lower slot.
    ASSERT_LT(a, b);
    inventory_->ChangeItemCount(a, c.first);
    inventory_->ChangeItemCount(b, c.second);
    EXPECT_EQ(inventory_->UseItemsCount(ItemId::Item_Ammo_01, c.use), c.consumed);
    EXPECT_EQ(Own()->ItemAt(a) != nullptr, c.firstLeft);
    // Checks the sum over both stacks: 3 + 5 with 4 consumed leaves 4.
    EXPECT_EQ(inventory_->GetItemsCount(ItemId::Item_Ammo_01), c.first + c.second - c.consumed);
    if (c.secondLeft > 0) {
        EXPECT_EQ(Own()->ItemAt(b)->ItemCount, c.secondLeft);
    }
}
// The test name is made from the requested count alone, and GoogleTest needs unique names, so each
// case must ask for a different number.
INSTANTIATE_TEST_SUITE_P(Stacks, UseItemsCount,
                         ::testing::Values(UseCase{3, 5, 4, 4, false, 4},    // the first stack goes, the second drops to 4
                                           UseCase{3, 5, 3, 3, false, 5},    // exactly the first: later stacks untouched
                                           UseCase{3, 5, 2, 2, true, 5},     // part of the first stack
                                           UseCase{3, 5, 20, 8, false, 0}),  // too few: all of it, less than asked
                         [](const ::testing::TestParamInfo<UseCase>& info) { return "Use" + std::to_string(info.param.use) + "Of3And5"; });

TEST_F(OfflineInventory, SwapsMoveItemsAndAnEmptySwapOnlyTellsItsListeners) {
    std::vector<std::string> swaps;
    subscriptions_ += CharacterInventorySystem::EventSwapItems->Subscribe(
        [&](LootContainer*, int a, LootContainer*, int b) { swaps.push_back(std::to_string(a) + "-" + std::to_string(b)); });
    LootItem* medkit = Own()->ItemAt(0);
    inventory_->SwapItems(Own(), 0, Own(), 5);
    EXPECT_EQ(Own()->ItemAt(5), medkit);
    EXPECT_EQ(Own()->ItemAt(0), nullptr);
    // Slots 1 and 2 are both empty, yet listeners are told. The swap of slot 3 with itself raises
    // no event, so two entries are expected.
    inventory_->SwapItems(Own(), 1, Own(), 2);
    inventory_->SwapItems(Own(), 3, Own(), 3);
    EXPECT_EQ(swaps, (std::vector<std::string>{"0-5", "1-2"}));
}

TEST_F(OfflineInventory, AFullContainerPicksNothingUpAndAHeldItemCannotBePickedUpTwice) {
    int pistol = PickUp(2);
    ASSERT_GE(pistol, 0);
    EXPECT_EQ(pistol, 16) << "a pistol goes to the first free quick slot";
    EXPECT_EQ(PickUp(3), 1) << "a second pistol of that kind goes to the backpack";
    // Another character may not take what this one holds.
    SceneObject* other = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(52, 20, 50), Math::Identity());
    client_.Step();
    Character* thief = other->Get<Character>();
    LootItem* held = Own()->ItemAt(16);
    // The held item is named to the second character directly, so the refusal has to come from the
    // pick-up itself.
    CharacterInteractionSystem::EventChangeSelectedItem->Raise(thief, held);
    thief->InventorySystem->PickUpItem();
    EXPECT_EQ(held->Holder(), Own());
    // Fill every slot: nothing more comes in.
    LootItem* ammo = Loose(0);
    // Puts the item of slot 0 into each free slot. What matters here is that no slot is empty, not
    // that one item is listed many times.
    for (int s = 0; s < Own()->SlotCount(); ++s)
        if (!Own()->ItemAt(s)) Own()->AddItem(s, Own()->ItemAt(0));
    CharacterInteractionSystem::EventChangeSelectedItem->Raise(character_, ammo);
    inventory_->PickUpItem();
    // The refused item keeps its loose state and can still be taken by someone with room.
    EXPECT_TRUE(ammo->IsLoose());
}
}  // namespace
