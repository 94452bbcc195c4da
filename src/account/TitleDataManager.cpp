/*
 * Fills the static configuration values in two stages. OnCreate() copies the built-in defaults, so
 * they can be read before any answer arrives; after sign-in GetTitleData() asks the backend and
 * ApplyTitleData() overwrites them key by key. The fetch starts from the log-in event or, for a
 * user already authorised, from OnBegin() after a short delay. Listeners learn the outcome through
 * the success and error events, and a failed request leaves the values as they were.
 */
#include "account/TitleDataManager.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <type_traits>

#include "account/TitleDataDefaults.h"
#include "account/TitleDataNumber.h"
#include "account/UserManager.h"
#include "platform/backend/BackendClient.h"
#include "platform/engine/Log.h"

PerClient<Ref<TitleDataManager>> TitleDataManager::Instance;
PerClient<float> TitleDataManager::Data_AppVersion;
PerClient<float> TitleDataManager::Data_AppAdsPause;
PerClient<float> TitleDataManager::Data_PvpBRoyalSoloBotsDamage;
PerClient<int> TitleDataManager::Data_PvpBRoyalSoloPlayers;
PerClient<int> TitleDataManager::Data_PvpBRoyalSoloBots;
PerClient<float> TitleDataManager::Data_PvpBRoyalTeamBotsDamage;
PerClient<int> TitleDataManager::Data_PvpBRoyalTeamPlayers;
PerClient<int> TitleDataManager::Data_PvpBRoyalTeamBots;
PerClient<int> TitleDataManager::Data_DayLeadersReward;
PerClient<int> TitleDataManager::Data_WeekLeadersReward;
PerClient<std::vector<int>> TitleDataManager::Data_StoreSkins;
PerClient<Event<>> TitleDataManager::EventGetTitileDataStart;
PerClient<Event<>> TitleDataManager::EventGetTitileDataSucces;
PerClient<Event<>> TitleDataManager::EventGetTitileDataError;

namespace {

constexpr double FETCH_DELAY = 0.2;
constexpr int MAX_STORE_SKIN_ID = 9999;

using Data = std::map<std::string, std::string>;

// A value that does not read, or reads outside its range, falls back to `fallback` (the built-in default) with a log line.
template <class T>
void Apply(const Data& data, const char* key, PerClient<T>& member, T low, T high, T fallback) {
    // An absent key keeps the current value, while a bad one resets it to the fallback, even if an
    // earlier fetch had set something else.
    auto found = data.find(key);
    if (found == data.end()) return;
    std::optional<T> value;
    if constexpr (std::is_same_v<T, int>)
        value = TitleDataNumber::ParseInt(found->second);
    else
        value = TitleDataNumber::ParseFloat(found->second);
    if (!value) {
        Log::Warning("TitleDataManager::GetTitleData - {} = \"{}\" is not a {}; it keeps its default {}", key,
                     found->second.substr(0, 64), std::is_same_v<T, int> ? "whole number" : "number", fallback);
        member = fallback;
        return;
    }
    // Both ends are allowed. For PvpBRoyalSoloPlayers, "255" is taken, but "300" is above
    // MAX_PLAYERS and the built-in default is stored instead.
    if (*value < low || *value > high) {
        Log::Warning("TitleDataManager::GetTitleData - {} = {} is outside {}..{}; it keeps its default {}", key, *value, low, high,
                     fallback);
        member = fallback;
        return;
    }
    member = *value;
}

void ApplyStoreSkins(const Data& data) {
    auto found = data.find("StoreSkins");
    if (found == data.end()) return;
    auto parsed = nlohmann::json::parse(found->second, nullptr, false);
    auto skins = parsed.is_object() ? parsed.find("Skins") : parsed.end();
    // The object test comes before the iterator is compared or dereferenced, so text that does not
    // parse, or is a bare list, ends here with the old skins untouched.
    if (parsed.is_discarded() || !parsed.is_object() || skins == parsed.end() || !skins->is_array()) {
        Log::Warning("TitleDataManager::GetTitleData - StoreSkins is not an object with a list Skins; the daily skins stay");
        return;
    }
    std::vector<int> ids;
    for (const auto& id : *skins) {
        // The type test must come first, because get<int64_t>() throws on a value such as a
        // string. Reading 64 bits lets the range be checked before narrowing to int; 0 and 9999
        // both pass.
        if (!id.is_number_integer() || id.get<int64_t>() < 0 || id.get<int64_t>() > MAX_STORE_SKIN_ID) {
            Log::Warning("TitleDataManager::GetTitleData - StoreSkins holds {}, not a skin id; it is left out", id.dump().substr(0, 32));
            continue;
        }
        ids.push_back(id.get<int>());
    }
    // Replaces the whole list, keeping order and duplicates. An empty list, or one with no valid
    // id, leaves no skins.
    TitleDataManager::Data_StoreSkins = ids;
}

}  // namespace

