// wardlog's journal grid offscreen: row colours and the selected row's sky blue, read back from
// the pixels the grid paints; the lazy model reads only the windows it shows.
#include "journal/ui/journalmodel.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/tempfolder.h"

#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace kavox::wardlog;
using kavox::testsupport::TempFolder;

namespace {

// Fills a work table with five rows of different event codes, shows them in a real QTableView
// through JournalModel and RowColourDelegate, and lets the tests count pixels of a grabbed image.
// near() counts the pixels of one colour inside the rectangle that cell() finds. Tests name rows
// by position, so the order of the seeded codes matters. The second test asks the model directly,
// without pixels.
struct GridFixture : ::testing::Test {
    void SetUp() override {
        journalviewtest::app();
        table.create(folder.path);
        WorkTable::Fill f(table);
        // By position: 0 plain, 1 red, 2 orange, 3 green, 4 without a colour. Event numbers are
        // one higher, so position 1 is event 2.
        const int codes[] = {1, 20, 10, 3, 902};
        for (int i = 0; i < 5; ++i) {
            WorkRow r;
            r.Ecnt = i + 1;
            r.Edt = "2019-11-04 10:00:0" + std::to_string(i);
            r.Etype = codes[i];
            r.Ename = "ТРЕВОГА ШШШШШШШ";
            r.Dname = "ОБЪЕКТ ЖЖЖЖЖЖ";
            f.append(r);
        }
        // Without the commit the fill counts as abandoned and the table would stay empty.
        f.commit();
        model = std::make_unique<JournalModel>(table);
        viewPtr = std::make_unique<QTableView>();
        QTableView& view = *viewPtr;
        view.setModel(model.get());
        // A view does not own its delegate; the parent passed here deletes it.
        view.setItemDelegate(new RowColourDelegate(&view));
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.verticalHeader()->hide();
        QFont font = view.font();
        font.setPointSize(12);
        font.setBold(true);
        view.setFont(font);
        view.resize(700, 260);
        view.show();
        journalviewtest::pump();
    }

    // Counts of the cell's pixels near a colour (anti-aliased text has a core of the pure colour).
    int near(const QImage& img, const QRect& cell, QColor want, int tolerance = 40) const {
        int n = 0;
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            for (int x = cell.left() + 1; x < cell.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance &&
                    std::abs(c.blue() - want.blue()) <= tolerance)
                    ++n;
            }
        return n;
    }
    QRect cell(int row, int column) const {
        const QTableView& view = *viewPtr;
        // visualRect() is relative to the viewport while grab() covers the whole view with its
        // header, so the rectangle is moved by the viewport's position.
        return view.visualRect(model->index(row, column)).translated(view.viewport()->pos());
    }

    TempFolder folder{"wardlog-gui", kavox::testsupport::PathEnd::Slash};
    WorkTable table;
    std::unique_ptr<JournalModel> model;
    // The view is declared last and so destroyed first, before the model and the table it reads.
    std::unique_ptr<QTableView> viewPtr;
};

TEST_F(GridFixture, SelectedAlarmRowIsRedOnSkyBlueOthersKeepTheirColours) {
    QTableView& view = *viewPtr;
    view.selectionModel()->select(model->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.clearFocus();
    journalviewtest::pump();
    const QImage img = view.grab().toImage();
    const QColor sky(166, 202, 240), red(255, 0, 0), orange(255, 93, 0), green(0, 128, 0), white(255, 255, 255);

    const QRect alarm = cell(1, 2);  // selected, code 20
    // The background is flat, so it is matched within 3 and must fill over half the cell; blurred
    // text edges get 30. Red and orange still stay apart, as their green values differ by 93.
    const int area = alarm.width() * alarm.height();
    EXPECT_GT(near(img, alarm, sky, 3), area / 2) << "sky-blue background";
    EXPECT_GT(near(img, alarm, red, 30), 20) << "red text";
    EXPECT_EQ(near(img, alarm, white, 3), 0);

    const QRect link = cell(2, 2);  // not selected, code 10
    EXPECT_GT(near(img, link, white, 3), area / 2);
    EXPECT_GT(near(img, link, orange, 30), 20);
    EXPECT_EQ(near(img, link, sky, 3), 0);

    EXPECT_GT(near(img, cell(3, 3), green, 30), 20);  // code 3, object column
    const QRect plain = cell(4, 2);                  // code 902: the grid's own colour
    EXPECT_EQ(near(img, plain, red, 60) + near(img, plain, green, 40) + near(img, plain, orange, 40), 0);
}

TEST_F(GridFixture, ModelReadsRowsByPositionInWindows) {
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(model->data(model->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    // An invalid value leaves the text colour to the view's palette.
    EXPECT_FALSE(model->data(model->index(4, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model->rowAt(5), nullptr);
    table.setComment(2, CommentColumn::Reason, "ветер");
    // The table is changed behind the model's back, so the model has to be told to read again.
    model->reload();
    EXPECT_EQ(model->data(model->index(1, 4), Qt::DisplayRole).toString(), QStringLiteral("ветер"));
}

}  // namespace
