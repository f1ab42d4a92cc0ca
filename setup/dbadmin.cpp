/*
 * Carries out the administration actions as SQL statements over the one connection db_ and turns a
 * failed statement into a message with the server's error number and text. open has to succeed
 * before the members that send statements are used. The users grid comes from two queries: one
 * finds the column positions by name, the other supplies the rows read at those positions. Actions
 * made of several statements stop at the first failure and leave the effect of the earlier ones in
 * place.
 */
#include "setup/dbadmin.h"

#include "common/db/eventsschema.h"
#include "setup/typecatalog.h"

namespace kavox::setup {

namespace {

bool holds(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

std::vector<std::string> OfferedDatabaseNames(int edition) {
    const std::string prefix = edition == kEditionUlmen ? "ulmen_db" : "kavo_db";
    return {prefix + "0", prefix + "1", prefix + "2", prefix + "3"};
}

// The marker may stand anywhere in the name, so "kavo_db2" and "old_kavo_db" both qualify, while
// "mysql" does not.
bool DeletableDatabase(const std::string& name) {
    return holds(name, "kavo_db") || holds(name, "ulmen_db");
}

// This is a substring test too: a login such as "root2" is refused along with "root".
bool ProtectedLogin(const std::string& login) {
    return holds(login, "root");
}

// Call this straight after the failing statement, because it reads the error that db_ holds at
// that moment.
std::string DbAdmin::details(const std::string& situation, const char* suffix) const {
    return situation + suffix + "\n " + t_.InfoStr3 + ":" + std::to_string(db_.errorNumber()) + "\n " + t_.InfoStr4 +
           ":" + db_.errorText();
}

// Login and host are quoted separately with the @ between the two literals, since MySQL would take
// one literal around both as a plain user name.
std::string DbAdmin::account(const std::string& login, const char* host) const {
    return db_.quote(login) + "@" + db_.quote(host);
}

bool DbAdmin::open(const db::MySqlParams& server, std::string* error) {
    db::MySqlParams p = server;
    // Only the copy is changed; the caller's parameters keep their own database name.
    p.database = "mysql";
    const unsigned rc = db_.connect(p);
    // An existing connection counts as success, so open may be called again without closing first.
    if (rc == 0 || rc == db::kMySqlAlreadyConnected) return true;
    if (error) *error = details(t_.InfoStr2);
    return false;
}

bool DbAdmin::users(std::vector<DbUserRow>& rows, std::string* error) {
    db::MySqlResult cols, all;
    // The row number in the column list is the index of that column in SELECT *, so nothing here
    // depends on a fixed column order. An empty answer to either query is treated as a failure.
    if (!db_.query("SHOW COLUMNS FROM mysql.user", cols) || cols.rows.empty() ||
        !db_.query("SELECT * FROM mysql.user", all) || all.rows.empty()) {
        if (error) *error = details(t_.InfoStr5);
        return false;
    }
    int user = -1, host = -1;
    std::vector<int> privileges;
    static const char* const kPriv[] = {"Select_priv", "Insert_priv", "Update_priv",
                                        "Delete_priv", "Create_priv", "Drop_priv"};
    for (std::size_t i = 0; i < cols.rows.size(); ++i) {
        const std::string name = cols.rows[i].empty() ? "" : cols.rows[i][0].value_or("");
        // The first match wins. An index left at -1 makes cell return an empty text.
        if (user < 0 && holds(name, "User")) user = static_cast<int>(i);
        if (host < 0 && holds(name, "Host")) host = static_cast<int>(i);
        for (const char* p : kPriv)
            if (holds(name, p)) privileges.push_back(static_cast<int>(i));
    }
    // Gives an empty text for an absent column, a short row and an SQL NULL, so the loop below
    // needs no checks of its own.
    const auto cell = [](const std::vector<db::MySqlValue>& row, int i) {
        return i >= 0 && static_cast<std::size_t>(i) < row.size() ? row[static_cast<std::size_t>(i)].value_or("")
                                                                  : std::string();
    };
    // Cleared only once both queries have succeeded; a failure above leaves the caller's rows
    // intact.
    rows.clear();
    for (const auto& row : all.rows) {
        DbUserRow r;
        r.login = cell(row, user);
        // A single N among the collected privileges is enough for "-": Y Y Y N Y Y gives "-", six
        // times Y gives InfoStr70.
        bool anyN = false;
        for (int i : privileges)
            anyN = anyN || holds(cell(row, i), "N");
        r.access = anyN ? "-" : t_.InfoStr70;
        const std::string h = cell(row, host);
        // The percent sign is tested first and anywhere in the host, so a pattern such as "pc%" is
        // shown as InfoStr71 too. A host with neither mark appears unchanged.
        r.host = holds(h, "%") ? t_.InfoStr71 : holds(h, "localhost") ? t_.InfoStr72 : h;
        rows.push_back(std::move(r));
    }
    return true;
}

bool DbAdmin::databases(std::vector<std::string>& names, std::string* error) {
    db::MySqlResult res;
    if (!db_.query("SHOW DATABASES", res) || res.rows.empty()) {
        if (error) *error = details(t_.InfoStr5);
        return false;
    }
    names.clear();
    for (const auto& row : res.rows) {
        const std::string name = row.empty() ? "" : row[0].value_or("");
        if (holds(name, "ulmen") || holds(name, "kavo")) names.push_back(name);
    }
    return true;
}

DbAdminResult DbAdmin::createDatabase(const std::string& name) {
    const auto id = db::QuoteIdentifier(name);
    const auto table = journal::createEventsTableSql(name);
    // Both texts are prepared before anything is sent, so a name that cannot be quoted creates
    // nothing. There is no server error in that case, hence the message without details.
    if (!id || !table) return {false, t_.InfoStr74 + "!"};
    if (!db_.execute("CREATE DATABASE " + *id + " CHARACTER SET utf8mb4")) return {false, details(t_.InfoStr74, "!")};
    // The table statement runs after the database exists; if it fails, the database stays, and the
    // added EVENTS tells this case from the one above.
    if (!db_.execute(*table)) return {false, details(t_.InfoStr74, ": EVENTS!")};
    return {true, t_.InfoStr75};
}

DbAdminResult DbAdmin::deleteDatabase(const std::string& name) {
    if (!DeletableDatabase(name)) return {false, ""};
    const auto id = db::QuoteIdentifier(name);
    // The test of id comes first, so *id is not read when quoting failed and no statement is sent.
    if (!id || !db_.execute("DROP DATABASE " + *id)) return {false, details(t_.InfoStr77, "!")};
    return {true, t_.InfoStr78};
}

DbAdminResult DbAdmin::changePassword(const std::string& login, const std::string& password, const std::string& again) {
    if (ProtectedLogin(login)) return {false, t_.InfoStr73};
    // The false keeps the user dialog open so the password can be typed again; the other outcomes
    // here close it.
    if (password != again) return {false, t_.InfoStr83, false};
    // MySQL treats the same login at localhost and at % as two accounts, each with its own
    // password, so both have to be set. An error on the first ends the call before the second is
    // tried.
    for (const char* host : {"localhost", "%"})
        if (!db_.execute("SET PASSWORD FOR " + account(login, host) + " = PASSWORD(" + db_.quote(password) + ")"))
            return {false, details(t_.InfoStr83)};
    return {true, t_.InfoStr84};
}

DbAdminResult DbAdmin::createUser(const std::string& login, const std::string& password, const std::string& again) {
    if (login.empty()) return {false, t_.InfoStr87, false};
    if (password != again) return {false, t_.InfoStr83, false};
    // Covers the same two hosts as changePassword, which expects both accounts to exist.
    for (const char* host : {"localhost", "%"})
        if (!db_.execute("GRANT ALL PRIVILEGES ON *.* TO " + account(login, host) + " IDENTIFIED BY " +
                         db_.quote(password)))
            return {false, details(t_.InfoStr85)};
    return {true, "Новый пользователь БД создан!"};
}

DbAdminResult DbAdmin::deleteUser(const std::string& login) {
    if (ProtectedLogin(login)) return {false, t_.InfoStr73};
    // Every account of that login, whatever its host.
    db::MySqlResult hosts;
    if (!db_.query("SELECT Host FROM mysql.user WHERE User = " + db_.quote(login), hosts))
        return {false, details(t_.InfoStr88)};
    // DROP USER needs the exact host of an account, which is why the hosts were read first. A
    // login without accounts skips the loop and is reported as deleted.
    for (const auto& row : hosts.rows) {
        const std::string host = row.empty() ? "" : row[0].value_or("");
        if (!db_.execute("DROP USER " + db_.quote(login) + "@" + db_.quote(host)))
            return {false, details(t_.InfoStr88)};
    }
    return {true, t_.InfoStr89};
}

}  // namespace kavox::setup
