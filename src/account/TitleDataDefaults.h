#pragma once

#include <string>

#include "platform/engine/DataFile.h"

// The built-in configuration values (data/account/title_data_defaults.json)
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

    static constexpr float MAX_ADS_PAUSE = 86400;
    static constexpr float MAX_BOTS_DAMAGE = 10;
    static constexpr int MIN_PLAYERS = 1;
    static constexpr int MAX_PLAYERS = 255;
    static constexpr int MAX_BOTS = 255;
    static constexpr int MAX_REWARD = 100000000;

    static void Describe(DataSchema<TitleDataDefaults>& s) {
        s.Field("AppAdsPause", &TitleDataDefaults::AppAdsPause, 120.0f, 0.0f, MAX_ADS_PAUSE);
        s.Field("PvpBattleRoyalSoloBotsDamage", &TitleDataDefaults::PvpBRoyalSoloBotsDamage, 0.5f, 0.0f, MAX_BOTS_DAMAGE);
        s.Field("PvpBRoyalSoloPlayers", &TitleDataDefaults::PvpBRoyalSoloPlayers, 10, MIN_PLAYERS, MAX_PLAYERS);
        s.Field("PvpBRoyalSoloBots", &TitleDataDefaults::PvpBRoyalSoloBots, 6, 0, MAX_BOTS);
        s.Field("PvpBattleRoyalTeamBotsDamage", &TitleDataDefaults::PvpBRoyalTeamBotsDamage, 0.8f, 0.0f, MAX_BOTS_DAMAGE);
        s.Field("PvpBRoyalTeamPlayers", &TitleDataDefaults::PvpBRoyalTeamPlayers, 10, MIN_PLAYERS, MAX_PLAYERS);
        s.Field("PvpBRoyalTeamBots", &TitleDataDefaults::PvpBRoyalTeamBots, 6, 0, MAX_BOTS);
        s.Field("DayLeadersReward", &TitleDataDefaults::DayLeadersReward, 10000, 0, MAX_REWARD);
        s.Field("WeekLeadersReward", &TitleDataDefaults::WeekLeadersReward, 50000, 0, MAX_REWARD);
        s.Field("StorePageUrl", &TitleDataDefaults::StorePageUrl, "").MaxLength(512);
    }

    // The loaded file; loaded once.
    static const TitleDataDefaults& Loaded();
};
