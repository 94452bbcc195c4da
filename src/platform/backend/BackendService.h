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
    static constexpr int SCHEMA_VERSION = 2;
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

    BackendResult<SignInResult> SignInWithDevice(const DeviceSignIn& request);
    BackendResult<SignInResult> SignInWithGameServices(const GameServicesSignIn& request);
    // Ends the session.
    BackendResult<BackendEmpty> SignOut(const std::string& session);

    BackendResult<Profile> GetProfile(const std::string& session, const ProfileParts& parts);
    // The account with that display name, in any case.
    BackendResult<AccountInfo> FindAccount(const std::string& session, const std::string& displayName);
    // Answers with the name as stored.
    BackendResult<std::string> SetDisplayName(const std::string& session, const std::string& displayName);

    // All keys when `keys` is empty.
    BackendResult<std::map<std::string, std::string>> GetTitleData(const std::string& session, const std::vector<std::string>& keys);
    BackendResult<std::map<std::string, std::string>> GetPlayerData(const std::string& session, const std::vector<std::string>& keys);
    BackendResult<BackendEmpty> UpdatePlayerData(const std::string& session, const std::map<std::string, std::string>& data);

    BackendResult<CurrencyChange> AddCurrency(const std::string& session, const std::string& currency, int amount);
    BackendResult<CurrencyChange> SubtractCurrency(const std::string& session, const std::string& currency, int amount);
    BackendResult<std::vector<InventoryItem>> BuyItem(const std::string& session, const PurchaseRequest& request);
    BackendResult<InventoryContents> GetInventory(const std::string& session);

    BackendResult<std::vector<Friend>> GetFriends(const std::string& session);
    BackendResult<BackendEmpty> AddFriend(const std::string& session, const std::string& displayName);
    BackendResult<BackendEmpty> RemoveFriend(const std::string& session, const std::string& friendPlayerId);

    // Adds each value to the statistic's score of the current period.
    BackendResult<BackendEmpty> UpdateStatistics(const std::string& session, const std::vector<Statistic>& updates);
    BackendResult<std::vector<Statistic>> GetStatistics(const std::string& session);
    BackendResult<std::vector<LeaderboardEntry>> GetLeaderboard(const std::string& session, const std::string& statisticName,
                                                                int startPosition, int maxCount);

    // "LootBoxGiveCharacterSkin", "LootBoxGiveParachuteSkin", "UpdateDailyQuests", "EnterReferalCode",
    // with their arguments as a JSON object; answers with the function's result.
    BackendResult<nlohmann::json> CallFunction(const std::string& session, const std::string& name, const nlohmann::json& arguments);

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
    BackendResult<T> RunSigned(const char* operation, bool write, const std::string& session,
                               const std::function<T(const Account&)>& work);

    void Migrate();
    Account RequireSession(const std::string& session);
    SignInResult FinishSignIn(int64_t accountRow, bool created, const ProfileParts& parts);
    int64_t CreateAccount();
    Profile ReadProfile(const Account& account, const ProfileParts& parts);
    std::map<std::string, int> ReadBalances(int64_t accountRow);
    std::vector<InventoryItem> ReadInventory(int64_t accountRow);
    std::map<std::string, std::string> ReadPlayerData(int64_t accountRow, const std::vector<std::string>& keys);
    std::vector<Statistic> ReadStatistics(int64_t accountRow);
    int Balance(int64_t accountRow, const std::string& currency);
    void SetBalance(int64_t accountRow, const std::string& currency, int64_t amount);
    int ChangeBalance(int64_t accountRow, const std::string& currency, int64_t delta);
    bool Owns(int64_t accountRow, const std::string& itemId);
    InventoryItem Grant(int64_t accountRow, const BackendConfig::CatalogueItem& item, const std::string& catalogue,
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
