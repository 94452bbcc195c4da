/*
 * Runs a firearm's counters, sounds and muzzle flash. Shot spends a cartridge and sets the time
 * that IsReady compares with game time, while SetAmmo and EndReload change the same cartridge
 * count. Counter errors are thrown on the owner's copy and smoothed over on other copies.
 */
#include "character/combat/CharacterWeaponFirearm.h"

#include <limits>
#include <stdexcept>

#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/particles/ParticleSystem.h"

void CharacterWeaponFirearm::Take() {
    if (takeSound) takeSound->Play();
    if (meshRenderer) meshRenderer->SetActive(true);
}

void CharacterWeaponFirearm::Hide() {
    if (meshRenderer) meshRenderer->SetActive(false);
}

void CharacterWeaponFirearm::Shot() {
    if (ammoCurrent <= 0) {
        if (OnOwnersCopy()) throw std::logic_error(NO_AMMUNITION_ERROR);
        ammoCurrent = 0;
    } else {
        ammoCurrent -= 1;
    }
    if (!shootingSounds.empty()) {
        // Wraps the index: three sounds play as 0, 1, 2, then 0 again.
        if (_nextShotSound < 0 || _nextShotSound >= static_cast<int>(shootingSounds.size())) _nextShotSound = 0;
        if (const Ref<AudioSource>& sound = shootingSounds[static_cast<size_t>(_nextShotSound)]) sound->Play();
        _nextShotSound += 1;
    }
    // A speed of 4 gives a wait of 0.25 seconds; zero or less gives none and avoids the division.
    _nextShotTime = Time::GameTime() + (shootingSpeed > 0 ? 1.0 / shootingSpeed : 0.0);
    if (shootingEffects) shootingEffects->Emit(MUZZLE_FLASH_PARTICLES);
}

void CharacterWeaponFirearm::SetAmmo(int ammo) { ammoCurrent = ammo < 0 ? 0 : ammo; }

void CharacterWeaponFirearm::StartReload() {
    if (reloadingSound) reloadingSound->Play();
}

void CharacterWeaponFirearm::EndReload(int ammo) {
    // Summed in a wider type so that a large `ammo` cannot overflow int.
    long long sum = static_cast<long long>(ammoCurrent) + ammo;
    if (sum < 0) sum = 0;
    if (sum > ammoMaximum && !OnOwnersCopy()) sum = ammoMaximum;
    ammoCurrent = sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(sum);
    if (ammoCurrent > ammoMaximum) throw std::logic_error(TOO_MUCH_AMMO_ERROR);
}

void CharacterWeaponFirearm::DiscardSpray() { spreadCurrent = spreadMinimum; }

bool CharacterWeaponFirearm::IsReady() const { return Time::GameTime() > _nextShotTime; }
