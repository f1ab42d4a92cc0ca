// The database administration against the test server: a journal database with its events table
// as information_schema describes it, Cyrillic rows in it, the database lists, a user whose login
// and password hold quotes (logging in as that user), password changes and removal.
#include "setup/dbadmin.h"
#include "setup/typecatalog.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

using namespace kavox;
using namespace kavox::setup;

namespace {

// Adds two helpers to the test server fixture: one reads a single value through an open
// connection, the other tries a login over a connection of its own.
class DbAdminTest : public db::testing::MySqlTest {
protected:
    // Returns the first column of the first row as text, so numbers are compared as strings such
    // as "18". No row and a NULL both give an empty string. A failed query is recorded as a test
    // failure with its SQL, but the test goes on.
    std::string scalar(db::MySql& c, const std::string& sql) {
        db::MySqlResult r;
        EXPECT_TRUE(c.query(sql, r)) << sql << ": " << c.errorText();
        return r.rows.empty() || r.rows[0].empty() ? std::string() : r.rows[0][0].value_or("");
    }
    // Keeps the test server's address and swaps in the given login. The result is the connection's
    // error number, 0 when the login was accepted, so a refused login is a value to compare and
    // not a failure by itself.
    unsigned loginAs(const std::string& user, const std::string& password) {
        db::MySqlParams p = server();
        p.user = user;
        p.password = password;
        db::MySql c;
        return c.connect(p);
    }
};

}  // namespace

TEST(SetupDbAdminNames, OfferedAndDeletableNames) {
    EXPECT_EQ(OfferedDatabaseNames(kEditionUlmen),
              (std::vector<std::string>{"ulmen_db0", "ulmen_db1", "ulmen_db2", "ulmen_db3"}));
    // The other editions share the kavo_db names; the last one is enough to tell them from the
    // Ulmen list.
    for (int edition : {kEditionBase, kEditionLomarMUlmen, kEditionLomarMTv})
        EXPECT_EQ(OfferedDatabaseNames(edition).back(), "kavo_db3") << edition;
    EXPECT_TRUE(DeletableDatabase("kavo_db1"));
    EXPECT_TRUE(DeletableDatabase("ulmen_db0"));
    EXPECT_FALSE(DeletableDatabase("kavo_archive"));
    // The protection reaches beyond the exact name "root".
    EXPECT_TRUE(ProtectedLogin("myroot"));
}

TEST_F(DbAdminTest, JournalDatabaseIsCreatedListedAndDeleted) {
    DbAdmin admin;
    std::string error;
    ASSERT_TRUE(admin.open(server(), &error)) << error;
    // Unique names keep runs on the same server apart. The kavo_db beginning matters too:
    // deleteDatabase accepts this name below and refuses the kavo_archive one.
    const std::string name = db::testing::UniqueDatabaseName("kavo_db");
    const std::string archive = db::testing::UniqueDatabaseName("kavo_archive");
    db::MySql& c = admin.connection();
    // Made with plain SQL, because it is there to be listed and refused, not to test
    // createDatabase.
    ASSERT_TRUE(c.execute("CREATE DATABASE `" + archive + "`")) << c.errorText();

    const DbAdminResult made = admin.createDatabase(name);
    EXPECT_TRUE(made.ok) << made.message;
    EXPECT_EQ(made.message, "База данных создана!");
    // Limits the information_schema queries to the new database; an events table elsewhere on the
    // server would otherwise be counted as well.
    const std::string where = "TABLE_SCHEMA = " + c.quote(name) + " AND TABLE_NAME = 'events'";
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE " + where), "18");
    // Ordering by position makes the comparison cover the sequence of the 18 columns, not just
    // their names.
    EXPECT_EQ(scalar(c,
                     "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY ORDINAL_POSITION) FROM "
                     "information_schema.COLUMNS WHERE " +
                         where),
              "event_num,event_dt,event_code,event_name,dev_type,dev_num1,dev_num2,dev_num3,dev_name,comment1,"
              "comment2,local_operator_fn,local_operator_n1,local_operator_n2,client_operator_fn,"
              "client_operator_n1,client_operator_n2,out_dev_type");
    // STATISTICS has a row for each column of an index, so the names are counted once each; the
    // primary key is one of the ten.
    EXPECT_EQ(scalar(c, "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE " + where), "10");
    // A key over several columns would give a comma-separated list here, so this also proves that
    // event_num is the whole key.
    EXPECT_EQ(scalar(c,
                     "SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS "
                     "WHERE INDEX_NAME = 'PRIMARY' AND " +
                         where),
              "event_num");
    EXPECT_EQ(scalar(c, "SELECT DEFAULT_CHARACTER_SET_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " +
                            c.quote(name)),
              "utf8mb4");

    // Cyrillic names and texts are stored intact.
    ASSERT_TRUE(c.execute("INSERT INTO `" + name +
                          "`.events (event_num, event_dt, event_code, event_name, dev_name, local_operator_fn) "
                          "VALUES (1, '2026-12-17 10:00:00', 5, 'Тревога', 'Периметр-Север', 'Иванов')"))
        << c.errorText();
    // Joined into one cell because scalar reads a single value.
    EXPECT_EQ(scalar(c, "SELECT CONCAT(event_name, '|', dev_name, '|', local_operator_fn) FROM `" + name + "`.events"),
              "Тревога|Периметр-Север|Иванов");

    // A second create reports the CREATE DATABASE error and leaves the table alone.
    const DbAdminResult again = admin.createDatabase(name);
    EXPECT_FALSE(again.ok);
    // A search from the end limited to position 0 is a test of the beginning. 1007 is MySQL's
    // number for a database that already exists; the server's own text after it is left open.
    EXPECT_EQ(again.message.rfind("Ошибка создания базы данных!\n Код ошибки:1007\n Cообщение:", 0), 0u)
        << again.message;
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM `" + name + "`.events"), "1");

    std::vector<std::string> names;
    ASSERT_TRUE(admin.databases(names, &error)) << error;
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), archive), names.end());
    // The server's system database is kept out of the list.
    EXPECT_EQ(std::find(names.begin(), names.end(), "mysql"), names.end());

    // kavo_archive is listed but never deleted.
    EXPECT_FALSE(admin.deleteDatabase(archive).ok);
    // The refusal is silent, with no text to show; the list read further down proves that the
    // database is still there.
    EXPECT_EQ(admin.deleteDatabase(archive).message, "");
    const DbAdminResult gone = admin.deleteDatabase(name);
    EXPECT_TRUE(gone.ok) << gone.message;
    EXPECT_EQ(gone.message, "База данных удалена!");
    ASSERT_TRUE(admin.databases(names, &error)) << error;
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), archive), names.end());
    // Plain SQL again, since deleteDatabase refuses this name.
    ASSERT_TRUE(c.execute("DROP DATABASE `" + archive + "`")) << c.errorText();
}

