/*
 * Gives a character one weapon component for each item kind, each on its own child object. Build
 * looks a kind up as a firearm, then as a melee weapon, and falls back to a plain component. A
 * firearm passes through AddFirearm, which picks the class and sets what is particular to it, then
 * TuneFirearm, which fills the shared fields. The held-item models in `view` must exist before
 * Build runs, because firearms take their reference from there.
 */
#include "scenes/CharacterWeaponsTemplate.h"

#include <string>

#include "character/CharacterView.h"
#include "character/combat/CharacterWeaponBallistic.h"
#include "character/combat/CharacterWeaponMelee.h"
#include "character/combat/CharacterWeaponMultiShot.h"
#include "character/combat/CharacterWeaponSingleShot.h"
#include "character/items/ItemId.h"
#include "character/items/ItemType.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/particles/ParticleSystem.h"

namespace {
// Adds a new source on each call, so the sounds of one weapon sit side by side: a firearm with 3
// shot sounds carries 5 sources (take, reload and the shots).
AudioSource* Sound(SceneObject& weapon, const std::string& clip) {
    auto* source = weapon.Add<AudioSource>();
    source->Clip = AudioClip{clip};
    return source;
}

// A Kind other than the two tested here becomes a single-shot weapon. A ballistic weapon takes its
// shell instead of a shooting distance.
CharacterWeaponFirearm* AddFirearm(SceneObject& object, const FirearmSetting& f) {
    if (f.Kind == "MultiShot") {
        auto* w = object.Add<CharacterWeaponMultiShot>();
        w->shootingDistance = f.Distance;
        w->shootingShellCount = f.Pellets;
        return w;
    }
    if (f.Kind == "Ballistic") {
        auto* w = object.Add<CharacterWeaponBallistic>();
        w->shell = f.Shell;
        return w;
    }
    auto* w = object.Add<CharacterWeaponSingleShot>();
    w->shootingDistance = f.Distance;
    w->spreadIncrease = f.SpreadIncrease;
    w->spreadDecrease = f.SpreadDecrease;
    return w;
}

void TuneFirearm(CharacterWeaponFirearm& w, SceneObject& object, const FirearmSetting& f, const CharacterView& view) {
    const std::string name = "weapon" + std::to_string(f.Id);
    // The item kind is the index into the view's models; with 10 models, kind 12 gets an empty
    // reference instead of a read past the end.
    w.meshRenderer = static_cast<size_t>(f.Id) < view.items.size() ? view.items[static_cast<size_t>(f.Id)] : Ref<SceneObject>();
    auto* flash = object.Add<ParticleSystem>();
    flash->PlayOnCreate = false;
    flash->Loop = false;
    // With a rate of 0 and no loop or autoplay, time alone emits no flash.
    flash->RateOverTime = 0;
    flash->StartLifetime = 0.05f;
    w.shootingEffects = flash;
    w.takeSound = Sound(object, name + "_take");
    w.reloadingSound = Sound(object, name + "_reload");
    // Clips count from 0: kind 5 with ShotSounds 2 uses "weapon5_shot0" and "weapon5_shot1".
    for (int i = 0; i < f.ShotSounds; ++i) w.shootingSounds.emplace_back(Sound(object, name + "_shot" + std::to_string(i)));
    w.ammoId = static_cast<ItemId>(f.AmmoId);
    w.shootingDamage = f.Damage;
    w.shootingSpeed = f.ShotsPerSecond;
    w.reloadingTime = f.ReloadTime;
    w.ammoMaximum = f.Magazine;
    w.spreadMinimum = f.SpreadMinimum;
    w.spreadMaximum = f.SpreadMaximum;
    // The spread starts at its narrowest.
    w.spreadCurrent = f.SpreadMinimum;
}

void TuneMelee(CharacterWeaponMelee& w, SceneObject& object, const MeleeSetting& m) {
    const std::string name = "melee" + std::to_string(m.Id);
    w.damageCharacterSound = Sound(object, name + "_character");
    w.damageVehicleSound = Sound(object, name + "_vehicle");
    w.damageMapSound = Sound(object, name + "_map");
    w.damageEmptySound = Sound(object, name + "_empty");
    w.attackDamage = m.Damage;
    w.attackSpeed = m.SwingsPerSecond;
    w.attackDistance = m.Distance;
}
}  // namespace

void CharacterWeaponsTemplate::Build(SceneObject& parent, const WeaponsSettings& weapons, const CharacterView& view) {
    SceneObject* all = parent.GetScene().CreateObject(WEAPONS_OBJECT, &parent.GetTransform());
    // No kind is skipped, so a child's position under the weapons object equals its kind.
    for (int id = 0; id < ITEM_ID_COUNT; ++id) {
        SceneObject* object = parent.GetScene().CreateObject("Weapon" + std::to_string(id), &all->GetTransform());
        CharacterWeaponV2* weapon = nullptr;
        // Firearms are looked up first, so a kind found in both tables becomes a firearm.
        if (const FirearmSetting* f = weapons.FindFirearm(id)) {
            CharacterWeaponFirearm* firearm = AddFirearm(*object, *f);
            TuneFirearm(*firearm, *object, *f, view);
            weapon = firearm;
        } else if (const MeleeSetting* m = weapons.FindMelee(id)) {
            auto* melee = object->Add<CharacterWeaponMelee>();
            TuneMelee(*melee, *object, *m);
            weapon = melee;
        } else {
            weapon = object->Add<CharacterWeaponV2>();
        }
        weapon->itemId = static_cast<ItemId>(id);
        weapon->itemType = ExpectedItemType(static_cast<ItemId>(id));
    }
}
