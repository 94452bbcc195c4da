#include "platform/backend/BackendService.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "platform/backend/BackendCrypto.h"
#include "platform/backend/ServerAuthCode.h"
#include "platform/engine/Log.h"

using json = nlohmann::json;

struct BackendService::Account {
    int64_t Row = 0;
    std::string PlayerId;
    std::string DisplayName;
    int64_t Created = 0;
};

namespace {

// Thrown inside a transaction to refuse a call: the transaction rolls back and the error is the answer.
struct Refusal {
    BackendError Error;
};

constexpr int64_t INT_LIMIT = std::numeric_limits<int>::max();
constexpr size_t MAX_ID_LENGTH = 128;
constexpr size_t MAX_LIST = 100;

Refusal Refuse(const char* code, std::string message, std::string details = "") {
    return Refusal{BackendError{code, std::move(message), std::move(details)}};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

bool PrintableAscii(const std::string& text) {
    for (char ch : text)
        if (ch < 0x21 || ch > 0x7E) return false;
    return true;
}

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::string NewPlayerId() {
    std::string hex = BackendCrypto::RandomHex(8);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

// The integer member `name` of a function's arguments, within int range.
int IntArgument(const json& args, const char* name) {
    auto found = args.find(name);
    if (found == args.end()) throw Refuse(BackendErrors::INVALID_ARGUMENTS, fmt::format("the argument {} is missing", name));
    if (!found->is_number_integer())
        throw Refuse(BackendErrors::INVALID_ARGUMENTS, fmt::format("the argument {} must be an integer", name));
    auto value = found->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > INT_LIMIT)
        throw Refuse(BackendErrors::INVALID_ARGUMENTS, fmt::format("the argument {} is out of range", name));
    return static_cast<int>(value);
}

void OnlyArguments(const json& args, std::initializer_list<const char*> names) {
    for (const auto& item : args.items()) {
        bool known = false;
        for (const char* name : names) known = known || item.key() == name;
        if (!known) throw Refuse(BackendErrors::INVALID_ARGUMENTS, fmt::format("unknown argument {}", item.key()));
    }
}

}  // namespace

BackendService::BackendService(Options options)
    : options_(std::move(options)),
      config_(options_.Config ? *options_.Config : BackendConfig::Default()),
      nameRules_(config_.Rules.DisplayNameMinLength, config_.Rules.DisplayNameMaxLength) {
    db_ = std::make_unique<SqliteDatabase>(options_.DatabaseFile, SqliteDatabase::Options{options_.BusyTimeoutMs, 8});
    Migrate();
}

BackendService::~BackendService() = default;

int64_t BackendService::Now() const {
    if (options_.Clock) return options_.Clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t BackendService::DayOf(int64_t unixSeconds) { return FloorDiv(unixSeconds, 86400); }
// 1970-01-01 was a Thursday; shifting by three days starts every week on a Monday.
int64_t BackendService::WeekOf(int64_t unixSeconds) { return FloorDiv(DayOf(unixSeconds) + 3, 7); }

int64_t BackendService::PeriodOf(const BackendConfig::Leaderboard& board, int64_t now) const {
    switch (board.Reset) {
        case BackendConfig::Period::Day: return DayOf(now);
        case BackendConfig::Period::Week: return WeekOf(now);
        case BackendConfig::Period::Never: return 0;
    }
    return 0;
}

void BackendService::Migrate() {
    std::lock_guard lock(mutex_);
    db_->Transaction(true, [&] {
        int version = db_->UserVersion();
        if (version > SCHEMA_VERSION)
            throw SqliteError(fmt::format("BackendService - the store {} was written by a newer version (schema {})",
                                          options_.DatabaseFile.string(), version), 0);
        if (version < 1) {
            db_->Exec(R"sql(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  player_id TEXT NOT NULL UNIQUE,
  display_name TEXT,
  name_key TEXT UNIQUE,
  created INTEGER NOT NULL,
  paid_boxes INTEGER NOT NULL DEFAULT 0 CHECK(paid_boxes >= 0),
  referred_by INTEGER REFERENCES accounts(id),
  referrals_rewarded INTEGER NOT NULL DEFAULT 0,
  quest_day INTEGER);
CREATE TABLE device_logins(device_id TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id)) WITHOUT ROWID;
CREATE TABLE game_services_logins(provider_id TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id)) WITHOUT ROWID;
CREATE TABLE balances(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  currency TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK(amount >= 0),
  PRIMARY KEY(account_id, currency)) WITHOUT ROWID;
CREATE TABLE inventory(
  instance_id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  item_id TEXT NOT NULL,
  item_class TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  unit_price INTEGER NOT NULL,
  unit_currency TEXT NOT NULL,
  acquired INTEGER NOT NULL);
CREATE INDEX inventory_by_account ON inventory(account_id, item_id);
CREATE TABLE user_data(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(account_id, key)) WITHOUT ROWID;
CREATE TABLE title_data(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE friends(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  friend_id INTEGER NOT NULL REFERENCES accounts(id),
  added INTEGER NOT NULL,
  PRIMARY KEY(account_id, friend_id)) WITHOUT ROWID;
CREATE TABLE scores(
  board TEXT NOT NULL,
  period INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  score INTEGER NOT NULL,
  updated INTEGER NOT NULL,
  PRIMARY KEY(board, period, account_id)) WITHOUT ROWID;
CREATE INDEX scores_rank ON scores(board, period, score DESC, updated, account_id);
CREATE TABLE sessions(ticket_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id), expires INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX sessions_by_expiry ON sessions(expires);
CREATE TABLE used_auth_codes(nonce TEXT PRIMARY KEY, expires INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX used_auth_codes_by_expiry ON used_auth_codes(expires);
)sql");
            db_->SetUserVersion(1);
        }
        // New keys from data/ appear; values an operator changed stay.
        for (const auto& [key, value] : config_.TitleData) {
            StatementScope s(db_->Prepare("INSERT OR IGNORE INTO title_data(key, value) VALUES(?, ?)"));
            s->Bind(1, key).Bind(2, value).Run();
        }
    });
}

template <class T>
BackendResult<T> BackendService::Run(const char* operation, bool write, const std::function<T()>& work) {
    std::lock_guard lock(mutex_);
    std::optional<T> value;
    try {
        db_->Transaction(write, [&] { value = work(); });
    } catch (const Refusal& refusal) {
        return refusal.Error;
    } catch (const SqliteError& error) {
        Log::Error("BackendService::{} - the store failed: {}", operation, error.what());
        return BackendError{BackendErrors::SERVICE_UNAVAILABLE, "The service cannot answer now; try again later", ""};
    } catch (const std::exception& error) {
        Log::Error("BackendService::{} - failed: {}", operation, error.what());
        return BackendError{BackendErrors::SERVICE_UNAVAILABLE, "The service cannot answer now; try again later", ""};
    }
    return std::move(*value);
}

template <class T>
BackendResult<T> BackendService::RunSigned(const char* operation, bool write, const std::string& ticket,
                                           const std::function<T(const Account&)>& work) {
    return Run<T>(operation, write, [&] {
        Account account = RequireSession(ticket);
        return work(account);
    });
}

BackendService::Account BackendService::RequireSession(const std::string& ticket) {
    if (ticket.empty() || ticket.size() > 256) throw Refuse(BackendErrors::NOT_AUTHENTICATED, "Not signed in");
    StatementScope s(db_->Prepare(
        "SELECT a.id, a.player_id, a.display_name, a.created, s.expires FROM sessions s JOIN accounts a ON a.id = s.account_id "
        "WHERE s.ticket_hash = ?"));
    std::string hash = BackendCrypto::Sha256Hex(ticket);
    s->Bind(1, hash);
    if (!s->Step()) throw Refuse(BackendErrors::NOT_AUTHENTICATED, "The session is not known; sign in again");
    int64_t now = Now();
    int64_t expires = s->Int(4);
    if (expires < now) throw Refuse(BackendErrors::NOT_AUTHENTICATED, "The session has expired; sign in again");
    Account account{s->Int(0), s->Text(1), s->IsNull(2) ? "" : s->Text(2), s->Int(3)};
    // A session in use lives on: past half its time, a call renews it.
    int64_t lifetime = int64_t{config_.Rules.SessionHours} * 3600;
    if (expires - now < lifetime / 2) {
        StatementScope renew(db_->Prepare("UPDATE sessions SET expires = ? WHERE ticket_hash = ?"));
        renew->Bind(1, now + lifetime).Bind(2, hash).Run();
    }
    return account;
}

int64_t BackendService::CreateAccount() {
    int64_t now = Now();
    int64_t row = 0;
    // A clash of random ids is all but impossible; trying again keeps it harmless.
    for (int attempt = 0; attempt < 5 && row == 0; ++attempt) {
        StatementScope check(db_->Prepare("SELECT 1 FROM accounts WHERE player_id = ?"));
        std::string playerId = NewPlayerId();
        check->Bind(1, playerId);
        if (check->Step()) continue;
        StatementScope s(db_->Prepare("INSERT INTO accounts(player_id, created) VALUES(?, ?)"));
        s->Bind(1, playerId).Bind(2, now).Run();
        row = db_->LastInsertRowId();
    }
    if (row == 0) throw SqliteError("BackendService - no free player id", 0);
    for (const auto& currency : config_.Currencies) SetBalance(row, currency.Code, currency.Start);
    return row;
}

LoginResult BackendService::FinishLogin(int64_t accountRow, bool created, const CombinedInfoRequest& info) {
    int64_t now = Now();
    {
        StatementScope purge(db_->Prepare("DELETE FROM sessions WHERE expires < ?"));
        purge->Bind(1, now).Run();
    }
    std::string ticket = BackendCrypto::RandomHex(32);
    {
        StatementScope s(db_->Prepare("INSERT INTO sessions(ticket_hash, account_id, expires) VALUES(?, ?, ?)"));
        s->Bind(1, BackendCrypto::Sha256Hex(ticket)).Bind(2, accountRow).Bind(3, now + int64_t{config_.Rules.SessionHours} * 3600).Run();
    }
    EnsureDailyQuests(accountRow);
    StatementScope a(db_->Prepare("SELECT player_id, display_name, created FROM accounts WHERE id = ?"));
    a->Bind(1, accountRow);
    if (!a->Step()) throw SqliteError("BackendService - the account vanished during sign-in", 0);
    Account account{accountRow, a->Text(0), a->IsNull(1) ? "" : a->Text(1), a->Int(2)};
    LoginResult result;
    result.PlayerId = account.PlayerId;
    result.SessionTicket = ticket;
    result.NewlyCreated = created;
    result.InfoResultPayload = ReadInfo(account, info);
    return result;
}

BackendResult<LoginResult> BackendService::LoginWithDeviceId(const DeviceLoginRequest& request) {
    return Run<LoginResult>("LoginWithDeviceId", true, [&] {
        if (request.TitleId != config_.Rules.TitleId) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "Unknown title", "TitleId");
        if (request.DeviceId.empty() || request.DeviceId.size() > MAX_ID_LENGTH || !PrintableAscii(request.DeviceId))
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The device id is not valid", "DeviceId");
        if (request.DeviceModel.size() > MAX_ID_LENGTH)
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The device model is too long", "DeviceModel");
        StatementScope s(db_->Prepare("SELECT account_id FROM device_logins WHERE device_id = ?"));
        s->Bind(1, request.DeviceId);
        int64_t row = 0;
        bool created = false;
        if (s->Step()) {
            row = s->Int(0);
        } else {
            if (!request.CreateAccount) throw Refuse(BackendErrors::ACCOUNT_NOT_FOUND, "No account uses this device");
            row = CreateAccount();
            created = true;
            StatementScope link(db_->Prepare("INSERT INTO device_logins(device_id, account_id) VALUES(?, ?)"));
            link->Bind(1, request.DeviceId).Bind(2, row).Run();
        }
        return FinishLogin(row, created, request.Info);
    });
}

