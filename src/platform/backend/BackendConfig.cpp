/*
 * Builds the backend's catalogue, title data and rules from three JSON documents and answers
 * lookups on the result. Default and Load differ in where the JSON comes from; both end in
 * FromJson, which reads each document through its schema and then checks the links between fields.
 * Order matters there, because the checks call the Find methods on the half-built object:
 * currencies come before what is priced in them, and catalogues before the default catalogue and
 * loot box checks. Lookups scan linearly and hand out pointers into the object's own vectors,
 * valid only while the object lives and those vectors stay unchanged.
 */
#include "platform/backend/BackendConfig.h"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/DataFile.h"

namespace {

using json = nlohmann::json;

// Takes the whole text into memory before parsing; the path goes along so that a parse error can
// name the file.
json ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw DataError(path.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return DataFile::ParseJson(path.string(), text.str());
}

// Needs a T with a DataSchema. The result starts out with its member initializers, so a field the
// JSON leaves out keeps its default.
template <class T>
T Read(const json& value, const std::string& file) {
    T result{};
    DataSchema<T>::Instance().Read(result, value, DataLocation(file));
    return result;
}

}  // namespace

// The width is a minimum, not a limit: 123 with 2 digits stays "123", and 7 with 4 digits becomes
// "0007". A digit count below 1 is raised to 1.
std::string BackendItemId(const std::string& prefix, int numericId, int digits) {
    return fmt::format("{}{:0{}}", prefix, numericId, digits < 1 ? 1 : digits);
}

const BackendConfig& BackendConfig::Default() {
    // Built on the first call and shared from then on; the language makes that initialization
    // thread-safe. If building it throws, nothing is stored and the next call tries again.
    static const BackendConfig config = FromJson(DataFile::ReadJson("backend/catalogue.json"), DataFile::ReadJson("backend/title_data.json"),
                                                 DataFile::ReadJson("backend/rules.json"), DataFile::ShownName("backend"));
    return config;
}

// Reads the files anew at each call and returns an independent object, unlike Default.
BackendConfig BackendConfig::Load(const std::filesystem::path& folder) {
    return FromJson(ReadFile(folder / "catalogue.json"), ReadFile(folder / "title_data.json"),
                    ReadFile(folder / "rules.json"), folder.string());
}

