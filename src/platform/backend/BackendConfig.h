#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/BackendDataFiles.h"

// What the service sells, grants and allows: loaded once from data/backend/
// (catalogue.json, title_data.json, rules.json) and immutable afterwards.
class BackendConfig {
public:
    struct Currency {
        std::string Code;
        int Start = 0;
    };
    struct CatalogueItem {
        std::string ItemId;
        std::string ItemClass;
        int NumericId = 0;
        // Empty when the item is not for sale (granted only).
        std::string Currency;
        int Price = 0;
        // "Common", "Rare", "Epic", or "None" for items the loot box does not draw by rarity.
        std::string Rarity = "None";
    };
    struct Catalogue {
        std::string Version;
        std::vector<CatalogueItem> Items;
    };
    enum class Period { Day, Week, Never };
    struct Leaderboard {
        std::string Name;
        Period Reset = Period::Never;
        int MaxIncrement = 0;
    };
    using QuestKind = BackendQuestKindData;

    std::vector<Currency> Currencies;
    std::string DefaultCatalogue;
    std::vector<Catalogue> Catalogues;
    // The loot box's price and draw lists and the currency exchange's packs, read by the
    // backend's functions and by the game's store alike.
    BackendLootBoxData LootBox;
    std::vector<BackendCurrencyPackData> CurrencyPacks;
    std::vector<std::pair<std::string, std::string>> TitleData;

    // rules.json as read and checked: limits, daily quest kinds, referral rewards.
    BackendRulesFile Rules;
    // Rules.Leaderboards with their reset periods.
    std::vector<Leaderboard> Leaderboards;

    // The files under data/backend/ of the game's data folder.
    static const BackendConfig& Default();
    static BackendConfig Load(const std::filesystem::path& folder);
    // From the three files' JSON; `folder` names them in messages.
    static BackendConfig FromJson(const nlohmann::json& catalogue, const nlohmann::json& titleData,
                                  const nlohmann::json& rules, const std::string& folder = "data/backend");

    const Currency* FindCurrency(const std::string& code) const;
    const Catalogue* FindCatalogue(const std::string& version) const;
    // The item of that id in the given catalogue (the default one when empty).
    const CatalogueItem* FindItem(const std::string& version, const std::string& itemId) const;
    // The first item of that class and numeric id in any catalogue.
    const CatalogueItem* FindGrantable(const std::string& itemClass, int numericId) const;
    // The items of that class and rarity in the loot box's catalogue, in catalogue order.
    std::vector<const CatalogueItem*> LootBoxItems(const std::string& itemClass, const std::string& rarity) const;
    const Leaderboard* FindLeaderboard(const std::string& name) const;
    const QuestKind* FindQuest(int id) const;
};

// The text of item ids: "Skin-", 7 and 2 digits give "Skin-07", as the store writes them; "Profile-", 0 and 1 give "Profile-0".
std::string BackendItemId(const std::string& prefix, int numericId, int digits = 2);
