#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "hud/InputManager.h"
#include "hud/MovementVirtualPad.h"
#include "hud/VirtualButton.h"
#include "hud/VirtualPad.h"
#include "match/BattleRoyalItemsManager.h"
#include "match/GameCharacterManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/rooms/RoomClient.h"
#include "platform/services/OperatingSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRect.h"
#include "scenes/BattleRoyalScene.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

namespace {

using InputType = InputManager::InputType;

// Stand-ins for the character's systems: each writes what it was asked into the character's call log.
struct CallLog {
    std::vector<std::string> Calls;
    void Note(std::string call) { Calls.push_back(std::move(call)); }
};

// Keeps the latest movement orders as plain fields for the tests to read. It answers the whole
// event interface with one event that it never raises, so nothing that listens for a start, end or
// jump hears from it.
class StandInMovement : public Component, public ICharacterMovementSystem {
public:
    std::shared_ptr<CallLog> Log = std::make_shared<CallLog>();
    Event<>& EventStartMove() override { return event_; }
    Event<>& EventEndMove() override { return event_; }
    Event<>& EventStartRun() override { return event_; }
    Event<>& EventEndRun() override { return event_; }
    Event<>& EventStartFalling() override { return event_; }
    Event<>& EventEndFalling() override { return event_; }
    Event<>& EventJump() override { return event_; }
    bool IsMoving() const override { return moving; }
    bool IsRunning() const override { return running; }
    bool IsFalling() const override { return false; }
    bool IsLanding() const override { return false; }
    bool IsUsesLadder() const override { return false; }
    Vector2 MoveDirection() const override { return direction; }
    void SetEnabled(bool) override {}
    // Stores the direction even when value is false, so a test can check that a released stick or
    // key also brings the direction back to (0, 0).
    void Move(bool value, const Vector2& moveDirection) override {
        moving = value;
        direction = moveDirection;
    }
    void Run(bool value) override { running = value; }
    void Jump(bool value) override { jumping = value; }

    bool moving = false, running = false, jumping = false;
    Vector2 direction{0, 0};

private:
    Event<> event_;
};

class StandInRotation : public Component, public ICharacterRotationSystem {
public:
    Transform* BodyTransform() const override { return nullptr; }
    Transform* SpineTransform() const override { return nullptr; }
    // Overwrites the last value instead of adding to it. A test that sees (0, 0) after a turn
    // therefore knows that a zero was really sent, not that the calls merely stopped.
    void Rotate(const Vector2& inputValue) override {
        turning = inputValue;
        ++calls;
    }
    Vector2 turning{0, 0};
    int calls = 0;
};

// Writes one-shot requests to the shared log by method name, so that tests can check both which
// were made and how often. The scope is a flag instead, because its call comes with a value that
// may be false.
class StandInBattle : public Component, public ICharacterBattleSystem {
public:
    // Null until the player template assigns it. The methods that note a call dereference it
    // without a check, so a character built in another way must set it first.
    std::shared_ptr<CallLog> Log;
    // No weapon is ever reported here, yet a firearm picked up into a quick slot is still expected
    // to reload with R. The tests thus rely on the held item being known from somewhere other than
    // this system.
    CharacterWeaponV2* SelectedWeapon() const override { return nullptr; }
    bool IsShooting() const override { return false; }
    bool IsAttack() const override { return false; }
    void UseItem(bool) override { Log->Note("UseItem"); }
    // A scope toggles on a press only.
    void UseScope(bool value) override {
        if (value) scoped = !scoped;
    }
    void ReloadWeapon() override { Log->Note("ReloadWeapon"); }
    void CatchUpCharacter() override { Log->Note("CatchUpCharacter"); }
    void FillVehicleCar() override { Log->Note("FillVehicleCar"); }
    void RepairVehicleCar() override { Log->Note("RepairVehicleCar"); }
    bool scoped = false;
};

constexpr const char* STAND_IN_PLAYER = "InputTestPlayer";

// The battle-royale scene offline, with a loot spot at the spawn point, a screen of touch controls and the
// input manager; the local player spawns with stand-in movement, rotation and combat systems.
class InputManagerTest : public ::testing::Test {
protected:
    // Builds the scene for one platform and leaves the local character spawned and ready. The
    // order matters: the platform and the input provider are set before the build, the controls
    // are added within it, the character template is swapped before the first frames run, and the
    // pointers are taken after the spawn.
    void Start(PlatformKind platform) {
        BattleRoyalScene::Register();
        // Templates are registered by name for the whole process while the fixture is made anew
        // for each test, so the wrapped player is registered a single time. Its builder is
        // captured by copy, because the local variable is gone by the time a character is spawned.
        static std::once_flag once;
        std::call_once(once, [] {
            ObjectBuilder player = Templates::Find(PlayerCharacterTemplate::NAME);
            // The stand-ins come first, so the character and the input manager find them before the player's own systems.
            Templates::Register(STAND_IN_PLAYER, [player](SceneObject& root) {
                auto* movement = root.Add<StandInMovement>();
                root.Add<StandInRotation>();
                root.Add<StandInBattle>()->Log = movement->Log;
                player(root);
            });
        });
        RoomClient::SetOfflineMode(true);
        OperatingSystem::OverridePlatform(platform);
        Input::SetProvider(input);
        MatchSettings settings;
        settings.SpawnPoints = {{40, 40}};
        settings.Terrain.Size = 100;
        settings.Terrain.Samples = 9;
        LootSpotSetting spot;
        spot.X = 40;
        spot.Z = 40;
        spot.WeaponsAndAmmo = {{{1}}};
        settings.LootSpots = {spot};
        Scene& scene = client.GetScene();
        scene.BeginBuild();
        BattleRoyalScene::Build(scene, settings);
        // Done between BeginBuild and EndBuild, so the manager already holds these controls and
        // sensitivities when the first frame runs.
        BuildControls(scene);
        scene.EndBuild();
        GameCharacterManager::Instance->Get()->PlayerCharacterPrefab = STAND_IN_PLAYER;
        client.Run(0.5);
        character = GameCharacterManager::Instance->Get()->SceneLocalPlayerCharacter.Get();
        ASSERT_NE(character, nullptr);
        movement = character->Owner().Get<StandInMovement>();
        rotation = character->Owner().Get<StandInRotation>();
        battle = character->Owner().Get<StandInBattle>();
        inventory = character->InventorySystem.Get();
    }

