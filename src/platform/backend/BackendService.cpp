#include "platform/backend/BackendService.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendCrypto.h"
#include "platform/backend/MatchTicket.h"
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
// The loot box's rarities, in the order its money and gem lists follow; the currencies it gives.
constexpr std::array<const char*, 3> RARITIES = {"Common", "Rare", "Epic"};
constexpr const char* MONEY = "BC";
constexpr const char* GEMS = "PC";

Refusal Refuse(BackendErrorCode code, std::string message, std::string details = "") {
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

// Twenty lowercase hex digits; accounts made before keep the ids they were given.
std::string NewPlayerId() { return BackendCrypto::RandomHex(10); }

// The integer member `name` of a function's arguments, within int range.
int IntArgument(const json& args, const char* name) {
    auto found = args.find(name);
    if (found == args.end()) throw Refuse(BackendErrorCode::MalformedRequest, fmt::format("the argument {} is missing", name));
    if (!found->is_number_integer())
        throw Refuse(BackendErrorCode::MalformedRequest, fmt::format("the argument {} must be an integer", name));
    auto value = BackendCodec::IntOf(*found);
    if (!value) throw Refuse(BackendErrorCode::MalformedRequest, fmt::format("the argument {} is out of range", name));
    return *value;
}

void OnlyArguments(const json& args, std::initializer_list<const char*> names) {
    for (const auto& item : args.items()) {
        bool known = false;
        for (const char* name : names) known = known || item.key() == name;
        if (!known) throw Refuse(BackendErrorCode::MalformedRequest, fmt::format("unknown argument {}", item.key()));
    }
}

}  // namespace

BackendService::BackendService(Options options)
    : options_(std::move(options)),
      config_(options_.Config ? *options_.Config : BackendConfig::Default()),
      nameRules_(config_.Rules.DisplayNameMinLength, config_.Rules.DisplayNameMaxLength) {
    db_ = std::make_unique<SqliteDatabase>(options_.DatabaseFile, SqliteDatabase::Options{options_.BusyTimeoutMs, 8, options_.SyncEveryCommit});
    Migrate();
}

BackendService::~BackendService() = default;

int BackendService::SyncLevel() {
    std::lock_guard lock(mutex_);
    return db_->SyncLevel();
}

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
        // Version 1, the first layout: every store is brought forward from it step by step.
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
        // Version 2 names the tables and columns in the words the service uses; the data stays as it was.
        if (version < 2) {
            db_->Exec(R"sql(
ALTER TABLE user_data RENAME TO player_data;
ALTER TABLE sessions RENAME COLUMN ticket_hash TO session_hash;
ALTER TABLE inventory RENAME COLUMN instance_id TO entry_id;
ALTER TABLE inventory RENAME COLUMN catalog_version TO catalogue;
ALTER TABLE inventory RENAME COLUMN unit_price TO price;
ALTER TABLE inventory RENAME COLUMN unit_currency TO currency;
)sql");
            db_->SetUserVersion(2);
        }
        // Version 3: grants decided by the service. A loot box is paid and drawn in one call now, so a
        // credit of boxes paid before and not yet drawn goes back to the player as money.
        if (version < 3) {
            db_->Exec(R"sql(
CREATE TABLE match_rewards(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  match_id TEXT NOT NULL,
  amount INTEGER NOT NULL,
  bonus_paid INTEGER NOT NULL DEFAULT 0,
  granted INTEGER NOT NULL,
  PRIMARY KEY(account_id, match_id)) WITHOUT ROWID;
CREATE INDEX match_rewards_by_time ON match_rewards(granted);
CREATE TABLE account_creations(address TEXT NOT NULL, created INTEGER NOT NULL);
CREATE INDEX account_creations_by_address ON account_creations(address, created);
CREATE INDEX sessions_by_account ON sessions(account_id, expires);
ALTER TABLE accounts ADD COLUMN name_skeleton TEXT;
CREATE INDEX accounts_by_skeleton ON accounts(name_skeleton);
)sql");
            StatementScope refund(db_->Prepare(
                "INSERT INTO balances(account_id, currency, amount) SELECT id, ?, MIN(2147483647, paid_boxes * ?) FROM accounts "
                "WHERE paid_boxes > 0 ON CONFLICT(account_id, currency) DO UPDATE SET amount = MIN(2147483647, amount + excluded.amount)"));
            refund->Bind(1, config_.LootBox.Currency).Bind(2, int64_t{config_.LootBox.Price}).Run();
            db_->Exec("UPDATE accounts SET paid_boxes = 0 WHERE paid_boxes > 0");
            // Names stored before keep their holders, even two that look alike; new names must not look like them.
            std::vector<std::pair<int64_t, std::string>> names;
            {
                StatementScope read(db_->Prepare("SELECT id, display_name FROM accounts WHERE display_name IS NOT NULL"));
                while (read->Step()) names.emplace_back(read->Int(0), read->Text(1));
            }
            for (const auto& [row, name] : names) {
                StatementScope write(db_->Prepare("UPDATE accounts SET name_skeleton = ? WHERE id = ?"));
                write->Bind(1, nameRules_.Skeleton(name)).Bind(2, row).Run();
            }
            db_->SetUserVersion(3);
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
        return BackendError{BackendErrorCode::Busy, "The service cannot answer now; try again later", ""};
    } catch (const std::exception& error) {
        Log::Error("BackendService::{} - failed: {}", operation, error.what());
        return BackendError{BackendErrorCode::Busy, "The service cannot answer now; try again later", ""};
    }
    return std::move(*value);
}

