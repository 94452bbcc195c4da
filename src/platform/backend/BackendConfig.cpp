#include "platform/backend/BackendConfig.h"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/DataFile.h"

namespace {

using json = nlohmann::json;

using ConfigError = DataError;

// A place in one of the files, for messages: "data/backend/rules.json: Leaderboards[1].Period".
struct Where {
    std::string File;
    std::string Path;
    Where Field(const std::string& name) const { return {File, Path.empty() ? name : Path + "." + name}; }
    Where Element(size_t i) const { return {File, Path + "[" + std::to_string(i) + "]"}; }
    [[noreturn]] void Fail(const std::string& problem) const {
        throw ConfigError(Path.empty() ? File + ": " + problem : File + ": " + Path + ": " + problem);
    }
};

const json& Member(const json& object, const std::string& name, const Where& at) {
    if (!object.is_object()) at.Fail("expected an object");
    auto found = object.find(name);
    if (found == object.end()) at.Field(name).Fail("missing");
    return *found;
}

int Int(const json& value, const Where& at, int low, int high) {
    if (!value.is_number_integer()) at.Fail("expected an integer, got " + value.dump());
    auto v = value.get<int64_t>();
    if (v < low || v > high) at.Fail(fmt::format("{} is outside {}..{}", v, low, high));
    return static_cast<int>(v);
}

std::string Text(const json& value, const Where& at, size_t maxLength = 256) {
    if (!value.is_string()) at.Fail("expected a text, got " + value.dump());
    auto s = value.get<std::string>();
    if (s.size() > maxLength) at.Fail(fmt::format("longer than {} characters", maxLength));
    return s;
}

int IntField(const json& object, const std::string& name, const Where& at, int low, int high) {
    return Int(Member(object, name, at), at.Field(name), low, high);
}

std::string TextField(const json& object, const std::string& name, const Where& at, size_t maxLength = 256) {
    return Text(Member(object, name, at), at.Field(name), maxLength);
}

const json& ArrayField(const json& object, const std::string& name, const Where& at) {
    const json& value = Member(object, name, at);
    if (!value.is_array()) at.Field(name).Fail("expected a list");
    return value;
}

json ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw ConfigError(path.string() + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str(), nullptr, true, true);
    } catch (const json::parse_error& error) {
        throw ConfigError(path.string() + ": not valid JSON (" + error.what() + ")");
    }
}

}  // namespace

std::string BackendItemId(const std::string& prefix, int numericId, int digits) {
    return fmt::format("{}{:0{}}", prefix, numericId, digits < 1 ? 1 : digits);
}

const BackendConfig& BackendConfig::Default() {
    static const BackendConfig config = FromJson(DataFile::ReadJson("backend/catalogue.json"), DataFile::ReadJson("backend/title_data.json"),
                                                 DataFile::ReadJson("backend/rules.json"), DataFile::ShownName("backend"));
    return config;
}

BackendConfig BackendConfig::Load(const std::filesystem::path& folder) {
    return FromJson(ReadFile(folder / "catalogue.json"), ReadFile(folder / "title_data.json"),
                    ReadFile(folder / "rules.json"), folder.string());
}

