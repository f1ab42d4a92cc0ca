/*
 * Wraps an SQLite handle, its prepared statements and its transactions in owning objects that
 * report failures as SqliteError. A database prepares a statement, which is then bound, stepped
 * row by row, read by column and reset for another run. Moves hand the raw pointer over and leave
 * null behind, so each handle is released once. A transaction works through exec() on a database
 * it holds by reference, so that database must outlive it.
 */
#include "common/db/sqlitedb.h"

#include <sqlite3.h>

#include <utility>

namespace kavox::db {

namespace {

// A null message falls back to SQLite's fixed text for the code, as in "step: database is locked
// (code 5)".
std::string describe(const std::string& what, const char* message, int extendedCode) {
    std::string text = what;
    text += ": ";
    text += message ? message : sqlite3_errstr(extendedCode);
    text += " (code ";
    text += std::to_string(extendedCode);
    text += ')';
    return text;
}

// Throws the handle's current error; the message is read before anything else can replace it.
[[noreturn]] void throwFrom(sqlite3* db, int rc, const std::string& what) {
    // The low byte of an extended code is its primary code: 2067, a UNIQUE violation, has 2067 &
    // 0xff = 19, the general constraint error. Comparing low bytes shows whether the handle's
    // error belongs to rc.
    int extended = db ? sqlite3_extended_errcode(db) : rc;
    // A handle whose last error is older than rc (e.g. a busy reset) reports rc itself.
    if ((extended & 0xff) != (rc & 0xff)) extended = rc;
    // The handle's message is used only when its code is the one being reported; otherwise it
    // would describe another error.
    const char* message = db && extended == sqlite3_extended_errcode(db) ? sqlite3_errmsg(db) : nullptr;
    throw SqliteError(describe(what, message, extended), extended);
}

bool onlyBlanksAndSemicolons(const char* text) {
    for (; text && *text; ++text) {
        const char c = *text;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';') return false;
    }
    return true;
}

}  // namespace

SqliteError::SqliteError(const std::string& message, int extendedCode)
    : std::runtime_error(message), extendedCode_(extendedCode) {}

// ---- SqliteDatabase ---------------------------------------------------------------------------

SqliteDatabase::SqliteDatabase(const std::string& path, OpenMode mode) : path_(path) {
    int flags = 0;
    switch (mode) {
    case OpenMode::ReadWriteCreate: flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    // Without the create flag a missing file is an error instead of a new empty database.
    case OpenMode::ReadWrite: flags = SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags = SQLITE_OPEN_READONLY; break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int extended = db ? sqlite3_extended_errcode(db) : rc;
        // Built before the close, because the message memory belongs to the handle.
        const std::string text = describe("open " + path, db ? sqlite3_errmsg(db) : nullptr, extended);
        sqlite3_close_v2(db);  // a failed open may still allocate the handle
        throw SqliteError(text, extended);
    }
    db_ = db;
    // From here on, calls return extended codes, which is why checks against a primary code mask
    // the low byte.
    sqlite3_extended_result_codes(db_, 1);
    setBusyTimeout(kDefaultBusyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() { close(); }

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
    }
    return *this;
}

void SqliteDatabase::close() {
    // close_v2 defers the real close until the last statement is finalized.
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

void SqliteDatabase::exec(std::string_view sql) {
    if (!db_) throw SqliteError("exec: database is closed", SQLITE_MISUSE);
    const std::string text(sql);  // sqlite3_exec needs a terminated string
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const int extended = sqlite3_extended_errcode(db_);
        const std::string described = describe("exec", message, (extended & 0xff) == (rc & 0xff) ? extended : rc);
        // The message was allocated by SQLite and must be freed before the throw; described
        // already holds a copy.
        sqlite3_free(message);
        throw SqliteError(described, (extended & 0xff) == (rc & 0xff) ? extended : rc);
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    if (!db_) throw SqliteError("prepare: database is closed", SQLITE_MISUSE);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length excludes any terminator, so the text need not be terminated.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) throwFrom(db_, rc, "prepare");
    // Takes ownership before the checks below, so a throw from them also finalizes the statement.
    SqliteStatement statement(stmt);
    // Blank or comment-only text compiles without an error but yields no statement.
    if (!stmt) throw SqliteError("prepare: no statement in the text", SQLITE_MISUSE);
    // tail points just past the first statement. For "SELECT 1; " it is at offset 9 of 10, leaving
    // one blank, which is accepted; a second statement, or a comment after the semicolon, is
    // refused.
    const std::string rest(tail ? tail : "", tail ? sql.data() + sql.size() - tail : 0);
    if (!onlyBlanksAndSemicolons(rest.c_str()))
        throw SqliteError("prepare: text after the first statement", SQLITE_MISUSE);
    return statement;
}

