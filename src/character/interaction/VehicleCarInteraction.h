#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class VehicleCar;

// Marks one seat of a car (0 = the driver's).
class VehicleCarInteraction : public CharacterInteraction {
public:
    Ref<::VehicleCar> vehicleCar;
    int vehicleCarSlot = 0;

    ::VehicleCar* VehicleCar() const { return vehicleCar.Get(); }
    int VehicleCarSlot() const { return vehicleCarSlot; }
};