template <class T>
BackendResult<T> BackendService::RunSigned(const char* operation, bool write, const std::string& session,
                                           const std::function<T(const Account&)>& work) {
    return Run<T>(operation, write, [&] {
        Account account = RequireSession(session);
        return work(account);
    });
}

BackendService::Account BackendService::RequireSession(const std::string& session) {
    if (session.empty() || session.size() > 256) throw Refuse(BackendErrorCode::NotSignedIn, "Not signed in");
    StatementScope s(db_->Prepare(
        "SELECT a.id, a.player_id, a.display_name, a.created, s.expires FROM sessions s JOIN accounts a ON a.id = s.account_id "
        "WHERE s.session_hash = ?"));
    std::string hash = BackendCrypto::Sha256Hex(session);
    s->Bind(1, hash);
    if (!s->Step()) throw Refuse(BackendErrorCode::NotSignedIn, "The session is not known; sign in again");
    int64_t now = Now();
    int64_t expires = s->Int(4);
    if (expires < now) throw Refuse(BackendErrorCode::NotSignedIn, "The session has expired; sign in again");
    Account account{s->Int(0), s->Text(1), s->IsNull(2) ? "" : s->Text(2), s->Int(3)};
    // A session in use lives on: past half its time, a call renews it.
    int64_t lifetime = int64_t{config_.Rules.SessionHours} * 3600;
    if (expires - now < lifetime / 2) {
        StatementScope renew(db_->Prepare("UPDATE sessions SET expires = ? WHERE session_hash = ?"));
        renew->Bind(1, now + lifetime).Bind(2, hash).Run();
    }
    return account;
}