BackendConfig BackendConfig::FromJson(const json& catalogue, const json& titleData, const json& rules,
                                      const std::string& folder) {
    BackendConfig c;
    constexpr int BIG = std::numeric_limits<int>::max();

    Where cat{folder + "/catalogue.json", ""};
    const json& currencies = ArrayField(catalogue, "Currencies", cat);
    for (size_t i = 0; i < currencies.size(); ++i) {
        Where at = cat.Field("Currencies").Element(i);
        Currency currency;
        currency.Code = TextField(currencies[i], "Code", at, 2);
        if (currency.Code.size() != 2) at.Field("Code").Fail("a currency code has two characters");
        currency.Start = IntField(currencies[i], "Start", at, 0, 100000000);
        currency.MaxAddPerCall = IntField(currencies[i], "MaxAddPerCall", at, 1, 100000000);
        if (c.FindCurrency(currency.Code)) at.Field("Code").Fail("\"" + currency.Code + "\" is listed twice");
        c.Currencies.push_back(currency);
    }
    c.DefaultCatalogue = TextField(catalogue, "DefaultCatalogue", cat, 64);
    const json& lootBox = Member(catalogue, "LootBox", cat);
    c.LootBoxCurrency = TextField(lootBox, "Currency", cat.Field("LootBox"), 2);
    if (!c.FindCurrency(c.LootBoxCurrency)) cat.Field("LootBox.Currency").Fail("not a listed currency");
    c.LootBoxPrice = IntField(lootBox, "Price", cat.Field("LootBox"), 1, 100000000);

    const json& groups = ArrayField(catalogue, "Groups", cat);
    for (size_t i = 0; i < groups.size(); ++i) {
        Where at = cat.Field("Groups").Element(i);
        const json& g = groups[i];
        std::string version = TextField(g, "Catalogue", at, 64);
        if (version.empty()) at.Field("Catalogue").Fail("empty");
        std::string itemClass = TextField(g, "Class", at, 64);
        std::string prefix = TextField(g, "Prefix", at, 64);
        if (prefix.empty() || prefix.back() != '-') at.Field("Prefix").Fail("must end with \"-\"");
        std::string currency = TextField(g, "Currency", at, 2);
        if (!currency.empty() && !c.FindCurrency(currency)) at.Field("Currency").Fail("not a listed currency");
        int price = IntField(g, "Price", at, 0, 100000000);
        if (!currency.empty() && price <= 0) at.Field("Price").Fail("an item for sale needs a price above 0");
        int digits = IntField(g, "Digits", at, 1, 4);
        const json& ids = ArrayField(g, "Ids", at);
        Catalogue* target = nullptr;
        for (auto& existing : c.Catalogues)
            if (existing.Version == version) target = &existing;
        if (!target) {
            c.Catalogues.push_back(Catalogue{version, {}});
            target = &c.Catalogues.back();
        }
        for (size_t k = 0; k < ids.size(); ++k) {
            int id = Int(ids[k], at.Field("Ids").Element(k), 0, 9999);
            CatalogueItem item{BackendItemId(prefix, id, digits), itemClass, id, currency, price};
            for (const auto& existing : target->Items)
                if (existing.ItemId == item.ItemId)
                    at.Field("Ids").Element(k).Fail(item.ItemId + " is already in the catalogue " + version);
            target->Items.push_back(item);
        }
    }
    if (!c.FindCatalogue(c.DefaultCatalogue)) cat.Field("DefaultCatalogue").Fail("\"" + c.DefaultCatalogue + "\" has no items");

    Where td{folder + "/title_data.json", ""};
    const json& entries = ArrayField(titleData, "TitleData", td);
    std::set<std::string> keys;
    for (size_t i = 0; i < entries.size(); ++i) {
        Where at = td.Field("TitleData").Element(i);
        std::string key = TextField(entries[i], "Key", at, 64);
        if (key.empty() || !keys.insert(key).second) at.Field("Key").Fail("empty or listed twice");
        c.TitleData.emplace_back(key, TextField(entries[i], "Value", at, 65536));
    }

    Where ru{folder + "/rules.json", ""};
    c.TitleId = TextField(rules, "TitleId", ru, 64);
    c.DisplayNameMinLength = IntField(rules, "DisplayNameMinLength", ru, 1, 100);
    c.DisplayNameMaxLength = IntField(rules, "DisplayNameMaxLength", ru, c.DisplayNameMinLength, 100);
    c.SessionHours = IntField(rules, "SessionHours", ru, 1, 24 * 365);
    c.AuthCodeLifetimeSeconds = IntField(rules, "AuthCodeLifetimeSeconds", ru, 1, 3600);
    c.UserDataMaxKeysPerUpdate = IntField(rules, "UserDataMaxKeysPerUpdate", ru, 1, 1000);
    c.UserDataMaxKeys = IntField(rules, "UserDataMaxKeys", ru, 1, 10000);
    c.UserDataMaxKeyLength = IntField(rules, "UserDataMaxKeyLength", ru, 1, 1024);
    c.UserDataMaxValueLength = IntField(rules, "UserDataMaxValueLength", ru, 1, 1 << 20);
    c.FriendsMax = IntField(rules, "FriendsMax", ru, 0, 100000);
    const json& boards = ArrayField(rules, "Leaderboards", ru);
    for (size_t i = 0; i < boards.size(); ++i) {
        Where at = ru.Field("Leaderboards").Element(i);
        Leaderboard board;
        board.Name = TextField(boards[i], "Name", at, 64);
        std::string period = TextField(boards[i], "Period", at, 16);
        if (period == "Day") board.Reset = Period::Day;
        else if (period == "Week") board.Reset = Period::Week;
        else if (period == "Never") board.Reset = Period::Never;
        else at.Field("Period").Fail("\"" + period + "\" is not one of Day, Week, Never");
        board.MaxIncrement = IntField(boards[i], "MaxIncrement", at, 1, BIG);
        if (board.Name.empty() || c.FindLeaderboard(board.Name)) at.Field("Name").Fail("empty or listed twice");
        c.Leaderboards.push_back(board);
    }
    const json& quests = ArrayField(rules, "DailyQuests", ru);
    for (size_t i = 0; i < quests.size(); ++i) {
        Where at = ru.Field("DailyQuests").Element(i);
        QuestKind kind;
        kind.Id = IntField(quests[i], "Id", at, 0, 1000);
        if (c.FindQuest(kind.Id)) at.Field("Id").Fail("listed twice");
        const json& targets = ArrayField(quests[i], "Targets", at);
        if (targets.empty()) at.Field("Targets").Fail("needs at least one target");
        for (size_t k = 0; k < targets.size(); ++k) kind.Targets.push_back(Int(targets[k], at.Field("Targets").Element(k), 1, 100000000));
        kind.MaxStep = IntField(quests[i], "MaxStep", at, 1, 100000000);
        c.DailyQuests.push_back(kind);
    }
    if (c.DailyQuests.size() < 3) ru.Field("DailyQuests").Fail("needs at least three quest kinds");
    const json& referral = Member(rules, "Referral", ru);
    Where ref = ru.Field("Referral");
    c.ReferralCurrency = TextField(referral, "RewardCurrency", ref, 2);
    if (!c.FindCurrency(c.ReferralCurrency)) ref.Field("RewardCurrency").Fail("not a listed currency");
    c.ReferralRewardNewPlayer = IntField(referral, "RewardNewPlayer", ref, 0, 100000000);
    c.ReferralRewardReferrer = IntField(referral, "RewardReferrer", ref, 0, 100000000);
    c.ReferralMaxRewarded = IntField(referral, "MaxRewardedReferrals", ref, 0, 1000000);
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

const BackendConfig::CatalogueItem* BackendConfig::FindItem(const std::string& version, const std::string& itemId) const {
    const Catalogue* catalogue = FindCatalogue(version);
    if (!catalogue) return nullptr;
    for (const auto& item : catalogue->Items)
        if (item.ItemId == itemId) return &item;
    return nullptr;
}

const BackendConfig::CatalogueItem* BackendConfig::FindGrantable(const std::string& itemClass, int numericId) const {
    for (const auto& catalogue : Catalogues)
        for (const auto& item : catalogue.Items)
            if (item.ItemClass == itemClass && item.NumericId == numericId) return &item;
    return nullptr;
}

const BackendConfig::Leaderboard* BackendConfig::FindLeaderboard(const std::string& name) const {
    for (const auto& board : Leaderboards)
        if (board.Name == name) return &board;
    return nullptr;
}

const BackendConfig::QuestKind* BackendConfig::FindQuest(int id) const {
    for (const auto& kind : DailyQuests)
        if (kind.Id == id) return &kind;
    return nullptr;
}
