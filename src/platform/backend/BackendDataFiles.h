#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// The shapes of the three files under data/backend/, with each field's
// default and range. BackendConfig reads them and checks what links them.

struct BackendCurrencyData {
    std::string Code;
    int Start = 0;
    static void Describe(DataSchema<BackendCurrencyData>& s) {
        s.Field("Code", &BackendCurrencyData::Code, "").Required().MaxLength(2);
        s.Field("Start", &BackendCurrencyData::Start, 0, 0, 100000000);
    }
};

// The loot box: its price, the uniform draw lists of type and rarity, the catalogue its skins and
// parachutes come from, and the money and gems it gives by rarity (Common, Rare, Epic).
struct BackendLootBoxData {
    std::string Currency = "BC";
    int Price = 5000;
    std::string Catalogue = "Skins";
    std::vector<std::string> TypeDraws;
    std::vector<std::string> RarityDraws;
    std::vector<int> Money;
    std::vector<int> Gems;
    static void Describe(DataSchema<BackendLootBoxData>& s) {
        s.Field("Currency", &BackendLootBoxData::Currency, "BC").MaxLength(2);
        s.Field("Price", &BackendLootBoxData::Price, 5000, 1, 100000000);
        s.Field("Catalogue", &BackendLootBoxData::Catalogue, "Skins").MaxLength(64);
        s.Field("TypeDraws", &BackendLootBoxData::TypeDraws).Required().OneOf({"Character", "Parachute", "Money", "Gems"}).Count(1, 1000);
        s.Field("RarityDraws", &BackendLootBoxData::RarityDraws).Required().OneOf({"Common", "Rare", "Epic"}).Count(1, 1000);
        s.Field("Money", &BackendLootBoxData::Money, std::vector<int>{}, 1, 100000000).Required().Count(3, 3);
        s.Field("Gems", &BackendLootBoxData::Gems, std::vector<int>{}, 1, 100000000).Required().Count(3, 3);
    }
};

// A currency exchange pack: pay Price of PayCurrency, get Count of GetCurrency.
struct BackendCurrencyPackData {
    std::string PayCurrency = "PC";
    int Price = 1;
    std::string GetCurrency = "BC";
    int Count = 1;
    static void Describe(DataSchema<BackendCurrencyPackData>& s) {
        s.Field("PayCurrency", &BackendCurrencyPackData::PayCurrency, "PC").MaxLength(2);
        s.Field("Price", &BackendCurrencyPackData::Price, 1, 1, 100000000).Required();
        s.Field("GetCurrency", &BackendCurrencyPackData::GetCurrency, "BC").MaxLength(2);
        s.Field("Count", &BackendCurrencyPackData::Count, 1, 1, 100000000).Required();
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
    std::string Rarity = "None";
    static void Describe(DataSchema<BackendCatalogueGroupData>& s) {
        s.Field("Catalogue", &BackendCatalogueGroupData::Catalogue, "").Required().MaxLength(64);
        s.Field("Class", &BackendCatalogueGroupData::Class, "").Required().MaxLength(64);
        s.Field("Prefix", &BackendCatalogueGroupData::Prefix, "").Required().MaxLength(64);
        s.Field("Digits", &BackendCatalogueGroupData::Digits, 2, 1, 4);
        s.Field("Ids", &BackendCatalogueGroupData::Ids, std::vector<int>{}, 0, 9999).Required().Count(1, 10000);
        s.Field("Currency", &BackendCatalogueGroupData::Currency, "").MaxLength(2);
        s.Field("Price", &BackendCatalogueGroupData::Price, 0, 0, 100000000);
        s.Field("Rarity", &BackendCatalogueGroupData::Rarity, "None").OneOf({"None", "Common", "Rare", "Epic"});
    }
};

struct BackendCatalogueFile {
    std::vector<BackendCurrencyData> Currencies;
    std::string DefaultCatalogue;
    BackendLootBoxData LootBox;
    std::vector<BackendCurrencyPackData> CurrencyPacks;
    std::vector<BackendCatalogueGroupData> Groups;
    static void Describe(DataSchema<BackendCatalogueFile>& s) {
        s.Field("Currencies", &BackendCatalogueFile::Currencies).Required().Count(1, 16);
        s.Field("DefaultCatalogue", &BackendCatalogueFile::DefaultCatalogue, "").Required().MaxLength(64);
        s.Field("LootBox", &BackendCatalogueFile::LootBox).Required();
        s.Field("CurrencyPacks", &BackendCatalogueFile::CurrencyPacks).Count(0, 100);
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

// What one finished match can pay: the place reward (PlaceRewards for places 1, 2, ..., then
// PlaceRewardStep for each place better than PlaceRewardZeroAt), KillReward a kill, one money per
// DamagePerMoney damage, and TeamBonusPercent more in a team. A match ticket of the room service
// names the match; MaxDamagePerOpponent bounds the damage a player can claim.
struct BackendMatchRewardData {
    std::string Currency = "BC";
    std::vector<int> PlaceRewards;
    int PlaceRewardStep = 25;
    int PlaceRewardZeroAt = 16;
    int KillReward = 20;
    int DamagePerMoney = 5;
    int TeamBonusPercent = 20;
    int MaxDamagePerOpponent = 600;
    int TicketLifetimeHours = 6;
    static void Describe(DataSchema<BackendMatchRewardData>& s) {
        s.Field("Currency", &BackendMatchRewardData::Currency, "BC").MaxLength(2);
        s.Field("PlaceRewards", &BackendMatchRewardData::PlaceRewards, std::vector<int>{}, 0, 1000000).Count(0, 100);
        s.Field("PlaceRewardStep", &BackendMatchRewardData::PlaceRewardStep, 25, 0, 1000000);
        s.Field("PlaceRewardZeroAt", &BackendMatchRewardData::PlaceRewardZeroAt, 16, 1, 1000);
        s.Field("KillReward", &BackendMatchRewardData::KillReward, 20, 0, 1000000);
        s.Field("DamagePerMoney", &BackendMatchRewardData::DamagePerMoney, 5, 1, 1000000);
        s.Field("TeamBonusPercent", &BackendMatchRewardData::TeamBonusPercent, 20, 0, 1000);
        s.Field("MaxDamagePerOpponent", &BackendMatchRewardData::MaxDamagePerOpponent, 600, 0, 1000000);
        s.Field("TicketLifetimeHours", &BackendMatchRewardData::TicketLifetimeHours, 6, 1, 24 * 7);
    }
};

struct BackendRulesFile {
    std::string TitleId = "zonefall";
    int DisplayNameMinLength = 3;
    int DisplayNameMaxLength = 25;
    int SessionHours = 24;
    // Live sessions one account keeps; a new sign-in past it ends the oldest.
    int SessionsPerAccount = 5;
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
    BackendMatchRewardData MatchReward;
    static void Describe(DataSchema<BackendRulesFile>& s) {
        s.Field("TitleId", &BackendRulesFile::TitleId, "zonefall").MaxLength(64);
        s.Field("DisplayNameMinLength", &BackendRulesFile::DisplayNameMinLength, 3, 1, 100);
        s.Field("DisplayNameMaxLength", &BackendRulesFile::DisplayNameMaxLength, 25, 1, 100);
        s.Field("SessionHours", &BackendRulesFile::SessionHours, 24, 1, 24 * 365);
        s.Field("SessionsPerAccount", &BackendRulesFile::SessionsPerAccount, 5, 1, 1000);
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
        s.Field("MatchReward", &BackendRulesFile::MatchReward);
    }
};
