#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The records that travel between the game and its backend, the same in
// the embedded service and over HTTP.

// Why a call failed. Each kind has one HTTP status (BackendCodec::Status)
// and one name on the wire (BackendErrorName).
enum class BackendErrorCode {
    NotSignedIn,        // no session, or one that is unknown or expired
    SignInRefused,      // a game-services code that is forged, stale or used
    MalformedRequest,   // a field missing, of the wrong type, too long or out of range
    NameNotAllowed,     // a display name that breaks the naming rules
    AmountNotAllowed,   // a currency amount or score outside its bounds
    KeyReserved,        // per-player data that only the service writes
    NoSuchAccount,
    NoSuchCurrency,
    NoSuchItem,
    NoSuchLeaderboard,
    NoSuchFunction,
    NotFriends,
    NoSuchRoute,
    MethodNotAllowed,
    NameTaken,
    NotEnoughCurrency,
    PriceMismatch,      // the price or currency asked is not the catalogue's
    AlreadyOwned,
    AlreadyFriends,
    LimitReached,       // a count or a sum would pass its limit
    FunctionRefused,    // a server-side function declined (nothing paid, progress that falls)
    TooLarge,           // a request body past the limit
    NotJson,            // a request body that is not declared as JSON
    HeadersTooLarge,
    TooSlow,            // a request that did not arrive whole in time
    Busy,               // the store is locked or failing; try again later
    Unreachable,        // the client could not reach the service
    UnreadableAnswer,   // the client could not read the service's answer
};

inline const char* BackendErrorName(BackendErrorCode code) {
    switch (code) {
        case BackendErrorCode::NotSignedIn: return "not-signed-in";
        case BackendErrorCode::SignInRefused: return "sign-in-refused";
        case BackendErrorCode::MalformedRequest: return "malformed-request";
        case BackendErrorCode::NameNotAllowed: return "name-not-allowed";
        case BackendErrorCode::AmountNotAllowed: return "amount-not-allowed";
        case BackendErrorCode::KeyReserved: return "key-reserved";
        case BackendErrorCode::NoSuchAccount: return "no-such-account";
        case BackendErrorCode::NoSuchCurrency: return "no-such-currency";
        case BackendErrorCode::NoSuchItem: return "no-such-item";
        case BackendErrorCode::NoSuchLeaderboard: return "no-such-leaderboard";
        case BackendErrorCode::NoSuchFunction: return "no-such-function";
        case BackendErrorCode::NotFriends: return "not-friends";
        case BackendErrorCode::NoSuchRoute: return "no-such-route";
        case BackendErrorCode::MethodNotAllowed: return "method-not-allowed";
        case BackendErrorCode::NameTaken: return "name-taken";
        case BackendErrorCode::NotEnoughCurrency: return "not-enough-currency";
        case BackendErrorCode::PriceMismatch: return "price-mismatch";
        case BackendErrorCode::AlreadyOwned: return "already-owned";
        case BackendErrorCode::AlreadyFriends: return "already-friends";
        case BackendErrorCode::LimitReached: return "limit-reached";
        case BackendErrorCode::FunctionRefused: return "function-refused";
        case BackendErrorCode::TooLarge: return "too-large";
        case BackendErrorCode::NotJson: return "not-json";
        case BackendErrorCode::HeadersTooLarge: return "headers-too-large";
        case BackendErrorCode::TooSlow: return "too-slow";
        case BackendErrorCode::Busy: return "busy";
        case BackendErrorCode::Unreachable: return "unreachable";
        case BackendErrorCode::UnreadableAnswer: return "unreadable-answer";
    }
    return "unreadable-answer";
}

inline std::ostream& operator<<(std::ostream& out, BackendErrorCode code) { return out << BackendErrorName(code); }

// An answer that failed: its kind, a message for people and details (which field, which rule).
struct BackendError {
    BackendErrorCode Code = BackendErrorCode::UnreadableAnswer;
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

// Which parts of the profile a sign-in or a profile request asks for.
struct ProfileParts {
    bool Account = false;     // player id, display name, creation time
    bool Balances = false;    // one per currency
    bool Inventory = false;
    bool PlayerData = false;  // the per-player data keys and their texts
    bool Statistics = false;  // this period's score on each leaderboard
};

struct AccountInfo {
    std::string PlayerId;
    std::string DisplayName;
    int64_t Created = 0;
};

// One owned item: the item id and class the store reads, the id of this
// entry in the inventory, and where it came from and what was paid.
struct InventoryItem {
    std::string ItemId;
    std::string ItemClass;
    std::string InventoryId;
    std::string Catalogue;
    int Price = 0;
    std::string Currency;
};

struct Statistic {
    std::string Name;
    int Value = 0;
};

// The parts of an account that the request asked for; absent parts were not asked.
struct Profile {
    std::optional<AccountInfo> Account;
    std::optional<std::map<std::string, int>> Balances;
    std::optional<std::vector<InventoryItem>> Inventory;
    std::optional<std::map<std::string, std::string>> PlayerData;
    std::optional<std::vector<Statistic>> Statistics;
};

struct DeviceSignIn {
    std::string TitleId;
    std::string DeviceId;
    std::string DeviceModel;
    bool CreateAccount = true;
    ProfileParts Include;
};

struct GameServicesSignIn {
    std::string TitleId;
    std::string ServerAuthCode;
    bool CreateAccount = true;
    ProfileParts Include;
};

struct SignInResult {
    std::string PlayerId;
    std::string Session;
    bool NewAccount = false;
    ::Profile Profile;
};

struct CurrencyChange {
    std::string Currency;
    int Balance = 0;
    int Change = 0;
};

struct InventoryContents {
    std::vector<InventoryItem> Items;
    std::map<std::string, int> Balances;
};

struct PurchaseRequest {
    std::string ItemId;
    // The default catalogue when empty.
    std::string Catalogue;
    int Price = 0;
    std::string Currency;
};

struct Friend {
    std::string PlayerId;
    std::string DisplayName;
};

struct LeaderboardEntry {
    std::string PlayerId;
    std::string DisplayName;
    int Score = 0;
    int Position = 0;
};
