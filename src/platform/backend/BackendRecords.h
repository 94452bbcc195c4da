#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The records that travel between the game and its backend, the same in
// the embedded service and over HTTP.

// An answer that failed: a code name ("InsufficientFunds"), a message for
// people and details (which field, which rule).
struct BackendError {
    std::string Error;
    std::string Message;
    std::string Details;
};

// Either the answer's value or the error that took its place.
template <class T>
class BackendResult {
public:
    BackendResult(T value) : value_(std::move(value)) {}
    BackendResult(BackendError error) : value_(std::move(error)) {}

    bool Ok() const { return std::holds_alternative<T>(value_); }
    const T& Value() const { return std::get<T>(value_); }
    T& Value() { return std::get<T>(value_); }
    const BackendError& Error() const { return std::get<BackendError>(value_); }

private:
    std::variant<T, BackendError> value_;
};

struct BackendEmpty {};

// Error codes the service answers with.
namespace BackendErrors {
inline constexpr const char* NOT_AUTHENTICATED = "NotAuthenticated";
inline constexpr const char* INVALID_ARGUMENTS = "InvalidArguments";
inline constexpr const char* ACCOUNT_NOT_FOUND = "AccountNotFound";
inline constexpr const char* INVALID_AUTH_CODE = "InvalidAuthCode";
inline constexpr const char* INVALID_DISPLAY_NAME = "InvalidDisplayName";
inline constexpr const char* NAME_NOT_AVAILABLE = "NameNotAvailable";
inline constexpr const char* UNKNOWN_CURRENCY = "UnknownCurrency";
inline constexpr const char* INVALID_AMOUNT = "InvalidAmount";
inline constexpr const char* INSUFFICIENT_FUNDS = "InsufficientFunds";
inline constexpr const char* ITEM_NOT_FOUND = "ItemNotFound";
inline constexpr const char* WRONG_PRICE = "WrongPrice";
inline constexpr const char* ALREADY_OWNED = "AlreadyOwned";
inline constexpr const char* KEY_NOT_WRITABLE = "KeyNotWritable";
inline constexpr const char* LIMIT_EXCEEDED = "LimitExceeded";
inline constexpr const char* ALREADY_FRIENDS = "AlreadyFriends";
inline constexpr const char* NOT_FRIENDS = "NotFriends";
inline constexpr const char* UNKNOWN_STATISTIC = "UnknownStatistic";
inline constexpr const char* UNKNOWN_FUNCTION = "UnknownFunction";
inline constexpr const char* FUNCTION_REFUSED = "FunctionRefused";
inline constexpr const char* UNKNOWN_OPERATION = "UnknownOperation";
inline constexpr const char* SERVICE_UNAVAILABLE = "ServiceUnavailable";
inline constexpr const char* CONNECTION_ERROR = "ConnectionError";
inline constexpr const char* INVALID_RESPONSE = "InvalidResponse";
}  // namespace BackendErrors

// What a sign-in or a profile request asks to get back.
struct CombinedInfoRequest {
    bool GetAccountInfo = false;
    bool GetPlayerProfile = false;
    bool GetUserVirtualCurrency = false;
    bool GetUserInventory = false;
    bool GetUserData = false;
    bool GetPlayerStatistics = false;
};

struct ItemInstance {
    std::string ItemId;
    std::string ItemClass;
    std::string ItemInstanceId;
    std::string CatalogVersion;
    int UnitPrice = 0;
    std::string UnitCurrency;
};

struct PlayerProfile {
    std::string PlayerId;
    std::string DisplayName;
};

struct AccountInfo {
    std::string PlayerId;
    std::string DisplayName;
    int64_t Created = 0;
};

struct StatisticValue {
    std::string StatisticName;
    int Value = 0;
};

// The parts of an account that the request asked for; absent parts were not asked.
struct CombinedInfo {
    std::optional<AccountInfo> Account;
    std::optional<PlayerProfile> Profile;
    std::optional<std::map<std::string, int>> VirtualCurrency;
    std::optional<std::vector<ItemInstance>> Inventory;
    std::optional<std::map<std::string, std::string>> UserData;
    std::optional<std::vector<StatisticValue>> Statistics;
};

struct DeviceLoginRequest {
    std::string TitleId;
    std::string DeviceId;
    std::string DeviceModel;
    bool CreateAccount = true;
    CombinedInfoRequest Info;
};

struct GameServicesLoginRequest {
    std::string TitleId;
    std::string ServerAuthCode;
    bool CreateAccount = true;
    CombinedInfoRequest Info;
};

struct LoginResult {
    std::string PlayerId;
    std::string SessionTicket;
    bool NewlyCreated = false;
    CombinedInfo InfoResultPayload;
};

struct CurrencyChange {
    std::string Currency;
    int Balance = 0;
    int Change = 0;
};

struct InventoryResult {
    std::vector<ItemInstance> Inventory;
    std::map<std::string, int> VirtualCurrency;
};

struct PurchaseRequest {
    std::string ItemId;
    std::string CatalogVersion;
    int Price = 0;
    std::string Currency;
};

struct FriendInfo {
    std::string FriendPlayerId;
    std::string DisplayName;
};

struct StatisticUpdate {
    std::string StatisticName;
    int Value = 0;
};

struct LeaderboardEntry {
    std::string PlayerId;
    std::string DisplayName;
    int StatValue = 0;
    int Position = 0;
};

struct FunctionRequest {
    std::string FunctionName;
    nlohmann::json FunctionParameter = nlohmann::json::object();
    bool GeneratePlayStreamEvent = false;
};

struct FunctionResult {
    std::string FunctionName;
    nlohmann::json Result;
};
