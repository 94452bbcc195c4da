#pragma once

#include <bitset>

#include "character/items/ItemType.h"
#include "hud/InputCommands.h"
#include "platform/engine/Math.h"
#include "platform/input/KeyCode.h"

// The keys, mouse buttons (as Mouse0 and up) and mouse movement of one frame.
struct DesktopInputFrame {
    std::bitset<KEY_CODE_COUNT> Held;
    // Went down this frame.
    std::bitset<KEY_CODE_COUNT> Pressed;
    // "Mouse X", "Mouse Y".
    Vector2 Mouse{0, 0};

    bool IsHeld(KeyCode key) const;
    bool IsPressed(KeyCode key) const;
    // Held, and pressed this frame.
    DesktopInputFrame& Press(KeyCode key);
    DesktopInputFrame& Hold(KeyCode key);

    // The current client's input this frame.
    static DesktopInputFrame FromInput();
};

// What one touch pad reports this frame.
struct PadReading {
    bool IsPressed = false;
    Vector2 InputData{0, 0};
    Vector2 InputDataDelta{0, 0};
    // The movement stick only.
    bool IsRun = false;
};

// The touch pads and buttons of the match screen this frame.
struct TouchControlsReading {
    PadReading MovePad;
    PadReading LookPad;
    PadReading ShootingPad;
    bool JumpButtonPressed = false;
    bool ShootingButtonPressed = false;
};

// What the character offers the keys this frame: the interaction scan's
// selections, its car seat and the kind of weapon in its hands.
struct InputTargets {
    bool HasSelectedItem = false;
    bool IsInVehicle = false;
    bool HasSelectedCar = false;
    bool HasSelectedCarForFuel = false;
    bool HasSelectedCarForRepair = false;
    // NoType when there is no selected weapon.
    ItemType SelectedWeaponType = ItemType::NoType;
};

// The look factors: the input kind's own (a tuning value) times the player's setting.
struct InputSensitivity {
    float Desktop = 1;
    float Mobile = 1;
    float Game = 1;
};

// Turns one frame of the player's hands into the commands for the local character.
class InputMapping {
public:
    // The five quick slots that the number keys 1 to 5 select.
    static constexpr int FIRST_QUICK_SLOT = 15;

    static InputCommands Desktop(const DesktopInputFrame& frame, const InputTargets& targets,
                                 const InputSensitivity& sensitivity);
    static InputCommands Mobile(const TouchControlsReading& controls, const InputSensitivity& sensitivity);

    // The unit vector of `v`; (0, 0) for a zero, or not finite, vector.
    static Vector2 Normalized(Vector2 v);
};
