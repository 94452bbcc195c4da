#pragma once

class CharacterWeaponV2;

// A character's combat: the weapon in hand, shooting and attack state, item
// use, scope, reload, revive, refuel and repair. No implementation exists yet.
class ICharacterBattleSystem {
public:
    virtual ~ICharacterBattleSystem() = default;

    virtual CharacterWeaponV2* SelectedWeapon() const = 0;
    virtual bool IsShooting() const = 0;
    virtual bool IsAttack() const = 0;
    // The fire input of this frame.
    virtual void UseItem(bool value) = 0;
    // A press of the scope control.
    virtual void UseScope(bool value) = 0;
    virtual void ReloadWeapon() = 0;
    virtual void CatchUpCharacter() = 0;
    virtual void FillVehicleCar() = 0;
    virtual void RepairVehicleCar() = 0;
};
