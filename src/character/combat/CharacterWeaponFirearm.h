#pragma once

#include <vector>

#include "character/combat/CharacterWeaponV2.h"
#include "platform/engine/Object.h"

class AudioSource;
class ParticleSystem;
class SceneObject;

// A firearm's tuning and counters: cartridges loaded, spread, when it may
// fire again and which shot sound comes next. It answers whether it is ready
// and keeps the counters; the combat system decides when to fire and casts the shot.
class CharacterWeaponFirearm : public CharacterWeaponV2 {
public:
    static constexpr const char* NO_AMMUNITION_ERROR = "Can't shoot without ammunition";
    static constexpr const char* TOO_MUCH_AMMO_ERROR = "Too much ammo";
    static constexpr int MUZZLE_FLASH_PARTICLES = 20;

    Ref<SceneObject> meshRenderer;
    Ref<ParticleSystem> shootingEffects;
    Ref<AudioSource> takeSound;
    Ref<AudioSource> reloadingSound;
    std::vector<Ref<AudioSource>> shootingSounds;
    ::ItemId ammoId = ::ItemId::Item_NO_ITEM_00;
    float shootingDamage = 10;
    // Shots per second; above zero.
    float shootingSpeed = 1;
    float reloadingTime = 1;
    int ammoMaximum = 1;
    int ammoCurrent = 0;
    float spreadMinimum = 0;
    float spreadMaximum = 0;
    float spreadCurrent = 0;

    ::ItemId AmmoId() const { return ammoId; }
    float ShootingDamage() const { return shootingDamage; }
    float ShootingSpeed() const { return shootingSpeed; }
    float ReloadingTime() const { return reloadingTime; }
    int AmmoMaximum() const { return ammoMaximum; }
    int AmmoCurrent() const { return ammoCurrent; }
    float SpreadMinimum() const { return spreadMinimum; }
    float SpreadMaximum() const { return spreadMaximum; }
    float SpreadCurrent() const { return spreadCurrent; }
    double NextShotTime() const { return _nextShotTime; }
    int NextShotSound() const { return _nextShotSound; }

    virtual void Take();
    virtual void Hide();
    // One shot's bookkeeping. The owner's copy refuses a shot at zero
    // (std::logic_error, NO_AMMUNITION_ERROR) and changes nothing; another
    // client's copy, whose count drifted, keeps zero and fires.
    virtual void Shot();
    // Negative counts become 0.
    virtual void SetAmmo(int ammo);
    virtual void StartReload();
    // Adds `ammo`. Past the magazine the owner's copy keeps the sum and
    // reports TOO_MUCH_AMMO_ERROR (std::logic_error); another client's copy fills the magazine.
    virtual void EndReload(int ammo);
    virtual void DiscardSpray();
    // True when game time is later than the time of the next shot.
    bool IsReady() const;

protected:
    int _nextShotSound = 0;
    double _nextShotTime = 0;
};
