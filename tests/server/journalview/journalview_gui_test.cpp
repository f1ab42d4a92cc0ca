// The journal view's widgets, offscreen: row colours and pictures as the grid paints them, the
// reason panel writing SQLite and MariaDB, the column menus, font steps, the viewer start, and a
// double click that reaches a subscribed integration client as an EventBook.
#include "server/ui/journalview.h"
#include "tests/support/testfakes.h"

#include "common/cp1251.h"
#include "common/datetime.h"
#include "server/integration/iserver.h"
#include "tests/server/journalview/guitestutil.h"
#include "common/processlauncher.h"
#include "server/tables/tables.h"
#include "tests/server/integration/tcptestutil.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace kavox::server;
using journalviewtest::app;
using journalviewtest::pump;
namespace journal = kavox::journal;
namespace jv = kavox::journalview;

namespace {

// A shift table of its own in a scratch folder, without a database server.
class LocalJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        // Process id and test name together keep runs side by side, and tests within one run, out
        // of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("journalview_gui_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        ASSERT_TRUE(table_.open(dir_.string()));
    }
    void TearDown() override {
        // The view points at table_, so it goes first; the files are removed only after the table
        // has been closed.
        view_.reset();
        table_.close();
        std::filesystem::remove_all(dir_);
    }
    // Appends straight to the shift table, with no recorder in between, and returns the Cnt that
    // append gave the row. The fixed time and device numbers are relied on by the EventBook test,
    // which looks up the device by them and compares the time it receives.
    int64_t add(int code, int dtype, bool flag = false, const std::string& name = "Объект") {
        journal::ShiftRow r;
        r.Dt = 45000.5;
        r.Type = code;
        r.Dtype = dtype;
        r.Dnum1 = 1;
        r.Dnum2 = 2;
        r.Dnum3 = 3;
        r.Flag = flag;
        r.Name = name;
        return table_.append(r).Cnt;
    }
    // The caller's context keeps the fields a test sets, such as the launcher or the integration
    // server, while the table, texts, settings and lists are replaced by the fixture's own. No
    // MySQL connection is filled in here.
    TJournalView& makeView(JournalViewContext ctx = {}) {
        ctx.Table1 = &table_;
        ctx.JournalTexts = &texts_;
        ctx.Settings = &settings_;
        ctx.ReasonList = &reasons_;
        ctx.MeasureList = &measures_;
        view_ = std::make_unique<TJournalView>(std::move(ctx));
        view_->resize(1400, 500);
        view_->show();
        pump();
        return *view_;
    }

    std::filesystem::path dir_;
    journal::ShiftTable table_;
    journal::JournalTexts texts_;
    journal::RecorderSettings settings_;
    std::vector<std::string> reasons_, measures_;
    std::unique_ptr<TJournalView> view_;
};

// Pixels of exactly this colour inside a rectangle of an image.
int countColour(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    // QRect's bottom and right still belong to the rectangle, hence the <=. Colours must match
    // exactly, so the blended pixels at the edges of letters are not counted.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
}

// The 16 x 16 area where a row picture goes, as painted, against the picture over background.
bool pictureShown(const QImage& grid, const QRect& cell, const QPixmap& picture, const QColor& background) {
    // The expected pixels are made by painting the same picture over the same background, so its
    // transparent parts compare correctly on plain and on selected rows.
    QImage expected(jv::kRowPictureSizePx, jv::kRowPictureSizePx, QImage::Format_ARGB32_Premultiplied);
    expected.fill(background);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&expected);
        p.drawPixmap(0, 0, picture);
    }
    const int left = jv::RowPictureLeft(cell.left());
    // A row lower than the picture cuts it off, so only the lines inside the cell are compared.
    for (int y = 0; y < jv::kRowPictureSizePx && y < cell.height(); ++y)
        for (int x = 0; x < jv::kRowPictureSizePx; ++x)
            if (grid.pixelColor(left + x, cell.top() + y).rgb() != expected.pixelColor(x, y).rgb()) return false;
    return true;
}

}  // namespace

