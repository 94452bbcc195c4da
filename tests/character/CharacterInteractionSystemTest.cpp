/*
 * Checks which item, container or character the local player's interaction scan selects as the
 * match camera moves. ScanWorld builds the match, places the markers and then subscribes to the
 * scan's static events, turning each change into a short text such as "item=pistol" or "item=-". A
 * test moves the camera or alters a target, lets the client run so that scans happen, and compares
 * the joined texts with the expected ones. Some tests also read the getters directly, which shows
 * what the system answers before its next scan.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/interaction/VehicleCarInteraction.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "match/CharacterMatch.h"
#include "match/GameCharacterManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/ItemTemplates.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

// The local player's interaction scan offline, on a flat match map with one
// marker of each kind 15 m apart: the test poses the match camera 3 m in
// front of a marker and reads what the callback lists said.
namespace {
constexpr float ROW_Z = 50;

// The listeners made in the constructor keep a pointer to this object, so it must stay where it
// was built and not be copied or moved.
class ScanWorld {
public:
    // `mate`: the local player has a knocked-down teammate (so a team of two).
    explicit ScanWorld(bool mate) {
        BattleRoyalScene::Register();
        RoomClient::SetOfflineMode(true);
        MatchSettings settings;
        settings.SpawnPoints = {{10, 10}};
        settings.Terrain.Size = 200;
        settings.Terrain.Samples = 9;
        settings.Terrain.HillHeight = 0;
        // Every health change counts from the start.
        settings.Mode = "Free";
        Scene& scene = client.GetScene();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, settings);
        scene.EndBuild();
        // The match needs time to run before the local player's character can be read from the
        // manager below.
        client.Run(0.5);
        self = GameCharacterManager::Instance->Get()->SceneLocalPlayerCharacter.Get();
        scan = self->Get<CharacterInteractionSystem>();
        camera = static_cast<CharacterMatch*>(Character::Match->Get())->MatchCamera();

        item = scene.Instantiate(ItemTemplates::Name(ItemId::Weapon_Pistol_01), At("item"), Math::Identity())->Get<LootItem>();
        // This character is alone in its team, so the heavy damage leaves a container to loot. The
        // same damage to the mate below only knocks it down, because the local player is still
        // standing in that team.
        body = Spawn("body", self->TeamId + 1);
        body->ChangeHealth(-1000, 0, Character::DamageType::Weapon);
        // A team of its own, different from both the player's and the body's, makes this a lone
        // player who can be invited.
        other = Spawn("other", self->TeamId + 2);
        if (mate) {
            // The parameter hides the member of the same name, so the member has to be reached
            // through this.
            this->mate = Spawn("mate", self->TeamId);
            this->mate->ChangeHealth(-1000, 0, Character::DamageType::Weapon);
        }
        // The seat gets an interaction marker but no car, and it has no label. Had the scan picked
        // something here, the log would show it as "?".
        SceneObject* seat = scene.CreateObject("Seat");
        seat->GetTransform().SetPosition(At("seat"));
        seat->Add<SphereCollider>()->SetIsTrigger(true);
        seat->Add<VehicleCarInteraction>();
        seat->SetLayer(ItemTemplates::INTERACTION_LAYER);
        // Setup ends with a step before anything is subscribed, so selections made while the world
        // was being built do not reach the log.
        client.Step();

        // A null target is written as "-" and an unlabelled one as "?", so an unexpected selection
        // shows up as a text mismatch.
        auto log = [this](const char* kind, const void* target) {
            auto found = labels.find(target);
            said.push_back(std::string(kind) + "=" + (target ? (found != labels.end() ? found->second : "?") : "-"));
        };
        // The events are static and carry the character they concern. The other characters have
        // scans of their own, and without this filter their selections would mix into the log.
        auto mine = [this](Character* c) { return c == self; };
        using S = CharacterInteractionSystem;
        subs += S::EventChangeSelectedItem->Subscribe([=](Character* c, LootItem* t) { if (mine(c)) log("item", t); });
        subs += S::EventChangeSelectedContainer->Subscribe([=](Character* c, LootContainer* t) { if (mine(c)) log("container", t); });
        subs += S::EventChangeSelectedCharacterForCathUp->Subscribe([=](Character* c, Character* t) { if (mine(c)) log("revive", t); });
        subs += S::EventChangeSelectedCharacterForInvite->Subscribe([=](Character* c, Character* t) { if (mine(c)) log("invite", t); });
        subs += S::EventChangeSelectedCar->Subscribe([=](Character* c, VehicleCar* t, int) { if (mine(c)) log("car", t); });
        // The keys are compared as plain addresses, so each must be made from the same object the
        // event passes: the container for "body", but the character for "other". The player has a
        // label too, so that offering it to itself would be readable in a failure.
        labels = {{item, "pistol"}, {body->InventorySystem->Container(), "body"}, {other, "other"}, {self, "self"}};
        if (this->mate) labels[this->mate] = "mate";
    }

    // Where each marker lies: one row along x, at body height for the characters' markers.
    static Vector3 At(const std::string& what) {
        // An unknown name makes at() throw, so a misspelt marker fails the test instead of looking
        // at an empty place.
        static const std::map<std::string, float> xs = {{"item", 50}, {"body", 65}, {"other", 80}, {"mate", 95}, {"seat", 110}, {"late", 125}};
        return Vector3(xs.at(what), 0, ROW_Z);
    }
    // The name picks the place in the row as well as the character's name. The step at the end
    // lets a frame pass with the team already set.
    Character* Spawn(const std::string& name, int team) {
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, At(name), Math::Identity());
        Character* c = o->Get<Character>();
        c->Name = name;
        c->TeamId = team;
        client.Step();
        return c;
    }
    // The camera 3 m in front of a marker (of `target`'s kind, or the sky for "nothing"), then one scan or more.
    void Look(const std::string& target) {
        // For "item" at (50, 0, 50) the eye is at (50, 0.6, 47), and with no rotation it looks
        // along +z straight at the marker. For "nothing" it is 40 m up, away from the row.
        Vector3 eye = target == "nothing" ? Vector3(0, 40, 0) : At(target) + Vector3(0, 0.6f, -3);
        camera->Owner().GetTransform().SetPositionAndRotation(eye, Math::Identity());
        client.Run(0.15);
    }
    // A map wall between the camera and a marker.
    void Wall(const std::string& target) {
        SceneObject* wall = client.GetScene().CreateObject("Wall");
        wall->SetLayer(BattleRoyalScene::MAP_LAYER);
        // The marker is at z = 50 and the camera at 47, so the wall stands at 48.5, halfway. It is
        // 4 m wide, which covers the view without reaching the neighbours 15 m away.
        wall->GetTransform().SetPosition(At(target) + Vector3(0, 1, -1.5f));
        wall->Add<BoxCollider>()->SetSize(Vector3(4, 4, 0.2f));
        client.Step();
    }
    std::string Said() const {
        std::string all;
        for (const std::string& s : said) all += (all.empty() ? "" : " ") + s;
        return all;
    }

    TestClient client;
    Character* self = nullptr;
    CharacterInteractionSystem* scan = nullptr;
    Camera* camera = nullptr;
    LootItem* item = nullptr;
    Character* body = nullptr;
    Character* other = nullptr;
    // Stays null unless the world was made with a teammate.
    Character* mate = nullptr;
    std::map<const void*, std::string> labels;
    std::vector<std::string> said;
    // Declared last, so it is destroyed first, while the labels and the log its listeners use
    // still exist.
    Subscriptions subs;
};

TEST(InteractionScan, SelectionsFollowWhatTheCameraSees) {
    struct Case {
        const char* name;
        bool mate;
        std::vector<std::string> steps;  // a marker to look at, "nothing", or "wall:" + marker
        const char* said;
    };
    // Kinds are held side by side: seeing a container adds to a selected item and does not replace
    // it. Both are dropped once nothing is seen, the item first. A repeated look adds no text,
    // because only changes are raised.
    const std::vector<Case> cases = {
        {"an item, then a container, keeps the item until nothing is seen", false, {"item", "body", "nothing"},
         "item=pistol container=body item=- container=-"},
        {"a marker behind a wall clears every selection", false, {"item", "body", "wall:body"},
         "item=pistol container=body item=- container=-"},
        {"the same marker again raises nothing", false, {"item", "item", "item"}, "item=pistol"},
        {"a seat selects nothing and leaves the item", false, {"item", "seat"}, "item=pistol"},
        {"a lone player is offered another lone player", false, {"other", "nothing"}, "invite=other invite=-"},
        {"a knocked-down teammate is offered for revive", true, {"mate", "nothing"}, "revive=mate revive=-"},
        {"a team of two gets no invite target", true, {"other", "item"}, "item=pistol"},
    };
    // The second round scans again from inside the item callback and expects the same text. The
    // new selection must therefore be stored before it is raised, or the nested scan would find
    // the same change and raise it again.
    for (bool reentrant : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reentrant ? ", with a listener that scans again" : ""));
            ScanWorld world(c.mate);
            // Declared after the world, so it goes away before the world its listener refers to.
            Subscription again;
            if (reentrant)
                again = CharacterInteractionSystem::EventChangeSelectedItem->Subscribe([&](Character*, LootItem*) { world.scan->Scan(); });
            for (const std::string& step : c.steps) {
                // Only a match at position 0 counts as the prefix; substr(5) then cuts "wall:body"
                // down to "body". The camera returns to the pose it already had, so the wall is
                // the only difference.
                if (step.rfind("wall:", 0) == 0) {
                    world.Wall(step.substr(5));
                    world.Look(step.substr(5));
                } else {
                    world.Look(step);
                }
            }
            EXPECT_EQ(world.Said(), c.said);
        }
    }
}

TEST(InteractionScan, TheLookersOwnMarkersAreNeverOffered) {
    ScanWorld world(false);
    // Its own revive and invite markers, as if knocked down while standing, right in front of the camera.
    world.self->characterChatUp->SetActive(true);
    Vector3 chest = world.self->characterChatUp->GetTransform().Position();
    world.camera->Owner().GetTransform().SetPositionAndRotation(chest + Vector3(0, 0, -3), Math::Identity());
    world.client.Run(0.3);
    EXPECT_EQ(world.Said(), "");
    EXPECT_EQ(world.scan->SelectedCharacterForCatchUp(), nullptr);
    EXPECT_EQ(world.scan->SelectedCharacterForInvite(), nullptr);
}

TEST(InteractionScan, WhileDownLandingOrCarriedTheSelectionsStay) {
    struct Case {
        const char* name;
        std::function<void(Character&)> set;
    };
    // Each state alone must freeze the selection. Looking at nothing would otherwise add "item=-",
    // and looking at the body would add "container=body".
    const std::vector<Case> cases = {
        {"landing", [](Character& c) { c.IsLanding = true; }},
        {"carried", [](Character& c) { c.IsDelivery = true; }},
        {"knocked down", [](Character& c) { c.IsKnockedDown = true; }},
        {"dead", [](Character& c) { c.IsLive = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanWorld world(false);
        world.Look("item");
        c.set(*world.self);
        world.Look("nothing");
        world.Look("body");
        EXPECT_EQ(world.Said(), "item=pistol");
        EXPECT_EQ(world.scan->SelectedItem(), world.item);
    }
}

TEST(InteractionScan, ASelectionWhoseTargetWentIsDropped) {
    struct Case {
        const char* name;
        const char* look;
        std::function<void(ScanWorld&)> go;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"an item someone took", "item", [](ScanWorld& w) { w.other->InventorySystem->Container()->AddItem(3, w.item); }, "item=pistol item=-"},
        {"an item that was hidden", "item", [](ScanWorld& w) { w.item->Owner().SetActive(false); }, "item=pistol item=-"},
        {"an item that was destroyed", "item", [](ScanWorld& w) { w.client.GetScene().Destroy(&w.item->Owner()); }, "item=pistol item=-"},
        {"a teammate revived by someone else", "mate", [](ScanWorld& w) { w.mate->CatchUp(0); }, "revive=mate revive=-"},
        {"a teammate that died", "mate", [](ScanWorld& w) { w.mate->Die(0, Character::DamageType::Weapon); }, "revive=mate revive=-"},
        {"a player who joined a team", "other", [](ScanWorld& w) { w.other->characterInvite->SetActive(false); }, "invite=other invite=-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The teammate exists only for the revive cases, because a team of two is offered no
        // invite and the "other" case would then select nothing. Making a std::string compares the
        // text and not the pointers.
        ScanWorld world(std::string(c.look) == "mate");
        world.Look(c.look);
        // Landing: the scan looks at nothing new, so only the target's going can drop it.
        world.self->IsLanding = true;
        c.go(world);
        // No frame has run since the target went, so the getters must check the target themselves
        // and not wait for a scan to clear it.
        EXPECT_EQ(world.scan->SelectedItem(), nullptr) << "the getters answer only for targets still there";
        EXPECT_EQ(world.scan->SelectedCharacterForCatchUp(), nullptr);
        EXPECT_EQ(world.scan->SelectedCharacterForInvite(), nullptr);
        // Now the scan runs and reports the loss once, even though the landing player is offered
        // nothing new.
        world.client.Run(0.3);
        EXPECT_EQ(world.Said(), c.said);
    }
}

TEST(InteractionScan, APickUpOfAnItemTakenMeanwhileDoesNothing) {
    ScanWorld world(false);
    world.Look("item");
    // Without this precondition the test would pass for the wrong reason, with no item to pick up
    // at all.
    ASSERT_EQ(world.self->InventorySystem->viewedItem.Get(), world.item);
    world.other->InventorySystem->Container()->AddItem(3, world.item);
    // Before the next scan drops the selection, the pick-up itself checks again.
    world.self->InventorySystem->PickUpItem();
    // The item must stay with the first taker; a pick-up that trusted the old selection would move
    // it out of the other player's container.
    EXPECT_EQ(world.item->Holder(), world.other->InventorySystem->Container());
}

TEST(InteractionScan, ACameraPoseThatIsNotFiniteSeesNothing) {
    ScanWorld world(false);
    world.Look("item");
    float nan = std::numeric_limits<float>::quiet_NaN();
    // A pose that is not finite must count as seeing nothing and drop the item, not leave the old
    // selection standing.
    world.camera->Owner().GetTransform().SetPosition(Vector3(nan, 0, std::numeric_limits<float>::infinity()));
    world.client.Run(0.3);
    EXPECT_EQ(world.Said(), "item=pistol item=-");
}

TEST(InteractionScan, ACharacterMadeWithoutACameraSeesNothing) {
    ScanWorld world(false);
    // The local player's scan already has its camera, so clearing the match's pointer affects only
    // characters made from here on.
    static_cast<CharacterMatch*>(Character::Match->Get())->matchCamera = nullptr;
    Character* late = world.Spawn("late", world.self->TeamId + 5);
    // This is the pose Look("item") would use, so both scans have the same chance to see the
    // pistol.
    world.camera->Owner().GetTransform().SetPositionAndRotation(ScanWorld::At("item") + Vector3(0, 0.6f, -3), Math::Identity());
    world.client.Run(0.3);
    EXPECT_EQ(world.Said(), "item=pistol") << "the camera was taken at creation";
    // The log leaves out other characters, so the late one's selection has to be read from its own
    // system.
    EXPECT_EQ(late->Get<CharacterInteractionSystem>()->SelectedItem(), nullptr) << "a character made without a camera sees nothing";
}
}  // namespace
