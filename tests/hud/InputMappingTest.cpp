/*
 * Checks the mapping from one frame of raw input to a record of commands, with no scene or
 * character involved. The desktop tests build a frame from held or freshly pressed keys, add the
 * targets on offer and the sensitivity, and compare the commands that come out. The mobile tests
 * do the same from readings of the pads and buttons. Most cases sit in tables whose row name is
 * put in the failure trace, so a new rule usually needs just another row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hud/InputMapping.h"

namespace {

// Lets a case leave out what it does not care about: by default no targets are set and the
// sensitivity keeps its own defaults.
InputCommands Desktop(const DesktopInputFrame& frame, const InputTargets& targets = {},
                      const InputSensitivity& sensitivity = {}) {
    return InputMapping::Desktop(frame, targets, sensitivity);
}

// Keys that are down but did not go down in this frame. Commands that answer to a press must
// ignore them, which is what the rows held from an earlier frame check.
DesktopInputFrame Holding(std::initializer_list<KeyCode> keys) {
    DesktopInputFrame frame;
    for (KeyCode key : keys) frame.Hold(key);
    return frame;
}

// Keys that go down in this very frame, as opposed to those from Holding.
DesktopInputFrame Pressing(std::initializer_list<KeyCode> keys) {
    DesktopInputFrame frame;
    for (KeyCode key : keys) frame.Press(key);
    return frame;
}

// Each key adds a unit step to the direction, while the move flag depends on a key being down and
// not on the sum. W, S and D give 1 - 1 = 0 forward and 1 sideways, so (1, 0); W and S alone give
// (0, 0) and still move.
TEST(InputMappingDesktop, MovementKeysAddUpWithoutNormalisingAndAnyOfThemMoves) {
    struct Case {
        std::string name;
        DesktopInputFrame frame;
        bool move;
        Vector2 direction;
    };
    const Case cases[] = {
        {"none", {}, false, {0, 0}},
        {"W", Holding({KeyCode::W}), true, {0, 1}},
        {"S", Holding({KeyCode::S}), true, {0, -1}},
        {"A", Holding({KeyCode::A}), true, {-1, 0}},
        {"W+S cancel but still move", Holding({KeyCode::W, KeyCode::S}), true, {0, 0}},
        {"A+D", Holding({KeyCode::A, KeyCode::D}), true, {0, 0}},
        {"W+D diagonal", Holding({KeyCode::W, KeyCode::D}), true, {1, 1}},
        {"S+A diagonal", Holding({KeyCode::S, KeyCode::A}), true, {-1, -1}},
        {"all four", Holding({KeyCode::W, KeyCode::S, KeyCode::A, KeyCode::D}), true, {0, 0}},
        {"W+S+D", Holding({KeyCode::W, KeyCode::S, KeyCode::D}), true, {1, 0}},
        {"arrows are not movement keys", Holding({KeyCode::UpArrow}), false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCommands commands = Desktop(c.frame);
        EXPECT_EQ(commands.Move, c.move);
        // Exact comparison is fine here, since the sums are small whole numbers.
        EXPECT_EQ(commands.MoveDirection, c.direction);
    }
}

// The slot is 15 plus the key's place in the row, so Alpha2 gives 16.
TEST(InputMappingDesktop, NumberKeysOneToFiveSelectQuickSlotsFifteenToNineteenInKeyOrder) {
    struct Case {
        std::string name;
        DesktopInputFrame frame;
        std::vector<int> slots;
    };
    const Case cases[] = {
        {"1", Pressing({KeyCode::Alpha1}), {15}},
        {"2", Pressing({KeyCode::Alpha2}), {16}},
        {"3", Pressing({KeyCode::Alpha3}), {17}},
        {"4", Pressing({KeyCode::Alpha4}), {18}},
        {"5", Pressing({KeyCode::Alpha5}), {19}},
        {"5 and 2 together: each, in key order, so the highest wins", Pressing({KeyCode::Alpha5, KeyCode::Alpha2}), {16, 19}},
        {"all five", Pressing({KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4, KeyCode::Alpha5}),
         {15, 16, 17, 18, 19}},
        {"held from an earlier frame", Holding({KeyCode::Alpha3}), {}},
        {"6 and 0 select nothing", Pressing({KeyCode::Alpha6, KeyCode::Alpha0}), {}},
        {"keypad 1 is not a slot key", Pressing({KeyCode::Keypad1}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares order as well as content. The row that presses 5 before 2 still expects 16
        // before 19, so the result must not depend on the order in which keys were recorded.
        EXPECT_EQ(Desktop(c.frame).SelectSlots, c.slots);
    }
}

// Targets are independent of each other: one press of F can set several commands at once, and none
// of them shuts out another. Entering a car is kept apart on E, so F never sets it in these rows.
TEST(InputMappingDesktop, OneFPressDoesEveryActionWhoseTargetIsOfferedAndRReloadsOnlyAFirearm) {
    struct Case {
        std::string name;
        DesktopInputFrame frame;
        InputTargets targets;
        // The six flags at the end of each row follow this order. An item with a fuel car expects
        // pickUp and fill, written as true, false, false, true, false, false.
        bool pickUp, leave, enter, fill, repair, reload;
    };
    InputTargets itemAndFuelCar;
    itemAndFuelCar.HasSelectedItem = true;
    itemAndFuelCar.HasSelectedCarForFuel = true;
    InputTargets everything;
    // Sets the seated flag together with a car to enter, so the row for F shows that leaving is
    // asked for and entering is not.
    everything.HasSelectedItem = everything.IsInVehicle = everything.HasSelectedCar = true;
    everything.HasSelectedCarForFuel = everything.HasSelectedCarForRepair = true;
    InputTargets seated;
    seated.IsInVehicle = true;
    InputTargets car;
    car.HasSelectedCar = true;
    InputTargets repairCar;
    repairCar.HasSelectedCarForRepair = true;
    // Sets the type in hand and nothing else, so a reload in these rows can come from that type
    // alone.
    auto holdingWeapon = [](ItemType type) {
        InputTargets t;
        t.SelectedWeaponType = type;
        return t;
    };
    const Case cases[] = {
        {"F with an item and a fuel car: pick up and refuel", Pressing({KeyCode::F}), itemAndFuelCar, true, false, false, true, false, false},
        {"F with every target offered", Pressing({KeyCode::F}), everything, true, true, false, true, true, false},
        {"F seated leaves the car", Pressing({KeyCode::F}), seated, false, true, false, false, false, false},
        {"F with nothing offered", Pressing({KeyCode::F}), {}, false, false, false, false, false, false},
        {"F held from an earlier frame", Holding({KeyCode::F}), everything, false, false, false, false, false, false},
        {"F with a car to sit in does not enter", Pressing({KeyCode::F}), car, false, false, false, false, false, false},
        {"E with a car to sit in enters", Pressing({KeyCode::E}), car, false, false, true, false, false, false},
        {"E with no car", Pressing({KeyCode::E}), itemAndFuelCar, false, false, false, false, false, false},
        {"F with a car to repair", Pressing({KeyCode::F}), repairCar, false, false, false, false, true, false},
        {"R with a firearm reloads", Pressing({KeyCode::R}), holdingWeapon(ItemType::Weapon), false, false, false, false, false, true},
        {"R with a melee weapon", Pressing({KeyCode::R}), holdingWeapon(ItemType::WeaponMelee), false, false, false, false, false, false},
        {"R with empty hands", Pressing({KeyCode::R}), holdingWeapon(ItemType::NoType), false, false, false, false, false, false},
        {"R with a medkit", Pressing({KeyCode::R}), holdingWeapon(ItemType::Medical), false, false, false, false, false, false},
        {"R held from an earlier frame", Holding({KeyCode::R}), holdingWeapon(ItemType::Weapon), false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputCommands commands = Desktop(c.frame, c.targets);
        EXPECT_EQ(commands.PickUpItem, c.pickUp);
        EXPECT_EQ(commands.LeaveVehicle, c.leave);
        EXPECT_EQ(commands.EnterVehicle, c.enter);
        EXPECT_EQ(commands.FillVehicleCar, c.fill);
        EXPECT_EQ(commands.RepairVehicleCar, c.repair);
        EXPECT_EQ(commands.ReloadWeapon, c.reload);
    }
}

// The mouse (2, -3) times 0.5 gives (1, -1.5). Had the mobile value of 10 been used, the result
// would be (20, -30).
TEST(InputMappingDesktop, MouseAndHeldKeysDriveLookRunJumpFireAndTheScopePress) {
    DesktopInputFrame frame = Holding({KeyCode::LeftShift, KeyCode::Space, KeyCode::Mouse0});
    frame.Mouse = {2, -3};
    InputSensitivity sensitivity;
    sensitivity.Desktop = 0.5f;
    sensitivity.Mobile = 10;  // not the desktop's
    InputCommands held = Desktop(frame, {}, sensitivity);
    EXPECT_TRUE(held.Run);
    EXPECT_TRUE(held.Jump);
    EXPECT_TRUE(held.Attack);
    EXPECT_EQ(held.Rotate, Vector2(1, -1.5f));
    EXPECT_EQ(held.UseScope, false);  // asked every frame, with the pressed state

    // The scope answers to the press and not to the hold, unlike fire on the other mouse button.
    EXPECT_EQ(Desktop(Pressing({KeyCode::Mouse1})).UseScope, true);
    EXPECT_EQ(Desktop(Holding({KeyCode::Mouse1})).UseScope, false);
    // An idle desktop frame equals a default record except for the scope, which the desktop sets
    // to false while the mobile mapping leaves it without a value.
    InputCommands idle;
    idle.UseScope = false;
    EXPECT_EQ(Desktop({}), idle);
}

// Here data is the stick's offset, which gives the move direction, and delta is the drag within
// the frame, which gives the turn.
PadReading Pad(bool pressed, Vector2 data, Vector2 delta = {0, 0}, bool run = false) { return {pressed, data, delta, run}; }

// Length must not change the direction: (30, 40) has length 50 and gives (0.6, 0.8). A pressed
// stick counts as moving even when its direction is zero.
TEST(InputMappingMobile, TheStickMovesByItsUnitDirectionAndAZeroStickGivesZeroWithoutNaN) {
    struct Case {
        std::string name;
        PadReading stick;
        bool move;
        Vector2 direction;
        bool run;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The extreme rows defeat a plain float length. Squaring 1e-30 underflows to 0 and squaring
    // 3e38 overflows to infinity, yet both must still give a unit direction. An infinite offset
    // has no usable direction, as infinity divided by infinity is NaN, so zero is expected.
    const Case cases[] = {
        {"idle", {}, false, {0, 0}, false},
        {"pressed and not moved", Pad(true, {0, 0}), true, {0, 0}, false},
        {"3-4-5", Pad(true, {30, 40}), true, {0.6f, 0.8f}, false},
        {"tiny drag", Pad(true, {1e-30f, 0}), true, {1, 0}, false},
        {"far past the knob's limit", Pad(true, {-3e38f, 0}), true, {-1, 0}, false},
        {"in the run zone", Pad(true, {0, 90}, {}, true), true, {0, 1}, true},
        {"not finite", Pad(true, {inf, 1}), true, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchControlsReading controls;
        controls.MovePad = c.stick;
        InputCommands commands = InputMapping::Mobile(controls, {});
        EXPECT_EQ(commands.Move, c.move);
        EXPECT_FALSE(std::isnan(commands.MoveDirection.x) || std::isnan(commands.MoveDirection.y));
        // A tolerance is needed because 0.6 and 0.8 have no exact float form.
        EXPECT_NEAR(commands.MoveDirection.x, c.direction.x, 1e-6);
        EXPECT_NEAR(commands.MoveDirection.y, c.direction.y, 1e-6);
        EXPECT_EQ(commands.Run, c.run);
        // No value means that the scope is not asked for at all, which differs from the false that
        // the desktop sends. Touch readings do not choose slots either.
        EXPECT_EQ(commands.UseScope, std::nullopt);
        EXPECT_TRUE(commands.SelectSlots.empty());
    }
}

// The turn comes from one pad's delta times 3, never from the sum of both. The look pad's (2, -1)
// gives (6, -3), and its offset of (9, 9) must not matter.
TEST(InputMappingMobile, TheShootingPadAimsAndFiresWhileHeldTheLookPadOnlyAims) {
    struct Case {
        std::string name;
        PadReading look, shooting;
        bool button, jump;
        Vector2 rotate;
        bool attack;
    };
    // In the row with both pads the shooting pad is held still: its zero delta must win over the
    // look pad's (5, 5), which would give (15, 15). The fire button attacks without taking over
    // the aim, so there the look pad's (1, 0) still gives (3, 0).
    const Case cases[] = {
        {"nothing", {}, {}, false, false, {0, 0}, false},
        {"look pad", Pad(true, {9, 9}, {2, -1}), {}, false, false, {6, -3}, false},
        {"shooting pad", {}, Pad(true, {9, 9}, {1, 1}), false, false, {3, 3}, true},
        {"both: the shooting pad's delta wins", Pad(true, {}, {5, 5}), Pad(true, {}, {0, 0}), false, false, {0, 0}, true},
        {"fire button with the look pad", Pad(true, {}, {1, 0}), {}, true, false, {3, 0}, true},
        {"jump button", {}, {}, false, true, {0, 0}, false},
    };
    InputSensitivity sensitivity;
    sensitivity.Mobile = 3;
    sensitivity.Desktop = 100;  // not the phone's
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TouchControlsReading controls;
        controls.LookPad = c.look;
        controls.ShootingPad = c.shooting;
        controls.ShootingButtonPressed = c.button;
        controls.JumpButtonPressed = c.jump;
        InputCommands commands = InputMapping::Mobile(controls, sensitivity);
        EXPECT_EQ(commands.Rotate, c.rotate);
        EXPECT_EQ(commands.Attack, c.attack);
        EXPECT_EQ(commands.Jump, c.jump);
        // The move pad is left idle in every row, so neither aiming, firing nor jumping may count
        // as movement.
        EXPECT_FALSE(commands.Move);
    }
}

}  // namespace