BackendResult<LoginResult> BackendService::LoginWithGameServices(const GameServicesLoginRequest& request) {
    return Run<LoginResult>("LoginWithGameServices", true, [&] {
        if (request.TitleId != config_.Rules.TitleId) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "Unknown title", "TitleId");
        int64_t now = Now();
        std::string why;
        auto claims = ServerAuthCode::Verify(options_.GameServicesSecret, request.ServerAuthCode, now,
                                             config_.Rules.AuthCodeLifetimeSeconds, why);
        if (!claims) throw Refuse(BackendErrors::INVALID_AUTH_CODE, "The game-services sign-in was refused", why);
        {
            StatementScope purge(db_->Prepare("DELETE FROM used_auth_codes WHERE expires < ?"));
            purge->Bind(1, now).Run();
            StatementScope used(db_->Prepare("INSERT OR IGNORE INTO used_auth_codes(nonce, expires) VALUES(?, ?)"));
            used->Bind(1, claims->Nonce).Bind(2, claims->Expiry).Run();
            if (db_->Changes() == 0)
                throw Refuse(BackendErrors::INVALID_AUTH_CODE, "The game-services sign-in was refused", "the code was used before");
        }
        StatementScope s(db_->Prepare("SELECT account_id FROM game_services_logins WHERE provider_id = ?"));
        s->Bind(1, claims->AccountId);
        int64_t row = 0;
        bool created = false;
        if (s->Step()) {
            row = s->Int(0);
        } else {
            if (!request.CreateAccount) throw Refuse(BackendErrors::ACCOUNT_NOT_FOUND, "No account uses this game-services account");
            row = CreateAccount();
            created = true;
            StatementScope link(db_->Prepare("INSERT INTO game_services_logins(provider_id, account_id) VALUES(?, ?)"));
            link->Bind(1, claims->AccountId).Bind(2, row).Run();
        }
        return FinishLogin(row, created, request.Info);
    });
}

