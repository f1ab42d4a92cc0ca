// The journal view in the main window, in the test process (offscreen): events recorded while
// the server runs reach the grid as they reach it on duty. The newest row is current and in view
// after every event, the rows the operator selected stay selected, a reason changes only its
// rows, an alarm reset shows the rows acknowledged, and nothing of it reads the grid anew.
#include "server/ui/journalview.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

#include <fstream>

using kavox::server::JournalColumn;
using kavox::server::TJournalView;
using kavox::server::TMainForm;

namespace {

class MainFormJournal : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << "[PARAMS]\r\nPlanType=2\r\n";
    }
    static void record(TMainForm& form, int code, const std::string& name) {
        kavox::journal::EventArgs a;
        a.code = code;
        a.devType = 1;
        a.num1 = 5;
        a.num3 = 3;
        a.name = name;
        form.journal().Recorder->AddEvent(a);
    }
    static void pump() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The newest row is the grid's current row and lies wholly inside the grid's viewport.
    static ::testing::AssertionResult newestShown(const TJournalView& view) {
        const int last = view.model()->rowCount() - 1;
        const QModelIndex current = view.DBGrid1->currentIndex();
        if (!current.isValid() || current.row() != last)
            return ::testing::AssertionFailure() << "current row " << current.row() << " of " << last + 1;
        const QRect row = view.DBGrid1->visualRect(view.model()->index(last, current.column()));
        if (!view.DBGrid1->viewport()->rect().contains(row))
            return ::testing::AssertionFailure() << "row " << last << " at y " << row.top() << " outside the grid's "
                                                 << view.DBGrid1->viewport()->height() << " px";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(MainFormJournal, NewRowsAreShownAndCurrentWithoutReadingTheGridAgain) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.resize(1000, 600);
    form.show();
    pump();
    auto* view = form.findChild<TJournalView*>();
    ASSERT_NE(view, nullptr);
    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);

    // Far more rows than the grid shows: after every one the newest is current and in view.
    const int before = view->model()->rowCount();
    for (int i = 0; i < 60; ++i) {
        record(form, 20, "Датчик " + std::to_string(i));
        pump();
        ASSERT_TRUE(newestShown(*view)) << "after event " << i;
    }
    EXPECT_EQ(view->model()->rowCount(), before + 60);
    EXPECT_EQ(view->model()->rowAt(before + 59).row.Name, "Датчик 59");
    EXPECT_EQ(view->model()->rowAt(before + 59).type2Str, view->model()->index(before + 59, 2).data().toString().toStdString());
    EXPECT_EQ(inserted.count(), 60);

    // The operator picks two old rows for a reason; an event meanwhile keeps them selected.
    auto* selection = view->DBGrid1->selectionModel();
    selection->select(view->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(view->model()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const std::vector<int64_t> chosen = view->SelectedCnt();
    ASSERT_EQ(chosen.size(), 2u);
    record(form, 20, "Ворота север");
    pump();
    EXPECT_EQ(view->SelectedCnt(), chosen);
    EXPECT_TRUE(newestShown(*view));

    // The reason goes to those two rows; the grid shows it there and nowhere else.
    view->ComboBox3->setEditText(QStringLiteral("Проверка"));
    view->SpeedButton9->click();
    pump();
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        const auto& comment = view->model()->rowAt(r).row.Comment;
        const bool picked = r == 3 || r == 5;
        EXPECT_EQ(comment.value_or(""), picked ? "Проверка" : "") << "row " << r;
        EXPECT_EQ(view->model()->index(r, kavox::server::kColComment).data().toString().toStdString(),
                  picked ? "Проверка" : "")
            << "row " << r;
    }

    // The alarm reset acknowledges every row (no comment is required here): the grid shows them
    // acknowledged, and its own event arrives as the newest row.
    form.AlarmResetItemClick();
    pump();
    for (int r = 0; r + 1 < view->model()->rowCount(); ++r)
        EXPECT_TRUE(view->model()->rowAt(r).row.Flag) << "row " << r;
    EXPECT_EQ(view->model()->rowAt(view->model()->rowCount() - 1).row.Type, 903);
    EXPECT_TRUE(newestShown(*view));
    EXPECT_EQ(resets.count(), 0) << "the grid was read whole again";
    form.FormClose(false);
}

// Without a layout file the grid's columns are the form's, scaled to the grid's font: the date
// and time are shown whole.
TEST_F(MainFormJournal, DateAndTimeColumnShowsTheWholeTextAtTheDefaultSize) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.show();
    pump();
    auto* view = form.findChild<TJournalView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_GT(view->model()->rowCount(), 0);
    const QString shown = view->model()->index(0, kavox::server::kColDt).data().toString();
    ASSERT_EQ(shown.size(), 21) << shown.toStdString();
    const int needed = QFontMetrics(view->DBGrid1->font()).horizontalAdvance(shown) + 4;  // the cell's margins
    EXPECT_GE(view->DBGrid1->columnWidth(kavox::server::kColDt), needed);
    // The other columns grow with it.
    EXPECT_GE(view->DBGrid1->columnWidth(kavox::server::kColCnt), 50);
    EXPECT_GE(view->DBGrid1->columnWidth(kavox::server::kColName), 150);
    form.FormClose(false);
}

}  // namespace