TEST_F(LocalJournalTest, RowsAreColouredAndMarkedByEventClassUntilAcknowledged) {
    struct Row {
        int code, dtype;
        bool flag;
        QColor text;  // invalid: the grid's own text colour
        int picture;
    };
    // Code and device type decide the look together: code 11 is blue with a blue dot for type 5,
    // but has plain text and a red dot for type 14. Code 20 appears both open and acknowledged,
    // and the flag takes away its colour and its picture.
    const std::vector<Row> rows = {
        {20, 3, false, QColor(255, 0, 0), jv::kRedDot},      {3, 3, false, QColor(0, 128, 0), jv::kGreenTick},
        {11, 5, false, QColor(0, 0, 255), jv::kBlueDot},     {10, 1, false, QColor(255, 93, 0), jv::kOrangeDot},
        {902, 0, false, QColor(), jv::kNoRowPicture},        {11, 14, false, QColor(), jv::kRedDot},
        {20, 3, true, QColor(), jv::kNoRowPicture},          {25, 3, false, QColor(255, 0, 0), jv::kRedDot},
        {20, 3, true, QColor(), jv::kNoRowPicture},
    };
    for (const Row& r : rows) add(r.code, r.dtype, r.flag, "Ворота северные");
    TJournalView& v = makeView();
    ASSERT_EQ(v.model()->rowCount(), static_cast<int>(rows.size()));
    // Rows 7 (code 25) and 8 (acknowledged code 20) selected.
    QItemSelection sel;
    // The two corners span both rows over the full width, so the text cell and the picture cell
    // are both painted as selected.
    sel.select(v.model()->index(7, 0), v.model()->index(8, kJournalColumns - 1));
    v.DBGrid1->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    pump();
    // One picture of the viewport serves all the checks; visualRect gives viewport coordinates, so
    // cells can be looked up in it directly.
    const QImage grid = v.DBGrid1->viewport()->grab().toImage();
    const QPalette pal = v.DBGrid1->palette();
    const QColor sky(166, 202, 240);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const bool selected = i >= 7;
        const QColor bg = selected ? sky : pal.color(QPalette::Base);
        const QColor defaultText = selected ? pal.color(QPalette::WindowText) : pal.color(QPalette::Text);
        // An invalid colour in the table stands for the default text colour, which differs between
        // selected and plain rows.
        const QColor want = rows[i].text.isValid() ? rows[i].text : defaultText;
        const QRect textCell = v.DBGrid1->visualRect(v.model()->index(i, kColType2Str));
        EXPECT_GT(countColour(grid, textCell, want), 0) << want.name().toStdString();
        // Letters cover less than half of a cell, so a majority of background pixels shows which
        // background was painted.
        EXPECT_GT(countColour(grid, textCell, bg), textCell.width() * textCell.height() / 2);
        // None of the other event colours may appear, not even in one pixel. A row with default
        // text is checked against all four.
        for (const QColor& other : {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 93, 0)})
            if (other != want) {
                EXPECT_EQ(countColour(grid, textCell, other), 0) << other.name().toStdString();
            }
        const QRect cntCell = v.DBGrid1->visualRect(v.model()->index(i, kColCnt));
        if (rows[i].picture >= 0) {
            EXPECT_TRUE(pictureShown(grid, cntCell, v.JournalBitmaps[rows[i].picture], bg));
        } else {
            // Without a picture every pixel of its place must be background, so the count has to
            // equal the whole area. The height is cut to the cell's, as in pictureShown.
            const QRect pictureArea(jv::RowPictureLeft(cntCell.left()), cntCell.top(), jv::kRowPictureSizePx,
                                    std::min(jv::kRowPictureSizePx, cntCell.height()));
            EXPECT_EQ(countColour(grid, pictureArea, bg), pictureArea.width() * pictureArea.height());
        }
    }
}