TEST_F(DbAdminTest, UserWithQuotesIsCreatedLogsInChangesPasswordAndIsRemoved) {
    DbAdmin admin;
    std::string error;
    ASSERT_TRUE(admin.open(server(), &error)) << error;
    // Holds a single quote and a backslash, so SQL built without escaping would break. The process
    // id keeps parallel runs apart, and its remainder adds at most five digits: 4 + 5 = 9
    // characters, within MySQL's limit for user names.
    const std::string login = "o'p\\" + std::to_string(::getpid() % 100000);
    // Both kinds of quote, and a backslash at the end, which would swallow the closing quote of an
    // unescaped literal.
    const std::string password = "pa'ss\"wd\\";

    // Refusals keep the dialog open.
    DbAdminResult r = admin.createUser("", "a", "a");
    EXPECT_EQ(r.message, "Не задан логин!");
    EXPECT_FALSE(r.closeDialog);
    // The two entries differ in the case of one letter, so the comparison must be exact.
    r = admin.createUser(login, "Secret", "secret");
    EXPECT_EQ(r.message, "Ошибка задания пароля!");
    EXPECT_FALSE(r.closeDialog);

    r = admin.createUser(login, password, password);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Новый пользователь БД создан!");
    std::vector<DbUserRow> users;
    ASSERT_TRUE(admin.users(users, &error)) << error;
    std::vector<std::string> hosts;
    for (const DbUserRow& u : users)
        if (u.login == login) {
            hosts.push_back(u.host);
            EXPECT_EQ(u.access, "Клиент");
        }
    // One call creates two accounts, a local and a network one. Sorting removes the dependence on
    // the order in which the server returns them.
    std::sort(hosts.begin(), hosts.end());
    EXPECT_EQ(hosts, (std::vector<std::string>{"Локальный", "Сетевой"}));
    EXPECT_EQ(loginAs(login, password), 0u);

    // A user without the drop privilege shows "-".
    ASSERT_TRUE(admin.connection().execute("REVOKE DROP ON *.* FROM " + admin.connection().quote(login) + "@'%'"));
    ASSERT_TRUE(admin.users(users, &error)) << error;
    for (const DbUserRow& u : users) {
        if (u.login == login) {
            EXPECT_EQ(u.access, u.host == "Сетевой" ? "-" : "Клиент");
        }
    }

    r = admin.changePassword(login, "new'one", "New'one");
    EXPECT_EQ(r.message, "Ошибка задания пароля!");
    EXPECT_FALSE(r.closeDialog);
    r = admin.changePassword(login, "new'one", "new'one");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Пароль пользователя задан!");
    EXPECT_EQ(loginAs(login, "new'one"), 0u);
    // The old password has to stop working, otherwise the change would have added a second way in.
    EXPECT_NE(loginAs(login, password), 0u);

    EXPECT_EQ(admin.deleteUser("root").message, "Пользователя root изменить или удалить нельзя!");
    // The two passwords match, so the refusal can come from the login alone.
    EXPECT_EQ(admin.changePassword("root", "x", "x").message, "Пользователя root изменить или удалить нельзя!");

    r = admin.deleteUser(login);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Пользователь БД удален!");
    ASSERT_TRUE(admin.users(users, &error)) << error;
    // Both accounts must be gone, the local and the network one.
    for (const DbUserRow& u : users)
        EXPECT_NE(u.login, login);
    EXPECT_NE(loginAs(login, "new'one"), 0u);
}

TEST(SetupDbAdminServer, RefusedConnectionGivesTheErrorDetails) {
    db::MySqlParams p;
    p.host = "127.0.0.1";
    p.port = 1;  // nothing listens there
    p.user = "nobody";
    // Limits the wait to two seconds should the connection attempt hang instead of being refused
    // at once.
    p.connectTimeoutS = 2;
    DbAdmin admin;
    std::string error;
    EXPECT_FALSE(admin.open(p, &error));
    // "<situation>\n <code title>:<number>\n <message title>:<text>"
    EXPECT_EQ(error.rfind("Ошибка соединения с сервером баз данных MySQL!\n Код ошибки:20", 0), 0u) << error;
    EXPECT_NE(error.find("\n Cообщение:Can't connect"), std::string::npos) << error;
}
