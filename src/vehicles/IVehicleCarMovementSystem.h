#pragma once

#include "platform/engine/Math.h"

// A car's driving component: the motor and the driver's input (none exists
// yet; the car root calls it through this interface once it does).
class IVehicleCarMovementSystem {
public:
    virtual ~IVehicleCarMovementSystem() = default;

    // The motor is running.
    virtual bool IsLaunched() const = 0;
    // Begins the start sequence; does nothing without fuel.
    virtual void StartMotor() = 0;
    virtual void StopMotor() = 0;
    // x steering (right positive), y throttle (forward positive), each -1..1.
    virtual void SetInput(const Vector2& input) = 0;
};