TEST_F(LocalJournalTest, ColumnMenusOfferAddOnlyWhileTheTableHoldsRowsFontStepsAndViewer) {
    QTreeWidget tree;
    // The tree gets a known size of 8, the size the grid is expected to start with, so the two can
    // be compared after each run of steps.
    QFont tf = tree.font();
    tf.setPointSize(8);
    tree.setFont(tf);
    kavox::RecordingProcessLauncher launcher;
    // A stub that makes the base viewer present in the program folder. What is tested is that its
    // presence alone leads to no start for edition 2.
    std::ofstream(dir_ / "wardlog") << "#!/bin/sh\n";
    JournalViewContext ctx;
    ctx.ObjTree = &tree;
    ctx.Launcher = &launcher;
    ctx.ProgramFolder = dir_.string();
    ctx.Edition = 2;
    TJournalView& v = makeView(ctx);

    // The table is still empty here, so both add items must be hidden. The same two calls are
    // repeated once a row exists.
    v.PopupMenu2Popup();
    v.PopupMenu3Popup();
    EXPECT_FALSE(v.AddPrichina_pdi->isVisible());
    EXPECT_FALSE(v.AddMera_pdi->isVisible());
    add(20, 3);
    // The row was added behind the view's back, so the view has to read the table again.
    v.Refresh();
    v.PopupMenu2Popup();
    v.PopupMenu3Popup();
    EXPECT_TRUE(v.AddPrichina_pdi->isVisible());
    EXPECT_TRUE(v.AddMera_pdi->isVisible());

    // '+' typed in the grid: 8 -> 16 in steps of 2, then no further; the tree follows.
    auto key = [&](const QString& text) {
        // The event carries both the key code and the text, as a real key press does, and goes
        // straight to the grid, so no keyboard focus is needed offscreen.
        QKeyEvent press(QEvent::KeyPress, text == "+" ? Qt::Key_Plus : (text == "-" ? Qt::Key_Minus : Qt::Key_A),
                        Qt::NoModifier, text);
        QApplication::sendEvent(v.DBGrid1, &press);
    };
    EXPECT_EQ(v.DBGrid1->font().pointSize(), 8);
    // Four presses give 10, 12, 14 and 16; the fifth has to change nothing.
    for (int i = 0; i < 5; ++i) key("+");
    EXPECT_EQ(v.DBGrid1->font().pointSize(), 16);
    EXPECT_EQ(tree.font().pointSize(), 16);
    EXPECT_TRUE(v.DBGrid1->horizontalHeader()->font().bold());
    // Another key must leave the size alone. If it did not, the three steps down from 16 (14, 12,
    // 10) would not end at 10.
    key("a");
    v.N19Click();
    v.N19Click();
    v.N19Click();
    EXPECT_EQ(v.DBGrid1->font().pointSize(), 10);
    v.N19Click();
    EXPECT_EQ(v.DBGrid1->font().pointSize(), 8);
    EXPECT_EQ(tree.font().pointSize(), 8);
    // One more step at the lower end: 8 is the floor and must hold.
    v.N19Click();
    EXPECT_EQ(v.DBGrid1->font().pointSize(), 8);

    // Edition 2 with only the base viewer in the folder: nothing starts.
    v.DbItem->trigger();
    EXPECT_TRUE(launcher.starts.empty());
    EXPECT_EQ(v.DbItem->shortcut(), QKeySequence(Qt::Key_F3));
}

TEST_F(LocalJournalTest, DoubleClickReachesASubscribedClientAsEventBook) {
    testutil::app();
    kavox::integration::IntegrationServer server;
    // Port 0 lets the system choose a free one, so the client has to ask the server for the
    // number.
    ASSERT_TRUE(server.listen(0));
    testutil::Client client(server.serverPort());
    // The connection is accepted in the event loop, so the test pumps until the server counts the
    // client before it sends anything.
    ASSERT_TRUE(testutil::pumpUntil([&] { return server.clients().used() == 1; }));
    client.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>");
    // Either of the first two slots may have been given to the client, so both are looked at.
    ASSERT_TRUE(testutil::pumpUntil([&] { return server.clients().Slot[0].Subscribed || server.clients().Slot[1].Subscribed; }));

    auto tables = std::make_unique<kavox::tables::DeviceTables>();
    // The only device entry this test fills. The lookup has to get here from the row's numbers 1,
    // 2 and 3 and find node 5, which the first lambda below turns into level 2.
    tables->KavoSys->Dev[2][0].NodeIndex[1] = 5;  // line 3, address 1, element 1
    journal::TablesLookup lookup(*tables, [](int id) { return id == 5 ? 2 : 0; }, [] { return 8; });
    // A different event in row 0, so that a view sending the first row instead of the clicked one
    // would be caught.
    add(902, 0);
    // Quotes, an ampersand and angle brackets need escaping in XML, and the name must come back
    // unchanged.
    add(20, 2, false, "Вход \"Юг\" & <2>");
    // The view was given a pointer to these settings, so switching the flag later takes effect
    // without building a new view.
    settings_.IntegrationUse = false;
    JournalViewContext ctx;
    ctx.iServer = &server;
    ctx.Lookup = &lookup;
    TJournalView& v = makeView(ctx);

    auto doubleClick = [&](int row) {
        const QPoint at = v.DBGrid1->visualRect(v.model()->index(row, kColName)).center();
        QWidget* vp = v.DBGrid1->viewport();
        // Qt delivers a double click as press, release, double click, release. The events go to
        // the viewport, which is where an item view receives its mouse input.
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                               QEvent::MouseButtonRelease}) {
            // On release the button is still named as the cause but is no longer among those held
            // down.
            QMouseEvent e(t, at, vp->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &e);
        }
        pump();
    };
    doubleClick(1);
    EXPECT_TRUE(server.queueEmpty());  // integration off: nothing queued

    settings_.IntegrationUse = true;
    doubleClick(1);
    // Checked before the tick, because the tick is what sends the queue on to the client.
    ASSERT_FALSE(server.queueEmpty());
    server.tick();
    const std::string end = "</KavoPlusPacket>\r\n";
    // TCP may deliver the packet in pieces, so the test waits for the closing tag before it
    // parses.
    ASSERT_TRUE(testutil::pumpUntil([&] { return client.received().find(end) != std::string::npos; }));
    const std::string utf8 = kavox::text::toUtf8(client.received());
    QXmlStreamReader x(QByteArray::fromStdString(utf8));
    std::map<std::string, std::string> device, state;
    std::string type;
    // Each device element overwrites the one before in the map, so only this count would reveal a
    // second one.
    int devices = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        std::map<std::string, std::string> a;
        for (const auto& at : x.attributes()) a[at.name().toString().toStdString()] = at.value().toString().toStdString();
        if (x.name() == QStringLiteral("KavoPlusPacket")) type = a["type"];
        if (x.name() == QStringLiteral("device")) device = a, ++devices;
        if (x.name() == QStringLiteral("state")) state = a;
    }
    // The reader also reports its end after a parse error, so leaving the loop does not prove that
    // the packet was well formed.
    ASSERT_FALSE(x.hasError()) << x.errorString().toStdString();
    EXPECT_EQ(type, "EventBook");
    EXPECT_EQ(devices, 1);
    // Node 5 comes from the device tables and level 2 from the lookup's lambda, while type 2 and
    // the name come from the journal row.
    EXPECT_EQ(device["id"], "5");
    EXPECT_EQ(device["level"], "2");
    EXPECT_EQ(device["type"], "2");
    EXPECT_EQ(device["name"], "Вход \"Юг\" & <2>");
    EXPECT_EQ(state["id"], "20");
    EXPECT_EQ(state["name"], journal::type2Str(20, 2, 2, texts_));
    EXPECT_EQ(state["datetime"], kavox::FormatDateTime(45000.5));
}

