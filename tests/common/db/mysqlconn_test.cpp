// The MySQL wrapper against the private MariaDB server of the test run.
#include "common/db/mysqlconn.h"
#include "tests/common/db/testdb.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <chrono>
#include <string>
#include <vector>

using namespace kavox::db;
using kavox::db::testing::MySqlTest;

namespace {

class MySqlConnTest : public MySqlTest {
protected:
    // Connects db to the scratch database or fails the test.
    void open(MySql& db) {
        ASSERT_EQ(db.connect(params()), 0u) << db.errorNumber() << " " << db.errorText();
    }
    // The single cell of a one-row, one-column query.
    MySqlValue scalar(MySql& db, const std::string& sql) {
        MySqlResult r;
        EXPECT_TRUE(db.query(sql, r)) << sql << ": " << db.errorText();
        if (r.rows.size() != 1 || r.rows[0].size() != 1) {
            ADD_FAILURE() << sql << ": not a single cell";
            return std::nullopt;
        }
        return r.rows[0][0];
    }
};

}  // namespace

TEST_F(MySqlConnTest, HostileAndCyrillicTextRoundTrips) {
    MySql db;
    open(db);
    ASSERT_TRUE(db.execute("CREATE TABLE t (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, v TEXT NULL)"))
        << db.errorText();
    const std::vector<std::string> values = {
        "it's",
        "say \"hi\"",
        "back\\slash\\",
        "back`tick",
        "a & b < c > d",
        "Тревога в зоне №5: «Периметр»",
        "",
        "NULL",
        "'); DROP TABLE t; --",
        std::string("nul") + '\0' + "byte\n\r\x1a",
        "😀 4-byte",
    };
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(db.execute("INSERT INTO t (v) VALUES (" + db.quote(values[i]) + ")")) << db.errorText();
        EXPECT_EQ(db.insertId(), i + 1);
        EXPECT_EQ(db.affectedRows(), 1u);
    }
    ASSERT_TRUE(db.execute("INSERT INTO t (v) VALUES (NULL)"));

    MySqlResult r;
    ASSERT_TRUE(db.query("SELECT id, v FROM t ORDER BY id", r)) << db.errorText();
    ASSERT_EQ(r.rows.size(), values.size() + 1);
    EXPECT_EQ(db.affectedRows(), values.size() + 1);  // a SELECT reports the rows it returned
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(r.rows[i][1].has_value()) << i;
        EXPECT_EQ(*r.rows[i][1], values[i]) << i;
        // The escaped literal also matches the stored value exactly in a comparison.
        EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM t WHERE v = " + db.quote(values[i])), "1") << values[i];
    }
    EXPECT_FALSE(r.rows.back()[1].has_value());  // NULL, distinct from "" and "NULL"

    // The connection speaks utf8mb4: the server counts characters, not bytes.
    EXPECT_EQ(scalar(db, "SELECT @@character_set_connection"), "utf8mb4");
    EXPECT_EQ(scalar(db, "SELECT CHAR_LENGTH(" + db.quote("Привет") + ")"), "6");
}

