/*
 * Runs statements over one client-library connection in two steps: send() puts the text on the
 * wire and readAnswer() takes the status, after which finish() stores the rows or stream() hands
 * them on. execute() and query() are built from the same two steps. sent_ links them: it is set by
 * a successful send and cleared once the answer is read or the handle closed, which keeps client
 * and server in step. Errors and counts are copied into the object, so they outlive the handle.
 * connect() must come before any statement.
 */
#include "common/db/mysqlconn.h"

#include <errmsg.h>
#include <mysql.h>

#include <mutex>
#include <utility>

namespace kavox::db {

namespace {

// mysql_init initialises the library on first use, which is not thread-safe; do it once here.
void initLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// A null pointer makes the client library use its own default, where an empty string would be
// passed on as a value.
const char* orNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

MySql::~MySql() { close(); }

// The source gives up its handle and flags, so its destructor closes nothing and it can be
// connected again.
MySql::MySql(MySql&& other) noexcept
    : mysql_(std::exchange(other.mysql_, nullptr)),
      linked_(std::exchange(other.linked_, false)),
      sent_(std::exchange(other.sent_, false)),
      params_(std::move(other.params_)),
      haveParams_(std::exchange(other.haveParams_, false)),
      errorNumber_(other.errorNumber_),
      errorText_(std::move(other.errorText_)),
      affectedRows_(other.affectedRows_),
      insertId_(other.insertId_) {}

MySql& MySql::operator=(MySql&& other) noexcept {
    // Without this test a self-move would close the very connection it is meant to keep.
    if (this != &other) {
        close();
        mysql_ = std::exchange(other.mysql_, nullptr);
        linked_ = std::exchange(other.linked_, false);
        sent_ = std::exchange(other.sent_, false);
        params_ = std::move(other.params_);
        haveParams_ = std::exchange(other.haveParams_, false);
        errorNumber_ = other.errorNumber_;
        errorText_ = std::move(other.errorText_);
        affectedRows_ = other.affectedRows_;
        insertId_ = other.insertId_;
    }
    return *this;
}

void MySql::setError(unsigned number, std::string text) {
    errorNumber_ = number;
    errorText_ = std::move(text);
}

void MySql::recordError() {
    errorNumber_ = mysql_errno(mysql_);
    const char* text = mysql_error(mysql_);
    errorText_ = text ? text : "";
}

unsigned MySql::connect(const MySqlParams& params) {
    close();
    // reconnect() passes params_ itself, in which case there is nothing to copy.
    if (&params != &params_) params_ = params;
    haveParams_ = true;
    affectedRows_ = 0;
    insertId_ = 0;

    initLibraryOnce();
    mysql_ = mysql_init(nullptr);
    if (!mysql_) {
        setError(CR_OUT_OF_MEMORY, "out of memory for a MySQL connection handle");
        return errorNumber_;
    }
    // Without these a dead server blocks the caller for minutes.
    const unsigned connectTimeout = params_.connectTimeoutS;
    const unsigned readTimeout = params_.readTimeoutS;
    const unsigned writeTimeout = params_.writeTimeoutS;
    // Options count only between mysql_init and mysql_real_connect, so they are set again for each
    // new handle.
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    MYSQL* connected = mysql_real_connect(mysql_, orNull(params_.host), params_.user.c_str(),
                                          params_.password.c_str(), orNull(params_.database), params_.port,
                                          orNull(params_.socket), 0);
    if (connected) {
        setError(0, "");
    } else {
        recordError();
    }
    // After any other error the handle stays allocated but linked_ is false, so hasHandle() alone
    // does not mean that the server was reached.
    linked_ = connected != nullptr || errorNumber_ == kMySqlAlreadyConnected;
    return errorNumber_;
}

unsigned MySql::reconnect() {
    if (!haveParams_) {
        close();
        setError(kMySqlServerGoneError, "reconnect without an earlier connect");
        return errorNumber_;
    }
    return connect(params_);
}

void MySql::close() {
    // The parameters and the last error are left alone, so reconnect() and errorText() still work
    // after a close.
    if (mysql_) mysql_close(std::exchange(mysql_, nullptr));
    linked_ = false;
    sent_ = false;
}

bool MySql::execute(std::string_view sql) {
    MySqlResult ignored;
    return query(sql, ignored);
}

// onRow must not run another statement on this connection, which stays busy until the last row has
// been fetched.
bool MySql::stream(std::string_view sql, const std::function<bool(const MySqlRowView&)>& onRow) {
    if (!send(sql) || !readAnswer()) return false;
    MYSQL_RES* result = mysql_use_result(mysql_);
    if (!result) {
        // A null result has two meanings: no columns means a statement without a result set, such
        // as an UPDATE, while columns without a result mean a failure.
        if (mysql_field_count(mysql_) != 0) {
            recordError();
            return false;
        }
        affectedRows_ = mysql_affected_rows(mysql_);
        setError(0, "");
        return true;
    }
    const unsigned columns = mysql_num_fields(result);
    bool wanted = true;
    uint64_t rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        ++rows;
        // Once onRow returns false the loop still fetches, because unread rows would block the
        // next statement. The count covers dropped rows too: stopping at row 3 of 10 leaves
        // affectedRows() at 10.
        if (wanted) wanted = onRow(MySqlRowView(row, mysql_fetch_lengths(result), columns));
    }
    // A NULL row ends the result or reports a failed fetch (a lost connection).
    const unsigned failure = mysql_errno(mysql_);
    if (failure != 0) recordError();
    mysql_free_result(result);
    if (failure != 0) return false;
    affectedRows_ = rows;
    setError(0, "");
    return true;
}

bool MySql::query(std::string_view sql, MySqlResult& out) {
    if (!send(sql)) {
        out.clear();
        return false;
    }
    return finish(out);
}

bool MySql::send(std::string_view sql) {
    affectedRows_ = 0;
    insertId_ = 0;
    if (!mysql_) {
        setError(kMySqlServerGoneError, "not connected to the MySQL server");
        return false;
    }
    if (sent_) {
        // A statement whose answer was never read: read and drop it, or the connection is out
        // of step with the server.
        MySqlResult ignored;
        // A failure of the dropped statement does not stop the new one from being sent.
        finish(ignored);
    }
    if (mysql_send_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        recordError();
        return false;
    }
    sent_ = true;
    return true;
}

bool MySql::finish() {
    MySqlResult ignored;
    return finish(ignored);
}

bool MySql::readAnswer() {
    // Cleared again because send() may have read an older answer in between, which sets both
    // counts.
    affectedRows_ = 0;
    insertId_ = 0;
    if (!mysql_ || !sent_) {
        setError(kMySqlCommandsOutOfSync, "no statement is waiting for its answer");
        return false;
    }
    // Cleared before the read, so a failed answer is not waited for twice; a second finish() then
    // reports kMySqlCommandsOutOfSync.
    sent_ = false;
    if (mysql_read_query_result(mysql_) != 0) {
        recordError();
        return false;
    }
    return true;
}

bool MySql::finish(MySqlResult& out) {
    out.clear();
    if (!readAnswer()) return false;
    // The whole result is copied into client memory here, so large ones are better read through
    // stream().
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (!result) {
        // No result set: fine for a statement without one, an error when one was due.
        if (mysql_field_count(mysql_) != 0) {
            recordError();
            return false;
        }
        affectedRows_ = mysql_affected_rows(mysql_);
        insertId_ = mysql_insert_id(mysql_);
        setError(0, "");
        return true;
    }

    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    out.fields.reserve(columns);
    for (unsigned i = 0; i < columns; ++i) {
        MySqlField field;
        field.name.assign(fields[i].name, fields[i].name_length);
        field.type = static_cast<unsigned>(fields[i].type);
        field.length = fields[i].length;
        field.flags = fields[i].flags;
        field.decimals = fields[i].decimals;
        out.fields.push_back(std::move(field));
    }
    out.rows.reserve(mysql_num_rows(result));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<MySqlValue> cells;
        cells.reserve(columns);
        for (unsigned i = 0; i < columns; ++i) {
            // A null cell pointer is SQL NULL and becomes nullopt, while empty text stays an empty
            // string. The explicit length keeps NUL bytes inside a value.
            if (row[i])
                cells.emplace_back(std::string(row[i], lengths[i]));
            else
                cells.emplace_back(std::nullopt);
        }
        out.rows.push_back(std::move(cells));
    }
    mysql_free_result(result);
    // For a stored result this is the number of rows returned.
    affectedRows_ = mysql_affected_rows(mysql_);
    insertId_ = mysql_insert_id(mysql_);
    setError(0, "");
    return true;
}

