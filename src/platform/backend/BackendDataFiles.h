#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// The shapes of the three files under data/backend/, with each field's
// range and help; a field's default is its member's initializer. BackendConfig reads them and checks what links them.

struct BackendCurrencyData {
    std::string Code;
    int Start = 0;
    int MaxAddPerCall = 1;
    static void Describe(DataSchema<BackendCurrencyData>& s) {
        s.Field("Code", &BackendCurrencyData::Code, "two-letter currency code").Required().MaxLength(2);
        s.Field("Start", &BackendCurrencyData::Start, 0, 100000000, "balance a new account starts with");
        s.Field("MaxAddPerCall", &BackendCurrencyData::MaxAddPerCall, 1, 100000000, "most one server-side grant may add");
    }
};

struct BackendLootBoxData {
    std::string Currency = "BC";
    int Price = 5000;
    static void Describe(DataSchema<BackendLootBoxData>& s) {
        s.Field("Currency", &BackendLootBoxData::Currency, "currency the price is paid in").MaxLength(2);
        s.Field("Price", &BackendLootBoxData::Price, 1, 100000000, "price in that currency");
    }
};

// Items of one class sharing a catalogue and a price: "Skin-" with ids 0, 4, 5 gives Skin-00, Skin-04, Skin-05.
struct BackendCatalogueGroupData {
    std::string Catalogue;
    std::string Class;
    std::string Prefix;
    int Digits = 2;
    std::vector<int> Ids;
    // Empty for items that are granted, never sold.
    std::string Currency;
    int Price = 0;
    static void Describe(DataSchema<BackendCatalogueGroupData>& s) {
        s.Field("Catalogue", &BackendCatalogueGroupData::Catalogue, "catalogue the items are listed in").Required().MaxLength(64);
        s.Field("Class", &BackendCatalogueGroupData::Class, "item class").Required().MaxLength(64);
        s.Field("Prefix", &BackendCatalogueGroupData::Prefix, "item id before its number").Required().MaxLength(64);
        s.Field("Digits", &BackendCatalogueGroupData::Digits, 1, 4, "digits of the number in an item id");
        s.Field("Ids", &BackendCatalogueGroupData::Ids, 0, 9999, "item numbers of the group").Required().Count(1, 10000);
        s.Field("Currency", &BackendCatalogueGroupData::Currency, "currency the price is paid in").MaxLength(2);
        s.Field("Price", &BackendCatalogueGroupData::Price, 0, 100000000, "price in that currency");
    }
};

struct BackendCatalogueFile {
    std::vector<BackendCurrencyData> Currencies;
    std::string DefaultCatalogue;
    BackendLootBoxData LootBox;
    std::vector<BackendCatalogueGroupData> Groups;
    static void Describe(DataSchema<BackendCatalogueFile>& s) {
        s.Field("Currencies", &BackendCatalogueFile::Currencies, "the virtual currencies").Required().Count(1, 16);
        s.Field("DefaultCatalogue", &BackendCatalogueFile::DefaultCatalogue, "catalogue a purchase uses when it names none").Required().MaxLength(64);
        s.Field("LootBox", &BackendCatalogueFile::LootBox, "the loot box's price").Required();
        s.Field("Groups", &BackendCatalogueFile::Groups, "items with their catalogues and prices").Required().Count(1, 1000);
    }
};

struct BackendTitleDataEntry {
    std::string Key;
    std::string Value;
    static void Describe(DataSchema<BackendTitleDataEntry>& s) {
        s.Field("Key", &BackendTitleDataEntry::Key, "title data key").Required().MaxLength(64);
        s.Field("Value", &BackendTitleDataEntry::Value, "title data value, as text").Required().MaxLength(65536);
    }
};

struct BackendTitleDataFile {
    std::vector<BackendTitleDataEntry> TitleData;
    static void Describe(DataSchema<BackendTitleDataFile>& s) {
        s.Field("TitleData", &BackendTitleDataFile::TitleData, "values every client may read").Required().Count(0, 1000);
    }
};

struct BackendLeaderboardData {
    std::string Name;
    std::string Period = "Day";
    int MaxIncrement = 100;
    static void Describe(DataSchema<BackendLeaderboardData>& s) {
        s.Field("Name", &BackendLeaderboardData::Name, "leaderboard name").Required().MaxLength(64);
        s.Field("Period", &BackendLeaderboardData::Period, "when the leaderboard starts over (UTC)").OneOf({"Day", "Week", "Never"});
        s.Field("MaxIncrement", &BackendLeaderboardData::MaxIncrement, 1, 100000000, "most one report may add to a score");
    }
};