BackendConfig BackendConfig::FromJson(const json& catalogue, const json& titleData, const json& rules,
                                      const std::string& folder) {
    const std::string catalogueName = folder + "/catalogue.json";
    const std::string titleDataName = folder + "/title_data.json";
    const std::string rulesName = folder + "/rules.json";
    // All three documents are read before the first cross-check, so a wrong shape in rules.json is
    // reported ahead of a bad link in catalogue.json.
    auto catalogueFile = Read<BackendCatalogueFile>(catalogue, catalogueName);
    auto titleDataFile = Read<BackendTitleDataFile>(titleData, titleDataName);
    auto rulesFile = Read<BackendRulesFile>(rules, rulesName);

    BackendConfig c;
    DataLocation cat(catalogueName);
    for (size_t i = 0; i < catalogueFile.Currencies.size(); ++i) {
        const auto& currency = catalogueFile.Currencies[i];
        DataLocation at = cat.Field("Currencies").Element(i).Field("Code");
        // The schema only caps the code at two characters; this refuses shorter ones too.
        if (currency.Code.size() != 2) at.FailHere("must have two characters");
        // c holds just the currencies accepted so far, so a hit here means a repeat.
        if (c.FindCurrency(currency.Code)) at.FailHere("\"" + currency.Code + "\" is listed twice");
        c.Currencies.push_back(Currency{currency.Code, currency.Start});
    }
    // Copied ahead of the catalogue checks, since FindCatalogue reads DefaultCatalogue and
    // LootBoxItems reads LootBox.
    c.DefaultCatalogue = catalogueFile.DefaultCatalogue;
    c.LootBox = catalogueFile.LootBox;
    c.CurrencyPacks = catalogueFile.CurrencyPacks;
    if (!c.FindCurrency(c.LootBox.Currency)) cat.Field("LootBox").Field("Currency").FailHere("is not a listed currency");
    for (size_t i = 0; i < c.CurrencyPacks.size(); ++i) {
        DataLocation at = cat.Field("CurrencyPacks").Element(i);
        if (!c.FindCurrency(c.CurrencyPacks[i].PayCurrency)) at.Field("PayCurrency").FailHere("is not a listed currency");
        if (!c.FindCurrency(c.CurrencyPacks[i].GetCurrency)) at.Field("GetCurrency").FailHere("is not a listed currency");
    }
    for (size_t i = 0; i < catalogueFile.Groups.size(); ++i) {
        const auto& group = catalogueFile.Groups[i];
        DataLocation at = cat.Field("Groups").Element(i);
        // FindCatalogue takes an empty name to mean the default catalogue, so no catalogue may
        // carry it.
        if (group.Catalogue.empty()) at.Field("Catalogue").FailHere("is empty");
        if (group.Prefix.empty() || group.Prefix.back() != '-') at.Field("Prefix").FailHere("must end with \"-\"");
        if (!group.Currency.empty() && !c.FindCurrency(group.Currency)) at.Field("Currency").FailHere("is not a listed currency");
        // Price 0 passes the schema because granted items have no price; with a currency set the
        // item is for sale and 0 is refused.
        if (!group.Currency.empty() && group.Price <= 0) at.Field("Price").FailHere("must be above 0 for an item for sale");
        // Groups naming the same catalogue are merged into one, in file order. The pointer is
        // looked up afresh for each group, because adding a catalogue can move the vector's
        // elements and leave an older pointer dangling.
        Catalogue* target = nullptr;
        for (auto& existing : c.Catalogues)
            if (existing.Version == group.Catalogue) target = &existing;
        if (!target) {
            c.Catalogues.push_back(Catalogue{group.Catalogue, {}});
            target = &c.Catalogues.back();
        }
        for (size_t k = 0; k < group.Ids.size(); ++k) {
            CatalogueItem item{BackendItemId(group.Prefix, group.Ids[k], group.Digits), group.Class, group.Ids[k], group.Currency,
                               group.Price, group.Rarity};
            // Compares the finished text, not the number: with the prefix "Skin-", id 7 gives
            // "Skin-7" at one digit and "Skin-07" at two, which may coexist, while id 12 gives
            // "Skin-12" both ways and clashes. The same item id in another catalogue is allowed.
            for (const auto& existing : target->Items)
                if (existing.ItemId == item.ItemId)
                    at.Field("Ids").Element(k).FailHere("gives " + item.ItemId + ", already in the catalogue " + group.Catalogue);
            target->Items.push_back(item);
        }
    }
    // Also catches an empty DefaultCatalogue: FindCatalogue then searches for the empty name,
    // which no group could register.
    if (!c.FindCatalogue(c.DefaultCatalogue)) cat.Field("DefaultCatalogue").FailHere("names a catalogue without items");
    // Each rarity the loot box can draw must find a skin, and a parachute draw a parachute.
    for (const char* rarity : {"Common", "Rare", "Epic"})
        if (c.LootBoxItems("Skin", rarity).empty()) cat.Field("LootBox").Field("Catalogue").FailHere(fmt::format("has no {} skin", rarity));
    if (c.LootBoxItems("Parachute", "Common").empty()) cat.Field("LootBox").Field("Catalogue").FailHere("has no Common parachute");

    DataLocation td(titleDataName);
    std::set<std::string> keys;
    for (size_t i = 0; i < titleDataFile.TitleData.size(); ++i) {
        const auto& entry = titleDataFile.TitleData[i];
        // The second member of insert's result is false for a key already in the set, so one
        // condition covers empty and repeated keys.
        if (entry.Key.empty() || !keys.insert(entry.Key).second)
            td.Field("TitleData").Element(i).Field("Key").FailHere("is empty or listed twice");
        c.TitleData.emplace_back(entry.Key, entry.Value);
    }

    DataLocation ru(rulesName);
    c.Rules = rulesFile;
    if (rulesFile.DisplayNameMaxLength < rulesFile.DisplayNameMinLength)
        ru.Field("DisplayNameMaxLength").FailHere("is below DisplayNameMinLength");
    for (size_t i = 0; i < rulesFile.Leaderboards.size(); ++i) {
        const auto& board = rulesFile.Leaderboards[i];
        if (board.Name.empty() || c.FindLeaderboard(board.Name))
            ru.Field("Leaderboards").Element(i).Field("Name").FailHere("is empty or listed twice");
        Period reset = board.Period == "Day" ? Period::Day : board.Period == "Week" ? Period::Week : Period::Never;
        c.Leaderboards.push_back(Leaderboard{board.Name, reset, board.MaxIncrement});
    }
    // FindQuest returns the first kind with an id, so a repeated id would hide the later kind.
    std::set<int> questIds;
    for (size_t i = 0; i < rulesFile.DailyQuests.size(); ++i)
        if (!questIds.insert(rulesFile.DailyQuests[i].Id).second)
            ru.Field("DailyQuests").Element(i).Field("Id").FailHere("is listed twice");
    if (!c.FindCurrency(rulesFile.MatchReward.Currency))
        ru.Field("MatchReward").Field("Currency").FailHere("is not a listed currency");
    if (!c.FindCurrency(rulesFile.Referral.RewardCurrency))
        ru.Field("Referral").Field("RewardCurrency").FailHere("is not a listed currency");
    return c;
}