BackendResult<BackendEmpty> BackendService::Logout(const std::string& ticket) {
    return RunSigned<BackendEmpty>("Logout", true, ticket, [&](const Account&) {
        StatementScope s(db_->Prepare("DELETE FROM sessions WHERE ticket_hash = ?"));
        s->Bind(1, BackendCrypto::Sha256Hex(ticket)).Run();
        return BackendEmpty{};
    });
}

CombinedInfo BackendService::ReadInfo(const Account& account, const CombinedInfoRequest& request) {
    CombinedInfo info;
    if (request.GetAccountInfo) info.Account = AccountInfo{account.PlayerId, account.DisplayName, account.Created};
    if (request.GetPlayerProfile) info.Profile = PlayerProfile{account.PlayerId, account.DisplayName};
    if (request.GetUserVirtualCurrency) info.VirtualCurrency = ReadBalances(account.Row);
    if (request.GetUserInventory) info.Inventory = ReadInventory(account.Row);
    if (request.GetUserData) info.UserData = ReadUserData(account.Row, {});
    if (request.GetPlayerStatistics) info.Statistics = ReadStatistics(account.Row);
    return info;
}

std::map<std::string, int> BackendService::ReadBalances(int64_t accountRow) {
    std::map<std::string, int> balances;
    for (const auto& currency : config_.Currencies) balances[currency.Code] = Balance(accountRow, currency.Code);
    return balances;
}

std::vector<ItemInstance> BackendService::ReadInventory(int64_t accountRow) {
    std::vector<ItemInstance> items;
    StatementScope s(db_->Prepare(
        "SELECT instance_id, item_id, item_class, catalog_version, unit_price, unit_currency FROM inventory "
        "WHERE account_id = ? ORDER BY instance_id"));
    s->Bind(1, accountRow);
    while (s->Step())
        items.push_back(ItemInstance{s->Text(1), s->Text(2), std::to_string(s->Int(0)), s->Text(3),
                                     static_cast<int>(s->Int(4)), s->Text(5)});
    return items;
}

std::map<std::string, std::string> BackendService::ReadUserData(int64_t accountRow, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> data;
    StatementScope s(db_->Prepare("SELECT key, value FROM user_data WHERE account_id = ?"));
    s->Bind(1, accountRow);
    while (s->Step()) {
        std::string key = s->Text(0);
        if (keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) data[key] = s->Text(1);
    }
    return data;
}

std::vector<StatisticValue> BackendService::ReadStatistics(int64_t accountRow) {
    std::vector<StatisticValue> values;
    int64_t now = Now();
    for (const auto& board : config_.Leaderboards) {
        StatementScope s(db_->Prepare("SELECT score FROM scores WHERE board = ? AND period = ? AND account_id = ?"));
        s->Bind(1, board.Name).Bind(2, PeriodOf(board, now)).Bind(3, accountRow);
        values.push_back(StatisticValue{board.Name, s->Step() ? static_cast<int>(s->Int(0)) : 0});
    }
    return values;
}

