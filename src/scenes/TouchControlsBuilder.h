#pragma once

#include "platform/engine/DataFile.h"
#include "platform/engine/Object.h"

class InputManager;
class MovementVirtualPad;
class UIRect;
class VirtualButton;
class VirtualPad;

// The match screen's touch controls and the input manager's tuning, for the
// screen's data file to embed.
struct TouchControlsSettings {
    float DesktopSens = 1;
    float MobileSens = 0.3f;
    bool IsForcedMobileInput = false;
    bool DynamicSprites = true;
    // Canvas units (see VirtualPad and MovementVirtualPad).
    float MoveMaxDistance = 90;
    float RunButtonDistance = 150;
    static void Describe(DataSchema<TouchControlsSettings>& s);
};

// What Build made, for the screen to keep.
struct TouchControls {
    Ref<MovementVirtualPad> MovePad;
    Ref<VirtualPad> LookPad;
    Ref<VirtualPad> ShootingPad;
    Ref<VirtualButton> JumpButton;
    Ref<VirtualButton> ShootingButton;
    Ref<InputManager> Manager;
};

// Places the movement stick (lower left), the look pad (right half), the
// shooting pad and the jump button (lower right) and the fire button (left,
// above the stick) under `screen`, and the input manager that reads them on
// an object of its own.
class TouchControlsBuilder {
public:
    static TouchControls Build(UIRect& screen, const TouchControlsSettings& settings);
};
