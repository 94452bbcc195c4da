/*
 * Reads the item kinds from the data file and makes sure they form a complete set. Describe limits
 * single fields and the length of the list, then Check compares entries with each other and with
 * the game's own categories. Check relies on those limits having been applied, as both load
 * functions do through CheckedDataFile.
 */
#include "scenes/ItemsSettings.h"

#include <fmt/format.h>

#include "character/items/ItemId.h"
#include "character/items/ItemType.h"
#include "scenes/CheckedDataFile.h"

namespace {
// Indexed by the ItemType value, so the order must match that enum. A new type needs a name here,
// or its slot is a null pointer, and also in the category list below.
constexpr const char* CATEGORY_NAMES[ITEM_TYPE_COUNT] = {"NoType", "Weapon", "Medical", "Ammo", "Grenade", "Others", "WeaponMelee"};
}

void ItemKindSetting::Describe(DataSchema<ItemKindSetting>& s) {
    s.Field("id", &ItemKindSetting::Id, 1, ITEM_ID_COUNT - 1, "the item kind (ItemId) this template makes").Required();
    s.Field("name", &ItemKindSetting::Name, "the item's label").Required().MaxLength(32);
    s.Field("category", &ItemKindSetting::Category, "the category the item carries; it must be the one the kind expects")
        .Required()
        .OneOf({"Weapon", "Medical", "Ammo", "Grenade", "Others", "WeaponMelee"});
    s.Field("initialCount", &ItemKindSetting::InitialCount, 0, 1000,
            "units a new item holds: cartridges loaded in a firearm, units in a stack");
}

void ItemsSettings::Describe(DataSchema<ItemsSettings>& s) {
    s.Field("kinds", &ItemsSettings::Kinds, "the template of every item kind 1 to 29, each once")
        .Required()
        .Count(ITEM_ID_COUNT - 1, ITEM_ID_COUNT - 1);
    s.Field("interactionRadius", &ItemsSettings::InteractionRadius, 0.05f, 5,
            "metres of radius of the interaction trigger (layer 17) around a loose item");
}

// With exactly 29 entries, ids from 1 to 29 and no id twice, no kind can be missing, so there is
// no separate search for gaps.
void ItemsSettings::Check(const std::string& shownName) const {
    DataLocation at = DataLocation(shownName).Field("kinds");
    // Has 30 slots so that an id is its own index; slot 0 stays unused.
    std::vector<bool> seen(ITEM_ID_COUNT, false);
    for (size_t i = 0; i < Kinds.size(); ++i) {
        const ItemKindSetting& kind = Kinds[i];
        if (seen[static_cast<size_t>(kind.Id)]) at.Element(i).Field("id").FailHere(fmt::format("kind {} is listed twice", kind.Id));
        seen[static_cast<size_t>(kind.Id)] = true;
        const char* expected = CATEGORY_NAMES[static_cast<int>(ExpectedItemType(static_cast<ItemId>(kind.Id)))];
        if (kind.Category != expected)
            at.Element(i).Field("category").FailHere(fmt::format("kind {} must be {}, not {}", kind.Id, expected, kind.Category));
    }
}

ItemsSettings ItemsSettings::Load(std::string_view name) { return CheckedDataFile::Load<ItemsSettings>(name); }

ItemsSettings ItemsSettings::LoadFromString(std::string_view name, std::string_view text) {
    return CheckedDataFile::LoadFromString<ItemsSettings>(name, text);
}