int BackendService::Balance(int64_t accountRow, const std::string& currency) {
    StatementScope s(db_->Prepare("SELECT amount FROM balances WHERE account_id = ? AND currency = ?"));
    s->Bind(1, accountRow).Bind(2, currency);
    return s->Step() ? static_cast<int>(s->Int(0)) : 0;
}

void BackendService::SetBalance(int64_t accountRow, const std::string& currency, int64_t amount) {
    StatementScope s(db_->Prepare(
        "INSERT INTO balances(account_id, currency, amount) VALUES(?, ?, ?) "
        "ON CONFLICT(account_id, currency) DO UPDATE SET amount = excluded.amount"));
    s->Bind(1, accountRow).Bind(2, currency).Bind(3, amount).Run();
}

int BackendService::ChangeBalance(int64_t accountRow, const std::string& currency, int64_t delta) {
    int64_t balance = Balance(accountRow, currency) + delta;
    if (balance < 0) throw Refuse(BackendErrors::INSUFFICIENT_FUNDS, fmt::format("Not enough {}", currency));
    if (balance > INT_LIMIT) throw Refuse(BackendErrors::LIMIT_EXCEEDED, fmt::format("The {} balance would overflow", currency));
    SetBalance(accountRow, currency, balance);
    return static_cast<int>(balance);
}

bool BackendService::Owns(int64_t accountRow, const std::string& itemId) {
    StatementScope s(db_->Prepare("SELECT 1 FROM inventory WHERE account_id = ? AND item_id = ? LIMIT 1"));
    s->Bind(1, accountRow).Bind(2, itemId);
    return s->Step();
}

ItemInstance BackendService::Grant(int64_t accountRow, const BackendConfig::CatalogueItem& item, const std::string& catalogue,
                                   int price, const std::string& currency) {
    StatementScope s(db_->Prepare(
        "INSERT INTO inventory(account_id, item_id, item_class, catalog_version, unit_price, unit_currency, acquired) "
        "VALUES(?, ?, ?, ?, ?, ?, ?)"));
    s->Bind(1, accountRow).Bind(2, item.ItemId).Bind(3, item.ItemClass).Bind(4, catalogue).Bind(5, int64_t{price})
        .Bind(6, currency).Bind(7, Now()).Run();
    return ItemInstance{item.ItemId, item.ItemClass, std::to_string(db_->LastInsertRowId()), catalogue, price, currency};
}

std::optional<BackendService::Account> BackendService::FindByName(const std::string& displayName) {
    StatementScope s(db_->Prepare("SELECT id, player_id, display_name, created FROM accounts WHERE name_key = ?"));
    s->Bind(1, DisplayNameRules::Key(displayName));
    if (!s->Step()) return std::nullopt;
    return Account{s->Int(0), s->Text(1), s->Text(2), s->Int(3)};
}

BackendResult<CombinedInfo> BackendService::GetPlayerCombinedInfo(const std::string& ticket, const CombinedInfoRequest& request) {
    return RunSigned<CombinedInfo>("GetPlayerCombinedInfo", request.GetUserData, ticket, [&](const Account& account) {
        if (request.GetUserData) EnsureDailyQuests(account.Row);
        return ReadInfo(account, request);
    });
}

BackendResult<AccountInfo> BackendService::GetAccountInfo(const std::string& ticket, const std::string& displayName) {
    return RunSigned<AccountInfo>("GetAccountInfo", false, ticket, [&](const Account& account) {
        if (displayName.empty()) return AccountInfo{account.PlayerId, account.DisplayName, account.Created};
        if (displayName.size() > 400) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The name is too long", "TitleDisplayName");
        auto found = FindByName(displayName);
        if (!found) throw Refuse(BackendErrors::ACCOUNT_NOT_FOUND, "No player has this name");
        return AccountInfo{found->PlayerId, found->DisplayName, found->Created};
    });
}

BackendResult<std::string> BackendService::UpdateUserTitleDisplayName(const std::string& ticket, const std::string& displayName) {
    return RunSigned<std::string>("UpdateUserTitleDisplayName", true, ticket, [&](const Account& account) {
        if (auto why = nameRules_.Check(displayName)) throw Refuse(BackendErrors::INVALID_DISPLAY_NAME, "This name cannot be used", *why);
        auto holder = FindByName(displayName);
        if (holder && holder->Row != account.Row)
            throw Refuse(BackendErrors::NAME_NOT_AVAILABLE, "This name is taken by another player");
        StatementScope s(db_->Prepare("UPDATE accounts SET display_name = ?, name_key = ? WHERE id = ?"));
        s->Bind(1, displayName).Bind(2, DisplayNameRules::Key(displayName)).Bind(3, account.Row).Run();
        return displayName;
    });
}

BackendResult<std::map<std::string, std::string>> BackendService::GetTitleData(const std::string& ticket,
                                                                                const std::vector<std::string>& keys) {
    return RunSigned<std::map<std::string, std::string>>("GetTitleData", false, ticket, [&](const Account&) {
        if (keys.size() > MAX_LIST) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "Too many keys", "Keys");
        std::map<std::string, std::string> data;
        auto wanted = [&](const std::string& key) { return keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end(); };
        StatementScope s(db_->Prepare("SELECT key, value FROM title_data"));
        while (s->Step()) {
            std::string key = s->Text(0);
            if (wanted(key)) data[key] = s->Text(1);
        }
        if (config_.Rules.StoreSkinsDaily && wanted("StoreSkins")) data["StoreSkins"] = DailyStoreSkins(Now());
        return data;
    });
}

