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
    static constexpr int SCHEMA_VERSION = 3;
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
        // Shared with the room service, which signs the match tickets; match rewards are refused while it is empty.
        std::string MatchTicketSecret;
        // Uniform 64-bit values for the loot box's draws; the operating system's secure generator when empty.
        std::function<uint64_t()> Random;
        // Accounts one client address may create in an hour; 0 for no limit.
        int AccountsPerAddressPerHour = 20;
        // Every commit on disk before its answer (SqliteDatabase::Options::SyncEveryCommit).
        bool SyncEveryCommit = false;
    };

    explicit BackendService(Options options);
    ~BackendService();
    BackendService(const BackendService&) = delete;
    BackendService& operator=(const BackendService&) = delete;

    // `clientAddress` is where the request came from (empty in the game's own process), for the
    // limit on account creation.
    BackendResult<SignInResult> SignInWithDevice(const DeviceSignIn& request, const std::string& clientAddress = "");
    BackendResult<SignInResult> SignInWithGameServices(const GameServicesSignIn& request, const std::string& clientAddress = "");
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

    // A client may pay, never add: currency is granted only by the service's functions.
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

    // "LootBoxGiveCharacterSkin" and "LootBoxGiveParachuteSkin" (both open one paid loot box drawn here),
    // "ExchangeCurrency", "GrantMatchReward", "UpdateDailyQuests", "EnterReferalCode", with their
    // arguments as a JSON object; answers with the function's result (docs/backend-economy.md).
    BackendResult<nlohmann::json> CallFunction(const std::string& session, const std::string& name, const nlohmann::json& arguments);

    // Operator changes, not reachable from the game's calls.
    void SetTitleData(const std::string& key, const std::string& value);
    // Adds currency to a player's balance, as a support desk would.
    BackendResult<CurrencyChange> GrantCurrency(const std::string& playerId, const std::string& currency, int amount);

    const BackendConfig& Config() const { return config_; }
    // 1 when a power loss may lose the last commits, 2 when every commit is on disk before its answer.
    int SyncLevel();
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
    enum class Link { Device, GameServices };
    // The account linked to `key`, made (when allowed) if there is none, and a new session for it.
    SignInResult SignInByLink(Link link, const std::string& key, bool createAccount, const ProfileParts& parts,
                              const std::string& clientAddress);
    int64_t CreateAccount(const std::string& clientAddress);
    Profile ReadProfile(const Account& account, const ProfileParts& parts);
    std::map<std::string, int> ReadBalances(int64_t accountRow);
    std::vector<InventoryItem> ReadInventory(int64_t accountRow);
    std::map<std::string, std::string> ReadPlayerData(int64_t accountRow, const std::vector<std::string>& keys);
    std::vector<Statistic> ReadStatistics(int64_t accountRow);
    int Balance(int64_t accountRow, const std::string& currency);
    void SetBalance(int64_t accountRow, const std::string& currency, int64_t amount);
    int ChangeBalance(int64_t accountRow, const std::string& currency, int64_t delta);
    bool Owns(int64_t accountRow, const std::string& itemId);
    static bool OwnedFromStart(const BackendConfig::CatalogueItem& item);
    InventoryItem Grant(int64_t accountRow, const BackendConfig::CatalogueItem& item, const std::string& catalogue,
                       int price, const std::string& currency);
    std::optional<Account> FindByName(const std::string& displayName);
    int64_t PeriodOf(const BackendConfig::Leaderboard& board, int64_t now) const;

    // The three daily skins of the store for the store day of `now`, as the "StoreSkins" value.
    std::string DailyStoreSkins(int64_t now) const;
    nlohmann::json EnsureDailyQuests(int64_t accountRow);
    nlohmann::json DealDailyQuests(int64_t accountRow, int64_t day) const;
    struct LootBoxDrop;
    size_t Pick(size_t count);
    LootBoxDrop DrawLootBox(int64_t accountRow);
    LootBoxDrop DrawSkin(int64_t accountRow, size_t rarity);
    nlohmann::json BalancesJson(int64_t accountRow);
    nlohmann::json LootBoxFunction(const Account& account, const nlohmann::json& args);
    nlohmann::json ExchangeCurrencyFunction(const Account& account, const nlohmann::json& args);
    nlohmann::json MatchRewardFunction(const Account& account, const nlohmann::json& args);
    nlohmann::json UpdateDailyQuestsFunction(const Account& account, const nlohmann::json& args);
    nlohmann::json EnterReferalCodeFunction(const Account& account, const nlohmann::json& args);

    Options options_;
    const BackendConfig& config_;
    DisplayNameRules nameRules_;
    std::mutex mutex_;
    std::unique_ptr<SqliteDatabase> db_;
};