// The app version and the store skins are not set here, as the defaults file has no entry for
// them.
void TitleDataManager::SetDefaults() {
    const TitleDataDefaults& d = TitleDataDefaults::Loaded();
    Data_AppAdsPause = d.AppAdsPause;
    Data_PvpBRoyalSoloBotsDamage = d.PvpBRoyalSoloBotsDamage;
    Data_PvpBRoyalSoloPlayers = d.PvpBRoyalSoloPlayers;
    Data_PvpBRoyalSoloBots = d.PvpBRoyalSoloBots;
    Data_PvpBRoyalTeamBotsDamage = d.PvpBRoyalTeamBotsDamage;
    Data_PvpBRoyalTeamPlayers = d.PvpBRoyalTeamPlayers;
    Data_PvpBRoyalTeamBots = d.PvpBRoyalTeamBots;
    Data_DayLeadersReward = d.DayLeadersReward;
    Data_WeekLeadersReward = d.WeekLeadersReward;
}

void TitleDataManager::OnCreate() {
    Instance = Ref<TitleDataManager>(this);
    SetDefaults();
    // Authorisation is checked again when the event arrives, so a log-in event without it starts
    // no request.
    userLogIn_ = UserManager::EventUserLogIn->Subscribe([this] {
        if (*UserManager::IsAuthorized) GetTitleData();
    });
}

void TitleDataManager::OnBegin() {
    // Covers a user who was authorised before this component subscribed and for whom the event may
    // not come again.
    if (*UserManager::IsAuthorized) CallLater(FETCH_DELAY, [this] { GetTitleData(); });
}

void TitleDataManager::GetTitleData() {
    Log::Info("TitleDataManager::GetTitleData - Start");
    // The callbacks capture nothing and use only static members, so they do not need this
    // component to exist when the answer arrives.
    BackendClient::Current().GetTitleData(
        {},
        [](const std::map<std::string, std::string>& data) {
            // Applied before the event is raised, so that listeners read the new values.
            ApplyTitleData(data);
            Log::Info("TitleDataManager::GetTitleData - Succes");
            EventGetTitileDataSucces->Raise();
        },
        [](const BackendError&) {
            Log::Error("TitleDataManager::GetTitleData - Error");
            EventGetTitileDataError->Raise();
        });
}

void TitleDataManager::ApplyTitleData(const std::map<std::string, std::string>& data) {
    using D = TitleDataDefaults;
    // These fallbacks are the file's values, not the ones in force, so a bad key undoes an earlier
    // fetch.
    const D& d = D::Loaded();
    // The version has no built-in default to fall back to: it keeps what it holds.
    Apply<float>(data, "AppVer", Data_AppVersion, 0.0f, std::numeric_limits<float>::max(), *Data_AppVersion);
    Apply<float>(data, "AppAdsPause", Data_AppAdsPause, 0.0f, D::MAX_ADS_PAUSE, d.AppAdsPause);
    Apply<float>(data, "PvpBattleRoyalSoloBotsDamage", Data_PvpBRoyalSoloBotsDamage, 0.0f, D::MAX_BOTS_DAMAGE, d.PvpBRoyalSoloBotsDamage);
    Apply<int>(data, "PvpBRoyalSoloPlayers", Data_PvpBRoyalSoloPlayers, D::MIN_PLAYERS, D::MAX_PLAYERS, d.PvpBRoyalSoloPlayers);
    Apply<int>(data, "PvpBRoyalSoloBots", Data_PvpBRoyalSoloBots, 0, D::MAX_BOTS, d.PvpBRoyalSoloBots);
    Apply<float>(data, "PvpBattleRoyalTeamBotsDamage", Data_PvpBRoyalTeamBotsDamage, 0.0f, D::MAX_BOTS_DAMAGE, d.PvpBRoyalTeamBotsDamage);
    Apply<int>(data, "PvpBRoyalTeamPlayers", Data_PvpBRoyalTeamPlayers, D::MIN_PLAYERS, D::MAX_PLAYERS, d.PvpBRoyalTeamPlayers);
    Apply<int>(data, "PvpBRoyalTeamBots", Data_PvpBRoyalTeamBots, 0, D::MAX_BOTS, d.PvpBRoyalTeamBots);
    ApplyStoreSkins(data);
}
