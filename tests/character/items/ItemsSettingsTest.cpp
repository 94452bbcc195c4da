/*
 * Tests the loading of the item kinds, once from the shipped file and then from JSON text made
 * here. KindsWith writes a valid list of kinds 1 to 29 and can swap one entry, so a bad text made
 * with it differs from the accepted one in a single place. The refusal test loads the unchanged
 * list first, then expects a DataError whose message holds the given fragment.
 */
#include <gtest/gtest.h>

#include <string>

#include "character/items/ItemType.h"
#include "scenes/ItemsSettings.h"

// data/items.json: every kind once, each with the category the game expects.
namespace {
std::string KindsWith(const std::string& replace, const std::string& by) {
    std::string kinds;
    // Indexed by kind id, so slot 0 is a filler that the loop from 1 skips; 1 to 13 are weapons,
    // 18 to 22 ammunition.
    const char* categories[] = {"", "Weapon", "Weapon", "Weapon", "Weapon", "Weapon", "Weapon", "Weapon", "Weapon", "Weapon",
                                "Weapon", "Weapon", "Weapon", "Weapon", "Grenade", "Grenade", "Medical", "Medical", "Ammo",
                                "Ammo", "Ammo", "Ammo", "Ammo", "Others", "Others", "WeaponMelee", "WeaponMelee",
                                "WeaponMelee", "WeaponMelee", "WeaponMelee"};
    for (int id = 1; id < 30; ++id) {
        std::string entry = "{\"id\": " + std::to_string(id) + ", \"name\": \"k" + std::to_string(id) + "\", \"category\": \"" +
                            categories[id] + "\"}";
        // The whole entry text must match, spaces included. An empty `replace` matches no entry
        // and leaves the list valid.
        if (entry == replace) entry = by;
        kinds += (id > 1 ? ", " : "") + entry;
    }
    return "{\"kinds\": [" + kinds + "]}";
}

TEST(ItemsSettings, TheShippedFileHasEveryKindWithItsCategory) {
    ItemsSettings settings = ItemsSettings::Load();
    ASSERT_EQ(settings.Kinds.size(), 29u);
    for (const ItemKindSetting& kind : settings.Kinds) EXPECT_GE(kind.InitialCount, 1) << kind.Name;
}

TEST(ItemsSettings, RefusesADoubledKindAWrongCategoryAndAMissingKind) {
    EXPECT_NO_THROW(ItemsSettings::LoadFromString("items.json", KindsWith("", "")));
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Must equal what KindsWith writes for id 2, or nothing is swapped and the case fails as
    // accepted. Id 2 stands second in the list, hence kinds[1] in the messages.
    const std::string pistol = R"({"id": 2, "name": "k2", "category": "Weapon"})";
    const Case cases[] = {
        {"doubled", KindsWith(pistol, R"({"id": 1, "name": "k2", "category": "Weapon"})"), "kinds[1].id kind 1 is listed twice"},
        {"category", KindsWith(pistol, R"({"id": 2, "name": "k2", "category": "Ammo"})"), "kinds[1].category kind 2 must be Weapon"},
        {"out of range", KindsWith(pistol, R"({"id": 30, "name": "k2", "category": "Weapon"})"), "kinds[1].id = 30 is outside"},
        {"negative count", KindsWith(pistol, R"({"id": 2, "name": "k2", "category": "Weapon", "initialCount": -1})"), "initialCount"},
        {"missing", R"({"kinds": [{"id": 1, "name": "k1", "category": "Weapon"}]})", "kinds"},
    };
    for (const Case& c : cases) {
        try {
            ItemsSettings::LoadFromString("items.json", c.text);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const DataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
    }
}
}  // namespace