void BackendService::SetTitleData(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    db_->Transaction(true, [&] {
        StatementScope s(db_->Prepare(
            "INSERT INTO title_data(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
        s->Bind(1, key).Bind(2, value).Run();
    });
}

BackendResult<std::map<std::string, std::string>> BackendService::GetUserData(const std::string& ticket,
                                                                               const std::vector<std::string>& keys) {
    return RunSigned<std::map<std::string, std::string>>("GetUserData", true, ticket, [&](const Account& account) {
        if (keys.size() > MAX_LIST) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "Too many keys", "Keys");
        EnsureDailyQuests(account.Row);
        return ReadUserData(account.Row, keys);
    });
}

BackendResult<BackendEmpty> BackendService::UpdateUserData(const std::string& ticket, const std::map<std::string, std::string>& data) {
    return RunSigned<BackendEmpty>("UpdateUserData", true, ticket, [&](const Account& account) {
        if (data.empty() || static_cast<int>(data.size()) > config_.Rules.UserDataMaxKeysPerUpdate)
            throw Refuse(BackendErrors::INVALID_ARGUMENTS,
                         fmt::format("An update changes 1 to {} keys", config_.Rules.UserDataMaxKeysPerUpdate), "Data");
        for (const auto& [key, value] : data) {
            if (key == DAILY_QUESTS_KEY)
                throw Refuse(BackendErrors::KEY_NOT_WRITABLE, "This key is kept by the service", key);
            if (key.empty() || static_cast<int>(key.size()) > config_.Rules.UserDataMaxKeyLength || !PrintableAscii(key))
                throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A key is empty, too long or not printable", "Data");
            if (static_cast<int>(value.size()) > config_.Rules.UserDataMaxValueLength)
                throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A value is too long", key);
            StatementScope s(db_->Prepare(
                "INSERT INTO user_data(account_id, key, value) VALUES(?, ?, ?) "
                "ON CONFLICT(account_id, key) DO UPDATE SET value = excluded.value"));
            s->Bind(1, account.Row).Bind(2, key).Bind(3, value).Run();
        }
        StatementScope count(db_->Prepare("SELECT COUNT(*) FROM user_data WHERE account_id = ?"));
        count->Bind(1, account.Row);
        if (count->Step() && count->Int(0) > config_.Rules.UserDataMaxKeys)
            throw Refuse(BackendErrors::LIMIT_EXCEEDED, fmt::format("A player keeps at most {} keys", config_.Rules.UserDataMaxKeys));
        return BackendEmpty{};
    });
}

BackendResult<CurrencyChange> BackendService::AddUserVirtualCurrency(const std::string& ticket, const std::string& currency, int amount) {
    return RunSigned<CurrencyChange>("AddUserVirtualCurrency", true, ticket, [&](const Account& account) {
        const auto* known = config_.FindCurrency(currency);
        if (!known) throw Refuse(BackendErrors::UNKNOWN_CURRENCY, "Unknown currency", currency);
        if (amount <= 0 || amount > known->MaxAddPerCall)
            throw Refuse(BackendErrors::INVALID_AMOUNT, fmt::format("The amount must be 1 to {}", known->MaxAddPerCall));
        int balance = ChangeBalance(account.Row, currency, amount);
        return CurrencyChange{currency, balance, amount};
    });
}

BackendResult<CurrencyChange> BackendService::SubtractUserVirtualCurrency(const std::string& ticket, const std::string& currency,
                                                                          int amount) {
    return RunSigned<CurrencyChange>("SubtractUserVirtualCurrency", true, ticket, [&](const Account& account) {
        if (!config_.FindCurrency(currency)) throw Refuse(BackendErrors::UNKNOWN_CURRENCY, "Unknown currency", currency);
        if (amount <= 0) throw Refuse(BackendErrors::INVALID_AMOUNT, "The amount must be above 0");
        int balance = ChangeBalance(account.Row, currency, -int64_t{amount});
        // A payment of the loot box's price pays for one box, which the grant functions take.
        if (currency == config_.LootBoxCurrency && amount == config_.LootBoxPrice) {
            StatementScope s(db_->Prepare("UPDATE accounts SET paid_boxes = paid_boxes + 1 WHERE id = ?"));
            s->Bind(1, account.Row).Run();
        }
        return CurrencyChange{currency, balance, -amount};
    });
}

BackendResult<std::vector<ItemInstance>> BackendService::PurchaseItem(const std::string& ticket, const PurchaseRequest& request) {
    return RunSigned<std::vector<ItemInstance>>("PurchaseItem", true, ticket, [&](const Account& account) {
        const auto* catalogue = config_.FindCatalogue(request.CatalogVersion);
        if (!catalogue) throw Refuse(BackendErrors::ITEM_NOT_FOUND, "Unknown catalogue", request.CatalogVersion);
        const auto* item = config_.FindItem(catalogue->Version, request.ItemId);
        if (!item || item->Currency.empty()) throw Refuse(BackendErrors::ITEM_NOT_FOUND, "This item is not for sale", request.ItemId);
        if (!config_.FindCurrency(request.Currency)) throw Refuse(BackendErrors::UNKNOWN_CURRENCY, "Unknown currency", request.Currency);
        if (request.Currency != item->Currency || request.Price != item->Price)
            throw Refuse(BackendErrors::WRONG_PRICE, "The price does not match the catalogue",
                         fmt::format("{} costs {} {}", item->ItemId, item->Price, item->Currency));
        if (Owns(account.Row, item->ItemId)) throw Refuse(BackendErrors::ALREADY_OWNED, "The player already owns this item", item->ItemId);
        ChangeBalance(account.Row, item->Currency, -int64_t{item->Price});
        return std::vector<ItemInstance>{Grant(account.Row, *item, catalogue->Version, item->Price, item->Currency)};
    });
}

BackendResult<InventoryResult> BackendService::GetUserInventory(const std::string& ticket) {
    return RunSigned<InventoryResult>("GetUserInventory", false, ticket, [&](const Account& account) {
        return InventoryResult{ReadInventory(account.Row), ReadBalances(account.Row)};
    });
}

BackendResult<std::vector<FriendInfo>> BackendService::GetFriendsList(const std::string& ticket) {
    return RunSigned<std::vector<FriendInfo>>("GetFriendsList", false, ticket, [&](const Account& account) {
        std::vector<FriendInfo> friends;
        StatementScope s(db_->Prepare(
            "SELECT a.player_id, a.display_name FROM friends f JOIN accounts a ON a.id = f.friend_id "
            "WHERE f.account_id = ? ORDER BY f.added, f.friend_id"));
        s->Bind(1, account.Row);
        while (s->Step()) friends.push_back(FriendInfo{s->Text(0), s->IsNull(1) ? "" : s->Text(1)});
        return friends;
    });
}

BackendResult<BackendEmpty> BackendService::AddFriend(const std::string& ticket, const std::string& displayName) {
    return RunSigned<BackendEmpty>("AddFriend", true, ticket, [&](const Account& account) {
        if (displayName.empty() || displayName.size() > 400)
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A friend is added by display name", "FriendTitleDisplayName");
        auto other = FindByName(displayName);
        if (!other) throw Refuse(BackendErrors::ACCOUNT_NOT_FOUND, "No player has this name");
        if (other->Row == account.Row) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A player cannot befriend themself");
        StatementScope count(db_->Prepare("SELECT COUNT(*) FROM friends WHERE account_id = ?"));
        count->Bind(1, account.Row);
        if (count->Step() && count->Int(0) >= config_.Rules.FriendsMax)
            throw Refuse(BackendErrors::LIMIT_EXCEEDED, fmt::format("A player has at most {} friends", config_.Rules.FriendsMax));
        StatementScope s(db_->Prepare("INSERT OR IGNORE INTO friends(account_id, friend_id, added) VALUES(?, ?, ?)"));
        s->Bind(1, account.Row).Bind(2, other->Row).Bind(3, Now()).Run();
        if (db_->Changes() == 0) throw Refuse(BackendErrors::ALREADY_FRIENDS, "This player is already a friend");
        return BackendEmpty{};
    });
}

BackendResult<BackendEmpty> BackendService::RemoveFriend(const std::string& ticket, const std::string& friendPlayerId) {
    return RunSigned<BackendEmpty>("RemoveFriend", true, ticket, [&](const Account& account) {
        StatementScope s(db_->Prepare(
            "DELETE FROM friends WHERE account_id = ? AND friend_id = (SELECT id FROM accounts WHERE player_id = ?)"));
        s->Bind(1, account.Row).Bind(2, friendPlayerId).Run();
        if (db_->Changes() == 0) throw Refuse(BackendErrors::NOT_FRIENDS, "This player is not a friend", friendPlayerId);
        return BackendEmpty{};
    });
}

BackendResult<BackendEmpty> BackendService::UpdatePlayerStatistics(const std::string& ticket, const std::vector<StatisticUpdate>& updates) {
    return RunSigned<BackendEmpty>("UpdatePlayerStatistics", true, ticket, [&](const Account& account) {
        if (updates.empty() || updates.size() > config_.Leaderboards.size())
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "An update names each statistic at most once", "Statistics");
        std::set<std::string> seen;
        int64_t now = Now();
        for (const auto& update : updates) {
            const auto* board = config_.FindLeaderboard(update.StatisticName);
            if (!board) throw Refuse(BackendErrors::UNKNOWN_STATISTIC, "Unknown statistic", update.StatisticName);
            if (!seen.insert(update.StatisticName).second)
                throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A statistic is named twice", update.StatisticName);
            if (update.Value < 0 || update.Value > board->MaxIncrement)
                throw Refuse(BackendErrors::INVALID_AMOUNT, fmt::format("A score adds 0 to {}", board->MaxIncrement), update.StatisticName);
            StatementScope s(db_->Prepare(
                "INSERT INTO scores(board, period, account_id, score, updated) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(board, period, account_id) DO UPDATE SET score = score + excluded.score, "
                "updated = CASE WHEN excluded.score > 0 THEN excluded.updated ELSE updated END"));
            s->Bind(1, board->Name).Bind(2, PeriodOf(*board, now)).Bind(3, account.Row).Bind(4, int64_t{update.Value}).Bind(5, now).Run();
            StatementScope check(db_->Prepare("SELECT score FROM scores WHERE board = ? AND period = ? AND account_id = ?"));
            check->Bind(1, board->Name).Bind(2, PeriodOf(*board, now)).Bind(3, account.Row);
            if (check->Step() && check->Int(0) > INT_LIMIT)
                throw Refuse(BackendErrors::LIMIT_EXCEEDED, "The score would overflow", update.StatisticName);
        }
        return BackendEmpty{};
    });
}

