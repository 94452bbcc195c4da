#pragma once

// The one timed action a character may run at a time.
enum class CharacterAction {
    NoAction = 0,
    LockAction = 1,
    ReloadingWeapon = 2,
    GrenadeThrow = 3,
    HealthRecovery = 4,
    CatchUpCharacter = 5,
    FillVehicleCar = 6,
    RepairVehicleCar = 7,
};
