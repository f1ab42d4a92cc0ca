// Thin wrapper over the libmariadb C API: one connection to a MySQL/MariaDB server with bounded
// time-outs and the utf8mb4 character set, plain text queries, stored results, and the escaping
// helpers every statement text must be built with.
//
// Error model: calls do not throw. Each call that talks to the server records the client
// library's error number and text (mysql_errno / mysql_error), which stay readable after the
// failure and after close(), until the next call that talks to the server (connect, reconnect,
// execute, query).
// connect() and reconnect() return the error number because callers treat 2058 (the client
// library's "already connected", CR_ALREADY_CONNECTED) as connected; the handle is kept after
// a failed connect so such a connection stays usable.
//
// Statement text: the wrapper sends the text it is given as it is. Callers build statements only
// from constants, numbers, quote() for every text value and QuoteIdentifier() for every database,
// table or column name that comes from configuration or input. One statement per call (multi-
// statement mode is off).
//
// Text is UTF-8 in both directions (the connection is utf8mb4). The password is kept in memory
// for reconnect() only; it is never written to a log or an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace kavox::db {

// Error numbers of the client library that callers test by value.
constexpr unsigned kMySqlServerGoneError = 2006;     // CR_SERVER_GONE_ERROR
constexpr unsigned kMySqlServerLost = 2013;          // CR_SERVER_LOST
constexpr unsigned kMySqlAlreadyConnected = 2058;    // CR_ALREADY_CONNECTED: counts as connected
constexpr unsigned kMySqlCommandsOutOfSync = 2014;   // CR_COMMANDS_OUT_OF_SYNC

// Field type codes as the server reports them (enum_field_types).
constexpr unsigned kMySqlTypeLong = 3;        // INT, INT UNSIGNED
constexpr unsigned kMySqlTypeDateTime = 12;   // DATETIME
constexpr unsigned kMySqlTypeVarString = 253; // VARCHAR

struct MySqlParams {
    std::string host;          // empty: the client library's default (local socket)
    unsigned port = 0;         // 0: the default port 3306
    std::string user;
    std::string password;      // never logged
    std::string database;      // empty: no default database
    std::string socket;        // unix socket path; empty: none
    unsigned connectTimeoutS = 5;   // TCP connect and handshake, seconds
    unsigned readTimeoutS = 15;     // each wait for the server's answer, seconds
    unsigned writeTimeoutS = 15;    // each wait to send a request, seconds
};

// One column of a result, as mysql_fetch_fields describes it.
struct MySqlField {
    std::string name;
    unsigned type = 0;         // enum_field_types code (kMySqlType...)
    unsigned long length = 0;  // column width in bytes (characters x 4 for utf8mb4 text)
    unsigned flags = 0;        // NOT_NULL_FLAG, PRI_KEY_FLAG, UNSIGNED_FLAG, ...
    unsigned decimals = 0;
};

// A cell: the text the server sent, or nullopt for SQL NULL.
using MySqlValue = std::optional<std::string>;

struct MySqlResult {
    std::vector<MySqlField> fields;            // empty for statements without a result set
    std::vector<std::vector<MySqlValue>> rows; // each row has fields.size() cells
    void clear() {
        fields.clear();
        rows.clear();
    }
};

// One row of a streamed result, valid only while the row callback runs.
class MySqlRowView {
public:
    MySqlRowView(char** cells, const unsigned long* lengths, unsigned count)
        : cells_(cells), lengths_(lengths), count_(count) {}
    unsigned size() const { return count_; }
    bool isNull(unsigned i) const { return i >= count_ || cells_[i] == nullptr; }
    // The cell's text; "" for SQL NULL or a column past the end.
    std::string_view text(unsigned i) const {
        return isNull(i) ? std::string_view{} : std::string_view(cells_[i], lengths_[i]);
    }

private:
    char** cells_;
    const unsigned long* lengths_;
    unsigned count_;
};

class MySql {
public:
    MySql() = default;
    ~MySql();
    MySql(MySql&& other) noexcept;
    MySql& operator=(MySql&& other) noexcept;
    MySql(const MySql&) = delete;
    MySql& operator=(const MySql&) = delete;

    // Closes any open handle, initialises a new one with the time-outs and utf8mb4, and connects.
    // Keeps params for reconnect(). Returns the error number: 0 when connected.
    unsigned connect(const MySqlParams& params);
    // Close, initialise again and connect with the parameters of the last connect().
    unsigned reconnect();
    void close();
    // A handle exists (after a connect that succeeded, or failed with a kept handle).
    bool hasHandle() const { return mysql_ != nullptr; }

    // Runs one statement; a result set, if any, is read and dropped. True when the error number
    // is 0.
    bool execute(std::string_view sql);
    // Runs one statement and stores its whole result in out (cleared first).
    bool query(std::string_view sql, MySqlResult& out);

    // The two halves of execute(), so the caller can do other work while the server runs the
    // statement: send() sends it without waiting; finish() waits for the answer and reads it like
    // execute() or query(). One statement may be waiting at a time (a send() before the last
    // one's finish() reads and drops that answer first); finish() without a waiting statement
    // fails with kMySqlCommandsOutOfSync. After a failed send() nothing waits: its error stays
    // readable and there is no finish() to call.
    bool send(std::string_view sql);
    bool finish();
    bool finish(MySqlResult& out);
    // A statement was sent and its answer is not read yet.
    bool waiting() const { return sent_; }

    // Runs one statement and hands the rows of its result to onRow one by one as they come from
    // the server (mysql_use_result): the result is never held whole, so memory stays flat for any
    // number of rows. onRow returns false to stop early (the rest is read and dropped). True when
    // the statement and every fetch succeeded; a connection lost half-way is an error, and the
    // rows already handed over were then only part of the result.
    bool stream(std::string_view sql, const std::function<bool(const MySqlRowView&)>& onRow);

    unsigned errorNumber() const { return errorNumber_; }
    const std::string& errorText() const { return errorText_; }
    // Rows changed, matched or returned by the last statement; 0 after a failure.
    uint64_t affectedRows() const { return affectedRows_; }
    // AUTO_INCREMENT value of the last INSERT; 0 when none.
    uint64_t insertId() const { return insertId_; }
    // The server's id of this connection (for KILL); 0 without a handle.
    unsigned long threadId() const;

    // The value escaped for this connection's character set and SQL mode (mysql_real_escape_
    // string), without quotes. Without a connection the character-set-free escaping is used.
    std::string escape(std::string_view value) const;
    // The value as a string literal: '<escaped>'.
    std::string quote(std::string_view value) const;

    const MySqlParams& params() const { return params_; }
    st_mysql* handle() const { return mysql_; }

private:
    void recordError();
    // The first half of reading a sent statement's answer: its status, before any result set.
    bool readAnswer();
    void setError(unsigned number, std::string text);

    st_mysql* mysql_ = nullptr;
    bool linked_ = false;  // connect returned 0 or 2058: the handle carries the server's charset
    bool sent_ = false;    // send() succeeded and finish() has not read the answer yet
    MySqlParams params_;
    bool haveParams_ = false;
    unsigned errorNumber_ = 0;
    std::string errorText_;
    uint64_t affectedRows_ = 0;
    uint64_t insertId_ = 0;
};

// A database, table or column name as a back-quoted identifier: `name`, with every backquote
// inside doubled. Refuses (nullopt) an empty name and a name holding a NUL byte, which no
// identifier may contain.
std::optional<std::string> QuoteIdentifier(std::string_view name);

}  // namespace kavox::db
