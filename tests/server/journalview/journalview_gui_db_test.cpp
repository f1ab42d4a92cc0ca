// The journal view's reason panel against the local shift table and the test MariaDB, offscreen.
#include "server/ui/journalview.h"

#include "tests/server/journalview/guitestutil.h"
#include "tests/server/journalview/journalfixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavox::server;
using journalviewtest::app;
using journalviewtest::pump;
namespace journal = kavox::journal;

// ---- with the test MariaDB -----------------------------------------------------------------------

namespace {

class JournalViewDbTest : public journalviewtest::JournalDbTest {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget exists. app() keeps one object
        // for the whole process, so calling it for each test is harmless.
        app();
        JournalDbTest::SetUp();
    }
    void TearDown() override {
        // The view holds pointers to the base's table, settings and connection, so it is destroyed
        // before the base closes them. After a skipped SetUp the pointer is null and the reset
        // does nothing.
        view_.reset();
        JournalDbTest::TearDown();
    }
    TJournalView& makeView() {
        JournalViewContext ctx;
        ctx.Table1 = &table_;
        ctx.JournalTexts = &texts_;
        ctx.Settings = &settings_;
        ctx.MySqlConnection = &mysql_;
        ctx.DbTexts = &dbTexts_;
        ctx.ReasonList = &reasons_;
        ctx.MeasureList = &measures_;
        view_ = std::make_unique<TJournalView>(std::move(ctx));
        view_->resize(1400, 500);
        view_->show();
        // Lets the pending show and layout events run before a test touches the widgets.
        pump();
        return *view_;
    }
    std::vector<std::string> reasons_{"Ветер"}, measures_;
    std::unique_ptr<TJournalView> view_;
};

}  // namespace

TEST_F(JournalViewDbTest, ReasonFromThePanelReachesSqliteAndMariaDbAndRecounts) {
    settings_.ReasonRequired = true;
    const int64_t a = record(20, 3, 1, 5, 1, "Вход 1");
    const int64_t b = record(20, 3, 1, 5, 2, "Вход 2");
    const int64_t c = record(20, 3, 1, 5, 3, "Вход 3");
    TJournalView& v = makeView();
    EXPECT_EQ(v.ComboBox3->count(), 1);
    // Rows a and c selected (b between them is not).
    for (int row : {0, 2})
        v.DBGrid1->selectionModel()->select(v.model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The apostrophes would break an SQL statement that pasted the text in unescaped, so both
    // stores must return it whole.
    v.ComboBox3->setEditText(QStringLiteral("Ложная 'тревога'"));
    v.SpeedButton9->click();
    pump();

    EXPECT_TRUE(prompt_.asked().empty());
    EXPECT_EQ(table_.row(a)->Comment.value_or(""), "Ложная 'тревога'");
    EXPECT_FALSE(table_.row(b)->Comment.has_value());
    EXPECT_EQ(table_.row(c)->Comment.value_or(""), "Ложная 'тревога'");
    // Rows come ordered by event number, so indexes 0, 1 and 2 are a, b and c in the order they
    // were recorded.
    const auto rows = dbRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].comment1, "Ложная 'тревога'");
    EXPECT_EQ(rows[0].clientOperatorFn, "new");
    // Empty and not "NULL": the untouched row holds empty text in MariaDB, while the same row in
    // SQLite has no value at all.
    EXPECT_EQ(rows[1].comment1, "");
    EXPECT_EQ(rows[2].comment1, "Ложная 'тревога'");
    // The grid shows the reasons, keeps the selection, and the list and box gained the text.
    EXPECT_EQ(v.model()->data(v.model()->index(0, kColComment), Qt::DisplayRole).toString(),
              QStringLiteral("Ложная 'тревога'"));
    EXPECT_EQ(v.SelectedCnt(), (std::vector<int64_t>{a, c}));
    EXPECT_EQ(reasons_, (std::vector<std::string>{"Ветер", "Ложная 'тревога'"}));
    EXPECT_EQ(v.ComboBox3->count(), 2);
    // The panel button recounted: one comment-bound row still lacks its reason.
    ASSERT_TRUE(journal::isCommentBound(20));
    EXPECT_TRUE(v.StaticText38->isVisibleTo(&v));
    EXPECT_EQ(v.StaticText38->text(), QStringLiteral("1"));
    // Only ReasonRequired was turned on, and this second label has to stay hidden.
    EXPECT_FALSE(v.StaticText39->isVisibleTo(&v));

    // The column menu adds without a recount.
    v.DBGrid1->selectionModel()->select(v.model()->index(1, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v.ComboBox3->setEditText(QStringLiteral("Ветер"));
    v.AddPrichina_pdi->trigger();
    EXPECT_EQ(table_.row(b)->Comment.value_or(""), "Ветер");
    EXPECT_EQ(dbRows()[1].comment1, "Ветер");
    // By now all three rows have a reason, so a recount would have changed the label. The old 1
    // shows that none was made.
    EXPECT_EQ(v.StaticText38->text(), QStringLiteral("1"));
    // "Ветер" was in the list from the start, so using it again must not add a second entry.
    EXPECT_EQ(reasons_.size(), 2u);
}