    // Puts five controls on a 1000 by 500 canvas. Positions count from the middle of the screen:
    // (-350, -100) from (500, 250) gives (150, 150). With a size of 200 by 200 that pad covers 50
    // to 250 on both axes. None of the five overlap, so a touch at the centre of one cannot land
    // on another; keep it so when moving them.
    void BuildControls(Scene& scene) {
        // The scene's own input manager, given this screen's controls in place of the match screen's.
        manager = scene.FindByType<InputManager>();
        ASSERT_NE(manager, nullptr);
        SceneObject* screen = scene.CreateObject("Screen");
        Canvas* canvas = screen->Add<Canvas>();
        canvas->SetScreenSize({1000, 500});
        canvas->SortOrder = 1;  // in front of the match screen's own controls
        auto control = [&](const std::string& name, Vector2 position) {
            SceneObject* o = scene.CreateObject(name, &screen->GetTransform());
            UIRect* rect = o->Add<UIRect>();
            rect->SetAnchoredPosition(position);
            rect->SetSize({200, 200});
            return o;
        };
        auto* move = control("MovePad", {-350, -100})->Add<MovementVirtualPad>();  // centre (150, 150)
        auto* look = control("LookPad", {350, -100})->Add<VirtualPad>();           // centre (850, 150)
        auto* shoot = control("ShootingPad", {100, -100})->Add<VirtualPad>();      // centre (600, 150)
        auto* jump = control("JumpButton", {350, 150})->Add<VirtualButton>();     // centre (850, 400)
        auto* fire = control("FireButton", {-350, 150})->Add<VirtualButton>();    // centre (150, 400)
        // The two sensitivities differ, and neither is 1, so using the wrong one or none at all
        // changes the expected turn.
        manager->DesktopSens = 2;
        manager->MobileSens = 0.5f;
        manager->MovePad = move;
        manager->LookPad = look;
        manager->ShootingPad = shoot;
        manager->JumpButton = jump;
        manager->ShootingButton = fire;
    }

    // Lays the loot spot's weapon out and turns the match camera to it, so that the interaction scan selects it.
    LootItem* LookAtWeapon() {
        LootItem* item = BattleRoyalItemsManager::Instance->Get()->GetItem(0);
        item->Owner().GetTransform().Parent()->Owner().SetActive(true);
        const Vector3 point = item->Owner().GetTransform().Position();
        const Vector3 eye = point + Vector3(0, 1.5f, -2);
        Character::Match->Get()->MatchCamera()->Owner().GetTransform().SetPositionAndRotation(
            eye, Math::LookRotation(point - eye));
        client.Run(0.3);
        return item;
    }
    // Plays one frame with exactly these touches. The list replaces the previous one, so a finger
    // that stays down has to be passed again with its position, and calling this with no argument
    // leaves no touches. Keys, axes and mouse buttons are not changed.
    void Frame(std::vector<Touch> touches = {}) {
        input->SetTouches(std::move(touches));
        client.Step();
    }
    // A frame without keys, then one with `key` pressed.
    void Tap(KeyCode key) {
        client.Step();
        input->Tap(key);
        client.Step();
    }
    std::vector<std::string>& Calls() { return movement->Log->Calls; }

