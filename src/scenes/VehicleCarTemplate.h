#pragma once

#include "scenes/CarSettings.h"

// The car template "VehicleCar": a rigid body with its body box on the car
// layer (26) and a trigger box of the same size on the vehicle hit layer
// (19), the car root, the seat point, the two leave points, and the seat,
// refuel and repair markers on the interaction layer (17).
class VehicleCarTemplate {
public:
    static constexpr const char* NAME = "VehicleCar";
    static constexpr int BODY_LAYER = 26;
    static constexpr int HIT_LAYER = 19;

    // Registers the template once, from data/car.json.
    static void Register();
    static void Register(const CarSettings& settings);
};