TEST_F(MySqlConnTest, DatabaseNameWithABackquote) {
    const std::string name = kavox::db::testing::UniqueDatabaseName("q") + "`x";
    const std::string quoted = *QuoteIdentifier(name);
    MySql db;
    ASSERT_EQ(db.connect(server()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute("CREATE DATABASE " + quoted + " CHARACTER SET utf8mb4")) << db.errorText();
    EXPECT_TRUE(db.execute("CREATE TABLE " + quoted + ".`ev``ents` (n INT)")) << db.errorText();
    EXPECT_TRUE(db.execute("INSERT INTO " + quoted + ".`ev``ents` VALUES (7)")) << db.errorText();

    // The name works as the default database of a connection too.
    MySqlParams p = server();
    p.database = name;
    MySql inside;
    ASSERT_EQ(inside.connect(p), 0u) << inside.errorText();
    EXPECT_EQ(scalar(inside, "SELECT DATABASE()"), name);
    EXPECT_EQ(scalar(inside, "SELECT n FROM `ev``ents`"), "7");

    EXPECT_TRUE(db.execute("DROP DATABASE " + quoted)) << db.errorText();
    EXPECT_EQ(scalar(db, "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = " + db.quote(name)),
              "0");
}

TEST_F(MySqlConnTest, FieldDescriptions) {
    MySql db;
    open(db);
    ASSERT_TRUE(db.execute("CREATE TABLE t (n INT UNSIGNED NOT NULL, d DATETIME NULL, s VARCHAR(50) NULL)"))
        << db.errorText();
    MySqlResult r;
    ASSERT_TRUE(db.query("SELECT * FROM t LIMIT 0", r)) << db.errorText();
    ASSERT_EQ(r.fields.size(), 3u);
    EXPECT_TRUE(r.rows.empty());
    const struct {
        const char* name;
        unsigned type;
        unsigned code;
    } expected[] = {{"n", kMySqlTypeLong, 3}, {"d", kMySqlTypeDateTime, 12}, {"s", kMySqlTypeVarString, 253}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.fields[i].name, expected[i].name);
        EXPECT_EQ(r.fields[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(r.fields[i].type, expected[i].code) << expected[i].name;
    }
    EXPECT_NE(r.fields[0].flags & UNSIGNED_FLAG, 0u);
    EXPECT_NE(r.fields[0].flags & NOT_NULL_FLAG, 0u);
    EXPECT_EQ(r.fields[1].flags & NOT_NULL_FLAG, 0u);
    EXPECT_EQ(r.fields[2].length, 50u * 4);  // utf8mb4: four bytes per character
}

TEST_F(MySqlConnTest, ErrorsAreKeptAfterAFailure) {
    MySql db;
    open(db);
    const struct {
        const char* sql;
        unsigned error;
    } cases[] = {
        {"SELEC 1", 1064},                                  // ER_PARSE_ERROR
        {"SELECT * FROM no_such_table", 1146},              // ER_NO_SUCH_TABLE
        {"SELECT no_such_column FROM DUAL", 1054},          // ER_BAD_FIELD_ERROR
        {"SELECT 1; SELECT 2", 1064},                       // one statement per call
    };
    for (const auto& c : cases) {
        MySqlResult r;
        r.rows.push_back({MySqlValue("stale")});
        EXPECT_FALSE(db.query(c.sql, r)) << c.sql;
        EXPECT_EQ(db.errorNumber(), c.error) << c.sql;
        EXPECT_FALSE(db.errorText().empty()) << c.sql;
        EXPECT_TRUE(r.rows.empty()) << c.sql;
    }
    const std::string text = db.errorText();
    // The failure stays readable after the handle is gone; the next good statement clears it.
    db.close();
    EXPECT_EQ(db.errorNumber(), 1064u);
    EXPECT_EQ(db.errorText(), text);
    EXPECT_EQ(db.reconnect(), 0u) << db.errorText();
    EXPECT_TRUE(db.execute("SELECT 1"));
    EXPECT_EQ(db.errorNumber(), 0u);
    EXPECT_EQ(db.errorText(), "");
}

TEST_F(MySqlConnTest, KilledConnectionFailsThenReconnects) {
    MySql victim;
    open(victim);
    ASSERT_TRUE(victim.execute("CREATE TABLE t (v INT)"));
    const unsigned long oldId = victim.threadId();
    ASSERT_NE(oldId, 0u);

    MySql killer;
    ASSERT_EQ(killer.connect(server()), 0u) << killer.errorText();
    ASSERT_TRUE(killer.execute("KILL " + std::to_string(oldId))) << killer.errorText();

    EXPECT_FALSE(victim.execute("INSERT INTO t VALUES (1)"));
    EXPECT_NE(victim.errorNumber(), 0u);
    EXPECT_FALSE(victim.errorText().empty());

    ASSERT_EQ(victim.reconnect(), 0u) << victim.errorText();
    EXPECT_NE(victim.threadId(), oldId);
    EXPECT_EQ(victim.params().database, scratchDb());
    ASSERT_TRUE(victim.execute("INSERT INTO t VALUES (1)")) << victim.errorText();
    EXPECT_EQ(scalar(victim, "SELECT COUNT(*) FROM t"), "1");
}

TEST_F(MySqlConnTest, SendThenFinishRunsOneStatementInTwoHalves) {
    MySql db;
    open(db);
    ASSERT_TRUE(db.execute("CREATE TABLE t (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, v INT)"));

    // Nothing sent: finish is refused and says why.
    EXPECT_FALSE(db.finish());
    EXPECT_EQ(db.errorNumber(), kMySqlCommandsOutOfSync);

    // An insert: the answer (affected rows, id) is read by finish.
    ASSERT_TRUE(db.send("INSERT INTO t (v) VALUES (7)")) << db.errorText();
    EXPECT_TRUE(db.waiting());
    ASSERT_TRUE(db.finish()) << db.errorText();
    EXPECT_FALSE(db.waiting());
    EXPECT_EQ(db.insertId(), 1u);
    EXPECT_EQ(db.affectedRows(), 1u);

    // A second send before the first answer was read: the first still runs, its answer is
    // dropped, and the connection stays in step for the second.
    ASSERT_TRUE(db.send("INSERT INTO t (v) VALUES (8)"));
    ASSERT_TRUE(db.send("SELECT v FROM t ORDER BY id"));
    MySqlResult r;
    ASSERT_TRUE(db.finish(r)) << db.errorText();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[1][0], "8");

    // The server's refusal arrives with the answer.
    ASSERT_TRUE(db.send("INSERT INTO no_such_table VALUES (1)"));
    EXPECT_FALSE(db.finish());
    EXPECT_EQ(db.errorNumber(), 1146u);  // ER_NO_SUCH_TABLE
    EXPECT_TRUE(db.execute("SELECT 1")) << db.errorText();

    // Without a connection nothing is sent.
    MySql closed;
    EXPECT_FALSE(closed.send("SELECT 1"));
    EXPECT_EQ(closed.errorNumber(), kMySqlServerGoneError);
    EXPECT_FALSE(closed.waiting());
}

TEST_F(MySqlConnTest, ReadTimeoutBoundsASlowAnswer) {
    MySqlParams p = params();
    p.readTimeoutS = 1;
    MySql db;
    ASSERT_EQ(db.connect(p), 0u) << db.errorText();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(db.execute("SELECT SLEEP(6)"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(db.errorNumber(), kMySqlServerLost) << db.errorText();
    EXPECT_LT(elapsed, std::chrono::seconds(5));  // well before the sleep ends
}

TEST_F(MySqlConnTest, WrongPasswordIsRefusedWithoutShowingIt) {
    MySqlParams p = params();
    p.password = "Wr0ng-Пароль-secret";
    MySql db;
    EXPECT_EQ(db.connect(p), 1045u);  // ER_ACCESS_DENIED_ERROR
    EXPECT_FALSE(db.errorText().empty());
    EXPECT_EQ(db.errorText().find(p.password), std::string::npos) << db.errorText();
}
