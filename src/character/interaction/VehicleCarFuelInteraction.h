/*
 * The marker hands out its car as a plain pointer, null once that car is destroyed.
 */
#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class VehicleCar;

// Marks a car to refuel.
class VehicleCarFuelInteraction : public CharacterInteraction {
public:
    Ref<::VehicleCar> vehicleCar;

    ::VehicleCar* VehicleCar() const { return vehicleCar.Get(); }
};
