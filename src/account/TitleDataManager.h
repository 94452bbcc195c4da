#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

// The game-wide configuration values: built-in defaults (data/account/),
// replaced after sign-in by the backend's title data for every key present
// that reads as a number in range. A scene component; the values are static.
class TitleDataManager : public Component {
public:
    struct StoreDaySkinsData {
        std::vector<int> Skins;
    };

    static PerClient<Ref<TitleDataManager>> Instance;

    static PerClient<float> Data_AppVersion;
    static PerClient<float> Data_AppAdsPause;
    static PerClient<float> Data_PvpBRoyalSoloBotsDamage;
    static PerClient<int> Data_PvpBRoyalSoloPlayers;
    static PerClient<int> Data_PvpBRoyalSoloBots;
    static PerClient<float> Data_PvpBRoyalTeamBotsDamage;
    static PerClient<int> Data_PvpBRoyalTeamPlayers;
    static PerClient<int> Data_PvpBRoyalTeamBots;
    static PerClient<int> Data_DayLeadersReward;
    static PerClient<int> Data_WeekLeadersReward;
    static PerClient<std::vector<int>> Data_StoreSkins;

    void GetTitleData();
    // Applies a title-data answer key by key; absent keys leave their values.
    static void ApplyTitleData(const std::map<std::string, std::string>& data);

    static PerClient<Event<>> EventGetTitileDataStart;
    static PerClient<Event<>> EventGetTitileDataSucces;
    static PerClient<Event<>> EventGetTitileDataError;

private:
    void OnCreate() override;
    void OnBegin() override;

    static void SetDefaults();
    Subscription userLogIn_;
};
