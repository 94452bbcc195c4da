#pragma once

#include <optional>
#include <vector>

#include "platform/engine/Math.h"

// What the player's hands ask of the local character in one frame, in the
// order the input manager passes it on. It says what was asked even where the
// character has no system to do it yet.
struct InputCommands {
    // Quick slots to select, one per number key pressed, in key order.
    std::vector<int> SelectSlots;
    bool PickUpItem = false;
    bool LeaveVehicle = false;
    bool EnterVehicle = false;
    bool FillVehicleCar = false;
    bool RepairVehicleCar = false;
    bool ReloadWeapon = false;
    // The moving flag and the direction (x right, y forward); a desktop diagonal is not normalised.
    bool Move = false;
    Vector2 MoveDirection{0, 0};
    bool Run = false;
    bool Jump = false;
    // The look input, scaled by the sensitivities.
    Vector2 Rotate{0, 0};
    // The fire input, held.
    bool Attack = false;
    // The scope control's state this frame; none where the input kind has no scope control.
    std::optional<bool> UseScope;

    friend bool operator==(const InputCommands&, const InputCommands&) = default;
};
