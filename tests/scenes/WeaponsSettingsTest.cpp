/*
 * Checks the shipped weapon data as it stands, then damages copies of it one fault at a time and
 * expects the loader to refuse each with a message that names the place. The damaged copies go
 * through the same checked loader as the real file, but from a string, so nothing on disk changes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "character/items/ItemId.h"
#include "platform/engine/DataFile.h"
#include "scenes/CheckedDataFile.h"
#include "scenes/ItemsSettings.h"
#include "scenes/WeaponsSettings.h"

namespace {
// Reads the raw JSON without the struct checks, so that the tests can edit it freely. Comments in
// the file are accepted here and are gone once the result is dumped again.
nlohmann::json Shipped() {
    std::ifstream in(DataFile::Root() / "weapons.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments*/ true);
}

TEST(WeaponsSettings, TheShippedFileTunesEveryWeaponKindOnceAndFitsTheItems) {
    WeaponsSettings weapons = CheckedDataFile::Load<WeaponsSettings>(WeaponsSettings::FILE);
    ItemsSettings items = ItemsSettings::Load();
    EXPECT_EQ(weapons.Firearms.size(), 13u);
    EXPECT_EQ(weapons.Melee.size(), 5u);
    for (const ItemKindSetting& kind : items.Kinds) {
        // Kinds that are not firearms give null and are skipped. A kind that starts with 30 rounds
        // needs a magazine of at least 30.
        if (const FirearmSetting* f = weapons.FindFirearm(kind.Id)) {
            EXPECT_GE(f->Magazine, kind.InitialCount) << "a new " << kind.Name << " would not fit its magazine";
        }
    }
}

TEST(WeaponsSettings, RefusesZeroRatesCrossedSpreadsForeignAmmunitionAndMissingKinds) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        const char* message;
    };
    // The indexes are positions in the shipped lists, so reordering or shortening weapons.json can
    // break these cases: firearms[12] is the last of 13 and melee[4] the last of 5. Each message
    // is only the part that must appear in the error text.
    const Case cases[] = {
        {"zero shot rate", [](nlohmann::json& j) { j["firearms"][0]["shotsPerSecond"] = 0; }, "firearms[0].shotsPerSecond = 0 is outside"},
        {"negative shot rate", [](nlohmann::json& j) { j["firearms"][2]["shotsPerSecond"] = -3; }, "firearms[2].shotsPerSecond"},
        {"zero swing rate", [](nlohmann::json& j) { j["melee"][1]["swingsPerSecond"] = 0; }, "melee[1].swingsPerSecond = 0 is outside"},
        {"spread minimum above maximum",
         [](nlohmann::json& j) {
             // Both ends are set, so the case does not depend on the shipped spread: 6 is above 2
             // whatever the file says.
             j["firearms"][3]["spreadMinimum"] = 6;
             j["firearms"][3]["spreadMaximum"] = 2;
         },
         "firearms[3].spreadMinimum 6 is above spreadMaximum 2"},
        {"a medkit as ammunition", [](nlohmann::json& j) { j["firearms"][4]["ammoId"] = 16; }, "firearms[4].ammoId kind 16 is no ammunition kind"},
        {"no item as ammunition", [](nlohmann::json& j) { j["firearms"][4]["ammoId"] = 0; }, "firearms[4].ammoId = 0 is outside"},
        {"a doubled firearm", [](nlohmann::json& j) { j["firearms"][1]["id"] = 1; }, "firearms[1].id kind 1 is listed twice"},
        {"a grenade as a firearm", [](nlohmann::json& j) { j["firearms"][1]["id"] = 14; }, "firearms[1].id kind 14 is not of this list"},
        {"a missing melee kind", [](nlohmann::json& j) { j["melee"].erase(4); }, "melee kind 29 is missing"},
        {"an unknown kind of shot", [](nlohmann::json& j) { j["firearms"][0]["kind"] = "Laser"; }, "firearms[0].kind"},
        {"a rocket firearm without its shell", [](nlohmann::json& j) { j["firearms"][12].erase("shell"); }, "firearms[12].shell"},
        {"a rate that is not a number", [](nlohmann::json& j) { j["melee"][0]["swingsPerSecond"] = "fast"; }, "melee[0].swingsPerSecond"},
    };
    // The unchanged data must load first; otherwise each case below could be refused for a reason
    // of its own file rather than for its change.
    EXPECT_NO_THROW(CheckedDataFile::LoadFromString<WeaponsSettings>("weapons.json", Shipped().dump()));
    for (const Case& c : cases) {
        // A new copy for each case keeps the changes from piling up.
        nlohmann::json j = Shipped();
        c.change(j);
        try {
            CheckedDataFile::LoadFromString<WeaponsSettings>("weapons.json", j.dump());
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const DataError& error) {
            // Being refused is not enough: the text must point at the changed field, or another
            // check may have caught the data by accident.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
    }
}
}  // namespace