    TestClient client;
    std::shared_ptr<ScriptedInputProvider> input = std::make_shared<ScriptedInputProvider>();
    // This and the pointers below are borrowed from objects in the scene and are null until Start
    // has filled them.
    InputManager* manager = nullptr;
    Character* character = nullptr;
    StandInMovement* movement = nullptr;
    StandInRotation* rotation = nullptr;
    StandInBattle* battle = nullptr;
    CharacterInventorySystem* inventory = nullptr;
};

TEST_F(InputManagerTest, OnTheLinuxDesktopKeysAndMouseDriveTheCharacterAndTheTouchControlsAreHidden) {
    Start(PlatformKind::LinuxPlayer);
    EXPECT_EQ(manager->CurrentInputType, InputType::Desktop);
    EXPECT_FALSE(manager->MovePad->Owner().IsActive());
    EXPECT_FALSE(manager->LookPad->Owner().IsActive());
    EXPECT_FALSE(manager->ShootingPad->Owner().IsActive());
    EXPECT_FALSE(manager->JumpButton->Owner().IsActive());
    // The fire button is the one control of the five that is expected to stay visible on the
    // desktop.
    EXPECT_TRUE(manager->ShootingButton->Owner().IsActive());

    input->Press(KeyCode::W);
    input->Press(KeyCode::D);
    input->Press(KeyCode::LeftShift);
    // With the desktop sensitivity of 2, the axes (1.5, -1) become the turn (3, -2) checked below.
    input->SetAxis("Mouse X", 1.5f);
    input->SetAxis("Mouse Y", -1);
    input->SetMouseButton(0, true);
    Frame();
    EXPECT_TRUE(movement->moving);
    EXPECT_EQ(movement->direction, Vector2(1, 1));
    EXPECT_TRUE(movement->running);
    EXPECT_FALSE(movement->jumping);
    EXPECT_EQ(rotation->turning, Vector2(3, -2));
    // Nothing fires yet, but the record says the trigger is held.
    EXPECT_TRUE(manager->LastCommands().Attack);

    // W and D are still held, so S cancels W and leaves D alone: (1, 1) becomes (1, 0).
    input->Press(KeyCode::S);
    Frame();
    EXPECT_TRUE(movement->moving);
    EXPECT_EQ(movement->direction, Vector2(1, 0));
    // Has to clear the mouse axes and button as well as the keys, since the checks below expect no
    // turn and no attack.
    input->ReleaseAll();
    Frame();
    EXPECT_FALSE(movement->moving);
    EXPECT_FALSE(movement->running);
    EXPECT_EQ(rotation->turning, Vector2(0, 0));
    EXPECT_FALSE(manager->LastCommands().Attack);
}

TEST_F(InputManagerTest, HoldingTheRightMouseButtonTogglesTheScopeOnce) {
    Start(PlatformKind::LinuxPlayer);
    input->SetMouseButton(1, true);
    // Ten is an even number on purpose of the check: a toggle on every held frame would end
    // unscoped and fail it, whereas one toggle on the first frame leaves the scope on.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_TRUE(battle->scoped);
    input->SetMouseButton(1, false);
    Frame();
    EXPECT_TRUE(battle->scoped);
    // A second press after a release is a new one and switches the scope back off.
    input->SetMouseButton(1, true);
    Frame();
    EXPECT_FALSE(battle->scoped);
}

TEST_F(InputManagerTest, NumberKeysSelectQuickSlotsFPicksUpTheViewedItemAndROnlyReloadsAFirearm) {
    Start(PlatformKind::LinuxPlayer);
    client.Run(1.1);  // the first slot is selected: the knife
    ASSERT_EQ(inventory->characterContainerSelectedSlot, 15);
    Tap(KeyCode::R);
    EXPECT_TRUE(Calls().empty()) << "a melee weapon does not reload";

    // The first F finds no target and must do nothing; the later one, with the weapon in view,
    // must pick it up. The pair shows that it is the viewed item that makes the difference.
    Tap(KeyCode::F);  // nothing viewed
    EXPECT_TRUE(Calls().empty());
    LootItem* weapon = LookAtWeapon();
    ASSERT_EQ(character->Owner().Get<CharacterInteractionSystem>()->SelectedItem(), weapon);
    Tap(KeyCode::F);
    ASSERT_TRUE(manager->LastCommands().PickUpItem);
    int slot = -1;
    // Quick slots run from 15 to 19. The search goes on to the end of the container, so that a
    // weapon put beyond them is found and then rejected by the upper bound.
    for (int s = 15; s < inventory->Container()->SlotCount(); ++s)
        if (inventory->Container()->ItemAt(s) == weapon) slot = s;
    ASSERT_GE(slot, 15) << "the weapon went to a quick slot";
    ASSERT_LE(slot, 19);
    EXPECT_TRUE(Calls().empty());

    // Turns the slot back into its number key, relying on the number keys having consecutive
    // values: slot 17 gives Alpha1 + 2, which is Alpha3.
    Tap(static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (slot - 15)));
    EXPECT_EQ(inventory->characterContainerSelectedSlot, slot);
    Tap(KeyCode::R);
    // Comparing the whole list also proves that neither the pick-up nor the slot change asked the
    // battle system for anything.
    EXPECT_EQ(Calls(), std::vector<std::string>{"ReloadWeapon"});