void SqliteDatabase::setBusyTimeout(int ms) {
    // Sets how long a call waits for another connection's lock before it fails with SQLITE_BUSY.
    if (db_) sqlite3_busy_timeout(db_, ms);
}

int64_t SqliteDatabase::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int64_t SqliteDatabase::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

// A closed database counts as having no open transaction.
bool SqliteDatabase::autocommit() const { return !db_ || sqlite3_get_autocommit(db_) != 0; }

// ---- SqliteStatement --------------------------------------------------------------------------

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

void SqliteStatement::check(int rc, const char* what) const {
    // The error text lives in the database handle, so it is looked up through the statement;
    // without a statement rc alone is described.
    if (rc != SQLITE_OK) throwFrom(stmt_ ? sqlite3_db_handle(stmt_) : nullptr, rc, what);
}

void SqliteStatement::checkColumn(int column) const {
    // SQLite leaves reads outside the column range undefined, so the column readers check here
    // first.
    if (!stmt_ || column < 0 || column >= sqlite3_column_count(stmt_))
        throw SqliteError("column " + std::to_string(column) + " out of range", SQLITE_RANGE);
}

// Parameters count from 1. A statement that has been stepped must be reset before it is bound
// again, or SQLite refuses with SQLITE_MISUSE.
SqliteStatement& SqliteStatement::bindInt64(int index, int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, std::string_view value) {
    // An empty view may have a null data pointer, which SQLite would bind as NULL.
    const char* data = value.data() ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
    // away before step().
    check(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index), "bind");
    return *this;
}

int SqliteStatement::parameterIndex(const char* name) const {
    // Real indexes start at 1, which leaves 0 to mean not found. The name includes its prefix, as
    // in ":id".
    const int index = stmt_ ? sqlite3_bind_parameter_index(stmt_, name) : 0;
    if (index == 0) throw SqliteError(std::string("no parameter ") + name, SQLITE_RANGE);
    return index;
}

bool SqliteStatement::step() {
    if (!stmt_) throw SqliteError("step: no statement", SQLITE_MISUSE);
    // True means a row is ready to read, and its columns hold until the next step() or reset();
    // false means the statement has finished.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwFrom(sqlite3_db_handle(stmt_), rc, "step");
}

void SqliteStatement::reset() {
    // The result of reset repeats the last step's error, which step already reported.
    if (stmt_) sqlite3_reset(stmt_);
}

void SqliteStatement::clearBindings() {
    // reset() keeps the bound values; this turns them back to NULL, so a parameter left out of the
    // next run does not reuse an old one.
    if (stmt_) sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

std::string SqliteStatement::columnName(int column) const {
    checkColumn(column);
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

// Ask for the type before reading the value, since a converting read such as columnText() on a
// number can make the type undefined.
SqliteType SqliteStatement::columnType(int column) const {
    checkColumn(column);
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return SqliteType::Integer;
    case SQLITE_FLOAT: return SqliteType::Float;
    case SQLITE_TEXT: return SqliteType::Text;
    case SQLITE_BLOB: return SqliteType::Blob;
    default: return SqliteType::Null;
    }
}

int64_t SqliteStatement::columnInt64(int column) const {
    checkColumn(column);
    // SQL NULL reads as 0 here, so only columnType() tells it from a stored zero.
    return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::columnDouble(int column) const {
    checkColumn(column);
    return sqlite3_column_double(stmt_, column);
}

std::string SqliteStatement::columnText(int column) const {
    checkColumn(column);
    // Text first, then its length in bytes (the order SQLite documents for conversions).
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int bytes = sqlite3_column_bytes(stmt_, column);
    // The byte count keeps text after an embedded NUL; SQL NULL comes back as an empty string.
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// ---- SqliteTransaction ------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Kind kind) : db_(db) {
    // IMMEDIATE takes the write lock now, so contention shows up here; DEFERRED takes no lock
    // until the first read or write. If this throws, no transaction object exists.
    db_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
    active_ = true;
}

SqliteTransaction::~SqliteTransaction() {
    // Leaving the scope without commit(), by an exception for instance, undoes the work.
    if (!active_) return;
    try {
        rollback();
    } catch (...) {
        // Nothing sensible to do in a destructor; SQLite ends the transaction on close anyway.
    }
}

void SqliteTransaction::commit() {
    if (!active_) throw SqliteError("commit: no transaction", SQLITE_MISUSE);
    db_.exec("COMMIT");
    // Cleared only after COMMIT succeeds: if it throws because the database is busy, the
    // transaction is still open and can be committed again or rolled back.
    active_ = false;
}

void SqliteTransaction::rollback() {
    if (!active_) return;
    // Cleared first, so that a ROLLBACK that throws is not tried again by the destructor.
    active_ = false;
    // Some errors (a full disk, an interrupt) end the transaction by themselves.
    if (!db_.autocommit()) db_.exec("ROLLBACK");
}

}  // namespace kavox::db
