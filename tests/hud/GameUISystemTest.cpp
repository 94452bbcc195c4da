/*
 * Runs the match interface built from the shipped layout and compares what it shows and what it
 * remembers after sequences of operations. Screens holds one client and its GameUISystem: Run
 * calls an operation or raises an end-of-match event, Tap goes through the pointer dispatcher, and
 * ScreenReadout then reports the shown layers and the set flags. A long table covers the layer
 * sequences; further tests cover the first frame, button taps, destroyed objects and refused
 * layout data. Each step acts on the state left by the earlier ones, so the order of the names in
 * a sequence matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hud/GameUISystem.h"
#include "match/BattleRoyalGameManager.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIPointerDispatcher.h"
#include "platform/ui/UIRect.h"
#include "scenes/MatchScreens.h"
#include "support/ScreenReadout.h"
#include "support/TestClient.h"

namespace {

using Names = ScreenReadout::Names;

// One client with the match interface built from the shipped data, after its first frame.
struct Screens {
    Screens() {
        ui = MatchScreens::Build(client.GetScene(), MatchScreens::DefaultSettings());
        // Build leaves the canvas off and the first frame switches it on, so every test using
        // Screens starts from a live screen.
        client.Step();
    }

    // Shown is what is switched on now, Flags what the interface remembers as open. A layer can
    // stay flagged while another one hides it.
    Names Shown() const { return ScreenReadout::Current().Shown; }
    Names Flags() const { return ScreenReadout::Current().Flags; }
    // An operation by name, or the local player's "Victory" / "Defeat" raised as the match clock raises them.
    void Run(std::string_view step) {
        // Raising the event makes the interface react through its own subscription, so these two
        // steps test the wiring as well as the result.
        if (step == "Victory") return BattleRoyalGameManager::EventLocalPlayerVictory->Raise();
        if (step == "Defeat") return BattleRoyalGameManager::EventLocalPlayerDefeat->Raise();
        const GameUISystem::Operation* operation = GameUISystem::FindOperation(step);
        // A misspelt step fails here with its name printed. ASSERT_NE leaves only Run, so the test
        // goes on with its next step.
        ASSERT_NE(operation, nullptr) << step;
        (ui->*operation->Run)();
    }
    SceneObject* Object(const std::string& name) const {
        // Searches below the canvas and also finds elements that are switched off, which the
        // tapping test needs for buttons on hidden layers. The result is null when no element has
        // the name.
        Transform* found = ui->GameUICanvas->GetTransform().FindDeep(name);
        return found ? &found->Owner() : nullptr;
    }
    // A tap in the middle of a named element, through the pointer dispatcher.
    void Tap(const std::string& name) {
        SceneObject* o = Object(name);
        ASSERT_NE(o, nullptr) << name;
        // Both events carry pointer id 1 and the same point, which makes them one tap. Only the
        // position is sent, so the tap goes to whatever is in front there, not necessarily to the
        // named element.
        Vector2 at = o->Get<UIRect>()->ScreenPosition();
        UIPointerDispatcher::Dispatch({{1, TouchPhase::Began, at}});
        UIPointerDispatcher::Dispatch({{1, TouchPhase::Ended, at}});
    }

    TestClient client;
    // Points into the client's scene, so it is valid only until its object is destroyed there.
    GameUISystem* ui = nullptr;
};

// What the local player's spawn does: the cover goes, Main and Character show.
const std::vector<std::string_view> PLAY{"HideLoadingLayer", "ShowMainLayer", "ShowCharacterLayer"};

// `steps` is a copy, so PLAY and the other bases stay unchanged and can be extended again. The
// result holds views of the names, so these must be literals or outlive it.
std::vector<std::string_view> Then(std::vector<std::string_view> steps, std::initializer_list<std::string_view> more) {
    steps.insert(steps.end(), more);
    return steps;
}

// Each case lists the shown layers and the set flags in full, so a layer left on by mistake fails
// just as a missing one does.
TEST(GameUISystem, LayerSequencesShowTheLayersAndKeepTheFlagsTheScreenRulesGive) {
    // Getting into a car takes two operations: the Character flag goes and Vehicle takes its
    // place, while Main stays on.
    const std::vector<std::string_view> CAR = Then(PLAY, {"HideCharacterLayer", "ShowVehicleLayer"});
    // Map and Inventory are both flagged here. A menu opened and closed over them shows both again
    // but leaves Main and Character off; closing the inventory is what brings those two back, and
    // the map stays.
    const std::vector<std::string_view> MAP_INVENTORY = Then(PLAY, {"ShowMapLayer", "ShowInventoryLayer"});
    // Defeat clears the Character flag and shows the end titles, so the sequence hides those
    // before it shows the spectating layer.
    const std::vector<std::string_view> SPECTATE = Then(PLAY, {"Defeat", "HideEndGameLayer", "ShowSpectateLayer"});
    struct Case {
        const char* Name;
        std::vector<std::string_view> Steps;
        // Includes one UIMenu page in every case, even with UILayerMenu off, because the page is
        // switched separately from its layer.
        Names Shown;
        // Loading, Main and EndGame appear in no case's flags; Main comes back together with the
        // flagged layers instead.
        Names Flags;
    };
    // Closing a layer restores others by their flags. With the menu open over play the flags are
    // Character and Menu; HideMenuLayer finds Character still set and shows Main and Character
    // again. A Victory in between clears every flag but Menu, so the same close then leaves only
    // the end titles. The loading cover hides layers without clearing flags, and removing it
    // restores nothing: after inventory, cover on and cover off no layer is on, until
    // HideInventoryLayer shows Main and Character.
    const std::vector<Case> cases = {
        {"the match opens on the loading cover", {}, {"UILayerLoading", "UIMenuMenu"}, {}},
        {"the spawn shows Main and Character", PLAY, {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}},
        {"the menu before any character switches only the menu on", {"ShowMenuLayer"},
         {"UILayerLoading", "UILayerMenu", "UIMenuMenu"}, {"Menu"}},
        {"closing it switches only the menu off", {"ShowMenuLayer", "HideMenuLayer"}, {"UILayerLoading", "UIMenuMenu"}, {}},
        {"the menu over play hides Main and the flagged layer", Then(PLAY, {"ShowMenuLayer"}), {"UILayerMenu", "UIMenuMenu"},
         {"Character", "Menu"}},
        {"closing it brings them back", Then(PLAY, {"ShowMenuLayer", "HideMenuLayer"}),
         {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}},
        {"the inventory over play and back", Then(PLAY, {"ShowInventoryLayer"}), {"UILayerInventory", "UIMenuMenu"},
         {"Character", "Inventory"}},
        {"closing the inventory restores Main and Character", Then(PLAY, {"ShowInventoryLayer", "HideInventoryLayer"}),
         {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}},
        {"the inventory while the map is flagged leaves the map on", MAP_INVENTORY,
         {"UILayerInventory", "UILayerMap", "UIMenuMenu"}, {"Character", "Inventory", "Map"}},
        {"closing that inventory restores Main and Character and the map stays", Then(MAP_INVENTORY, {"HideInventoryLayer"}),
         {"UILayerMain", "UILayerCharacter", "UILayerMap", "UIMenuMenu"}, {"Character", "Map"}},
        {"the menu over the inventory hides it and the flagged map", Then(MAP_INVENTORY, {"ShowMenuLayer"}),
         {"UILayerMenu", "UIMenuMenu"}, {"Character", "Inventory", "Map", "Menu"}},
        {"closing that menu shows both and leaves Main and Character off", Then(MAP_INVENTORY, {"ShowMenuLayer", "HideMenuLayer"}),
         {"UILayerInventory", "UILayerMap", "UIMenuMenu"}, {"Character", "Inventory", "Map"}},
        {"the menu over the map alone hides the map", Then(PLAY, {"ShowMapLayer", "ShowMenuLayer"}),
         {"UILayerMenu", "UIMenuMenu"}, {"Character", "Map", "Menu"}},
        {"closing it shows only the map", Then(PLAY, {"ShowMapLayer", "ShowMenuLayer", "HideMenuLayer"}),
         {"UILayerMap", "UIMenuMenu"}, {"Character", "Map"}},
        {"the loading cover keeps every flag", Then(PLAY, {"ShowInventoryLayer", "ShowLoadingLayer"}),
         {"UILayerLoading", "UIMenuMenu"}, {"Character", "Inventory"}},
        {"after the cover nothing shows that is not shown again", Then(PLAY, {"ShowInventoryLayer", "ShowLoadingLayer", "HideLoadingLayer"}),
         {"UIMenuMenu"}, {"Character", "Inventory"}},
        {"a later inventory close restores the flagged layers",
         Then(PLAY, {"ShowInventoryLayer", "ShowLoadingLayer", "HideLoadingLayer", "HideInventoryLayer"}),
         {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}},
        {"a later menu close restores the flagged layers",
         Then(PLAY, {"ShowMenuLayer", "ShowLoadingLayer", "HideLoadingLayer", "HideMenuLayer"}),
         {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}},
        {"the cover hides every layer, the end titles and the menu too",
         Then(CAR, {"ShowMapLayer", "ShowMenuLayer", "ShowEndGameLayer", "ShowLoadingLayer"}), {"UILayerLoading", "UIMenuMenu"},
         {"Menu"}},
        {"entering a car swaps Character for Vehicle", CAR, {"UILayerMain", "UILayerVehicle", "UIMenuMenu"}, {"Vehicle"}},
        {"the inventory in a car hides the vehicle layer", Then(CAR, {"ShowInventoryLayer"}), {"UILayerInventory", "UIMenuMenu"},
         {"Vehicle", "Inventory"}},
        {"victory in a car clears the vehicle flag and shows the end titles", Then(CAR, {"Victory"}),
         {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"defeat on foot shows the end titles", Then(PLAY, {"Defeat"}), {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"victory with the menu open keeps the menu and its flag", Then(PLAY, {"ShowMenuLayer", "Victory"}),
         {"UILayerMenu", "UILayerEndGame", "UIMenuMenu"}, {"Menu"}},
        {"victory over the inventory and the map clears both", Then(MAP_INVENTORY, {"Victory"}), {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"closing the menu after the end titles shows nothing it hid", Then(PLAY, {"ShowMenuLayer", "Victory", "HideMenuLayer"}),
         {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"a stray inventory close after the end titles does nothing", Then(PLAY, {"Victory", "HideInventoryLayer"}),
         {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"a stray map close after the end titles does nothing", Then(PLAY, {"Victory", "HideMapLayer"}),
         {"UILayerEndGame", "UIMenuMenu"}, {}},
        {"a close of a map that is not open leaves play as it is", Then(PLAY, {"ShowInventoryLayer", "HideMapLayer"}),
         {"UILayerInventory", "UIMenuMenu"}, {"Character", "Inventory"}},
        {"spectating replaces the end titles", SPECTATE, {"UILayerMain", "UILayerSpectate", "UIMenuMenu"}, {"Spectate"}},
        {"the map over spectating", Then(SPECTATE, {"ShowMapLayer"}), {"UILayerMap", "UIMenuMenu"}, {"Spectate", "Map"}},
        {"closing it brings the spectating display back", Then(SPECTATE, {"ShowMapLayer", "HideMapLayer"}),
         {"UILayerMain", "UILayerSpectate", "UIMenuMenu"}, {"Spectate"}},
        {"leaving spectating", Then(SPECTATE, {"HideSpectateLayer"}), {"UILayerMain", "UIMenuMenu"}, {}},
        {"the settings page replaces the menu page", {"ShowMenuLayer", "ShowSettingsMenu"},
         {"UILayerLoading", "UILayerMenu", "UIMenuSettings"}, {"Menu"}},
        {"the layout editor replaces the settings page", {"ShowMenuLayer", "ShowSettingsMenu", "ShowCustomUI"},
         {"UILayerLoading", "UILayerMenu", "UIMenuCustomUI"}, {"Menu"}},
        {"and goes back to it", {"ShowMenuLayer", "ShowSettingsMenu", "ShowCustomUI", "HideCustomUI"},
         {"UILayerLoading", "UILayerMenu", "UIMenuSettings"}, {"Menu"}},
        {"the car layout editor replaces the settings page", {"ShowSettingsMenu", "ShowCustomUIVehicleCar"},
         {"UILayerLoading", "UIMenuCustomUIVehicleCar"}, {}},
        {"and goes back to the menu page through settings",
         {"ShowSettingsMenu", "ShowCustomUIVehicleCar", "HideCustomUIVehicleCar", "HideSettingsMenu"},
         {"UILayerLoading", "UIMenuMenu"}, {}},
        {"Main is switched on its own", Then(PLAY, {"HideMainLayer"}), {"UILayerCharacter", "UIMenuMenu"}, {"Character"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new client for each case, so that no flag or layer carries over from the one before.
        Screens screens;
        for (std::string_view step : c.Steps) screens.Run(step);
        // Both sets are compared even if the first differs, since a layer and its flag can go
        // wrong separately.
        EXPECT_EQ(screens.Shown(), c.Shown);
        EXPECT_EQ(screens.Flags(), c.Flags);
    }
}

// Builds the interface by hand because the constructor of Screens already runs the first frame,
// and the state before that frame is what counts here.
TEST(GameUISystem, IsTheInstanceAndSwitchesTheCanvasOnAtItsFirstRun) {
    TestClient client;
    GameUISystem* ui = MatchScreens::Build(client.GetScene(), MatchScreens::DefaultSettings());
    // Build alone sets the instance; no frame has run yet.
    EXPECT_EQ(GameUISystem::Instance->Get(), ui);
    EXPECT_FALSE(ui->GameUICanvas->IsActive()) << "off until the first run";
    client.Step();
    EXPECT_TRUE(ui->GameUICanvas->IsActive());
}

TEST(GameUISystem, TappingTheScreensButtonsWalksThroughTheMapAndTheMenuPages) {
    Screens screens;
    for (std::string_view step : PLAY) screens.Run(step);
    struct Tap {
        const char* Button;
        Names Shown;
    };
    // One walk, not separate cases: each tap starts from the screen the tap before it left, so the
    // rows cannot be reordered. Both layout editors return to the settings page, and that page to
    // the menu page, before ResumeButton is tapped.
    const Tap taps[] = {
        {"MapButton", {"UILayerMap", "UIMenuMenu"}},
        {"CloseMapButton", {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}},
        {"MenuButton", {"UILayerMenu", "UIMenuMenu"}},
        {"SettingsButton", {"UILayerMenu", "UIMenuSettings"}},
        {"CustomUIButton", {"UILayerMenu", "UIMenuCustomUI"}},
        {"CustomUIBackButton", {"UILayerMenu", "UIMenuSettings"}},
        {"CustomUIVehicleCarButton", {"UILayerMenu", "UIMenuCustomUIVehicleCar"}},
        {"CustomUIVehicleCarBackButton", {"UILayerMenu", "UIMenuSettings"}},
        {"SettingsBackButton", {"UILayerMenu", "UIMenuMenu"}},
        {"ResumeButton", {"UILayerMain", "UILayerCharacter", "UIMenuMenu"}},
        {"MapButton", {"UILayerMap", "UIMenuMenu"}},
        // The main layer is off under the map: a tap where its menu button was reaches nothing.
        {"MenuButton", {"UILayerMap", "UIMenuMenu"}},
    };
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.Button);
        screens.Tap(tap.Button);
        EXPECT_EQ(screens.Shown(), tap.Shown);
        // The touch controls sit on the on-foot layer and come and go with it (on a desktop only the fire
        // button stays of them); the shared HUD's buttons are in front of them.
        EXPECT_EQ(screens.Object("ShootingButton")->IsActiveInTree(), tap.Shown.contains("UILayerCharacter"));
    }
    // The inventory opened over the map is in front of it: its close button takes the tap.
    screens.Run("ShowInventoryLayer");
    screens.Tap("CloseInventoryButton");
    // The map was open before the inventory and stays open; closing the inventory also restores
    // Main and Character, as in the table of the first test.
    EXPECT_EQ(screens.Shown(), (Names{"UILayerMap", "UILayerMain", "UILayerCharacter", "UIMenuMenu"}));
}

TEST(GameUISystem, OnceDestroyedItHearsNoMoreAndOperationsSkipLayersThatAreGone) {
    Screens screens;
    for (std::string_view step : PLAY) screens.Run(step);
    Scene& scene = screens.client.GetScene();
    // The layer goes while its flag stays set, so HideMenuLayer below has to restore a layer that
    // no longer exists. It must skip that one and still bring Main back.
    scene.Destroy(screens.ui->UILayerCharacter.Get());
    screens.client.Step();
    screens.Run("ShowMenuLayer");
    screens.Run("HideMenuLayer");
    EXPECT_EQ(screens.Shown(), (Names{"UILayerMain", "UIMenuMenu"}));
    // The flag records which layer was chosen, not whether its object still exists.
    EXPECT_TRUE(screens.ui->isShowingCharacterLayer);

    // Taken now because screens.ui must not be used once its owner is destroyed. The layer
    // outlives the interface, so its state can still be read at the end.
    Ref<SceneObject> endGame = screens.ui->UILayerEndGame;
    // Compared as a difference, so that other listeners of this shared event do not matter.
    size_t listeners = BattleRoyalGameManager::EventLocalPlayerVictory->ListenerCount();
    scene.Destroy(&screens.ui->Owner());
    screens.client.Step();
    EXPECT_EQ(BattleRoyalGameManager::EventLocalPlayerVictory->ListenerCount(), listeners - 1);
    EXPECT_EQ(GameUISystem::Instance->Get(), nullptr);
    // With the interface still listening, this would switch the end titles on.
    BattleRoyalGameManager::EventLocalPlayerVictory->Raise();
    EXPECT_FALSE(endGame->IsActive());
}

TEST(MatchScreensSettings, DataThatCannotBuildTheScreensIsRefusedNamingTheField) {
    // A file of every layer and page, then one more element.
    auto file = [](const std::string& extra) {
        // A comma follows every layer's entry, so `extra` must hold at least one element; it may
        // hold several.
        std::string text = R"({"elements": [)";
        for (const GameUISystem::LayerObject& layer : GameUISystem::LayerObjects())
            text += R"({"name": ")" + std::string(layer.Name) + R"("},)";
        return text + extra + "]}";
    };
    // Shows that the common part is accepted, so a refusal below comes from what the case adds.
    EXPECT_NO_THROW(MatchScreensSettings::LoadFromString("s.json", file(R"({"name": "Ok", "parent": "UILayerMain"})")));
    struct Case {
        const char* Name;
        std::string Text;
        const char* Message;
    };
    // LayerObjects fills elements 0 to 12, so the added element is elements[13]; a new layer or
    // page shifts that number in the messages. In the case of the parent "Later" that element does
    // exist, at 14, but a parent must stand before its child. The missing-layer case does not use
    // `file`: with UILayerMain alone, the name reported is UILayerCharacter.
    const Case cases[] = {
        {"an operation that does not exist", file(R"({"name": "B", "kind": "button", "onClick": "OpenEverything"})"),
         "elements[13].onClick"},
        {"a click on an image", file(R"({"name": "B", "kind": "image", "onClick": "ShowMapLayer"})"),
         "elements[13].onClick is for buttons only"},
        {"a name twice", file(R"({"name": "UILayerMap"})"), "elements[13].name \"UILayerMap\" is listed twice"},
        {"a parent not listed before", file(R"({"name": "A", "parent": "Later"}, {"name": "Later"})"),
         "elements[13].parent \"Later\" is not an element"},
        {"its own parent", file(R"({"name": "A", "parent": "A"})"), "elements[13].parent"},
        {"an anchor of three numbers", file(R"({"name": "A", "anchorMin": [0, 0, 0]})"), "elements[13].anchorMin"},
        {"an anchor beyond its parent", file(R"({"name": "A", "anchorMax": [1.5, 1]})"), "elements[13].anchorMax[0]"},
        {"a layer missing", R"({"elements": [{"name": "UILayerMain"}]})", "the layer \"UILayerCharacter\" is missing"},
        {"an empty name", file(R"({"name": ""})"), "elements[13].name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            MatchScreensSettings::LoadFromString("s.json", c.Text);
            // Does not stop the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DataError& error) {
            // Only a fragment is compared, enough to pin down the field. An exception of another
            // type escapes this catch and fails the whole test.
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