// The grid keeps the newest row in view when its height changes (the diagnostics panel opening
// and closing, the window resized), as long as the operator has not scrolled away from it; once
// scrolled away, a height change leaves the rows the operator looks at where they are.
TEST_F(LocalJournalTest, TheNewestRowStaysInViewWhenTheGridsHeightChanges) {
    // Enough rows that the grid must scroll: further down, at height 250, the first and the newest
    // row must not both fit.
    for (int i = 0; i < 48; ++i) add(20, 3, false, "Объект " + std::to_string(i + 1));
    TJournalView& v = makeView();
    v.ShowNewRows();  // nothing new since the view read the table
    add(20, 3, false, "Объект 49");
    v.ShowNewRows();
    pump();
    auto newestShown = [&] {
        // The whole row has to be inside the viewport: a negative top means it is partly scrolled
        // off above, and the bottom is its last pixel, hence the strict comparison.
        const QRect r = v.DBGrid1->visualRect(v.model()->index(v.model()->rowCount() - 1, 0));
        return r.top() >= 0 && r.bottom() < v.DBGrid1->viewport()->height();
    };
    auto topRow = [&] { return v.DBGrid1->rowAt(0); };
    ASSERT_TRUE(newestShown());

    // Heights a window goes through: the panel below the grid opens (shorter), closes (taller),
    // the window is made much shorter, then taller again.
    for (int height : {300, 500, 160, 420, 500}) {
        // The steps go both ways and differ in size, so following has to work when the grid grows
        // as well as when it shrinks.
        v.resize(1400, height);
        pump();
        EXPECT_TRUE(newestShown()) << "height " << height << ": rows " << topRow() << ".."
                                   << v.DBGrid1->rowAt(v.DBGrid1->viewport()->height() - 1);
    }

    // The operator scrolls to the first rows: a shorter grid keeps them, the newest stays away.
    v.DBGrid1->scrollToTop();
    pump();
    // Confirms that the scroll took effect; otherwise the check after the resize would say nothing
    // about rows being kept.
    ASSERT_EQ(topRow(), 0);
    v.resize(1400, 250);
    pump();
    EXPECT_EQ(topRow(), 0);
    EXPECT_FALSE(newestShown());
    // A new row still brings the grid to it, and from then on it is followed again.
    add(20, 3, false, "Объект 50");
    v.ShowNewRows();
    pump();
    EXPECT_TRUE(newestShown());
    // Shrinking once more shows that following has resumed, since merely bringing the new row into
    // view would already satisfy the check above.
    v.resize(1400, 180);
    pump();
    EXPECT_TRUE(newestShown());
}