BackendResult<std::vector<StatisticValue>> BackendService::GetPlayerStatistics(const std::string& ticket) {
    return RunSigned<std::vector<StatisticValue>>("GetPlayerStatistics", false, ticket,
                                                  [&](const Account& account) { return ReadStatistics(account.Row); });
}

BackendResult<std::vector<LeaderboardEntry>> BackendService::GetLeaderboard(const std::string& ticket, const std::string& statisticName,
                                                                            int startPosition, int maxResultsCount) {
    return RunSigned<std::vector<LeaderboardEntry>>("GetLeaderboard", false, ticket, [&](const Account&) {
        const auto* board = config_.FindLeaderboard(statisticName);
        if (!board) throw Refuse(BackendErrors::UNKNOWN_STATISTIC, "Unknown statistic", statisticName);
        if (startPosition < 0 || startPosition > 1000000)
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The start position must be 0 to 1000000", "StartPosition");
        if (maxResultsCount < 1 || maxResultsCount > 100)
            throw Refuse(BackendErrors::INVALID_ARGUMENTS, "A leaderboard page has 1 to 100 entries", "MaxResultsCount");
        std::vector<LeaderboardEntry> entries;
        StatementScope s(db_->Prepare(
            "SELECT a.player_id, a.display_name, s.score FROM scores s JOIN accounts a ON a.id = s.account_id "
            "WHERE s.board = ? AND s.period = ? ORDER BY s.score DESC, s.updated, s.account_id LIMIT ? OFFSET ?"));
        s->Bind(1, board->Name).Bind(2, PeriodOf(*board, Now())).Bind(3, int64_t{maxResultsCount}).Bind(4, int64_t{startPosition});
        int position = startPosition;
        while (s->Step())
            entries.push_back(LeaderboardEntry{s->Text(0), s->IsNull(1) ? "" : s->Text(1), static_cast<int>(s->Int(2)), position++});
        return entries;
    });
}

