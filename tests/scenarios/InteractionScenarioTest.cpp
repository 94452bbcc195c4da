/*
 * Aims a client's match camera at a point, lets time run so that the interaction scan can choose a
 * target, and checks what is then selected, picked up or offered for revival. Make starts the
 * match and subscribes to the two selection events, which fill raisedFor_ and revives_. Own and
 * Item work on whichever client is current, so they are called inside With; LookAt, PositionOf and
 * Viewed enter With themselves. What one client does needs a Run before the other shows it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "character/CharacterInteractionSystem.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "match/BattleRoyalItemsManager.h"
#include "match/CharacterMatch.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "support/MatchHarness.h"

// The interaction scan in a match: each client looks through its own match
// camera, and what its character picks up or revives shows on every client.
namespace {
MatchHarness::Options TwoClients(std::vector<int> teams = {}) {
    MatchHarness::Options o;
    o.Clients = 2;
    o.Latency = 0.1;
    o.Jitter = 0.05;
    o.Teams = std::move(teams);
    LootSpotSetting spot;
    spot.X = 60;
    spot.Z = 60;
    spot.WeaponsAndAmmo = {{{9}}};
    spot.MedicalsAndAmmo1 = {{{16}}};
    spot.MedicalsAndAmmo2 = {{{17}}};
    o.LootSpots = {spot};
    return o;
}

class InteractionScenario : public ::testing::Test {
protected:
    // The 1.5 s run comes before the subscriptions, so selections made in that time are not
    // recorded. `i` is captured by value, as the callbacks outlive the loop.
    void Make(MatchHarness::Options options) {
        match_ = std::make_unique<MatchHarness>(options);
        ASSERT_TRUE(match_->StartBattle());
        C().Run(1.5);
        for (int i = 0; i < 2; ++i)
            C().With(i, [&, i] {
                subscriptions_ += CharacterInteractionSystem::EventChangeSelectedItem->Subscribe(
                    [this, i](Character* c, LootItem*) { raisedFor_.push_back({i, c ? c->ViewId() : 0}); });
                subscriptions_ += CharacterInteractionSystem::EventChangeSelectedCharacterForCathUp->Subscribe(
                    [this, i](Character* c, Character* target) {
                        revives_.push_back({i, (c ? c->ViewId() : 0), target ? target->ViewId() : 0});
                    });
            });
    }
    ClientCluster& C() { return match_->Cluster(); }
    Character* Own(int i) { return ClientCluster::Find<Character>(match_->CharacterOf(i)); }
    // As client i: its match camera looks down at `point` from 2.5 m away.
    void LookAt(int i, const Vector3& point) {
        C().With(i, [&] {
            Camera* camera = Character::Match->Get()->MatchCamera();
            ASSERT_NE(camera, nullptr);
            // The offset (0, 1.5, -2) has length sqrt(2.25 + 4) = 2.5, and the camera is turned
            // along the opposite vector, back to the point.
            Vector3 eye = point + Vector3(0, 1.5f, -2);
            camera->Owner().GetTransform().SetPositionAndRotation(eye, Math::LookRotation(point - eye));
        });
    }
    // As client 0: the first loose scene item.
    int FirstLooseItem() {
        int found = -1;
        C().With(0, [&] {
            BattleRoyalItemsManager* registry = BattleRoyalItemsManager::Instance->Get();
            // Ids without an item are skipped and the loop ends at the first match; -1 means that
            // no loose item was found.
            for (int id = 0; id < registry->SceneItemCount() && found < 0; ++id)
                if (LootItem* item = registry->GetItem(id); item && item->IsLoose()) found = id;
        });
        return found;
    }
    // The same id names the item on both clients, but the object returned is the current client's
    // own.
    static LootItem* Item(int id) { return BattleRoyalItemsManager::Instance->Get()->GetItem(id); }
    Vector3 PositionOf(int id) {
        Vector3 at(0);
        C().With(0, [&] { at = Item(id)->Owner().GetTransform().Position(); });
        return at;
    }
    // As client i: the item its own character views (from the scan), -1 for none.
    int Viewed(int i) {
        int id = -1;
        C().With(i, [&] {
            if (LootItem* item = Own(i)->InventorySystem->viewedItem.Get()) id = item->ItemObjID;
        });
        return id;
    }

    // Client is the index of the client that raised the event; Character is the view id it was
    // raised for, or 0 for null.
    struct Raised {
        int Client, Character;
    };
    struct Revive {
        int Client, Character, Target;
    };
    std::unique_ptr<MatchHarness> match_;
    std::vector<Raised> raisedFor_;
    std::vector<Revive> revives_;
    // Declared last, so it is destroyed before the lists its callbacks write to and before the
    // match.
    Subscriptions subscriptions_;
};

TEST_F(InteractionScenario, LootSeenThroughTheCameraIsPickedUpIntoItsSlotOnEveryClient) {
    Make(TwoClients());
    int first = FirstLooseItem();
    ASSERT_GE(first, 0);
    LookAt(1, PositionOf(first));
    C().Run(0.3);
    // The scan may choose a neighbour of the item aimed at, so from here on the test follows
    // `seen` and not `first`.
    int seen = Viewed(1);
    ASSERT_GE(seen, 0) << "the scan selected an item of the spot";
    C().With(1, [&] { Own(1)->InventorySystem->PickUpItem(); });
    C().Run(1.5);
    int slot = -1;
    int holder = match_->CharacterOf(1);
    for (int i = 0; i < 2; ++i)
        C().With(i, [&] {
            LootItem* item = Item(seen);
            ASSERT_NE(item->Holder(), nullptr) << "client " << i;
            EXPECT_EQ(item->Holder()->ContainerID, holder) << "client " << i;
            int here = -1;
            for (int s = 0; s < item->Holder()->SlotCount(); ++s)
                if (item->Holder()->ItemAt(s) == item) here = s;
            // The first client's slot becomes the reference for the second. An item found in no
            // slot leaves -1, which the check after the loop rejects.
            if (slot < 0) slot = here;
            EXPECT_EQ(here, slot) << "client " << i;
        });
    EXPECT_GE(slot, 0);
    // The scan ran on the looker's own client alone, for its own character.
    ASSERT_FALSE(raisedFor_.empty());
    for (const Raised& r : raisedFor_) {
        EXPECT_EQ(r.Client, 1);
        EXPECT_EQ(r.Character, holder);
    }
}

TEST_F(InteractionScenario, AnItemTakenByOneLeavesTheOthersSelectionAndPickUpWithNothing) {
    Make(TwoClients());
    int first = FirstLooseItem();
    ASSERT_GE(first, 0);
    LookAt(0, PositionOf(first));
    LookAt(1, PositionOf(first));
    C().Run(0.3);
    int seen = Viewed(0);
    ASSERT_GE(seen, 0);
    ASSERT_EQ(Viewed(1), seen) << "both look at the same item";

    C().With(0, [&] { Own(0)->InventorySystem->PickUpItem(); });
    C().Run(1.5);
    EXPECT_EQ(Viewed(1), -1) << "the taken item is no longer offered";
    std::vector<int> heldBefore(2, 0);
    for (int i = 0; i < 2; ++i)
        C().With(i, [&] {
            LootContainer* second = Own(1)->InventorySystem->Container();
            // Counts what client 1's character holds, as each client sees it, before the second
            // pick-up; the count has to be the same afterwards.
            for (int s = 0; s < second->SlotCount(); ++s) heldBefore[static_cast<size_t>(i)] += second->ItemAt(s) ? 1 : 0;
        });
    // Nothing is viewed now, so this pick-up must neither take the item from client 0's character
    // nor add another.
    C().With(1, [&] { Own(1)->InventorySystem->PickUpItem(); });
    C().Run(1.5);
    for (int i = 0; i < 2; ++i)
        C().With(i, [&] {
            EXPECT_EQ(Item(seen)->Holder()->ContainerID, match_->CharacterOf(0)) << "client " << i;
            LootContainer* second = Own(1)->InventorySystem->Container();
            int held = 0;
            for (int s = 0; s < second->SlotCount(); ++s) held += second->ItemAt(s) ? 1 : 0;
            EXPECT_EQ(held, heldBefore[static_cast<size_t>(i)]) << "client " << i;
        });
}

TEST_F(InteractionScenario, ADownedTeammatesReviveMarkerIsOfferedButNeverOnesOwn) {
    // Both play in team 5, so client 1's standing character turns the -1000 into a knock-down
    // instead of a death.
    Make(TwoClients({5, 5}));
    int downed = match_->CharacterOf(0);
    C().ChangeHealth(1, downed, -1000, match_->CharacterOf(1));
    C().Run(1);
    for (int i = 0; i < 2; ++i)
        C().With(i, [&] {
            Character* c = ClientCluster::Find<Character>(downed);
            ASSERT_TRUE(c->IsKnockedDown) << "client " << i;
            EXPECT_TRUE(c->characterChatUp->IsActiveInTree()) << "client " << i << " shows the teammate's marker";
        });
    Vector3 marker(0);
    C().With(1, [&] { marker = ClientCluster::Find<Character>(downed)->characterChatUp->GetTransform().Position(); });
    LookAt(1, marker);
    C().With(0, [&] { marker = Own(0)->characterChatUp->GetTransform().Position(); });
    // Client 0 aims at its own marker, so the scan has the chance to select it and must pass it
    // over.
    LookAt(0, marker);
    C().Run(0.5);
    // One entry for 0.5 s of looking: the event comes with a change of selection, not with each
    // scan, and not at all on client 0.
    ASSERT_EQ(revives_.size(), 1u);
    EXPECT_EQ(revives_[0].Client, 1);
    EXPECT_EQ(revives_[0].Character, match_->CharacterOf(1));
    EXPECT_EQ(revives_[0].Target, downed);
}
}  // namespace