unsigned long MySql::threadId() const { return mysql_ ? mysql_thread_id(mysql_) : 0; }

std::string MySql::escape(std::string_view value) const {
    if (value.empty()) return std::string();
    initLibraryOnce();  // the character-set-free escaping reads the library's default charset
    // Worst case every byte becomes two, plus the terminator.
    std::string out(value.size() * 2 + 1, '\0');
    const unsigned long length = static_cast<unsigned long>(value.size());
    // The real variant needs a connected handle, as it follows the connection's character set and
    // SQL mode. In the default mode O'Neil, 6 bytes in a 13-byte buffer, comes out as O\'Neil with
    // 7.
    const unsigned long written = linked_ ? mysql_real_escape_string(mysql_, out.data(), value.data(), length)
                                          : mysql_escape_string(out.data(), value.data(), length);
    // The library returns -1 when it cannot escape the value, and the result is then empty.
    out.resize(written == static_cast<unsigned long>(-1) ? 0 : written);
    return out;
}

std::string MySql::quote(std::string_view value) const {
    std::string literal = "'";
    literal += escape(value);
    literal += '\'';
    return literal;
}

std::optional<std::string> QuoteIdentifier(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string quoted = "`";
    for (const char c : name) {
        // Doubling keeps the name from ending early: a`b becomes `a``b`.
        if (c == '`') quoted += '`';
        quoted += c;
    }
    quoted += '`';
    return quoted;
}

}  // namespace kavox::db
