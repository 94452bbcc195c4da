#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the store (a locked file beyond every retry, a full disk, a broken file).
class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
    int Code() const { return code_; }
    bool Busy() const;

private:
    int code_;
};

// One connection to a SQLite file: WAL journal, a positive busy timeout, and
// transactions that are retried as a whole when another connection holds the lock.
// Values reach SQL only as bound parameters.
class SqliteDatabase {
public:
    class Statement;

    struct Options {
        int BusyTimeoutMs = 5000;
        // Whole-transaction retries after SQLITE_BUSY outlasts the timeout.
        int BusyRetries = 8;
        // synchronous=FULL: every commit reaches the disk before it returns, so a power loss loses
        // nothing acknowledged. Otherwise NORMAL: a process crash loses nothing, a power loss may
        // lose the last commits (the file stays whole). docs/backend-economy.md gives the cost.
        bool SyncEveryCommit = false;
    };

    SqliteDatabase(const std::filesystem::path& file, Options options);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs `work` inside BEGIN IMMEDIATE ... COMMIT (or a plain BEGIN when
    // `write` is false). An exception rolls back and passes on; SQLITE_BUSY
    // rolls back and runs `work` again, so `work` must not change anything
    // outside the database before it returns.
    void Transaction(bool write, const std::function<void()>& work);

    // A prepared statement kept for reuse; the same text gives the same statement.
    Statement& Prepare(std::string_view sql);
    // Runs statements without parameters (schema changes).
    void Exec(const std::string& sql);

    int64_t LastInsertRowId() const;
    int Changes() const;
    int UserVersion();
    // SQLite's synchronous level of this connection: 1 NORMAL, 2 FULL.
    int SyncLevel();
    void SetUserVersion(int version);

    class Statement {
    public:
        Statement(SqliteDatabase& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        // Binds from 1 in order; Reset clears the bindings.
        Statement& Bind(int index, int64_t value);
        Statement& Bind(int index, std::string_view value);
        Statement& BindNull(int index);
        // True while a row is ready.
        bool Step();
        // Steps to the end; for statements that return no rows.
        void Run();
        void Reset();

        int64_t Int(int column) const;
        std::string Text(int column) const;
        bool IsNull(int column) const;

    private:
        SqliteDatabase& db_;
        sqlite3_stmt* stmt_;
    };

private:
    friend class Statement;
    [[noreturn]] void Fail(const std::string& what, int code) const;

    sqlite3* db_ = nullptr;
    Options options_;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
    bool inTransaction_ = false;
};

// Resets a statement when a scope ends, so a later use starts clean.
class StatementScope {
public:
    explicit StatementScope(SqliteDatabase::Statement& statement) : statement_(statement) {}
    ~StatementScope() { statement_.Reset(); }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;
    SqliteDatabase::Statement* operator->() { return &statement_; }
    SqliteDatabase::Statement& operator*() { return statement_; }

private:
    SqliteDatabase::Statement& statement_;
};
