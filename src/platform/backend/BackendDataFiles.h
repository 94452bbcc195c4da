#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// The shapes of the three files under data/backend/, with each field's
// default and range. BackendConfig reads them and checks what links them.

struct BackendCurrencyData {
    std::string Code;
    int Start = 0;
    int MaxAddPerCall = 1;
    static void Describe(DataSchema<BackendCurrencyData>& s) {
        s.Field("Code", &BackendCurrencyData::Code, "").Required().MaxLength(2);
        s.Field("Start", &BackendCurrencyData::Start, 0, 0, 100000000);
        s.Field("MaxAddPerCall", &BackendCurrencyData::MaxAddPerCall, 1, 1, 100000000);
    }
};

struct BackendLootBoxData {
    std::string Currency = "BC";
    int Price = 5000;
    static void Describe(DataSchema<BackendLootBoxData>& s) {
        s.Field("Currency", &BackendLootBoxData::Currency, "BC").MaxLength(2);
        s.Field("Price", &BackendLootBoxData::Price, 5000, 1, 100000000);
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
        s.Field("Catalogue", &BackendCatalogueGroupData::Catalogue, "").Required().MaxLength(64);
        s.Field("Class", &BackendCatalogueGroupData::Class, "").Required().MaxLength(64);
        s.Field("Prefix", &BackendCatalogueGroupData::Prefix, "").Required().MaxLength(64);
        s.Field("Digits", &BackendCatalogueGroupData::Digits, 2, 1, 4);
        s.Field("Ids", &BackendCatalogueGroupData::Ids, std::vector<int>{}, 0, 9999).Required().Count(1, 10000);
        s.Field("Currency", &BackendCatalogueGroupData::Currency, "").MaxLength(2);
        s.Field("Price", &BackendCatalogueGroupData::Price, 0, 0, 100000000);
    }
};

struct BackendCatalogueFile {
    std::vector<BackendCurrencyData> Currencies;
    std::string DefaultCatalogue;
    BackendLootBoxData LootBox;
    std::vector<BackendCatalogueGroupData> Groups;
    static void Describe(DataSchema<BackendCatalogueFile>& s) {
        s.Field("Currencies", &BackendCatalogueFile::Currencies).Required().Count(1, 16);
        s.Field("DefaultCatalogue", &BackendCatalogueFile::DefaultCatalogue, "").Required().MaxLength(64);
        s.Field("LootBox", &BackendCatalogueFile::LootBox).Required();
        s.Field("Groups", &BackendCatalogueFile::Groups).Required().Count(1, 1000);
    }
};

struct BackendTitleDataEntry {
    std::string Key;
    std::string Value;
    static void Describe(DataSchema<BackendTitleDataEntry>& s) {
        s.Field("Key", &BackendTitleDataEntry::Key, "").Required().MaxLength(64);
        s.Field("Value", &BackendTitleDataEntry::Value, "").Required().MaxLength(65536);
    }
};

struct BackendTitleDataFile {
    std::vector<BackendTitleDataEntry> TitleData;
    static void Describe(DataSchema<BackendTitleDataFile>& s) {
        s.Field("TitleData", &BackendTitleDataFile::TitleData).Required().Count(0, 1000);
    }
};

struct BackendLeaderboardData {
    std::string Name;
    std::string Period = "Day";
    int MaxIncrement = 100;
    static void Describe(DataSchema<BackendLeaderboardData>& s) {
        s.Field("Name", &BackendLeaderboardData::Name, "").Required().MaxLength(64);
        s.Field("Period", &BackendLeaderboardData::Period, "Day").OneOf({"Day", "Week", "Never"});
        s.Field("MaxIncrement", &BackendLeaderboardData::MaxIncrement, 100, 1, 100000000);
    }
};

struct BackendQuestKindData {
    int Id = 0;
    std::vector<int> Targets;
    // The most one report (one match) may add to the progress.
    int MaxStep = 1;
    static void Describe(DataSchema<BackendQuestKindData>& s) {
        s.Field("Id", &BackendQuestKindData::Id, 0, 0, 1000).Required();
        s.Field("Targets", &BackendQuestKindData::Targets, std::vector<int>{}, 1, 100000000).Required().Count(1, 100);
        s.Field("MaxStep", &BackendQuestKindData::MaxStep, 1, 1, 100000000);
    }
};

struct BackendReferralData {
    std::string RewardCurrency = "BC";
    int RewardNewPlayer = 0;
    int RewardReferrer = 0;
    int MaxRewardedReferrals = 0;
    static void Describe(DataSchema<BackendReferralData>& s) {
        s.Field("RewardCurrency", &BackendReferralData::RewardCurrency, "BC").MaxLength(2);
        s.Field("RewardNewPlayer", &BackendReferralData::RewardNewPlayer, 0, 0, 100000000);
        s.Field("RewardReferrer", &BackendReferralData::RewardReferrer, 0, 0, 100000000);
        s.Field("MaxRewardedReferrals", &BackendReferralData::MaxRewardedReferrals, 0, 0, 1000000);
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
        s.Field("TitleId", &BackendRulesFile::TitleId, "zonefall").MaxLength(64);
        s.Field("DisplayNameMinLength", &BackendRulesFile::DisplayNameMinLength, 3, 1, 100);
        s.Field("DisplayNameMaxLength", &BackendRulesFile::DisplayNameMaxLength, 25, 1, 100);
        s.Field("SessionHours", &BackendRulesFile::SessionHours, 24, 1, 24 * 365);
        s.Field("AuthCodeLifetimeSeconds", &BackendRulesFile::AuthCodeLifetimeSeconds, 300, 1, 3600);
        s.Field("PlayerDataMaxKeysPerUpdate", &BackendRulesFile::PlayerDataMaxKeysPerUpdate, 10, 1, 1000);
        s.Field("PlayerDataMaxKeys", &BackendRulesFile::PlayerDataMaxKeys, 64, 1, 10000);
        s.Field("PlayerDataMaxKeyLength", &BackendRulesFile::PlayerDataMaxKeyLength, 64, 1, 1024);
        s.Field("PlayerDataMaxValueLength", &BackendRulesFile::PlayerDataMaxValueLength, 4096, 1, 1 << 20);
        s.Field("FriendsMax", &BackendRulesFile::FriendsMax, 100, 0, 100000);
        s.Field("StoreSkinsDaily", &BackendRulesFile::StoreSkinsDaily, false);
        s.Field("StoreSkinsChangeMinute", &BackendRulesFile::StoreSkinsChangeMinute, 1430, 0, 1439);
        s.Field("Leaderboards", &BackendRulesFile::Leaderboards).Count(0, 100);
        // Three quests are dealt each day, all of different kinds.
        s.Field("DailyQuests", &BackendRulesFile::DailyQuests).Required().Count(3, 1000);
        s.Field("Referral", &BackendRulesFile::Referral);
    }
};