struct BackendQuestKindData {
    int Id = 0;
    std::vector<int> Targets;
    // The most one report (one match) may add to the progress.
    int MaxStep = 1;
    static void Describe(DataSchema<BackendQuestKindData>& s) {
        s.Field("Id", &BackendQuestKindData::Id, 0, 1000, "quest kind").Required();
        s.Field("Targets", &BackendQuestKindData::Targets, 1, 100000000, "counts a quest of this kind may ask for").Required().Count(1, 100);
        s.Field("MaxStep", &BackendQuestKindData::MaxStep, 1, 100000000, "most one report (one match) may add to the progress");
    }
};

struct BackendReferralData {
    std::string RewardCurrency = "BC";
    int RewardNewPlayer = 0;
    int RewardReferrer = 0;
    int MaxRewardedReferrals = 0;
    static void Describe(DataSchema<BackendReferralData>& s) {
        s.Field("RewardCurrency", &BackendReferralData::RewardCurrency, "currency of the referral rewards").MaxLength(2);
        s.Field("RewardNewPlayer", &BackendReferralData::RewardNewPlayer, 0, 100000000, "reward of a player who names a referrer");
        s.Field("RewardReferrer", &BackendReferralData::RewardReferrer, 0, 100000000, "reward of the referrer");
        s.Field("MaxRewardedReferrals", &BackendReferralData::MaxRewardedReferrals, 0, 1000000, "referrals that earn the referrer a reward");
    }
};

struct BackendRulesFile {
    std::string TitleId = "zonefall";
    int DisplayNameMinLength = 3;
    int DisplayNameMaxLength = 25;
    int SessionHours = 24;
    int AuthCodeLifetimeSeconds = 300;
    int PlayerDataMaxKeysPerUpdate = 10;
    int PlayerDataMaxKeys = 64;
    int PlayerDataMaxKeyLength = 64;
    int PlayerDataMaxValueLength = 4096;
    int FriendsMax = 100;
    // When set, "StoreSkins" names three skins of the "Skins" catalogue that change every day at this UTC minute.
    bool StoreSkinsDaily = false;
    int StoreSkinsChangeMinute = 1430;
    std::vector<BackendLeaderboardData> Leaderboards;
    std::vector<BackendQuestKindData> DailyQuests;
    BackendReferralData Referral;
    static void Describe(DataSchema<BackendRulesFile>& s) {
        s.Field("TitleId", &BackendRulesFile::TitleId, "the game's title id").MaxLength(64);
        s.Field("DisplayNameMinLength", &BackendRulesFile::DisplayNameMinLength, 1, 100, "fewest characters of a display name");
        s.Field("DisplayNameMaxLength", &BackendRulesFile::DisplayNameMaxLength, 1, 100, "most characters of a display name");
        s.Field("SessionHours", &BackendRulesFile::SessionHours, 1, 24 * 365, "hours a session ticket stays valid");
        s.Field("AuthCodeLifetimeSeconds", &BackendRulesFile::AuthCodeLifetimeSeconds, 1, 3600, "seconds a game-services auth code stays valid");
        s.Field("PlayerDataMaxKeysPerUpdate", &BackendRulesFile::PlayerDataMaxKeysPerUpdate, 1, 1000, "most player-data keys one update may write");
        s.Field("PlayerDataMaxKeys", &BackendRulesFile::PlayerDataMaxKeys, 1, 10000, "most player-data keys an account may hold");
        s.Field("PlayerDataMaxKeyLength", &BackendRulesFile::PlayerDataMaxKeyLength, 1, 1024, "most characters of a player-data key");
        s.Field("PlayerDataMaxValueLength", &BackendRulesFile::PlayerDataMaxValueLength, 1, 1 << 20, "most characters of a player-data value");
        s.Field("FriendsMax", &BackendRulesFile::FriendsMax, 0, 100000, "most friends an account may have");
        s.Field("StoreSkinsDaily", &BackendRulesFile::StoreSkinsDaily, "the store offers three skins that change every day");
        s.Field("StoreSkinsChangeMinute", &BackendRulesFile::StoreSkinsChangeMinute, 0, 1439, "UTC minute of the day at which the daily skins change");
        s.Field("Leaderboards", &BackendRulesFile::Leaderboards, "the statistics kept as leaderboards").Count(0, 100);
        // Three quests are dealt each day, all of different kinds.
        s.Field("DailyQuests", &BackendRulesFile::DailyQuests, "quest kinds dealt three a day, all different").Required().Count(3, 1000);
        s.Field("Referral", &BackendRulesFile::Referral, "rewards for naming a referrer");
    }
};