int64_t BackendService::CreateAccount(const std::string& clientAddress) {
    int64_t now = Now();
    if (!clientAddress.empty() && options_.AccountsPerAddressPerHour > 0) {
        StatementScope purge(db_->Prepare("DELETE FROM account_creations WHERE created <= ?"));
        purge->Bind(1, now - 3600).Run();
        StatementScope count(db_->Prepare("SELECT COUNT(*) FROM account_creations WHERE address = ?"));
        count->Bind(1, clientAddress);
        if (count->Step() && count->Int(0) >= options_.AccountsPerAddressPerHour)
            throw Refuse(BackendErrorCode::LimitReached, "Too many new accounts from this address; try again later");
        StatementScope note(db_->Prepare("INSERT INTO account_creations(address, created) VALUES(?, ?)"));
        note->Bind(1, clientAddress).Bind(2, now).Run();
    }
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

SignInResult BackendService::SignInByLink(Link link, const std::string& key, bool createAccount, const ProfileParts& parts,
                                          const std::string& clientAddress) {
    const bool device = link == Link::Device;
    StatementScope find(db_->Prepare(device ? "SELECT account_id FROM device_logins WHERE device_id = ?"
                                            : "SELECT account_id FROM game_services_logins WHERE provider_id = ?"));
    find->Bind(1, key);
    int64_t accountRow = 0;
    bool created = false;
    if (find->Step()) {
        accountRow = find->Int(0);
    } else {
        if (!createAccount)
            throw Refuse(BackendErrorCode::NoSuchAccount, device ? "No account uses this device" : "No account uses this game-services account");
        accountRow = CreateAccount(clientAddress);
        created = true;
        StatementScope bind(db_->Prepare(device ? "INSERT INTO device_logins(device_id, account_id) VALUES(?, ?)"
                                                : "INSERT INTO game_services_logins(provider_id, account_id) VALUES(?, ?)"));
        bind->Bind(1, key).Bind(2, accountRow).Run();
    }
    int64_t now = Now();
    {
        StatementScope purge(db_->Prepare("DELETE FROM sessions WHERE expires < ?"));
        purge->Bind(1, now).Run();
    }
    std::string session = BackendCrypto::RandomHex(32);
    {
        StatementScope s(db_->Prepare("INSERT INTO sessions(session_hash, account_id, expires) VALUES(?, ?, ?)"));
        s->Bind(1, BackendCrypto::Sha256Hex(session)).Bind(2, accountRow).Bind(3, now + int64_t{config_.Rules.SessionHours} * 3600).Run();
        // The sessions that ran longest without use go first.
        StatementScope trim(db_->Prepare(
            "DELETE FROM sessions WHERE account_id = ? AND session_hash NOT IN "
            "(SELECT session_hash FROM sessions WHERE account_id = ? ORDER BY expires DESC LIMIT ?)"));
        trim->Bind(1, accountRow).Bind(2, accountRow).Bind(3, int64_t{config_.Rules.SessionsPerAccount}).Run();
    }
    EnsureDailyQuests(accountRow);
    StatementScope a(db_->Prepare("SELECT player_id, display_name, created FROM accounts WHERE id = ?"));
    a->Bind(1, accountRow);
    if (!a->Step()) throw SqliteError("BackendService - the account vanished during sign-in", 0);
    Account account{accountRow, a->Text(0), a->IsNull(1) ? "" : a->Text(1), a->Int(2)};
    SignInResult result;
    result.PlayerId = account.PlayerId;
    result.Session = session;
    result.NewAccount = created;
    result.Profile = ReadProfile(account, parts);
    return result;
}

BackendResult<SignInResult> BackendService::SignInWithDevice(const DeviceSignIn& request, const std::string& clientAddress) {
    return Run<SignInResult>("SignInWithDevice", true, [&] {
        if (request.TitleId != config_.Rules.TitleId) throw Refuse(BackendErrorCode::MalformedRequest, "Unknown title", "titleId");
        if (request.DeviceId.empty() || request.DeviceId.size() > MAX_ID_LENGTH || !PrintableAscii(request.DeviceId))
            throw Refuse(BackendErrorCode::MalformedRequest, "The device id is not valid", "deviceId");
        if (request.DeviceModel.size() > MAX_ID_LENGTH)
            throw Refuse(BackendErrorCode::MalformedRequest, "The device model is too long", "deviceModel");
        return SignInByLink(Link::Device, request.DeviceId, request.CreateAccount, request.Include, clientAddress);
    });
}

BackendResult<SignInResult> BackendService::SignInWithGameServices(const GameServicesSignIn& request, const std::string& clientAddress) {
    return Run<SignInResult>("SignInWithGameServices", true, [&] {
        if (request.TitleId != config_.Rules.TitleId) throw Refuse(BackendErrorCode::MalformedRequest, "Unknown title", "titleId");
        int64_t now = Now();
        std::string why;
        auto claims = ServerAuthCode::Verify(options_.GameServicesSecret, request.ServerAuthCode, now,
                                             config_.Rules.AuthCodeLifetimeSeconds, why);
        if (!claims) throw Refuse(BackendErrorCode::SignInRefused, "The game-services sign-in was refused", why);
        StatementScope purge(db_->Prepare("DELETE FROM used_auth_codes WHERE expires < ?"));
        purge->Bind(1, now).Run();
        StatementScope used(db_->Prepare("INSERT OR IGNORE INTO used_auth_codes(nonce, expires) VALUES(?, ?)"));
        used->Bind(1, claims->Nonce).Bind(2, claims->Expiry).Run();
        if (db_->Changes() == 0)
            throw Refuse(BackendErrorCode::SignInRefused, "The game-services sign-in was refused", "the code was used before");
        return SignInByLink(Link::GameServices, claims->AccountId, request.CreateAccount, request.Include, clientAddress);
    });
}

BackendResult<BackendEmpty> BackendService::SignOut(const std::string& session) {
    return RunSigned<BackendEmpty>("SignOut", true, session, [&](const Account&) {
        StatementScope s(db_->Prepare("DELETE FROM sessions WHERE session_hash = ?"));
        s->Bind(1, BackendCrypto::Sha256Hex(session)).Run();
        return BackendEmpty{};
    });
}

Profile BackendService::ReadProfile(const Account& account, const ProfileParts& parts) {
    Profile profile;
    if (parts.Account) profile.Account = AccountInfo{account.PlayerId, account.DisplayName, account.Created};
    if (parts.Balances) profile.Balances = ReadBalances(account.Row);
    if (parts.Inventory) profile.Inventory = ReadInventory(account.Row);
    if (parts.PlayerData) profile.PlayerData = ReadPlayerData(account.Row, {});
    if (parts.Statistics) profile.Statistics = ReadStatistics(account.Row);
    return profile;
}

std::map<std::string, int> BackendService::ReadBalances(int64_t accountRow) {
    std::map<std::string, int> balances;
    for (const auto& currency : config_.Currencies) balances[currency.Code] = Balance(accountRow, currency.Code);
    return balances;
}

std::vector<InventoryItem> BackendService::ReadInventory(int64_t accountRow) {
    std::vector<InventoryItem> items;
    StatementScope s(db_->Prepare(
        "SELECT entry_id, item_id, item_class, catalogue, price, currency FROM inventory "
        "WHERE account_id = ? ORDER BY entry_id"));
    s->Bind(1, accountRow);
    while (s->Step())
        items.push_back(InventoryItem{s->Text(1), s->Text(2), std::to_string(s->Int(0)), s->Text(3),
                                     static_cast<int>(s->Int(4)), s->Text(5)});
    return items;
}

std::map<std::string, std::string> BackendService::ReadPlayerData(int64_t accountRow, const std::vector<std::string>& keys) {
    std::map<std::string, std::string> data;
    StatementScope s(db_->Prepare("SELECT key, value FROM player_data WHERE account_id = ?"));
    s->Bind(1, accountRow);
    while (s->Step()) {
        std::string key = s->Text(0);
        if (keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) data[key] = s->Text(1);
    }
    return data;
}

std::vector<Statistic> BackendService::ReadStatistics(int64_t accountRow) {
    std::vector<Statistic> values;
    int64_t now = Now();
    for (const auto& board : config_.Leaderboards) {
        StatementScope s(db_->Prepare("SELECT score FROM scores WHERE board = ? AND period = ? AND account_id = ?"));
        s->Bind(1, board.Name).Bind(2, PeriodOf(board, now)).Bind(3, accountRow);
        values.push_back(Statistic{board.Name, s->Step() ? static_cast<int>(s->Int(0)) : 0});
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
    if (balance < 0) throw Refuse(BackendErrorCode::NotEnoughCurrency, fmt::format("Not enough {}", currency));
    if (balance > INT_LIMIT) throw Refuse(BackendErrorCode::LimitReached, fmt::format("The {} balance would overflow", currency));
    SetBalance(accountRow, currency, balance);
    return static_cast<int>(balance);
}

bool BackendService::Owns(int64_t accountRow, const std::string& itemId) {
    StatementScope s(db_->Prepare("SELECT 1 FROM inventory WHERE account_id = ? AND item_id = ? LIMIT 1"));
    s->Bind(1, accountRow).Bind(2, itemId);
    return s->Step();
}

InventoryItem BackendService::Grant(int64_t accountRow, const BackendConfig::CatalogueItem& item, const std::string& catalogue,
                                   int price, const std::string& currency) {
    StatementScope s(db_->Prepare(
        "INSERT INTO inventory(account_id, item_id, item_class, catalogue, price, currency, acquired) "
        "VALUES(?, ?, ?, ?, ?, ?, ?)"));
    s->Bind(1, accountRow).Bind(2, item.ItemId).Bind(3, item.ItemClass).Bind(4, catalogue).Bind(5, int64_t{price})
        .Bind(6, currency).Bind(7, Now()).Run();
    return InventoryItem{item.ItemId, item.ItemClass, std::to_string(db_->LastInsertRowId()), catalogue, price, currency};
}

bool BackendService::OwnedFromStart(const BackendConfig::CatalogueItem& item) {
    // Parachute 0 belongs to every player without an inventory entry.
    return item.ItemClass == "Parachute" && item.NumericId == 0;
}

std::optional<BackendService::Account> BackendService::FindByName(const std::string& displayName) {
    StatementScope s(db_->Prepare("SELECT id, player_id, display_name, created FROM accounts WHERE name_key = ?"));
    s->Bind(1, DisplayNameRules::Key(displayName));
    if (!s->Step()) return std::nullopt;
    return Account{s->Int(0), s->Text(1), s->Text(2), s->Int(3)};
}

BackendResult<Profile> BackendService::GetProfile(const std::string& session, const ProfileParts& parts) {
    return RunSigned<Profile>("GetProfile", parts.PlayerData, session, [&](const Account& account) {
        if (parts.PlayerData) EnsureDailyQuests(account.Row);
        return ReadProfile(account, parts);
    });
}

BackendResult<AccountInfo> BackendService::FindAccount(const std::string& session, const std::string& displayName) {
    return RunSigned<AccountInfo>("FindAccount", false, session, [&](const Account&) {
        if (displayName.empty() || displayName.size() > 400)
            throw Refuse(BackendErrorCode::MalformedRequest, "An account is found by its display name", "displayName");
        auto found = FindByName(displayName);
        if (!found) throw Refuse(BackendErrorCode::NoSuchAccount, "No player has this name");
        return AccountInfo{found->PlayerId, found->DisplayName, found->Created};
    });
}

BackendResult<std::string> BackendService::SetDisplayName(const std::string& session, const std::string& displayName) {
    return RunSigned<std::string>("SetDisplayName", true, session, [&](const Account& account) {
        if (auto why = nameRules_.Check(displayName)) throw Refuse(BackendErrorCode::NameNotAllowed, "This name cannot be used", *why);
        auto holder = FindByName(displayName);
        if (holder && holder->Row != account.Row)
            throw Refuse(BackendErrorCode::NameTaken, "This name is taken by another player");
        std::string skeleton = nameRules_.Skeleton(displayName);
        // A look-alike pair stored before these rules stays, and either holder may keep writing their own name.
        StatementScope alike(db_->Prepare(
            "SELECT 1 FROM accounts WHERE name_skeleton = ?1 AND id != ?2 AND "
            "NOT EXISTS (SELECT 1 FROM accounts WHERE id = ?2 AND name_skeleton = ?1) LIMIT 1"));
        alike->Bind(1, skeleton).Bind(2, account.Row);
        if (alike->Step()) throw Refuse(BackendErrorCode::NameTaken, "This name looks like another player's");
        StatementScope s(db_->Prepare("UPDATE accounts SET display_name = ?, name_key = ?, name_skeleton = ? WHERE id = ?"));
        s->Bind(1, displayName).Bind(2, DisplayNameRules::Key(displayName)).Bind(3, skeleton).Bind(4, account.Row).Run();
        return displayName;
    });
}

BackendResult<std::map<std::string, std::string>> BackendService::GetTitleData(const std::string& session,
                                                                                const std::vector<std::string>& keys) {
    return RunSigned<std::map<std::string, std::string>>("GetTitleData", false, session, [&](const Account&) {
        if (keys.size() > MAX_LIST) throw Refuse(BackendErrorCode::MalformedRequest, "Too many keys", "key");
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

BackendResult<std::map<std::string, std::string>> BackendService::GetPlayerData(const std::string& session,
                                                                                 const std::vector<std::string>& keys) {
    return RunSigned<std::map<std::string, std::string>>("GetPlayerData", true, session, [&](const Account& account) {
        if (keys.size() > MAX_LIST) throw Refuse(BackendErrorCode::MalformedRequest, "Too many keys", "key");
        EnsureDailyQuests(account.Row);
        return ReadPlayerData(account.Row, keys);
    });
}

BackendResult<BackendEmpty> BackendService::UpdatePlayerData(const std::string& session, const std::map<std::string, std::string>& data) {
    return RunSigned<BackendEmpty>("UpdatePlayerData", true, session, [&](const Account& account) {
        if (data.empty() || static_cast<int>(data.size()) > config_.Rules.PlayerDataMaxKeysPerUpdate)
            throw Refuse(BackendErrorCode::MalformedRequest,
                         fmt::format("An update changes 1 to {} keys", config_.Rules.PlayerDataMaxKeysPerUpdate), "values");
        for (const auto& [key, value] : data) {
            if (key == DAILY_QUESTS_KEY)
                throw Refuse(BackendErrorCode::KeyReserved, "This key is kept by the service", key);
            if (key.empty() || static_cast<int>(key.size()) > config_.Rules.PlayerDataMaxKeyLength || !PrintableAscii(key))
                throw Refuse(BackendErrorCode::MalformedRequest, "A key is empty, too long or not printable", "values");
            if (static_cast<int>(value.size()) > config_.Rules.PlayerDataMaxValueLength)
                throw Refuse(BackendErrorCode::MalformedRequest, "A value is too long", key);
            StatementScope s(db_->Prepare(
                "INSERT INTO player_data(account_id, key, value) VALUES(?, ?, ?) "
                "ON CONFLICT(account_id, key) DO UPDATE SET value = excluded.value"));
            s->Bind(1, account.Row).Bind(2, key).Bind(3, value).Run();
        }
        StatementScope count(db_->Prepare("SELECT COUNT(*) FROM player_data WHERE account_id = ?"));
        count->Bind(1, account.Row);
        if (count->Step() && count->Int(0) > config_.Rules.PlayerDataMaxKeys)
            throw Refuse(BackendErrorCode::LimitReached, fmt::format("A player keeps at most {} keys", config_.Rules.PlayerDataMaxKeys));
        return BackendEmpty{};
    });
}

BackendResult<CurrencyChange> BackendService::GrantCurrency(const std::string& playerId, const std::string& currency, int amount) {
    return Run<CurrencyChange>("GrantCurrency", true, [&] {
        if (!config_.FindCurrency(currency)) throw Refuse(BackendErrorCode::NoSuchCurrency, "Unknown currency", currency);
        if (amount <= 0) throw Refuse(BackendErrorCode::AmountNotAllowed, "The amount must be above 0");
        StatementScope s(db_->Prepare("SELECT id FROM accounts WHERE player_id = ?"));
        s->Bind(1, playerId);
        if (!s->Step()) throw Refuse(BackendErrorCode::NoSuchAccount, "No such player", playerId);
        return CurrencyChange{currency, ChangeBalance(s->Int(0), currency, amount), amount};
    });
}

BackendResult<CurrencyChange> BackendService::SubtractCurrency(const std::string& session, const std::string& currency, int amount) {
    return RunSigned<CurrencyChange>("SubtractCurrency", true, session, [&](const Account& account) {
        if (!config_.FindCurrency(currency)) throw Refuse(BackendErrorCode::NoSuchCurrency, "Unknown currency", currency);
        if (amount <= 0) throw Refuse(BackendErrorCode::AmountNotAllowed, "The amount must be above 0");
        int balance = ChangeBalance(account.Row, currency, -int64_t{amount});
        return CurrencyChange{currency, balance, -amount};
    });
}

BackendResult<std::vector<InventoryItem>> BackendService::BuyItem(const std::string& session, const PurchaseRequest& request) {
    return RunSigned<std::vector<InventoryItem>>("BuyItem", true, session, [&](const Account& account) {
        const auto* catalogue = config_.FindCatalogue(request.Catalogue);
        if (!catalogue) throw Refuse(BackendErrorCode::NoSuchItem, "Unknown catalogue", request.Catalogue);
        const auto* item = config_.FindItem(catalogue->Version, request.ItemId);
        if (!item || item->Currency.empty()) throw Refuse(BackendErrorCode::NoSuchItem, "This item is not for sale", request.ItemId);
        if (!config_.FindCurrency(request.Currency)) throw Refuse(BackendErrorCode::NoSuchCurrency, "Unknown currency", request.Currency);
        if (request.Currency != item->Currency || request.Price != item->Price)
            throw Refuse(BackendErrorCode::PriceMismatch, "The price does not match the catalogue",
                         fmt::format("{} costs {} {}", item->ItemId, item->Price, item->Currency));
        if (OwnedFromStart(*item) || Owns(account.Row, item->ItemId))
            throw Refuse(BackendErrorCode::AlreadyOwned, "The player already owns this item", item->ItemId);
        ChangeBalance(account.Row, item->Currency, -int64_t{item->Price});
        return std::vector<InventoryItem>{Grant(account.Row, *item, catalogue->Version, item->Price, item->Currency)};
    });
}

BackendResult<InventoryContents> BackendService::GetInventory(const std::string& session) {
    return RunSigned<InventoryContents>("GetInventory", false, session, [&](const Account& account) {
        return InventoryContents{ReadInventory(account.Row), ReadBalances(account.Row)};
    });
}

BackendResult<std::vector<Friend>> BackendService::GetFriends(const std::string& session) {
    return RunSigned<std::vector<Friend>>("GetFriends", false, session, [&](const Account& account) {
        std::vector<Friend> friends;
        StatementScope s(db_->Prepare(
            "SELECT a.player_id, a.display_name FROM friends f JOIN accounts a ON a.id = f.friend_id "
            "WHERE f.account_id = ? ORDER BY f.added, f.friend_id"));
        s->Bind(1, account.Row);
        while (s->Step()) friends.push_back(Friend{s->Text(0), s->IsNull(1) ? "" : s->Text(1)});
        return friends;
    });
}

BackendResult<BackendEmpty> BackendService::AddFriend(const std::string& session, const std::string& displayName) {
    return RunSigned<BackendEmpty>("AddFriend", true, session, [&](const Account& account) {
        if (displayName.empty() || displayName.size() > 400)
            throw Refuse(BackendErrorCode::MalformedRequest, "A friend is added by display name", "displayName");
        auto other = FindByName(displayName);
        if (!other) throw Refuse(BackendErrorCode::NoSuchAccount, "No player has this name");
        if (other->Row == account.Row) throw Refuse(BackendErrorCode::MalformedRequest, "A player cannot befriend themself");
        StatementScope count(db_->Prepare("SELECT COUNT(*) FROM friends WHERE account_id = ?"));
        count->Bind(1, account.Row);
        if (count->Step() && count->Int(0) >= config_.Rules.FriendsMax)
            throw Refuse(BackendErrorCode::LimitReached, fmt::format("A player has at most {} friends", config_.Rules.FriendsMax));
        StatementScope s(db_->Prepare("INSERT OR IGNORE INTO friends(account_id, friend_id, added) VALUES(?, ?, ?)"));
        s->Bind(1, account.Row).Bind(2, other->Row).Bind(3, Now()).Run();
        if (db_->Changes() == 0) throw Refuse(BackendErrorCode::AlreadyFriends, "This player is already a friend");
        return BackendEmpty{};
    });
}

BackendResult<BackendEmpty> BackendService::RemoveFriend(const std::string& session, const std::string& friendPlayerId) {
    return RunSigned<BackendEmpty>("RemoveFriend", true, session, [&](const Account& account) {
        StatementScope s(db_->Prepare(
            "DELETE FROM friends WHERE account_id = ? AND friend_id = (SELECT id FROM accounts WHERE player_id = ?)"));
        s->Bind(1, account.Row).Bind(2, friendPlayerId).Run();
        if (db_->Changes() == 0) throw Refuse(BackendErrorCode::NotFriends, "This player is not a friend", friendPlayerId);
        return BackendEmpty{};
    });
}

BackendResult<BackendEmpty> BackendService::UpdateStatistics(const std::string& session, const std::vector<Statistic>& updates) {
    return RunSigned<BackendEmpty>("UpdateStatistics", true, session, [&](const Account& account) {
        if (updates.empty() || updates.size() > config_.Leaderboards.size())
            throw Refuse(BackendErrorCode::MalformedRequest, "An update names each statistic at most once", "statistics");
        std::set<std::string> seen;
        int64_t now = Now();
        for (const auto& update : updates) {
            const auto* board = config_.FindLeaderboard(update.Name);
            if (!board) throw Refuse(BackendErrorCode::NoSuchLeaderboard, "Unknown statistic", update.Name);
            if (!seen.insert(update.Name).second)
                throw Refuse(BackendErrorCode::MalformedRequest, "A statistic is named twice", update.Name);
            if (update.Value < 0 || update.Value > board->MaxIncrement)
                throw Refuse(BackendErrorCode::AmountNotAllowed, fmt::format("A score adds 0 to {}", board->MaxIncrement), update.Name);
            StatementScope s(db_->Prepare(
                "INSERT INTO scores(board, period, account_id, score, updated) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(board, period, account_id) DO UPDATE SET score = score + excluded.score, "
                "updated = CASE WHEN excluded.score > 0 THEN excluded.updated ELSE updated END"));
            s->Bind(1, board->Name).Bind(2, PeriodOf(*board, now)).Bind(3, account.Row).Bind(4, int64_t{update.Value}).Bind(5, now).Run();
            StatementScope check(db_->Prepare("SELECT score FROM scores WHERE board = ? AND period = ? AND account_id = ?"));
            check->Bind(1, board->Name).Bind(2, PeriodOf(*board, now)).Bind(3, account.Row);
            if (check->Step() && check->Int(0) > INT_LIMIT)
                throw Refuse(BackendErrorCode::LimitReached, "The score would overflow", update.Name);
        }
        return BackendEmpty{};
    });
}

BackendResult<std::vector<Statistic>> BackendService::GetStatistics(const std::string& session) {
    return RunSigned<std::vector<Statistic>>("GetStatistics", false, session,
                                                  [&](const Account& account) { return ReadStatistics(account.Row); });
}

BackendResult<std::vector<LeaderboardEntry>> BackendService::GetLeaderboard(const std::string& session, const std::string& statisticName,
                                                                            int startPosition, int maxCount) {
    return RunSigned<std::vector<LeaderboardEntry>>("GetLeaderboard", false, session, [&](const Account&) {
        const auto* board = config_.FindLeaderboard(statisticName);
        if (!board) throw Refuse(BackendErrorCode::NoSuchLeaderboard, "No such leaderboard", statisticName);
        if (startPosition < 0 || startPosition > 1000000)
            throw Refuse(BackendErrorCode::MalformedRequest, "The start position must be 0 to 1000000", "start");
        if (maxCount < 1 || maxCount > 100)
            throw Refuse(BackendErrorCode::MalformedRequest, "A leaderboard page has 1 to 100 entries", "count");
        std::vector<LeaderboardEntry> entries;
        StatementScope s(db_->Prepare(
            "SELECT a.player_id, a.display_name, s.score FROM scores s JOIN accounts a ON a.id = s.account_id "
            "WHERE s.board = ? AND s.period = ? ORDER BY s.score DESC, s.updated, s.account_id LIMIT ? OFFSET ?"));
        s->Bind(1, board->Name).Bind(2, PeriodOf(*board, Now())).Bind(3, int64_t{maxCount}).Bind(4, int64_t{startPosition});
        int position = startPosition;
        while (s->Step())
            entries.push_back(LeaderboardEntry{s->Text(0), s->IsNull(1) ? "" : s->Text(1), static_cast<int>(s->Int(2)), position++});
        return entries;
    });
}

BackendResult<json> BackendService::CallFunction(const std::string& session, const std::string& name, const json& args) {
    return RunSigned<json>("CallFunction", true, session, [&](const Account& account) {
        if (!args.is_object()) throw Refuse(BackendErrorCode::MalformedRequest, "The arguments must be an object");
        if (name == "LootBoxGiveCharacterSkin" || name == "LootBoxGiveParachuteSkin") return LootBoxFunction(account, args);
        if (name == "ExchangeCurrency") return ExchangeCurrencyFunction(account, args);
        if (name == "GrantMatchReward") return MatchRewardFunction(account, args);
        if (name == "UpdateDailyQuests") return UpdateDailyQuestsFunction(account, args);
        if (name == "EnterReferalCode") return EnterReferalCodeFunction(account, args);
        throw Refuse(BackendErrorCode::NoSuchFunction, "No such function", name.substr(0, 64));
    });
}

// What one loot box gives: a skin or parachute item, or an amount of money or gems.
struct BackendService::LootBoxDrop {
    std::string Type;
    size_t Rarity = 0;
    const BackendConfig::CatalogueItem* Item = nullptr;
    int Count = 1;
};

size_t BackendService::Pick(size_t count) {
    uint64_t value = options_.Random ? options_.Random() : std::stoull(BackendCrypto::RandomHex(8), nullptr, 16);
    return static_cast<size_t>(value % count);
}

BackendService::LootBoxDrop BackendService::DrawSkin(int64_t accountRow, size_t rarity) {
    // An owned skin moves the draw up one rarity, each tried once; an owned Epic skin turns into Epic gems.
    for (; rarity < RARITIES.size(); ++rarity) {
        auto skins = config_.LootBoxItems("Skin", RARITIES[rarity]);
        const auto* skin = skins[Pick(skins.size())];
        if (!Owns(accountRow, skin->ItemId)) return LootBoxDrop{"Character", rarity, skin, 1};
    }
    return LootBoxDrop{"Gems", 2, nullptr, config_.LootBox.Gems[2]};
}

BackendService::LootBoxDrop BackendService::DrawLootBox(int64_t accountRow) {
    const auto& box = config_.LootBox;
    const std::string& type = box.TypeDraws[Pick(box.TypeDraws.size())];
    const std::string& rarityName = box.RarityDraws[Pick(box.RarityDraws.size())];
    size_t rarity = static_cast<size_t>(std::find(RARITIES.begin(), RARITIES.end(), rarityName) - RARITIES.begin());
    if (type == "Character") return DrawSkin(accountRow, rarity);
    if (type == "Parachute") {
        auto parachutes = config_.LootBoxItems("Parachute", "Common");
        const auto* parachute = parachutes[Pick(parachutes.size())];
        if (!OwnedFromStart(*parachute) && !Owns(accountRow, parachute->ItemId)) return LootBoxDrop{"Parachute", 0, parachute, 1};
        return LootBoxDrop{"Money", rarity, nullptr, box.Money[rarity]};
    }
    if (type == "Money") return LootBoxDrop{"Money", rarity, nullptr, box.Money[rarity]};
    return LootBoxDrop{"Gems", rarity, nullptr, box.Gems[rarity]};
}

json BackendService::BalancesJson(int64_t accountRow) {
    json balances = json::object();
    for (const auto& [code, amount] : ReadBalances(accountRow)) balances[code] = amount;
    return balances;
}

json BackendService::LootBoxFunction(const Account& account, const json& args) {
    // The game once named the item it drew; the service draws itself and does not read that name.
    OnlyArguments(args, {"itemId"});
    ChangeBalance(account.Row, config_.LootBox.Currency, -int64_t{config_.LootBox.Price});
    LootBoxDrop drop = DrawLootBox(account.Row);
    json result{{"type", drop.Type}, {"rarity", RARITIES[drop.Rarity]}, {"count", drop.Count}};
    if (drop.Item) {
        InventoryItem granted = Grant(account.Row, *drop.Item, "LootBox", 0, "");
        result["id"] = drop.Item->NumericId;
        result["itemId"] = granted.ItemId;
        result["inventoryId"] = granted.InventoryId;
    } else {
        result["id"] = 0;
        ChangeBalance(account.Row, drop.Type == "Money" ? MONEY : GEMS, drop.Count);
    }
    result["balances"] = BalancesJson(account.Row);
    return result;
}

json BackendService::ExchangeCurrencyFunction(const Account& account, const json& args) {
    OnlyArguments(args, {"packNumber"});
    int number = IntArgument(args, "packNumber");
    if (number < 0 || static_cast<size_t>(number) >= config_.CurrencyPacks.size())
        throw Refuse(BackendErrorCode::MalformedRequest, "No such currency pack", fmt::format("packNumber {}", number));
    const auto& pack = config_.CurrencyPacks[static_cast<size_t>(number)];
    ChangeBalance(account.Row, pack.PayCurrency, -int64_t{pack.Price});
    ChangeBalance(account.Row, pack.GetCurrency, pack.Count);
    return json{{"packNumber", number}, {"balances", BalancesJson(account.Row)}};
}

json BackendService::MatchRewardFunction(const Account& account, const json& args) {
    OnlyArguments(args, {"matchTicket", "place", "kills", "damage", "bonus"});
    auto ticketText = args.find("matchTicket");
    if (ticketText == args.end() || !ticketText->is_string())
        throw Refuse(BackendErrorCode::MalformedRequest, "The argument matchTicket must be a text");
    const auto& rules = config_.Rules.MatchReward;
    int64_t now = Now();
    std::string why;
    auto ticket = MatchTicket::Verify(options_.MatchTicketSecret, ticketText->get<std::string>(), now,
                                      int64_t{rules.TicketLifetimeHours} * 3600, why);
    if (!ticket) throw Refuse(BackendErrorCode::FunctionRefused, "The match ticket was refused", why);
    if (ticket->PlayerId != account.PlayerId)
        throw Refuse(BackendErrorCode::FunctionRefused, "The match ticket was issued to another player");
    auto bonus = args.find("bonus");
    if (bonus != args.end() && !bonus->is_boolean()) throw Refuse(BackendErrorCode::MalformedRequest, "The argument bonus must be true or false");

    StatementScope stored(db_->Prepare("SELECT amount, bonus_paid FROM match_rewards WHERE account_id = ? AND match_id = ?"));
    stored->Bind(1, account.Row).Bind(2, ticket->MatchId);
    const bool known = stored->Step();
    int64_t amount = 0;
    if (bonus != args.end() && bonus->get<bool>()) {
        // The bonus pays the match's reward once more, once.
        if (!known) throw Refuse(BackendErrorCode::FunctionRefused, "This match has not been rewarded");
        if (stored->Int(1) != 0) throw Refuse(BackendErrorCode::FunctionRefused, "This match's bonus was paid");
        amount = stored->Int(0);
        StatementScope mark(db_->Prepare("UPDATE match_rewards SET bonus_paid = 1 WHERE account_id = ? AND match_id = ?"));
        mark->Bind(1, account.Row).Bind(2, ticket->MatchId).Run();
    } else {
        if (known) throw Refuse(BackendErrorCode::FunctionRefused, "This match was rewarded before");
        int place = IntArgument(args, "place");
        int kills = IntArgument(args, "kills");
        auto damage = args.find("damage");
        if (damage == args.end() || !damage->is_number())
            throw Refuse(BackendErrorCode::MalformedRequest, "The argument damage must be a number");
        double dealt = damage->get<double>();
        int opponents = ticket->Players - 1;
        if (place < 1 || place > ticket->Players) throw Refuse(BackendErrorCode::FunctionRefused, "The place is not one of this match");
        if (kills < 0 || kills > opponents) throw Refuse(BackendErrorCode::FunctionRefused, "More kills than this match had opponents");
        if (!std::isfinite(dealt) || dealt < 0 || dealt > double(opponents) * rules.MaxDamagePerOpponent)
            throw Refuse(BackendErrorCode::FunctionRefused, "More damage than this match allows");
        int64_t placeReward = static_cast<size_t>(place) <= rules.PlaceRewards.size()
                                  ? rules.PlaceRewards[static_cast<size_t>(place - 1)]
                                  : std::max<int64_t>(0, int64_t{rules.PlaceRewardZeroAt - place} * rules.PlaceRewardStep);
        double sum = double(placeReward) + double(kills) * rules.KillReward + dealt / rules.DamagePerMoney;
        if (ticket->TeamSize > 1) sum *= 1.0 + rules.TeamBonusPercent / 100.0;
        amount = static_cast<int64_t>(sum);
        StatementScope purge(db_->Prepare("DELETE FROM match_rewards WHERE granted < ?"));
        purge->Bind(1, now - int64_t{rules.TicketLifetimeHours} * 3600).Run();
        StatementScope note(db_->Prepare("INSERT INTO match_rewards(account_id, match_id, amount, granted) VALUES(?, ?, ?, ?)"));
        note->Bind(1, account.Row).Bind(2, ticket->MatchId).Bind(3, amount).Bind(4, now).Run();
    }
    if (amount > 0) ChangeBalance(account.Row, rules.Currency, amount);
    return json{{"matchId", ticket->MatchId}, {"reward", amount}, {"balances", BalancesJson(account.Row)}};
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
            "SELECT a.quest_day, d.value FROM accounts a LEFT JOIN player_data d ON d.account_id = a.id AND d.key = ? "
            "WHERE a.id = ?"));
        s->Bind(1, DAILY_QUESTS_KEY).Bind(2, accountRow);
        if (s->Step() && !s->IsNull(0) && s->Int(0) == day && !s->IsNull(1)) {
            json stored = json::parse(s->Text(1), nullptr, false);
            if (stored.is_object()) return stored;
        }
    }
    json quests = DealDailyQuests(accountRow, day);
    StatementScope write(db_->Prepare(
        "INSERT INTO player_data(account_id, key, value) VALUES(?, ?, ?) "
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
            throw Refuse(BackendErrorCode::FunctionRefused, "These are not the player's quests of today",
                         fmt::format("{} is {}, the stored quest is {}", IDS[i], ids[i], storedId));
        if (values[i] < current)
            throw Refuse(BackendErrorCode::FunctionRefused, "Quest progress never falls",
                         fmt::format("{} is {}, the stored progress is {}", VALUES[i], values[i], current));
        // One report carries one match's progress on top of the stored value.
        const auto* kind = config_.FindQuest(storedId);
        int64_t step = kind ? kind->MaxStep : 0;
        if (int64_t{values[i]} - current > step)
            throw Refuse(BackendErrorCode::FunctionRefused, "More progress than one report can bring",
                         fmt::format("{} rises by {}, at most {}", VALUES[i], int64_t{values[i]} - current, step));
        int reached = std::min(values[i], target);
        quest["CurValue"] = reached;
        quest["IsCompleted"] = reached >= target;
    }
    StatementScope write(db_->Prepare("UPDATE player_data SET value = ? WHERE account_id = ? AND key = ?"));
    write->Bind(1, quests.dump()).Bind(2, account.Row).Bind(3, DAILY_QUESTS_KEY).Run();
    return quests;
}

json BackendService::EnterReferalCodeFunction(const Account& account, const json& args) {
    OnlyArguments(args, {"referalPlayerName"});
    auto found = args.find("referalPlayerName");
    if (found == args.end() || !found->is_string())
        throw Refuse(BackendErrorCode::MalformedRequest, "The argument referalPlayerName must be a text");
    std::string name = found->get<std::string>();
    if (name.size() > 400) throw Refuse(BackendErrorCode::MalformedRequest, "The name is too long", "referalPlayerName");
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
        // A referrer at the balance limit gets what fits; the new player's reward does not depend on it.
        const std::string& currency = config_.Rules.Referral.RewardCurrency;
        int64_t room = INT_LIMIT - Balance(referrer->Row, currency);
        ChangeBalance(referrer->Row, currency, std::min<int64_t>(config_.Rules.Referral.RewardReferrer, room));
        StatementScope bump(db_->Prepare("UPDATE accounts SET referrals_rewarded = referrals_rewarded + 1 WHERE id = ?"));
        bump->Bind(1, referrer->Row).Run();
    }
    return code("CODE1");
}
