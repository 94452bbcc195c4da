/*
 * Describes the built-in configuration as a data-file schema: each field is bound to its key, its
 * range and a help text. Loaded() hands out one shared read-only copy, from which TitleDataManager
 * takes its starting values and fallbacks. The manager checks fetched values against the same
 * limits, so changing a limit here affects both the file and the backend's answers.
 */
#pragma once

#include <string>

#include "platform/engine/DataFile.h"

// data/account/title_data_defaults.json: the built-in configuration values
// with the range each may take; a fetched value outside its range keeps the default.
struct TitleDataDefaults {
    float AppAdsPause = 120;
    float PvpBRoyalSoloBotsDamage = 0.5f;
    int PvpBRoyalSoloPlayers = 10;
    int PvpBRoyalSoloBots = 6;
    float PvpBRoyalTeamBotsDamage = 0.8f;
    int PvpBRoyalTeamPlayers = 10;
    int PvpBRoyalTeamBots = 6;
    int DayLeadersReward = 10000;
    int WeekLeadersReward = 50000;
    std::string StorePageUrl;

    // In seconds, like AppAdsPause: 86400 is one day.
    static constexpr float MAX_ADS_PAUSE = 86400;
    static constexpr float MAX_BOTS_DAMAGE = 10;
    // A match waits for at least one player, whereas the bot counts may be 0.
    static constexpr int MIN_PLAYERS = 1;
    static constexpr int MAX_PLAYERS = 255;
    static constexpr int MAX_BOTS = 255;
    static constexpr int MAX_REWARD = 100000000;

    // The keys are not always the member names: the two damage factors are stored under
    // "PvpBattleRoyal...", the other match values under "PvpBRoyal...". TitleDataManager looks up
    // the same spellings, so a key must be renamed in both places.
    static void Describe(DataSchema<TitleDataDefaults>& s) {
        s.Field("AppAdsPause", &TitleDataDefaults::AppAdsPause, 0.0f, MAX_ADS_PAUSE, "seconds between two interstitial ads");
        s.Field("PvpBattleRoyalSoloBotsDamage", &TitleDataDefaults::PvpBRoyalSoloBotsDamage, 0.0f, MAX_BOTS_DAMAGE, "factor on the bots' damage in solo matches");
        s.Field("PvpBRoyalSoloPlayers", &TitleDataDefaults::PvpBRoyalSoloPlayers, MIN_PLAYERS, MAX_PLAYERS, "players a solo match waits for");
        s.Field("PvpBRoyalSoloBots", &TitleDataDefaults::PvpBRoyalSoloBots, 0, MAX_BOTS, "bots added to a solo match");
        s.Field("PvpBattleRoyalTeamBotsDamage", &TitleDataDefaults::PvpBRoyalTeamBotsDamage, 0.0f, MAX_BOTS_DAMAGE, "factor on the bots' damage in team matches");
        s.Field("PvpBRoyalTeamPlayers", &TitleDataDefaults::PvpBRoyalTeamPlayers, MIN_PLAYERS, MAX_PLAYERS, "players a team match waits for");
        s.Field("PvpBRoyalTeamBots", &TitleDataDefaults::PvpBRoyalTeamBots, 0, MAX_BOTS, "bots added to a team match");
        s.Field("DayLeadersReward", &TitleDataDefaults::DayLeadersReward, 0, MAX_REWARD, "currency granted to the day leaderboard's leaders");
        s.Field("WeekLeadersReward", &TitleDataDefaults::WeekLeadersReward, 0, MAX_REWARD, "currency granted to the week leaderboard's leaders");
        s.Field("StorePageUrl", &TitleDataDefaults::StorePageUrl, "the store page the update prompt opens").MaxLength(512);
    }

    // The loaded file; loaded once.
    static const TitleDataDefaults& Loaded();
};