const BackendConfig::Currency* BackendConfig::FindCurrency(const std::string& code) const {
    for (const auto& currency : Currencies)
        if (currency.Code == code) return &currency;
    return nullptr;
}

const BackendConfig::Catalogue* BackendConfig::FindCatalogue(const std::string& version) const {
    const std::string& wanted = version.empty() ? DefaultCatalogue : version;
    for (const auto& catalogue : Catalogues)
        if (catalogue.Version == wanted) return &catalogue;
    return nullptr;
}

// Null both for an unknown catalogue and for an id missing from a known one; the caller cannot
// tell the two apart.
const BackendConfig::CatalogueItem* BackendConfig::FindItem(const std::string& version, const std::string& itemId) const {
    const Catalogue* catalogue = FindCatalogue(version);
    if (!catalogue) return nullptr;
    for (const auto& item : catalogue->Items)
        if (item.ItemId == itemId) return &item;
    return nullptr;
}

// Catalogues are searched in the order their first groups appear in the file, so an item listed in
// two of them comes back with the earlier one's currency and price.
const BackendConfig::CatalogueItem* BackendConfig::FindGrantable(const std::string& itemClass, int numericId) const {
    for (const auto& catalogue : Catalogues)
        for (const auto& item : catalogue.Items)
            if (item.ItemClass == itemClass && item.NumericId == numericId) return &item;
    return nullptr;
}

// An empty LootBox.Catalogue falls back to the default catalogue through FindCatalogue. FromJson
// relies on the empty result to refuse a loot box with nothing to draw.
std::vector<const BackendConfig::CatalogueItem*> BackendConfig::LootBoxItems(const std::string& itemClass,
                                                                         const std::string& rarity) const {
    std::vector<const CatalogueItem*> items;
    if (const Catalogue* catalogue = FindCatalogue(LootBox.Catalogue))
        for (const auto& item : catalogue->Items)
            if (item.ItemClass == itemClass && item.Rarity == rarity) items.push_back(&item);
    return items;
}

const BackendConfig::Leaderboard* BackendConfig::FindLeaderboard(const std::string& name) const {
    for (const auto& board : Leaderboards)
        if (board.Name == name) return &board;
    return nullptr;
}

// Points into Rules.DailyQuests itself; quest kinds, unlike leaderboards, have no converted copy.
const BackendConfig::QuestKind* BackendConfig::FindQuest(int id) const {
    for (const auto& kind : Rules.DailyQuests)
        if (kind.Id == id) return &kind;
    return nullptr;
}
