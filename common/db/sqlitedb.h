// Thin wrapper over the SQLite 3 C API for the local tables (the shift table, the viewer's
// working table): one database handle, prepared statements with typed binding and reading, and
// a transaction guard.
//
// Errors: every failing call throws SqliteError, which carries SQLite's primary result code
// (SQLITE_CANTOPEN, SQLITE_CONSTRAINT, ...), the extended code, and the library's message. Local
// table failures are rare (disk full, a broken file), so callers catch them where they can
// report them instead of testing a result after every call. Destructors never throw.
//
// Text crosses this interface as UTF-8 std::string; values go into statements only through the
// bind calls, never pasted into the SQL text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kavox::db {

// A failed SQLite call: what() is "<what was done>: <SQLite's message> (code N)".
class SqliteError : public std::runtime_error {
public:
    SqliteError(const std::string& message, int extendedCode);
    // Primary result code (extended code & 0xff), e.g. SQLITE_CONSTRAINT = 19.
    int code() const { return extendedCode_ & 0xff; }
    // Extended result code, e.g. SQLITE_CONSTRAINT_UNIQUE = 2067.
    int extendedCode() const { return extendedCode_; }

private:
    int extendedCode_;
};

// Storage class of a column value in the current row.
enum class SqliteType { Integer, Float, Text, Blob, Null };

class SqliteStatement;

class SqliteDatabase {
public:
    enum class OpenMode {
        ReadWriteCreate,  // create the file when missing
        ReadWrite,        // the file must exist
        ReadOnly,
    };

    // How long a statement waits for another process's lock before failing with SQLITE_BUSY.
    static constexpr int kDefaultBusyTimeoutMs = 2000;

    SqliteDatabase() = default;  // closed
    // Opens (or creates) the file; throws SqliteError (SQLITE_CANTOPEN when the folder is missing
    // or is not a folder). The busy time-out is set to kDefaultBusyTimeoutMs.
    explicit SqliteDatabase(const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate);
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // Closes the file; statements still alive keep it open until they are destroyed.
    void close();

    // Runs one or more statements separated by ';' that take no parameters (schema, PRAGMA).
    void exec(std::string_view sql);
    // Compiles exactly one statement; text after it other than blanks and ';' is an error.
    SqliteStatement prepare(std::string_view sql);

    void setBusyTimeout(int ms);
    // Row id of the last successful INSERT on this handle.
    int64_t lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t changes() const;
    // True unless a transaction is open.
    bool autocommit() const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

// A compiled statement. Parameter and column indexes follow SQLite: parameters from 1, columns
// from 0.
class SqliteStatement {
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bindInt64(int index, int64_t value);
    SqliteStatement& bindDouble(int index, double value);
    SqliteStatement& bindText(int index, std::string_view value);  // copied by SQLite
    SqliteStatement& bindNull(int index);
    // Index of a named parameter (":name", "@name", "$name"); throws when there is none.
    int parameterIndex(const char* name) const;

    // Runs to the next row: true when a row is ready, false when the statement is done.
    bool step();
    // Makes the statement ready to run again; bindings are kept.
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int column) const;
    SqliteType columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == SqliteType::Null; }
    int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    // NULL reads as "".
    std::string columnText(int column) const;

    sqlite3_stmt* handle() const { return stmt_; }

private:
    friend class SqliteDatabase;
    explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    void check(int rc, const char* what) const;
    void checkColumn(int column) const;

    sqlite3_stmt* stmt_ = nullptr;
};

// Opens a transaction for its lifetime: commit() makes it durable; leaving the scope without
// commit() rolls it back. Transactions do not nest.
class SqliteTransaction {
public:
    enum class Kind {
        Deferred,   // takes locks on first use
        Immediate,  // takes the write lock at once (waits up to the busy time-out)
    };

    explicit SqliteTransaction(SqliteDatabase& db, Kind kind = Kind::Immediate);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // Throws on failure; the transaction is then rolled back by the destructor.
    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    SqliteDatabase& db_;
    bool active_ = false;
};

}  // namespace kavox::db
