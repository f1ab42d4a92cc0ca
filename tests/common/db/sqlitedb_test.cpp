/*
 * Exercises the SQLite wrapper on real files in a temporary folder: typed binding and reading,
 * transactions, error codes, failed opens and locking. Handles prepare statements, which are
 * bound, stepped and reset, while a transaction guard brackets work on a handle and undoes it
 * unless commit is called. Failures arrive as SqliteError exceptions, which a helper catches so
 * that their codes can be compared. Several tests reopen a file through a second handle to check
 * what was really stored.
 */
#include "common/db/sqlitedb.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <unistd.h>

using namespace kavox::db;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, removed at the end.
struct TempFolder : kavox::testsupport::TempFolder {
    // The base has the same name as this struct, so it must be written with its namespace.
    TempFolder() : kavox::testsupport::TempFolder("kavox-sqlite") {}
    std::string file(const char* name) const { return path + "/" + name; }
};

// A table name cannot be a bound parameter, so it is joined into the SQL text; pass only fixed
// names.
int countRows(SqliteDatabase& db, const char* table) {
    auto st = db.prepare(std::string("SELECT COUNT(*) FROM ") + table);
    EXPECT_TRUE(st.step());
    return static_cast<int>(st.columnInt64(0));
}

// Runs fn and returns the SqliteError it throws (extended code -1 when it throws none).
template <class Fn>
SqliteError errorOf(Fn fn) {
    // Only SqliteError is caught; another exception type would leave the helper and fail the test.
    try {
        fn();
    } catch (const SqliteError& e) {
        return e;
    }
    return SqliteError("no error", -1);
}

}  // namespace

TEST(SqliteDb, TypedValuesSurviveAFileRoundTrip) {
    TempFolder dir;
    const std::string path = dir.file("Today.Db");
    // The explicit length 4 is needed because the literal starts with a NUL and would otherwise
    // give an empty string.
    const std::string text = std::string("Тревога: \"зона\" 'A' \\ ` & <") + std::string("\0end", 4);
    {
        // The inner scope ends the writing handle before the file is opened again read-only.
        SqliteDatabase db(path);
        db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, i INTEGER, f REAL, s TEXT, n TEXT)");
        // SQLite numbers a named parameter one above the highest so far, so :s is parameter 3,
        // which the second round binds by number.
        auto ins = db.prepare("INSERT INTO t (i, f, s, n) VALUES (?1, ?2, :s, ?4);");
        ins.bindInt64(1, std::numeric_limits<int64_t>::min())
            .bindDouble(2, 46000.123456789)
            .bindText(ins.parameterIndex(":s"), text)
            .bindNull(4);
        // False means the statement finished without a row; an INSERT has none to return.
        EXPECT_FALSE(ins.step());
        EXPECT_EQ(db.lastInsertId(), 1);
        EXPECT_EQ(db.changes(), 1);
        // The same statement again with new values: reset keeps it compiled.
        ins.reset();
        // Only parameters 1 and 3 are bound anew. Parameter 2 keeps 46000.123456789 from the first
        // round, as the second row read below confirms.
        ins.bindInt64(1, std::numeric_limits<int64_t>::max()).bindText(3, "");
        EXPECT_FALSE(ins.step());
        EXPECT_EQ(db.lastInsertId(), 2);
    }
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ReadOnly);
    auto sel = db.prepare("SELECT i, f, s, n FROM t ORDER BY id");
    ASSERT_EQ(sel.columnCount(), 4);
    EXPECT_EQ(sel.columnName(2), "s");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.columnType(0), SqliteType::Integer);
    EXPECT_EQ(sel.columnInt64(0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(sel.columnType(1), SqliteType::Float);
    EXPECT_DOUBLE_EQ(sel.columnDouble(1), 46000.123456789);
    EXPECT_EQ(sel.columnType(2), SqliteType::Text);
    EXPECT_EQ(sel.columnText(2), text);  // the embedded NUL and what follows it included
    EXPECT_TRUE(sel.isNull(3));
    EXPECT_EQ(sel.columnText(3), "");
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.columnInt64(0), std::numeric_limits<int64_t>::max());
    EXPECT_DOUBLE_EQ(sel.columnDouble(1), 46000.123456789);  // binding kept across reset
    EXPECT_EQ(sel.columnType(2), SqliteType::Text);          // "" is text, not NULL
    EXPECT_EQ(sel.columnText(2), "");
    EXPECT_FALSE(sel.step());
    // The four columns are numbered 0 to 3, so 4 is the first index out of range.
    EXPECT_EQ(errorOf([&] { (void)sel.columnText(4); }).code(), SQLITE_RANGE);
}

