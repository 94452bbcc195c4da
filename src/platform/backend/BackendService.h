#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/BackendConfig.h"
#include "platform/backend/BackendRecords.h"
#include "platform/backend/DisplayNameRules.h"
#include "platform/backend/SqliteDatabase.h"

// The game's backend: accounts, sessions, currencies, the catalogue and its
// purchases, inventory, per-player and title data, friends, leaderboards and
// the server-side functions, over one SQLite file. It checks what a hosted
// backend checks: the session of every call, prices against its own
// catalogue, balances never below zero, well-formed unique display names,
// and that server-owned data ("DailyQuests", the referral lock) changes only
// through its own functions. Every call is one transaction. Thread-safe;
// several services (processes) may share one file.
class BackendService {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr const char* DAILY_QUESTS_KEY = "DailyQuests";

    struct Options {
        std::filesystem::path DatabaseFile;
        // The loaded data/backend/ files when null.
        const BackendConfig* Config = nullptr;
        // Shared with the game-services provider; game-services sign-in is refused while it is empty.
        std::string GameServicesSecret;
        // Seconds since 1970-01-01 UTC; the system clock when empty.
        std::function<int64_t()> Clock;
        int BusyTimeoutMs = 5000;
    };

    explicit BackendService(Options options);
    ~BackendService();
    BackendService(const BackendService&) = delete;
    BackendService& operator=(const BackendService&) = delete;

    BackendResult<LoginResult> LoginWithDeviceId(const DeviceLoginRequest& request);
    BackendResult<LoginResult> LoginWithGameServices(const GameServicesLoginRequest& request);
    // Ends the session of the ticket.
    BackendResult<BackendEmpty> Logout(const std::string& ticket);

    BackendResult<CombinedInfo> GetPlayerCombinedInfo(const std::string& ticket, const CombinedInfoRequest& request);
    // The account with that display name; the caller's own account when the name is empty.
    BackendResult<AccountInfo> GetAccountInfo(const std::string& ticket, const std::string& displayName);
    // Answers with the name as stored.
    BackendResult<std::string> UpdateUserTitleDisplayName(const std::string& ticket, const std::string& displayName);

    // All keys when `keys` is empty.
    BackendResult<std::map<std::string, std::string>> GetTitleData(const std::string& ticket, const std::vector<std::string>& keys);
    BackendResult<std::map<std::string, std::string>> GetUserData(const std::string& ticket, const std::vector<std::string>& keys);
    BackendResult<BackendEmpty> UpdateUserData(const std::string& ticket, const std::map<std::string, std::string>& data);

    BackendResult<CurrencyChange> AddUserVirtualCurrency(const std::string& ticket, const std::string& currency, int amount);
    BackendResult<CurrencyChange> SubtractUserVirtualCurrency(const std::string& ticket, const std::string& currency, int amount);
    BackendResult<std::vector<ItemInstance>> PurchaseItem(const std::string& ticket, const PurchaseRequest& request);
    BackendResult<InventoryResult> GetUserInventory(const std::string& ticket);

    BackendResult<std::vector<FriendInfo>> GetFriendsList(const std::string& ticket);
    BackendResult<BackendEmpty> AddFriend(const std::string& ticket, const std::string& displayName);
    BackendResult<BackendEmpty> RemoveFriend(const std::string& ticket, const std::string& friendPlayerId);

    // Adds each value to the statistic's score of the current period.
    BackendResult<BackendEmpty> UpdatePlayerStatistics(const std::string& ticket, const std::vector<StatisticUpdate>& updates);
    BackendResult<std::vector<StatisticValue>> GetPlayerStatistics(const std::string& ticket);
    BackendResult<std::vector<LeaderboardEntry>> GetLeaderboard(const std::string& ticket, const std::string& statisticName,
                                                                int startPosition, int maxResultsCount);

    // "LootBoxGiveCharacterSkin", "LootBoxGiveParachuteSkin", "UpdateDailyQuests", "EnterReferalCode".
    BackendResult<FunctionResult> ExecuteFunction(const std::string& ticket, const FunctionRequest& request);

    // Operator changes, not reachable from the game's calls.
    void SetTitleData(const std::string& key, const std::string& value);

    const BackendConfig& Config() const { return config_; }
    int64_t Now() const;
    // The UTC day number (days since 1970-01-01) and the Monday-based week number of a time.
    static int64_t DayOf(int64_t unixSeconds);
    static int64_t WeekOf(int64_t unixSeconds);

private:
    struct Account;

    template <class T>
    BackendResult<T> Run(const char* operation, bool write, const std::function<T()>& work);
    template <class T>
    BackendResult<T> RunSigned(const char* operation, bool write, const std::string& ticket,
                               const std::function<T(const Account&)>& work);

    void Migrate();
    Account RequireSession(const std::string& ticket);
    LoginResult FinishLogin(int64_t accountRow, bool created, const CombinedInfoRequest& info);
    int64_t CreateAccount();
    CombinedInfo ReadInfo(const Account& account, const CombinedInfoRequest& request);
    std::map<std::string, int> ReadBalances(int64_t accountRow);
    std::vector<ItemInstance> ReadInventory(int64_t accountRow);
    std::map<std::string, std::string> ReadUserData(int64_t accountRow, const std::vector<std::string>& keys);
    std::vector<StatisticValue> ReadStatistics(int64_t accountRow);
    int Balance(int64_t accountRow, const std::string& currency);
    void SetBalance(int64_t accountRow, const std::string& currency, int64_t amount);
    int ChangeBalance(int64_t accountRow, const std::string& currency, int64_t delta);
    bool Owns(int64_t accountRow, const std::string& itemId);
    ItemInstance Grant(int64_t accountRow, const BackendConfig::CatalogueItem& item, const std::string& catalogue,
                       int price, const std::string& currency);
    std::optional<Account> FindByName(const std::string& displayName);
    int64_t PeriodOf(const BackendConfig::Leaderboard& board, int64_t now) const;

    // The three daily skins of the store for the store day of `now`, as the "StoreSkins" value.
    std::string DailyStoreSkins(int64_t now) const;
    nlohmann::json EnsureDailyQuests(int64_t accountRow);
    nlohmann::json DealDailyQuests(int64_t accountRow, int64_t day) const;
    nlohmann::json GiveSkinFunction(const Account& account, const nlohmann::json& args, const std::string& itemClass);
    nlohmann::json UpdateDailyQuestsFunction(const Account& account, const nlohmann::json& args);
    nlohmann::json EnterReferalCodeFunction(const Account& account, const nlohmann::json& args);

    Options options_;
    const BackendConfig& config_;
    DisplayNameRules nameRules_;
    std::mutex mutex_;
    std::unique_ptr<SqliteDatabase> db_;
};
