// Reasons and measures reach the local shift table and the MySQL events table.
#include "server/journalview/journalactions.h"

#include "tests/server/journalview/journalfixture.h"

#include <gtest/gtest.h>

using namespace kavox::journalview;
using journalviewtest::DbRow;

namespace {

class CommentDbTest : public journalviewtest::JournalDbTest {
protected:
    CommentOutcome add(CommentSide side, const std::string& text, const std::vector<int64_t>& rows) {
        CommentTargets t{table_, &mysql_, settings_, dbTexts_, side == CommentSide::Reason ? reasons_ : measures_};
        return AddComment(side, text, rows, t, {"Причина не задана!", "Ошибка"});
    }
    std::vector<std::string> reasons_, measures_;
};

}  // namespace

TEST_F(CommentDbTest, SelectedRowsAndEveryMatchingDatabaseRowGetTheirLocalReason) {
    const int64_t a = record(20, 3, 1, 5, 1, "Вход 1");
    const int64_t b = record(20, 3, 1, 5, 2, "Вход 2");
    const int64_t c = record(21, 3, 1, 5, 3, "Вход 3");
    const int64_t twin = record(20, 3, 1, 5, 1, "Вход 1");  // same second, code, type and address as a
    clock_.advance(1000);
    const int64_t later = record(20, 3, 1, 5, 1, "Вход 1");  // one second later: another key
    // The middle row already has a local reason; the third row's database row already has one.
    settings_.MySqlUse = 0;
    add(CommentSide::Reason, "Старая", {b});
    settings_.MySqlUse = 1;
    ASSERT_TRUE(mysql_.execute("UPDATE events SET comment1='Есть' WHERE event_num=3"));

    const std::string text = "Ложная 'тревога' \\ \"x\"";
    const CommentOutcome out = add(CommentSide::Reason, text, {a, b, c});
    EXPECT_EQ(out.localRowsChanged, 2);
    EXPECT_TRUE(prompt_.asked().empty());
    EXPECT_EQ(settings_.MySqlUse, 1);

    EXPECT_EQ(table_.row(a)->Comment.value_or(""), text);
    EXPECT_EQ(table_.row(b)->Comment.value_or(""), "Старая");
    EXPECT_EQ(table_.row(c)->Comment.value_or(""), text);
    EXPECT_FALSE(table_.row(twin)->Comment.has_value());  // not selected
    EXPECT_FALSE(table_.row(later)->Comment.has_value());

    const std::vector<DbRow> rows = dbRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].comment1, text);       // a, its apostrophes and quotes intact
    EXPECT_EQ(rows[0].clientOperatorFn, "new");
    EXPECT_EQ(rows[1].comment1, "Старая");   // b: the row's own local reason
    EXPECT_EQ(rows[1].clientOperatorFn, "new");
    EXPECT_EQ(rows[2].comment1, "Есть");     // c: a database reason is kept
    EXPECT_EQ(rows[2].clientOperatorFn, "");
    EXPECT_EQ(rows[3].comment1, text);       // twin of a: the same key receives it too
    EXPECT_EQ(rows[4].comment1, "");         // a second later
    EXPECT_EQ(rows[4].clientOperatorFn, "");

    // A measure touches only its own column.
    add(CommentSide::Measure, "Осмотр", {c});
    const std::vector<DbRow> after = dbRows();
    EXPECT_EQ(after[2].comment2, "Осмотр");
    EXPECT_EQ(after[2].comment1, "Есть");
    EXPECT_EQ(table_.row(c)->Comment2.value_or(""), "Осмотр");
    EXPECT_EQ(measures_, (std::vector<std::string>{"Осмотр"}));
}

TEST_F(CommentDbTest, KilledConnectionIsRetriedOnceASecondFailureSwitchesMySqlOff) {
    const int64_t a = record(20, 3, 1, 5, 1, "Вход 1");
    const int64_t b = record(20, 3, 1, 5, 2, "Вход 2");
    const int64_t c = record(20, 3, 1, 5, 3, "Вход 3");
    const std::string account = connectAsOwnUser();
    kavox::db::MySql admin;
    ASSERT_EQ(admin.connect(server()), 0u);

    // Killed from outside: reconnect and repeat, no message, MySQL stays on.
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(mysql_.threadId())));
    add(CommentSide::Reason, "Ветер", {a});
    EXPECT_TRUE(prompt_.asked().empty());
    EXPECT_EQ(settings_.MySqlUse, 1);
    EXPECT_EQ(dbRows()[0].comment1, "Ветер");

    // No right to update and killed again: one message, MySQL off, the local rows still change.
    ASSERT_TRUE(admin.execute("REVOKE UPDATE ON " + *kavox::db::QuoteIdentifier(scratchDb()) + ".* FROM " + account));
    ASSERT_TRUE(admin.execute("KILL " + std::to_string(mysql_.threadId())));
    add(CommentSide::Reason, "Гроза", {b, c});
    EXPECT_EQ(settings_.MySqlUse, -1);
    ASSERT_EQ(prompt_.asked().size(), 1u);
    EXPECT_EQ(prompt_.asked()[0].text.rfind("Ошибка записи в таблицу EVENTS!\n Код ошибки:1142\n Cообщение:", 0), 0u)
        << prompt_.asked()[0].text;
    EXPECT_EQ(table_.row(b)->Comment.value_or(""), "Гроза");
    EXPECT_EQ(table_.row(c)->Comment.value_or(""), "Гроза");
    const std::vector<DbRow> rows = dbRows();
    EXPECT_EQ(rows[1].comment1, "");
    EXPECT_EQ(rows[2].comment1, "");
}