TEST(SqliteDb, TransactionCommitsOrRollsBack) {
    TempFolder dir;
    const std::string path = dir.file("DbTemp.Db");
    SqliteDatabase db(path);
    db.exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);");
    {
        SqliteTransaction tx(db);
        db.exec("INSERT INTO t VALUES (2); INSERT INTO t VALUES (3);");
        EXPECT_FALSE(db.autocommit());
        // Leaving without commit rolls back.
    }
    EXPECT_TRUE(db.autocommit());
    EXPECT_EQ(countRows(db, "t"), 1);
    {
        SqliteTransaction tx(db, SqliteTransaction::Kind::Deferred);
        db.exec("UPDATE t SET v = 10");
        tx.commit();
        // Once committed, the guard is inactive and its destructor must not undo the update; the
        // value 10 is read back later.
        EXPECT_FALSE(tx.active());
    }
    // A failing statement inside a transaction: the guard still rolls back what came before.
    db.exec("CREATE UNIQUE INDEX tv ON t (v)");
    // The insert of 11 succeeds, then 10 collides with the row updated above. The exception
    // destroys tx before EXPECT_THROW catches it, so 11 is rolled back and commit is never
    // reached.
    EXPECT_THROW(
        {
            SqliteTransaction tx(db);
            db.exec("INSERT INTO t VALUES (11)");
            db.exec("INSERT INTO t VALUES (10)");  // duplicate
            tx.commit();
        },
        SqliteError);
    EXPECT_TRUE(db.autocommit());
    db.close();
    // A fresh handle reads what reached the file: the single row 10, without the 11.
    SqliteDatabase again(path);
    auto st = again.prepare("SELECT v FROM t");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnInt64(0), 10);
    EXPECT_FALSE(st.step());
    // UPDATE of several rows reports them all.
    again.exec("INSERT INTO t VALUES (20); INSERT INTO t VALUES (30);");
    // 20 and 30 become 21 and 31, while 10 fails the condition, hence two changes.
    again.exec("UPDATE t SET v = v + 1 WHERE v >= 20");
    EXPECT_EQ(again.changes(), 2);
}