BackendResult<FunctionResult> BackendService::ExecuteFunction(const std::string& ticket, const FunctionRequest& request) {
    return RunSigned<FunctionResult>("ExecuteFunction", true, ticket, [&](const Account& account) {
        const json& args = request.FunctionParameter;
        if (!args.is_object()) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The arguments must be an object", "FunctionParameter");
        json result;
        if (request.FunctionName == "LootBoxGiveCharacterSkin")
            result = GiveSkinFunction(account, args, "Skin");
        else if (request.FunctionName == "LootBoxGiveParachuteSkin")
            result = GiveSkinFunction(account, args, "Parachute");
        else if (request.FunctionName == "UpdateDailyQuests")
            result = UpdateDailyQuestsFunction(account, args);
        else if (request.FunctionName == "EnterReferalCode")
            result = EnterReferalCodeFunction(account, args);
        else
            throw Refuse(BackendErrors::UNKNOWN_FUNCTION, "No such function", request.FunctionName.substr(0, 64));
        return FunctionResult{request.FunctionName, std::move(result)};
    });
}

json BackendService::GiveSkinFunction(const Account& account, const json& args, const std::string& itemClass) {
    OnlyArguments(args, {"itemId"});
    int id = IntArgument(args, "itemId");
    const auto* item = config_.FindGrantable(itemClass, id);
    if (!item) throw Refuse(BackendErrors::FUNCTION_REFUSED, "The catalogue has no such item", fmt::format("{} {}", itemClass, id));
    // Parachute 0 belongs to every player.
    if (Owns(account.Row, item->ItemId) || (itemClass == "Parachute" && id == 0))
        throw Refuse(BackendErrors::FUNCTION_REFUSED, "The player already owns this item", item->ItemId);
    StatementScope pay(db_->Prepare("UPDATE accounts SET paid_boxes = paid_boxes - 1 WHERE id = ? AND paid_boxes > 0"));
    pay->Bind(1, account.Row).Run();
    if (db_->Changes() == 0) throw Refuse(BackendErrors::FUNCTION_REFUSED, "No loot box has been paid for");
    ItemInstance granted = Grant(account.Row, *item, "LootBox", 0, "");
    return json{{"ItemId", granted.ItemId}, {"ItemClass", granted.ItemClass}, {"ItemInstanceId", granted.ItemInstanceId}};
}

std::string BackendService::DailyStoreSkins(int64_t now) const {
    // The store day begins at the change minute of the UTC day before, so the skins change at, say, 23:50 UTC.
    int64_t storeDay = DayOf(now + (1440 - int64_t{config_.Rules.StoreSkinsChangeMinute}) * 60);
    std::vector<int> skins;
    if (const auto* catalogue = config_.FindCatalogue("Skins"))
        for (const auto& item : catalogue->Items)
            if (item.ItemClass == "Skin") skins.push_back(item.NumericId);
    uint64_t state = Mix(static_cast<uint64_t>(storeDay) ^ 0x5354524B53ULL);
    json chosen = json::array();
    for (size_t i = 0; i < 3 && i < skins.size(); ++i) {
        state = Mix(state);
        size_t pick = i + static_cast<size_t>(state % (skins.size() - i));
        std::swap(skins[i], skins[pick]);
        chosen.push_back(skins[i]);
    }
    return json{{"Skins", chosen}}.dump();
}

json BackendService::DealDailyQuests(int64_t accountRow, int64_t day) const {
    // The same account and day always get the same quests, so a deal can be checked and repeated.
    uint64_t state = Mix(static_cast<uint64_t>(accountRow) * 0x100000001B3ULL ^ static_cast<uint64_t>(day));
    std::vector<const BackendConfig::QuestKind*> kinds;
    for (const auto& kind : config_.Rules.DailyQuests) kinds.push_back(&kind);
    json quests = json::array();
    for (size_t i = 0; i < 3; ++i) {
        state = Mix(state);
        size_t pick = i + static_cast<size_t>(state % (kinds.size() - i));
        std::swap(kinds[i], kinds[pick]);
        state = Mix(state);
        const auto& targets = kinds[i]->Targets;
        int target = targets[static_cast<size_t>(state % targets.size())];
        quests.push_back(json{{"Id", kinds[i]->Id}, {"IsCompleted", false}, {"CurValue", 0}, {"MaxValue", target}});
    }
    return json{{"Quests", quests}};
}

