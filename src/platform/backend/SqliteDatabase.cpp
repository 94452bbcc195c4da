/*
 * Wraps one SQLite connection: the constructor opens and configures it, Prepare keeps compiled
 * statements for reuse, and Transaction runs a piece of work with rollback and retries. SQLite
 * failures are thrown as SqliteError with the result code, and Transaction uses that code to tell
 * a busy store from a real failure. Statements belong to the connection and must not outlive it.
 */
#include "platform/backend/SqliteDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "platform/engine/Log.h"

bool SqliteError::Busy() const {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff is 5, SQLITE_BUSY.
    int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, Options options) : options_(options) {
    if (options_.BusyTimeoutMs <= 0) throw std::invalid_argument("SqliteDatabase - the busy timeout must be positive");
    if (!file.parent_path().empty()) {
        // A failure here is ignored because opening the file below then fails and reports it.
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    int rc = sqlite3_open_v2(file.string().c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and must be closed.
        // The text is copied first because closing frees it.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(fmt::format("SqliteDatabase - cannot open {}: {}", file.string(), message), rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options_.BusyTimeoutMs);
    // Switching to WAL itself needs the lock, so it is retried like a transaction.
    for (int attempt = 0;; ++attempt) {
        try {
            Exec("PRAGMA journal_mode=WAL");
            break;
        } catch (const SqliteError& error) {
            if (!error.Busy() || attempt >= options_.BusyRetries) throw;
            // Waits 10 ms, then 20, then 30, a little longer after each failed try.
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
        }
    }
    // FULL syncs the log at every commit; with NORMAL in WAL mode a power cut can lose the latest
    // commits but does not corrupt the file.
    Exec(options_.SyncEveryCommit ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    // SQLite sets this per connection, so it has to be repeated at each open.
    Exec("PRAGMA foreign_keys=ON");
}

SqliteDatabase::~SqliteDatabase() {
    // Statements go first, since sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    statements_.clear();
    if (db_) sqlite3_close(db_);
}

void SqliteDatabase::Fail(const std::string& what, int code) const {
    throw SqliteError(fmt::format("SqliteDatabase - {}: {}", what, db_ ? sqlite3_errmsg(db_) : "no connection"), code);
}

void SqliteDatabase::Exec(const std::string& sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is copied before it is freed; it was allocated by SQLite and has to go back
        // through sqlite3_free.
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw SqliteError("SqliteDatabase - " + text, rc);
    }
}

// The same SQL text gives the same Statement, so do not prepare it again while still stepping
// through it. Bind values instead of writing them into the text, or every new value adds another
// cached entry.
SqliteDatabase::Statement& SqliteDatabase::Prepare(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return *found->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) Fail("prepare", rc);
    auto [it, inserted] = statements_.emplace(std::string(sql), std::make_unique<Statement>(*this, stmt));
    return *it->second;
}

// A nested call simply joins the outer transaction, which alone commits or rolls back. On a busy
// store the whole of `work` runs again, so whatever it changes outside the database must bear
// repeating.
void SqliteDatabase::Transaction(bool write, const std::function<void()>& work) {
    if (inTransaction_) {
        work();
        return;
    }
    std::minstd_rand jitter(static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    for (int attempt = 0;; ++attempt) {
        try {
            // IMMEDIATE takes the write lock at the start, so a competing writer is met before
            // `work` runs and not halfway through it.
            Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            inTransaction_ = true;
            work();
            Exec("COMMIT");
            inTransaction_ = false;
            return;
        } catch (const SqliteError& error) {
            inTransaction_ = false;
            // SQLite may already have rolled back by itself, which autocommit mode shows. The
            // plain call is used because Exec could throw and replace the original error.
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            // The count is of retries: with BusyRetries at 3, the work is tried up to four times.
            if (!error.Busy() || attempt >= options_.BusyRetries) throw;
            Log::Warning("SqliteDatabase::Transaction - the store is busy, retrying ({})", attempt + 1);
            // The random part grows with each attempt, 5 to 24 ms at first and 5 to 62 ms the
            // third time, so that competing connections are less likely to collide again.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + static_cast<int>(jitter() % 20) * (attempt + 1)));
        } catch (...) {
            inTransaction_ = false;
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

int64_t SqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int SqliteDatabase::Changes() const { return sqlite3_changes(db_); }

int SqliteDatabase::UserVersion() {
    StatementScope s(Prepare("PRAGMA user_version"));
    return s->Step() ? static_cast<int>(s->Int(0)) : 0;
}

int SqliteDatabase::SyncLevel() {
    StatementScope s(Prepare("PRAGMA synchronous"));
    return s->Step() ? static_cast<int>(s->Int(0)) : 0;
}

void SqliteDatabase::SetUserVersion(int version) { Exec(fmt::format("PRAGMA user_version={}", version)); }

SqliteDatabase::Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, while the columns read by Int and Text count from 0.
SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, int64_t value) {
    int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) db_.Fail("bind", rc);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not live until Step.
    int rc = sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_.Fail("bind", rc);
    return *this;
}

SqliteDatabase::Statement& SqliteDatabase::Statement::BindNull(int index) {
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) db_.Fail("bind", rc);
    return *this;
}

bool SqliteDatabase::Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Resetting before the throw leaves the cached statement ready for its next use.
    sqlite3_reset(stmt_);
    db_.Fail("step", rc);
}

void SqliteDatabase::Statement::Run() {
    while (Step()) {
    }
}

// sqlite3_reset keeps bound values, so they are cleared separately; a parameter not bound again is
// then NULL.
void SqliteDatabase::Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t SqliteDatabase::Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqliteDatabase::Statement::Text(int column) const {
    // The text is fetched before its size, so that the size is that of the UTF-8 form. Using the
    // size keeps embedded NUL characters.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

// Int gives 0 and Text gives "" for NULL, so only this tells them apart. Ask before reading the
// value, because a type conversion leaves the column's reported type undefined.
bool SqliteDatabase::Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