TEST(SqliteDb, FailuresCarryTheirCodes) {
    TempFolder dir;
    SqliteDatabase db(dir.file("codes.db"));
    db.exec("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER NOT NULL)");
    db.exec("INSERT INTO t VALUES ('a', 1)");

    // Each failure runs as a callable on the same shared handle, so a case that left a transaction
    // open or a row behind would disturb the later ones.
    struct Case {
        const char* name;
        std::function<void()> fn;
        int code;
        int extended;  // 0: not checked
    };
    const Case cases[] = {
        {"syntax", [&] { db.exec("SELEC 1"); }, SQLITE_ERROR, 0},
        {"missing table", [&] { (void)db.prepare("SELECT * FROM nope"); }, SQLITE_ERROR, 0},
        {"duplicate key", [&] { db.exec("INSERT INTO t VALUES ('a', 2)"); }, SQLITE_CONSTRAINT,
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {"not null on step",
         [&] {
             // Binding NULL is accepted; the NOT NULL rule is applied only when the statement is
             // stepped.
             auto st = db.prepare("INSERT INTO t VALUES (?, ?)");
             st.bindText(1, "b").bindNull(2);
             st.step();
         },
         SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_NOTNULL},
        {"second statement", [&] { (void)db.prepare("SELECT 1; DELETE FROM t"); }, SQLITE_MISUSE, 0},
        {"empty text", [&] { (void)db.prepare("  ;"); }, SQLITE_MISUSE, 0},
        {"bind out of range", [&] { db.prepare("SELECT ?").bindInt64(2, 1); }, SQLITE_RANGE, 0},
        {"unknown parameter", [&] { (void)db.prepare("SELECT :a").parameterIndex(":b"); }, SQLITE_RANGE, 0},
        {"nested transaction",
         [&] {
             // SQLite refuses a BEGIN inside a transaction, so the inner constructor throws.
             // Unwinding then destroys outer, which rolls back and restores autocommit for the
             // check after the loop.
             SqliteTransaction outer(db);
             SqliteTransaction inner(db);
         },
         SQLITE_ERROR, 0},
    };
    for (const auto& c : cases) {
        const SqliteError e = errorOf(c.fn);
        EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.what();
        if (c.extended) {
            EXPECT_EQ(e.extendedCode(), c.extended) << c.name << ": " << e.what();
        }
    }
    // After all that the handle still works and holds only the first row.
    EXPECT_TRUE(db.autocommit());
    EXPECT_EQ(countRows(db, "t"), 1);

    // A read-only handle refuses writes.
    SqliteDatabase ro(dir.file("codes.db"), SqliteDatabase::OpenMode::ReadOnly);
    EXPECT_EQ(errorOf([&] { ro.exec("DELETE FROM t"); }).code(), SQLITE_READONLY);
}

TEST(SqliteDb, UnreachableFileFailsCleanly) {
    TempFolder dir;
    {
        // The unnamed stream is closed at the end of the statement, leaving a plain file where the
        // first case needs a folder.
        std::ofstream(dir.file("regular")) << "x";
    }
    struct Case {
        std::string path;
        SqliteDatabase::OpenMode mode;
    };
    const Case cases[] = {
        {dir.file("regular/Today.Db"), SqliteDatabase::OpenMode::ReadWriteCreate},  // below a regular file
        {dir.file("missing/Today.Db"), SqliteDatabase::OpenMode::ReadWriteCreate},  // folder missing
        {dir.file("absent.db"), SqliteDatabase::OpenMode::ReadWrite},               // must exist
    };
    for (const auto& c : cases) {
        // The constructor itself must throw, so no half-open handle is left to the caller.
        const SqliteError e = errorOf([&] { SqliteDatabase db(c.path, c.mode); });
        EXPECT_EQ(e.code(), SQLITE_CANTOPEN) << c.path << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
    // ReadWrite must not create the file as a side effect of the failed open.
    EXPECT_FALSE(fs::exists(dir.file("absent.db")));
    // A closed handle refuses work instead of crashing.
    SqliteDatabase closed;
    EXPECT_EQ(errorOf([&] { closed.exec("SELECT 1"); }).code(), SQLITE_MISUSE);
}

TEST(SqliteDb, LockedFileReportsBusyAfterTheTimeout) {
    TempFolder dir;
    SqliteDatabase writer(dir.file("busy.db"));
    writer.exec("CREATE TABLE t (v INTEGER)");
    SqliteDatabase other(dir.file("busy.db"));
    // The wait is in milliseconds and kept short, because the blocked attempt below has to use it
    // up before it reports busy.
    other.setBusyTimeout(50);
    SqliteTransaction holding(writer);
    writer.exec("INSERT INTO t VALUES (1)");
    // No statement runs inside this guard, so the busy error comes from its constructor: the
    // default kind claims the write lock at the start instead of at the first write.
    EXPECT_EQ(errorOf([&] { SqliteTransaction tx(other); }).code(), SQLITE_BUSY);
    holding.commit();
    // Once the lock is gone the other handle writes.
    SqliteTransaction tx(other);
    other.exec("INSERT INTO t VALUES (2)");
    tx.commit();
    // The first handle counts its own row and the one committed through the other handle.
    EXPECT_EQ(countRows(writer, "t"), 2);
}
