/*
 * Checks the shipped backend data from two sides: the default configuration must hold the expected
 * skins, prices and grantable items, and damaged copies of the three JSON files must be refused.
 * The first test reads the built configuration through its Find calls. The second loads the files
 * as raw JSON, breaks one thing in a copy and hands all three to FromJson, expecting an exception
 * whose text points at the broken field.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/backend/BackendConfig.h"
#include "platform/engine/DataFile.h"

namespace {

using json = nlohmann::json;

TEST(BackendConfig, TheSkinsCatalogueHoldsEverySkinOnceAtItsRarityPrice) {
    const BackendConfig& config = BackendConfig::Default();
    const auto* skins = config.FindCatalogue("Skins");
    ASSERT_NE(skins, nullptr);
    std::set<int> seen;
    const std::set<int> rare = {3, 6, 7, 9, 11, 12, 13, 14, 15, 16, 25, 26, 37};
    const std::set<int> epic = {1, 2, 8, 10, 17, 18, 19, 27, 32, 33, 34, 35, 36, 38};
    for (const auto& item : skins->Items) {
        if (item.ItemClass != "Skin") continue;
        // insert reports false in second when the id is already in the set, so a skin listed twice
        // fails here with its item id.
        EXPECT_TRUE(seen.insert(item.NumericId).second) << item.ItemId;
        // A skin in neither set costs 160: 13 rare and 14 epic ids out of 40 leave 13 such skins.
        // The two sets do not overlap, so the order of the lookups does not affect a price.
        int price = epic.count(item.NumericId) ? 480 : rare.count(item.NumericId) ? 320 : 160;
        EXPECT_EQ(item.Price, price) << item.ItemId;
        EXPECT_EQ(item.Currency, "PC");
        EXPECT_EQ(item.ItemId, BackendItemId("Skin-", item.NumericId));
    }
    EXPECT_EQ(seen.size(), 40u);
    // Forty distinct ids with 39 as the highest fill 0..39 without a gap, given that none is
    // negative. Adding a skin means changing both numbers.
    EXPECT_EQ(*seen.rbegin(), 39);
    for (int p = 0; p < 8; ++p) EXPECT_NE(config.FindGrantable("Parachute", p), nullptr) << p;
    EXPECT_EQ(config.FindItem("Skins", "Skin-07")->Price, 320);
    EXPECT_EQ(config.FindGrantable("Profile", 1)->ItemId, "Profile-1");
    // Every starter skin of the default catalogue is affordable with the starting money.
    const auto* main = config.FindCatalogue("");
    ASSERT_NE(main, nullptr);
    for (const auto& item : main->Items)
        if (item.ItemClass == "Skin") {
            EXPECT_EQ(item.Currency, "BC");
            EXPECT_LE(item.Price, config.FindCurrency("BC")->Start) << item.ItemId;
        }
}

TEST(BackendConfig, BadDataIsRefusedWithTheFileAndField) {
    json catalogue = DataFile::ReadJson("backend/catalogue.json");
    json titleData = DataFile::ReadJson("backend/title_data.json");
    json rules = DataFile::ReadJson("backend/rules.json");
    // The untouched files must load first, or a refusal below could come from the data itself and
    // not from the break.
    ASSERT_NO_THROW(BackendConfig::FromJson(catalogue, titleData, rules));
    struct Case {
        std::function<void(json&, json&, json&)> Break;
        std::string Message;
    };
    // The indices in the messages follow from the data files: Groups[1].Ids holds 13 ids and
    // TitleData nine rows, so an appended element is reported as [13] and [9]. Adding entries
    // there shifts these texts.
    const Case cases[] = {
        {[](json& c, json&, json&) { c["Currencies"][0]["Start"] = -5; }, "catalogue.json: Currencies[0].Start = -5 is outside 0..100000000"},
        {[](json& c, json&, json&) { c["Groups"][1]["Currency"] = "XX"; }, "catalogue.json: Groups[1].Currency is not a listed currency"},
        {[](json& c, json&, json&) { c["Groups"][1]["Price"] = 0; }, "Groups[1].Price must be above 0 for an item for sale"},
        {[](json& c, json&, json&) { c["Groups"][1]["Ids"].push_back(0); }, "Groups[1].Ids[13] gives Skin-00, already in the catalogue Skins"},
        {[](json& c, json&, json&) { c["DefaultCatalogue"] = "Nothing"; }, "DefaultCatalogue names a catalogue without items"},
        {[](json& c, json&, json&) { c.erase("LootBox"); }, "catalogue.json: LootBox is missing"},
        {[](json&, json& t, json&) { t["TitleData"].push_back({{"Key", "AppVer"}, {"Value", "1"}}); }, "title_data.json: TitleData[9].Key is empty or listed twice"},
        {[](json&, json&, json& r) { r["Leaderboards"][0]["Period"] = "Month"; }, "rules.json: Leaderboards[0].Period = \"Month\" is not one of"},
        {[](json&, json&, json& r) { r["DailyQuests"] = json::array(); }, "rules.json: DailyQuests has 0 elements, expected 3..1000"},
        {[](json&, json&, json& r) { r["DailyQuests"][0]["Targets"] = json::array(); }, "DailyQuests[0].Targets has 0 elements"},
        {[](json&, json&, json& r) { r["DisplayNameMaxLength"] = 2; }, "rules.json: DisplayNameMaxLength is below DisplayNameMinLength"},
        {[](json&, json&, json& r) { r["SessionHours"] = "long"; }, "rules.json: SessionHours: expected an integer"},
        {[](json&, json&, json& r) { r["SesionHours"] = 5; }, "rules.json: SesionHours is not a known field"},
        {[](json& c, json&, json&) { c["Currencies"][1]["Code"] = "BC"; }, "Currencies[1].Code \"BC\" is listed twice"},
    };
    for (const auto& c : cases) {
        // Fresh copies for each case keep one break from hiding the next.
        json cat = catalogue, title = titleData, rule = rules;
        c.Break(cat, title, rule);
        try {
            BackendConfig::FromJson(cat, title, rule);
            ADD_FAILURE() << "accepted: " << c.Message;
        } catch (const std::runtime_error& error) {
            // Only a part of the text is compared, so a case may leave out the file name or the
            // end of the message.
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