json BackendService::EnsureDailyQuests(int64_t accountRow) {
    int64_t day = DayOf(Now());
    {
        StatementScope s(db_->Prepare(
            "SELECT a.quest_day, d.value FROM accounts a LEFT JOIN user_data d ON d.account_id = a.id AND d.key = ? "
            "WHERE a.id = ?"));
        s->Bind(1, DAILY_QUESTS_KEY).Bind(2, accountRow);
        if (s->Step() && !s->IsNull(0) && s->Int(0) == day && !s->IsNull(1)) {
            json stored = json::parse(s->Text(1), nullptr, false);
            if (stored.is_object()) return stored;
        }
    }
    json quests = DealDailyQuests(accountRow, day);
    StatementScope write(db_->Prepare(
        "INSERT INTO user_data(account_id, key, value) VALUES(?, ?, ?) "
        "ON CONFLICT(account_id, key) DO UPDATE SET value = excluded.value"));
    write->Bind(1, accountRow).Bind(2, DAILY_QUESTS_KEY).Bind(3, quests.dump()).Run();
    StatementScope mark(db_->Prepare("UPDATE accounts SET quest_day = ? WHERE id = ?"));
    mark->Bind(1, day).Bind(2, accountRow).Run();
    return quests;
}

json BackendService::UpdateDailyQuestsFunction(const Account& account, const json& args) {
    static const char* IDS[] = {"quest1Id", "quest2Id", "quest3Id"};
    static const char* VALUES[] = {"quest1Value", "quest2Value", "quest3Value"};
    OnlyArguments(args, {"quest1Id", "quest1Value", "quest2Id", "quest2Value", "quest3Id", "quest3Value"});
    int ids[3];
    int values[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = IntArgument(args, IDS[i]);
        values[i] = IntArgument(args, VALUES[i]);
    }
    json quests = EnsureDailyQuests(account.Row);
    json& list = quests["Quests"];
    if (!list.is_array() || list.size() != 3) throw SqliteError("BackendService - the stored daily quests are damaged", 0);
    for (int i = 0; i < 3; ++i) {
        json& quest = list[static_cast<size_t>(i)];
        int storedId = quest.value("Id", -1);
        int current = quest.value("CurValue", 0);
        int target = quest.value("MaxValue", 0);
        if (ids[i] != storedId)
            throw Refuse(BackendErrors::FUNCTION_REFUSED, "These are not the player's quests of today",
                         fmt::format("{} is {}, the stored quest is {}", IDS[i], ids[i], storedId));
        if (values[i] < current)
            throw Refuse(BackendErrors::FUNCTION_REFUSED, "Quest progress never falls",
                         fmt::format("{} is {}, the stored progress is {}", VALUES[i], values[i], current));
        // One report carries one match's progress on top of the stored value.
        const auto* kind = config_.FindQuest(storedId);
        int64_t step = kind ? kind->MaxStep : 0;
        if (int64_t{values[i]} - current > step)
            throw Refuse(BackendErrors::FUNCTION_REFUSED, "More progress than one report can bring",
                         fmt::format("{} rises by {}, at most {}", VALUES[i], int64_t{values[i]} - current, step));
        int reached = std::min(values[i], target);
        quest["CurValue"] = reached;
        quest["IsCompleted"] = reached >= target;
    }
    StatementScope write(db_->Prepare("UPDATE user_data SET value = ? WHERE account_id = ? AND key = ?"));
    write->Bind(1, quests.dump()).Bind(2, account.Row).Bind(3, DAILY_QUESTS_KEY).Run();
    return quests;
}

json BackendService::EnterReferalCodeFunction(const Account& account, const json& args) {
    OnlyArguments(args, {"referalPlayerName"});
    auto found = args.find("referalPlayerName");
    if (found == args.end() || !found->is_string())
        throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The argument referalPlayerName must be a text");
    std::string name = found->get<std::string>();
    if (name.size() > 400) throw Refuse(BackendErrors::INVALID_ARGUMENTS, "The name is too long", "referalPlayerName");
    auto code = [](const char* text) { return json{{"Code", text}}; };
    const auto* lock = config_.FindGrantable("Profile", 1);
    if (!lock) throw SqliteError("BackendService - the catalogue lacks the referral lock Profile-01", 0);
    if (Owns(account.Row, lock->ItemId)) return code("CODE4");
    auto referrer = name.empty() ? std::nullopt : FindByName(name);
    if (!referrer) return code("CODE2");
    if (referrer->Row == account.Row) return code("CODE3");
    Grant(account.Row, *lock, "Referral", 0, "");
    StatementScope mark(db_->Prepare("UPDATE accounts SET referred_by = ? WHERE id = ?"));
    mark->Bind(1, referrer->Row).Bind(2, account.Row).Run();
    if (config_.Rules.Referral.RewardNewPlayer > 0) ChangeBalance(account.Row, config_.Rules.Referral.RewardCurrency, config_.Rules.Referral.RewardNewPlayer);
    StatementScope count(db_->Prepare("SELECT referrals_rewarded FROM accounts WHERE id = ?"));
    count->Bind(1, referrer->Row);
    if (count->Step() && count->Int(0) < config_.Rules.Referral.MaxRewardedReferrals && config_.Rules.Referral.RewardReferrer > 0) {
        ChangeBalance(referrer->Row, config_.Rules.Referral.RewardCurrency, config_.Rules.Referral.RewardReferrer);
        StatementScope bump(db_->Prepare("UPDATE accounts SET referrals_rewarded = referrals_rewarded + 1 WHERE id = ?"));
        bump->Bind(1, referrer->Row).Run();
    }
    return code("CODE1");
}