    // Picks a quick slot the weapon did not take: the last one, or 18 if the weapon is in 19. The
    // assertion then confirms that it is empty.
    const int empty = slot == 19 ? 18 : 19;
    ASSERT_EQ(inventory->Container()->ItemAt(empty), nullptr);
    Tap(empty == 19 ? KeyCode::Alpha5 : KeyCode::Alpha4);
    EXPECT_EQ(inventory->characterContainerSelectedSlot, empty);
    const size_t before = Calls().size();
    Tap(KeyCode::R);
    EXPECT_EQ(Calls().size(), before) << "empty hands do not reload";
    // The on-screen reload button does not ask what is in hand.
    manager->CharacterReloadWeapon();
    EXPECT_EQ(Calls().back(), "ReloadWeapon");
    EXPECT_EQ(Calls().size(), before + 1);
}

// Follows four fingers through press, drag and release. Fingers 0 to 3 stay on the move pad, look
// pad, shooting pad and jump button in that order.
TEST_F(InputManagerTest, OnAPhoneThePadsAndButtonsDriveTheCharacter) {
    Start(PlatformKind::Android);
    EXPECT_EQ(manager->CurrentInputType, InputType::Mobile);
    EXPECT_TRUE(manager->MovePad->Owner().IsActive());
    const Vector2 move{150, 150}, look{850, 150}, shoot{600, 150}, jump{850, 400};

    Frame({{0, TouchPhase::Began, move}, {1, TouchPhase::Began, look}});
    EXPECT_TRUE(movement->moving);
    EXPECT_EQ(movement->direction, Vector2(0, 0));  // pressed, not yet moved: no NaN
    // The drag (30, 40) has length 50, which gives the direction (0.6, 0.8). The look drag (10,
    // -4) times the mobile sensitivity of 0.5 gives (5, -2).
    Frame({{0, TouchPhase::Moved, move + Vector2(30, 40)}, {1, TouchPhase::Moved, look + Vector2(10, -4)}});
    EXPECT_NEAR(movement->direction.x, 0.6f, 1e-6);
    EXPECT_NEAR(movement->direction.y, 0.8f, 1e-6);
    EXPECT_EQ(rotation->turning, Vector2(5, -2));
    EXPECT_FALSE(manager->LastCommands().Attack);

    // The shooting pad takes the look and fires; the look pad's drag changes nothing meanwhile.
    Frame({{0, TouchPhase::Stationary, move + Vector2(30, 40)}, {1, TouchPhase::Moved, look + Vector2(50, 0)},
           {2, TouchPhase::Began, shoot}, {3, TouchPhase::Began, jump}});
    // The shooting pad moves by (-8, 2), which gives (-4, 1). The look pad moves by 40 in the same
    // frame and would give a turn of 20 if it still counted.
    Frame({{0, TouchPhase::Stationary, move + Vector2(30, 40)}, {1, TouchPhase::Moved, look + Vector2(90, 0)},
           {2, TouchPhase::Moved, shoot + Vector2(-8, 2)}, {3, TouchPhase::Stationary, jump}});
    EXPECT_EQ(rotation->turning, Vector2(-4, 1));
    EXPECT_TRUE(manager->LastCommands().Attack);
    EXPECT_TRUE(movement->jumping);
    EXPECT_NEAR(movement->direction.x, 0.6f, 1e-6);
    EXPECT_FALSE(battle->scoped);  // a phone has no scope key; its scope button calls CharacterUseScope
    manager->CharacterUseScope();
    EXPECT_TRUE(battle->scoped);
    int opened = 0;
    Subscription opening = CharacterInventorySystem::EventOpenInventory->Subscribe(
        [&](Character* c, LootContainer* own, LootContainer* viewed) {
            // Adds one only if all three arguments match: this character, its own container and no
            // viewed container. An event with other arguments leaves the count at 0.
            opened += c == character && own == inventory->Container() && viewed == nullptr;
        });
    manager->CharacterOpenInventory();
    EXPECT_EQ(opened, 1);

    // Finger 1 stays on the look pad without moving, so the zero turn comes from a held pad with
    // no drag, and the attack has to end although one pad is still pressed.
    Frame({{0, TouchPhase::Ended, move + Vector2(30, 40)}, {1, TouchPhase::Stationary, look + Vector2(90, 0)},
           {2, TouchPhase::Ended, shoot}, {3, TouchPhase::Ended, jump}});
    EXPECT_FALSE(movement->moving);
    EXPECT_EQ(movement->direction, Vector2(0, 0));
    EXPECT_FALSE(movement->jumping);
    EXPECT_EQ(rotation->turning, Vector2(0, 0));
    EXPECT_FALSE(manager->LastCommands().Attack);
}

