/*
 * Times melee swings and plays the sound for what was hit. Attack sets the next swing time, which
 * IsReady tests; neither plays a sound.
 */
#include "character/combat/CharacterWeaponMelee.h"

#include "platform/audio/AudioSource.h"
#include "platform/engine/Time.h"

namespace {
void PlayIfSet(const Ref<AudioSource>& sound) {
    if (sound) sound->Play();
}
}  // namespace

// At a speed of 2 the next swing waits 0.5 seconds.
void CharacterWeaponMelee::Attack() { _nextAttackTime = Time::GameTime() + (attackSpeed > 0 ? 1.0 / attackSpeed : 0.0); }

bool CharacterWeaponMelee::IsReady() const { return Time::GameTime() > _nextAttackTime; }

void CharacterWeaponMelee::PlayDamageCharacterSound() { PlayIfSet(damageCharacterSound); }
void CharacterWeaponMelee::PlayDamageVehicleSound() { PlayIfSet(damageVehicleSound); }
void CharacterWeaponMelee::PlayDamageMapSound() { PlayIfSet(damageMapSound); }
void CharacterWeaponMelee::PlayDamageEmptySound() { PlayIfSet(damageEmptySound); }
