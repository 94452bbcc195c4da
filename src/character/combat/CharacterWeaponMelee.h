#pragma once

#include "character/combat/CharacterWeaponV2.h"
#include "platform/engine/Object.h"

class AudioSource;

// A melee weapon's tuning, its swing rate and the sounds of what a swing hits.
class CharacterWeaponMelee : public CharacterWeaponV2 {
public:
    // Radius of the sphere a swing sweeps.
    static constexpr float ATTACK_RADIUS = 0.8f;

    // Any of them may be absent.
    Ref<AudioSource> damageCharacterSound;
    Ref<AudioSource> damageVehicleSound;
    Ref<AudioSource> damageMapSound;
    Ref<AudioSource> damageEmptySound;
    float attackDamage = 10;
    // Swings per second; above zero.
    float attackSpeed = 1;
    float attackDistance = 1;

    float AttackDamage() const { return attackDamage; }
    float AttackSpeed() const { return attackSpeed; }
    float AttackDistance() const { return attackDistance; }
    double NextAttackTime() const { return _nextAttackTime; }

    virtual void Attack();
    // True when game time is later than the time of the next swing.
    bool IsReady() const;
    void PlayDamageCharacterSound();
    void PlayDamageVehicleSound();
    void PlayDamageMapSound();
    void PlayDamageEmptySound();

protected:
    double _nextAttackTime = 0;
};
