/*
 * Defines the fields of the weapons file, checks the loaded lists as a whole and looks up entries
 * by id. The Describe methods give each field a range of its own, while Check covers rules that
 * span several fields or entries. Once Check has passed, each firearm and melee kind is present
 * exactly once, so a lookup with a valid kind of the right list finds its entry.
 */
#include "scenes/WeaponsSettings.h"

#include <fmt/format.h>

#include "character/items/ItemId.h"
#include "character/items/ItemType.h"

namespace {
// Each kind of `type` appears once in `entries`, and no other kind.
template <class E>
void CheckKinds(const std::vector<E>& entries, ItemType type, const DataLocation& at) {
    // One flag per item id, indexed by the id itself; slot 0 stays unused because ids start at 1.
    // The field range of 1 to ITEM_ID_COUNT - 1 keeps the index inside the vector.
    std::vector<bool> seen(ITEM_ID_COUNT, false);
    for (size_t i = 0; i < entries.size(); ++i) {
        int id = entries[i].Id;
        // Catches an id that is in range but belongs elsewhere, such as melee kind 25 among the
        // firearms.
        if (ExpectedItemType(static_cast<ItemId>(id)) != type) at.Element(i).Field("id").FailHere(fmt::format("kind {} is not of this list", id));
        // The later entry is the one reported: with ids 3, 7, 3 the failure names element 2.
        if (seen[static_cast<size_t>(id)]) at.Element(i).Field("id").FailHere(fmt::format("kind {} is listed twice", id));
        seen[static_cast<size_t>(id)] = true;
    }
    // A missing kind has no entry to point at, so the failure names the list itself. The lowest
    // missing id is reported first.
    for (int id = 1; id < ITEM_ID_COUNT; ++id)
        if (ExpectedItemType(static_cast<ItemId>(id)) == type && !seen[static_cast<size_t>(id)])
            at.FailHere(fmt::format("kind {} is missing", id));
}
}  // namespace

void FirearmSetting::Describe(DataSchema<FirearmSetting>& s) {
    using F = FirearmSetting;
    // The range here admits any item id; CheckKinds narrows it to firearm kinds once the whole
    // list is loaded.
    s.Field("id", &F::Id, 1, ITEM_ID_COUNT - 1, "the firearm kind (ItemId 1 to 13)").Required();
    s.Field("kind", &F::Kind, "how a shot is cast: one ray, several pellet rays, or a networked rocket")
        .Required()
        .OneOf({"SingleShot", "MultiShot", "Ballistic"});
    s.Field("ammoId", &F::AmmoId, 1, ITEM_ID_COUNT - 1, "the ammunition kind it loads (ItemId 18 to 22)").Required();
    s.Field("damage", &F::Damage, 0, 1000, "damage of one ray or pellet before the body-part factor");
    // The lower bound keeps the time between shots finite: 0.01 means one shot every 100 seconds.
    s.Field("shotsPerSecond", &F::ShotsPerSecond, 0.01f, 100, "shots per second; above zero");
    s.Field("reloadTime", &F::ReloadTime, 0, 30, "seconds of the reload action");
    s.Field("magazine", &F::Magazine, 1, 1000, "cartridges the magazine holds");
    // Each spread bound is limited on its own here; their order relative to each other is left to
    // Check.
    s.Field("spreadMinimum", &F::SpreadMinimum, 0, 45, "degrees of spread half-angle at rest; pellets always spread by it");
    s.Field("spreadMaximum", &F::SpreadMaximum, 0, 45, "degrees of spread half-angle under fire; not below the minimum");
    s.Field("spreadIncrease", &F::SpreadIncrease, 0, 45, "degrees each shot adds (one-ray firearms)");
    s.Field("spreadDecrease", &F::SpreadDecrease, 0, 1000, "degrees per second the spread falls back (one-ray firearms)");
    s.Field("distance", &F::Distance, 0.1f, 5000, "metres a ray or pellet reaches (not rockets)");
    s.Field("pellets", &F::Pellets, 1, 64, "pellet rays per shot (pellet firearms)");
    // Not marked as required, because firearms of the other two kinds may leave it empty.
    s.Field("shell", &F::Shell, "the rocket's object template (rocket firearms)").MaxLength(64);
    s.Field("shotSounds", &F::ShotSounds, 1, 8, "shot sounds played in turn, one per shot");
}

void MeleeSetting::Describe(DataSchema<MeleeSetting>& s) {
    using M = MeleeSetting;
    s.Field("id", &M::Id, 1, ITEM_ID_COUNT - 1, "the melee weapon kind (ItemId 25 to 29)").Required();
    s.Field("damage", &M::Damage, 0, 1000, "damage of one swing before the body-part factor");
    s.Field("swingsPerSecond", &M::SwingsPerSecond, 0.01f, 100, "swings per second; above zero");
    s.Field("distance", &M::Distance, 0.1f, 10, "metres of the swing's sweep");
}

void WeaponsSettings::Describe(DataSchema<WeaponsSettings>& s) {
    s.Field("firearms", &WeaponsSettings::Firearms, "every firearm kind 1 to 13, each once").Required();
    s.Field("melee", &WeaponsSettings::Melee, "every melee weapon kind 25 to 29, each once").Required();
}

// The location starts with the shown file name and gains the list, element and field on the way
// down, so a message leads to the exact value. Both lists are checked for their kinds before the
// firearms are examined one by one.
void WeaponsSettings::Check(const std::string& shownName) const {
    DataLocation file(shownName);
    DataLocation firearms = file.Field("firearms");
    CheckKinds(Firearms, ItemType::Weapon, firearms);
    CheckKinds(Melee, ItemType::WeaponMelee, file.Field("melee"));
    for (size_t i = 0; i < Firearms.size(); ++i) {
        const FirearmSetting& f = Firearms[i];
        if (ExpectedItemType(static_cast<ItemId>(f.AmmoId)) != ItemType::Ammo)
            firearms.Element(i).Field("ammoId").FailHere(fmt::format("kind {} is no ammunition kind", f.AmmoId));
        // Equal bounds are accepted: 2 and 2 pass, while a minimum of 3 with a maximum of 2 fails.
        if (f.SpreadMinimum > f.SpreadMaximum)
            firearms.Element(i).Field("spreadMinimum").FailHere(
                fmt::format("{} is above spreadMaximum {}", f.SpreadMinimum, f.SpreadMaximum));
        if (f.Kind == "Ballistic" && f.Shell.empty()) firearms.Element(i).Field("shell").FailHere("a rocket firearm names its shell");
    }
}

// The pointer refers to an element inside Firearms, so it is valid only while these settings exist
// and the list is not changed.
const FirearmSetting* WeaponsSettings::FindFirearm(int id) const {
    for (const FirearmSetting& f : Firearms)
        if (f.Id == id) return &f;
    // Reached for any id outside this list, melee kinds included, so callers that may hold such an
    // id must test for null.
    return nullptr;
}

// Searches the melee list alone, with the same pointer lifetime and null result as FindFirearm.
const MeleeSetting* WeaponsSettings::FindMelee(int id) const {
    for (const MeleeSetting& m : Melee)
        if (m.Id == id) return &m;
    return nullptr;
}