TEST_F(InputManagerTest, OnceTheCharacterIsGoneTheMappingGoesOnAndCallsNothing) {
    Start(PlatformKind::LinuxPlayer);
    input->Press(KeyCode::W);
    Frame();
    ASSERT_TRUE(movement->moving);
    client.GetScene().Destroy(&character->Owner());
    Frame();
    // These inputs cover reload, pick-up, slot choice and scope, the commands that would otherwise
    // reach for the character's systems or inventory.
    input->Press(KeyCode::R);
    input->Tap(KeyCode::F);
    input->Tap(KeyCode::Alpha2);
    input->SetMouseButton(1, true);
    EXPECT_NO_THROW(Frame());
    EXPECT_TRUE(manager->LastCommands().Move);
    EXPECT_NO_THROW(manager->CharacterReloadWeapon());
    EXPECT_NO_THROW(manager->CharacterUseScope());
    EXPECT_NO_THROW(manager->CharacterOpenInventory());
}

TEST_F(InputManagerTest, OnlyTheLocalPlayersSpawnIsTaken) {
    Start(PlatformKind::LinuxPlayer);
    // Spawned after the local player and from the same template, so a manager that simply took the
    // latest spawn would now drive this one.
    SceneObject* other = RoomClient::Instantiate(STAND_IN_PLAYER, Vector3(30, 20, 30), Math::Identity());
    client.Step();
    ASSERT_FALSE(other->Get<Character>()->IsLocalPlayer);
    input->Press(KeyCode::W);
    Frame();
    EXPECT_TRUE(movement->moving);
    EXPECT_FALSE(other->Get<StandInMovement>()->moving);
}

TEST(InputManagerPlatform, TheInputKindFollowsThePlatformUnlessMobileIsForced) {
    struct Case {
        bool forced;
        PlatformKind platform;
        InputType editor, scene, expected;
    };
    const InputType D = InputType::Desktop, M = InputType::Mobile;
    // Each row reads: forced, platform, editor setting, scene setting, expected. Linux and Windows
    // give Desktop and Android gives Mobile against both settings; the editor follows its own
    // setting; OSX and iPhone follow the scene's. Forcing gives Mobile even where both settings
    // say Desktop.
    const Case cases[] = {
        {false, PlatformKind::LinuxPlayer, M, M, D},   {false, PlatformKind::WindowsPlayer, M, M, D},
        {false, PlatformKind::Editor, M, D, M},        {false, PlatformKind::Editor, D, M, D},
        {false, PlatformKind::Android, D, D, M},       {false, PlatformKind::OSXPlayer, M, D, D},
        {false, PlatformKind::OSXPlayer, D, M, M},     {false, PlatformKind::IPhonePlayer, D, D, D},
        {false, PlatformKind::IPhonePlayer, D, M, M},  {true, PlatformKind::LinuxPlayer, D, D, M},
        {true, PlatformKind::WindowsPlayer, D, D, M},  {true, PlatformKind::Editor, D, D, M},
        {true, PlatformKind::OSXPlayer, D, D, M},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "forced " << c.forced << ", platform " << static_cast<int>(c.platform));
        EXPECT_EQ(InputManager::ChooseInputType(c.forced, c.platform, c.editor, c.scene), c.expected);
    }
}

}  // namespace
