/*
 * Declares plain structs that JSON is read into, each with a Describe that tells its DataSchema
 * the field names, limits and help texts. The nested structs are listed as fields of the
 * catalogue, title data and rules structs, so reading one of those three covers the whole tree. A
 * schema judges one field at a time; rules that span fields, such as a currency code being listed
 * or ids being unique, are left to BackendConfig::FromJson. A new field therefore needs a member,
 * a line in Describe and, if it refers to something else, a check there.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// The shapes of the three files under data/backend/, with each field's
// range and help; a field's default is its member's initializer. BackendConfig reads them and checks what links them.

struct BackendCurrencyData {
    std::string Code;
    int Start = 0;
    static void Describe(DataSchema<BackendCurrencyData>& s) {
        s.Field("Code", &BackendCurrencyData::Code, "two-letter currency code").Required().MaxLength(2);
        s.Field("Start", &BackendCurrencyData::Start, 0, 100000000, "balance a new account starts with");
    }
};

// The loot box: its price, the uniform draw lists of type and rarity, the catalogue its skins and
// parachutes come from, and the money and gems it gives by rarity (Common, Rare, Epic).
struct BackendLootBoxData {
    // FromJson checks the value that results after reading, so the default counts too: a file that
    // omits this field must still list "BC" among its currencies.
    std::string Currency = "BC";
    int Price = 5000;
    // FromJson requires this catalogue to hold a Common, a Rare and an Epic item of class "Skin"
    // and a Common one of class "Parachute".
    std::string Catalogue = "Skins";
    // Repeating an entry is how a draw is weighted: with three "Money" and one "Gems", a uniform
    // draw gives money three times in four.
    std::vector<std::string> TypeDraws;
    std::vector<std::string> RarityDraws;
    // Money and Gems run parallel to the rarities: index 0 is Common, 1 is Rare, 2 is Epic.
    std::vector<int> Money;
    std::vector<int> Gems;
    static void Describe(DataSchema<BackendLootBoxData>& s) {
        s.Field("Currency", &BackendLootBoxData::Currency, "currency the loot box is paid in").MaxLength(2);
        s.Field("Price", &BackendLootBoxData::Price, 1, 100000000, "price of one loot box");
        s.Field("Catalogue", &BackendLootBoxData::Catalogue, "catalogue its skins and parachutes come from").MaxLength(64);
        s.Field("TypeDraws", &BackendLootBoxData::TypeDraws, "what a box may give, drawn uniformly from this list").Required().OneOf({"Character", "Parachute", "Money", "Gems"}).Count(1, 1000);
        s.Field("RarityDraws", &BackendLootBoxData::RarityDraws, "the rarity it gives, drawn uniformly from this list").Required().OneOf({"Common", "Rare", "Epic"}).Count(1, 1000);
        // The range holds for each amount, while Count fixes the length at exactly three, so that
        // each rarity has its entry.
        s.Field("Money", &BackendLootBoxData::Money, 1, 100000000, "money it gives by rarity: Common, Rare, Epic").Required().Count(3, 3);
        s.Field("Gems", &BackendLootBoxData::Gems, 1, 100000000, "gems it gives by rarity: Common, Rare, Epic").Required().Count(3, 3);
    }
};

// A currency exchange pack: pay Price of PayCurrency, get Count of GetCurrency.
struct BackendCurrencyPackData {
    // Both codes must be listed currencies. A pack with PayCurrency "PC", Price 10, GetCurrency
    // "BC" and Count 1000 trades 10 PC for 1000 BC.
    std::string PayCurrency = "PC";
    int Price = 1;
    std::string GetCurrency = "BC";
    int Count = 1;
    static void Describe(DataSchema<BackendCurrencyPackData>& s) {
        s.Field("PayCurrency", &BackendCurrencyPackData::PayCurrency, "currency the pack is paid in").MaxLength(2);
        // Price and Count are required, so their initializers of 1 do not stand in for an amount
        // the file forgot.
        s.Field("Price", &BackendCurrencyPackData::Price, 1, 100000000, "price of the pack").Required();
        s.Field("GetCurrency", &BackendCurrencyPackData::GetCurrency, "currency the pack gives").MaxLength(2);
        s.Field("Count", &BackendCurrencyPackData::Count, 1, 100000000, "amount the pack gives").Required();
    }
};

// Items of one class sharing a catalogue and a price: "Skin-" with ids 0, 4, 5 gives Skin-00, Skin-04, Skin-05.
struct BackendCatalogueGroupData {
    // Several groups may name the same catalogue; their items end up together in it. This is how
    // one catalogue holds items of different classes, prices or rarities.
    std::string Catalogue;
    std::string Class;
    std::string Prefix;
    // The least number of digits, padded with zeros; a longer number is written in full.
    int Digits = 2;
    std::vector<int> Ids;
    // Empty for items that are granted, never sold.
    std::string Currency;
    // Zero is accepted only while Currency is empty; an item for sale needs a price above 0.
    int Price = 0;
    // LootBoxItems matches this text exactly, so items left at "None" do not turn up in a search
    // for Common, Rare or Epic.
    std::string Rarity = "None";
    static void Describe(DataSchema<BackendCatalogueGroupData>& s) {
        s.Field("Catalogue", &BackendCatalogueGroupData::Catalogue, "catalogue the items are listed in").Required().MaxLength(64);
        s.Field("Class", &BackendCatalogueGroupData::Class, "item class").Required().MaxLength(64);
        // FromJson also wants the prefix to end with "-", which separates it from the number.
        s.Field("Prefix", &BackendCatalogueGroupData::Prefix, "item id before its number").Required().MaxLength(64);
        s.Field("Digits", &BackendCatalogueGroupData::Digits, 1, 4, "digits of the number in an item id");
        // The upper end matches the four digits that Digits allows at most. An id may appear once
        // per catalogue for a given prefix and width.
        s.Field("Ids", &BackendCatalogueGroupData::Ids, 0, 9999, "item numbers of the group").Required().Count(1, 10000);
        s.Field("Currency", &BackendCatalogueGroupData::Currency, "currency the items are sold for; empty for items that are granted, never sold").MaxLength(2);
        s.Field("Price", &BackendCatalogueGroupData::Price, 0, 100000000, "price of one item");
        s.Field("Rarity", &BackendCatalogueGroupData::Rarity, "rarity a loot box draws the items by").OneOf({"None", "Common", "Rare", "Epic"});
    }
};

// The currencies are the base of this document: the loot box, the packs and the groups for sale
// refer to them by code, and FromJson refuses a code that is not listed.
struct BackendCatalogueFile {
    std::vector<BackendCurrencyData> Currencies;
    // Must name a catalogue that at least one group puts items in, as catalogues come into being
    // only through Groups.
    std::string DefaultCatalogue;
    BackendLootBoxData LootBox;
    std::vector<BackendCurrencyPackData> CurrencyPacks;
    std::vector<BackendCatalogueGroupData> Groups;
    static void Describe(DataSchema<BackendCatalogueFile>& s) {
        s.Field("Currencies", &BackendCatalogueFile::Currencies, "the virtual currencies").Required().Count(1, 16);
        s.Field("DefaultCatalogue", &BackendCatalogueFile::DefaultCatalogue, "catalogue a purchase uses when it names none").Required().MaxLength(64);
        // Required even though some of its fields have defaults, because its draw lists and
        // amounts have none that would pass their counts.
        s.Field("LootBox", &BackendCatalogueFile::LootBox, "the loot box").Required();
        s.Field("CurrencyPacks", &BackendCatalogueFile::CurrencyPacks, "currency exchange packs").Count(0, 100);
        s.Field("Groups", &BackendCatalogueFile::Groups, "items with their catalogues and prices").Required().Count(1, 1000);
    }
};

// FromJson refuses an empty or repeated Key and keeps the entries in file order. Value is carried
// as text and not parsed there.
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
        // The list itself must be present but may be empty: a file with "TitleData": [] is
        // accepted.
        s.Field("TitleData", &BackendTitleDataFile::TitleData, "values every client may read").Required().Count(0, 1000);
    }
};

// FromJson turns each entry into a BackendConfig::Leaderboard. Names must be non-empty and unique,
// since FindLeaderboard goes by name alone.
struct BackendLeaderboardData {
    std::string Name;
    std::string Period = "Day";
    int MaxIncrement = 100;
    static void Describe(DataSchema<BackendLeaderboardData>& s) {
        s.Field("Name", &BackendLeaderboardData::Name, "leaderboard name").Required().MaxLength(64);
        // FromJson maps these names to BackendConfig::Period and treats everything but "Day" and
        // "Week" as Never. A new period has to be added in both places, or its leaderboard would
        // never start over.
        s.Field("Period", &BackendLeaderboardData::Period, "when the leaderboard starts over (UTC)").OneOf({"Day", "Week", "Never"});
        s.Field("MaxIncrement", &BackendLeaderboardData::MaxIncrement, 1, 100000000, "most one report may add to a score");
    }
};

struct BackendQuestKindData {
    // Identifies the kind in FindQuest and must be unique in the list; 0 is a valid id.
    int Id = 0;
    std::vector<int> Targets;
    // The most one report (one match) may add to the progress.
    int MaxStep = 1;
    static void Describe(DataSchema<BackendQuestKindData>& s) {
        s.Field("Id", &BackendQuestKindData::Id, 0, 1000, "quest kind").Required();
        s.Field("Targets", &BackendQuestKindData::Targets, 1, 100000000, "counts a quest of this kind may ask for").Required().Count(1, 100);
        // Sets how many matches a quest takes at the least: a target of 10 with a MaxStep of 3
        // needs four reports, 3 + 3 + 3 + 1.
        s.Field("MaxStep", &BackendQuestKindData::MaxStep, 1, 100000000, "most one report (one match) may add to the progress");
    }
};

// The amounts and the referral limit default to zero, so a rules file without this section grants
// no referral rewards. RewardCurrency is checked against the listed currencies even then.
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

// What one finished match can pay: the place reward (PlaceRewards for places 1, 2, ..., then
// PlaceRewardStep for each place better than PlaceRewardZeroAt), KillReward a kill, one money per
// DamagePerMoney damage, and TeamBonusPercent more in a team. A match ticket of the room service
// names the match; MaxDamagePerOpponent bounds the damage a player can claim.
struct BackendMatchRewardData {
    std::string Currency = "BC";
    // May stay empty; the step rule then applies from place 1 on. With the defaults below, place 1
    // is 15 places better than 16 and earns 15 * 25 = 375, place 10 earns 6 * 25 = 150, and place
    // 16 earns nothing.
    std::vector<int> PlaceRewards;
    int PlaceRewardStep = 25;
    int PlaceRewardZeroAt = 16;
    int KillReward = 20;
    int DamagePerMoney = 5;
    int TeamBonusPercent = 20;
    // At the defaults, three opponents allow a claim of up to 3 * 600 = 1800 damage, worth 1800 /
    // 5 = 360 money before a team bonus.
    int MaxDamagePerOpponent = 600;
    int TicketLifetimeHours = 6;
    static void Describe(DataSchema<BackendMatchRewardData>& s) {
        s.Field("Currency", &BackendMatchRewardData::Currency, "currency a match pays in").MaxLength(2);
        s.Field("PlaceRewards", &BackendMatchRewardData::PlaceRewards, 0, 1000000, "reward for places 1, 2, ...").Count(0, 100);
        s.Field("PlaceRewardStep", &BackendMatchRewardData::PlaceRewardStep, 0, 1000000, "reward per place better than PlaceRewardZeroAt, past the listed places");
        s.Field("PlaceRewardZeroAt", &BackendMatchRewardData::PlaceRewardZeroAt, 1, 1000, "the place from which the place reward is zero");
        s.Field("KillReward", &BackendMatchRewardData::KillReward, 0, 1000000, "reward per kill");
        // The lower bound is 1 because damage is divided by this value; zero would have no meaning
        // as a rate.
        s.Field("DamagePerMoney", &BackendMatchRewardData::DamagePerMoney, 1, 1000000, "damage dealt per money of reward");
        s.Field("TeamBonusPercent", &BackendMatchRewardData::TeamBonusPercent, 0, 1000, "percent more in a team match");
        s.Field("MaxDamagePerOpponent", &BackendMatchRewardData::MaxDamagePerOpponent, 0, 1000000, "most damage a player can claim per opponent");
        // At most one week, 168 hours.
        s.Field("TicketLifetimeHours", &BackendMatchRewardData::TicketLifetimeHours, 1, 24 * 7, "hours a match ticket stays valid");
    }
};

// Only DailyQuests is required; a file may leave out the other fields and get the initializers
// below. BackendConfig keeps this struct whole as Rules, so the limits are read from there.
struct BackendRulesFile {
    std::string TitleId = "zonefall";
    int DisplayNameMinLength = 3;
    int DisplayNameMaxLength = 25;
    int SessionHours = 24;
    // Live sessions one account keeps; a new sign-in past it ends the oldest.
    int SessionsPerAccount = 5;
    int AuthCodeLifetimeSeconds = 300;
    // Three limits work together on player data: the keys in one update, the keys an account holds
    // in total, and the length of each key and value. At the defaults, filling an account to 64
    // keys takes at least seven updates of up to 10.
    int PlayerDataMaxKeysPerUpdate = 10;
    int PlayerDataMaxKeys = 64;
    int PlayerDataMaxKeyLength = 64;
    int PlayerDataMaxValueLength = 4096;
    int FriendsMax = 100;
    // When set, "StoreSkins" names three skins of the "Skins" catalogue that change every day at this UTC minute.
    bool StoreSkinsDaily = false;
    // Counted from midnight UTC: 1430 is 23 * 60 + 50, so the change comes at 23:50.
    int StoreSkinsChangeMinute = 1430;
    // Kept here as read; the form with the period as an enum is in BackendConfig::Leaderboards.
    std::vector<BackendLeaderboardData> Leaderboards;
    std::vector<BackendQuestKindData> DailyQuests;
    BackendReferralData Referral;
    BackendMatchRewardData MatchReward;
    static void Describe(DataSchema<BackendRulesFile>& s) {
        s.Field("TitleId", &BackendRulesFile::TitleId, "the game's title id").MaxLength(64);
        s.Field("DisplayNameMinLength", &BackendRulesFile::DisplayNameMinLength, 1, 100, "fewest characters of a display name");
        // Both lengths share one range, and FromJson then refuses a maximum below the minimum;
        // equal values pass. Raising only DisplayNameMinLength to 30 fails, because the maximum
        // stays at its default of 25.
        s.Field("DisplayNameMaxLength", &BackendRulesFile::DisplayNameMaxLength, 1, 100, "most characters of a display name");
        s.Field("SessionHours", &BackendRulesFile::SessionHours, 1, 24 * 365, "hours a session ticket stays valid");
        s.Field("SessionsPerAccount", &BackendRulesFile::SessionsPerAccount, 1, 1000, "live sessions one account keeps; a new sign-in past it ends the oldest");
        s.Field("AuthCodeLifetimeSeconds", &BackendRulesFile::AuthCodeLifetimeSeconds, 1, 3600, "seconds a game-services auth code stays valid");
        s.Field("PlayerDataMaxKeysPerUpdate", &BackendRulesFile::PlayerDataMaxKeysPerUpdate, 1, 1000, "most player-data keys one update may write");
        s.Field("PlayerDataMaxKeys", &BackendRulesFile::PlayerDataMaxKeys, 1, 10000, "most player-data keys an account may hold");
        s.Field("PlayerDataMaxKeyLength", &BackendRulesFile::PlayerDataMaxKeyLength, 1, 1024, "most characters of a player-data key");
        // The shift gives 1048576, the highest limit a file may set; the default is 4096.
        s.Field("PlayerDataMaxValueLength", &BackendRulesFile::PlayerDataMaxValueLength, 1, 1 << 20, "most characters of a player-data value");
        s.Field("FriendsMax", &BackendRulesFile::FriendsMax, 0, 100000, "most friends an account may have");
        s.Field("StoreSkinsDaily", &BackendRulesFile::StoreSkinsDaily, "the store offers three skins that change every day");
        // The last valid minute is 1439, or 23:59; 1440 would already be the next day.
        s.Field("StoreSkinsChangeMinute", &BackendRulesFile::StoreSkinsChangeMinute, 0, 1439, "UTC minute of the day at which the daily skins change");
        s.Field("Leaderboards", &BackendRulesFile::Leaderboards, "the statistics kept as leaderboards").Count(0, 100);
        // Three quests are dealt each day, all of different kinds.
        s.Field("DailyQuests", &BackendRulesFile::DailyQuests, "quest kinds dealt three a day, all different").Required().Count(3, 1000);
        // Both this section and MatchReward may be omitted, but their default currency "BC" must
        // then be listed in catalogue.json, or FromJson refuses the configuration.
        s.Field("Referral", &BackendRulesFile::Referral, "rewards for naming a referrer");
        s.Field("MatchReward", &BackendRulesFile::MatchReward, "what one finished match can pay");
    }
};
