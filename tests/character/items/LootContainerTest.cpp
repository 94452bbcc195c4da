/*
 * Tests how a container chooses a slot, how its free-slot scans run, and what listeners see when
 * items drop, move or change count. The fixture builds containers from a layout string whose
 * length is the slot count, writing the slots directly rather than through AddItem. The expected
 * slot numbers rest on one split: 0 to 14 are the backpack, 15 onwards the quick bar.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "support/TestClient.h"

// The free-slot rules and the callback lists of a container.
namespace {
class Containers : public ::testing::Test {
protected:
    // A container of `slots` slots; each letter of `layout` fills one slot: '.' empty, 'a' ammo 18, 'p' pistol 1, 'q' pistol 2.
    LootContainer* Make(const std::string& layout) {
        LootContainer* c = client_.GetScene().CreateObject("Container")->Add<LootContainer>();
        c->ContainerItems.resize(layout.size());
        for (size_t i = 0; i < layout.size(); ++i)
            if (layout[i] != '.') c->ContainerItems[i] = Item(layout[i]);
        return c;
    }
    LootItem* Item(char kind) {
        LootItem* item = client_.GetScene().CreateObject("Item")->Add<LootItem>();
        // Any letter but 'a' and 'p' gives the second pistol kind.
        item->ItemID = kind == 'a' ? ItemId::Item_Ammo_01 : kind == 'p' ? ItemId::Weapon_Pistol_01 : ItemId::Weapon_Pistol_02;
        item->ItemType = kind == 'a' ? ItemType::Ammo : ItemType::Weapon;
        return item;
    }
    TestClient client_;
};

// Fills the backpack up to its 15 slots with pistols, so Pad("", "p....") has its only gaps at 16
// to 19. `backpack` must not be longer than 15, as the unsigned subtraction would wrap.
std::string Pad(const std::string& backpack, const std::string& quick) { return backpack + std::string(15 - backpack.size(), 'p') + quick; }

TEST_F(Containers, ChooseTheSlotOfANewItemByKindAndQuickBar) {
    struct Case {
        const char* what;
        std::string layout;
        char item;
        int slot;
    };
    const std::vector<Case> cases = {
        {"ammunition goes to the first empty slot, backpack first", "p.p" + std::string(17, '.'), 'a', 1},
        {"ammunition with a full backpack takes a free quick slot", Pad("", "p...."), 'a', 16},
        {"a pistol of a kind not on the quick bar goes to the first quick slot", "...............p....", 'q', 16},
        {"a second pistol of a kind on the quick bar goes to the backpack", "p..............p....", 'p', 1},
        {"a second pistol with a full backpack wraps to a quick slot", Pad("", "p...."), 'p', 16},
        {"fewer than 16 slots: no quick slot, so the first empty from 0", "pp.pp", 'q', 2},
        {"a full container has no slot", "ppppp", 'q', -1},
        {"no slots at all counts as full", "", 'a', -1},
    };
    for (const Case& c : cases) {
        LootContainer* container = Make(c.layout);
        EXPECT_EQ(container->ChooseSlotFor(*Item(c.item)), c.slot) << c.what;
        // Having no slot for an item and being full must agree, also for a container of zero
        // slots.
        EXPECT_EQ(container->IsFull(), c.slot == -1) << c.what;
    }
}

TEST_F(Containers, FreeSlotScansWrapAroundAndTheLastFreeSlotLooksBelow) {
    // The free slots are 0, 1 and 4.
    LootContainer* c = Make("..pp.pp");
    EXPECT_EQ(c->GetFirstFreeSlotAt(3), 4);
    EXPECT_EQ(c->GetFirstFreeSlotAt(5), 0) << "nothing free from 5 up, so from 0";
    EXPECT_EQ(c->GetFirstFreeSlotAt(99), 0);
    // Slot 4 is free itself, but the search starts one below it, so the answer is 1. Below 0 there
    // is nothing, hence -1 on the next line.
    EXPECT_EQ(c->GetLastFreeSlotAt(4), 1);
    EXPECT_EQ(c->GetLastFreeSlotAt(0), -1);
    EXPECT_EQ(c->GetLastFreeSlotAt(99), 4);
}

TEST_F(Containers, DropListenersSeeTheItemBeforeTheSlotClears) {
    LootContainer* c = Make(".p.");
    LootItem* pistol = c->ItemAt(1);
    // Make wrote the slot directly; this puts the pistol there through the container before the
    // drop.
    c->AddItem(1, pistol);
    std::vector<std::string> seen;
    Subscription s = LootContainer::EventDropItem->Subscribe([&](LootContainer* from, int slot, LootItem* item) {
        seen.push_back(std::to_string(slot) + (item ? " item" : " none") + (from->ItemAt(slot) == item ? " still there" : " gone"));
    });
    c->DropItem(1);
    c->DropItem(0);
    // Dropping from the empty slot 0 raises the event too, with a null item, so listeners must
    // expect one.
    EXPECT_EQ(seen, (std::vector<std::string>{"1 item still there", "0 none still there"}));
    EXPECT_EQ(c->ItemAt(1), nullptr);
    EXPECT_EQ(pistol->Holder(), nullptr);
}

TEST_F(Containers, AnItemIsHeldByOneSlotAndBadSlotsAreRefused) {
    LootContainer* a = Make("...");
    LootContainer* b = Make("...");
    LootItem* pistol = Item('p');
    std::vector<int> counts;
    Subscription s = LootContainer::EventChangeItemCount->Subscribe([&](LootContainer*, int, int count) { counts.push_back(count); });
    a->AddItem(0, pistol);
    b->AddItem(2, pistol);
    EXPECT_EQ(a->ItemAt(0), nullptr) << "moving an item into another slot leaves the old one empty";
    EXPECT_EQ(pistol->Holder(), b);
    // The capture starts after the two good moves. The next four calls are the refused ones: two
    // bad slots for AddItem, one for ChangeItemCount, and slot 1, which is empty.
    LogCapture log;
    a->AddItem(3, pistol);
    a->AddItem(-1, pistol);
    a->ChangeItemCount(7, 5);
    a->ChangeItemCount(1, 5);
    b->ChangeItemCount(2, 9);
    EXPECT_EQ(log.Find("LootContainer::").size(), 4u);
    EXPECT_EQ(pistol->Holder(), b);
    // Listeners hear only the change on `b`; neither the moves nor the refused calls raise this
    // event.
    EXPECT_EQ(counts, std::vector<int>{9});
}
}  // namespace
