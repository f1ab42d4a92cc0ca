// The text-room check itself: on a window with texts that fit and texts that do not, exactly the cut
// ones are listed, whatever kind of widget holds them.
#include "tests/support/textroom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace kavox::testsupport;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_textroom";
    static char* argv[] = {name, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

template <typename W>
W* Place(QWidget* parent, const char* name, const QString& text, int width, int height = 0) {
    auto* w = new W(text, parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(0, 0, width, height > 0 ? height : w->sizeHint().height());
    return w;
}

TEST(TextRoom, ListsExactlyTheCutTexts) {
    app();
    QWidget window;
    window.setObjectName("Form");
    window.resize(800, 600);
    const QString longText = QStringLiteral("Режим работы \"чужой\"/\"свой\"");

    Place<QLabel>(&window, "labelCut", QStringLiteral("Синхронизация"), 30);
    Place<QLabel>(&window, "labelFits", QStringLiteral("Синхронизация"), 300);
    Place<QPushButton>(&window, "buttonCut", longText, 60);
    auto* fits = Place<QPushButton>(&window, "buttonFits", longText, 10);
    fits->resize(fits->sizeHint());  // the least room Qt itself gives the text
    Place<QCheckBox>(&window, "checkCut", QStringLiteral("Не определено"), 50);
    Place<QCheckBox>(&window, "checkFits", QStringLiteral("Не определено"), 300);
    Place<QRadioButton>(&window, "radioCut", QStringLiteral("Не определено"), 50);
    Place<QRadioButton>(&window, "radioFits", QStringLiteral("Не определено"), 300);
    Place<QGroupBox>(&window, "boxCut", longText, 60, 60);
    Place<QGroupBox>(&window, "boxFits", longText, 400, 60);

    // A wrapped label is cut only when its lines do not fit its height.
    const int line = window.fontMetrics().height();
    Place<QLabel>(&window, "wrapFits", longText, 130, line * 6)->setWordWrap(true);
    Place<QLabel>(&window, "wrapCut", longText, 130, line)->setWordWrap(true);

    // A label wide enough itself, but its panel clips it.
    auto* panel = new QWidget(&window);
    panel->setObjectName("panel");
    panel->setGeometry(0, 100, 40, 40);
    Place<QLabel>(panel, "labelClipped", QStringLiteral("Синхронизация"), 300);

    // Hidden widgets are not looked at.
    Place<QLabel>(&window, "labelHidden", QStringLiteral("Синхронизация"), 10)->hide();

    auto* table = new QTableWidget(1, 2, &window);
    table->setObjectName("table");
    table->setHorizontalHeaderLabels({QStringLiteral("Дата, время"), QStringLiteral("Тип")});
    table->setGeometry(0, 200, 400, 100);
    table->horizontalHeader()->setStretchLastSection(false);
    table->setColumnWidth(0, 25);
    table->setColumnWidth(1, 200);
    table->verticalHeader()->hide();

    auto* tabs = new QTabBar(&window);
    tabs->setObjectName("tabs");
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideRight);
    tabs->addTab(QStringLiteral("Да"));
    tabs->addTab(QStringLiteral("Синхронизация и режим работы"));
    tabs->setGeometry(0, 320, 160, tabs->sizeHint().height());

    window.show();
    const std::vector<CutText> cut = FindCutTexts(&window);
    std::set<std::string> where;
    for (const CutText& c : cut) {
        where.insert(c.where);
        EXPECT_GT(c.neededPx, c.roomPx) << c.where;
    }
    const std::set<std::string> expected{"Form/labelCut",           "Form/buttonCut",        "Form/checkCut",
                                         "Form/radioCut",           "Form/boxCut",           "Form/wrapCut",
                                         "Form/panel/labelClipped", "Form/table/QHeaderView [column 0]",
                                         "Form/tabs [tab 1]"};
    EXPECT_EQ(where, expected) << DescribeCutTexts(cut);

    for (const CutText& c : cut) {
        if (c.where == "Form/labelCut") {
            EXPECT_EQ(c.text, "Синхронизация");
        } else if (c.where == "Form/table/QHeaderView [column 0]") {
            EXPECT_EQ(c.text, "Дата, время");
        }
    }
    const std::string described = DescribeCutTexts(cut);
    EXPECT_EQ(std::count(described.begin(), described.end(), '\n'), static_cast<long>(cut.size()));
    EXPECT_NE(described.find("Form/labelCut: \"Синхронизация\""), std::string::npos) << described;
}

// Texts of item views and list boxes, and a caption under a group box's title: the cut cells,
// items and the caption are listed, the ones with room are not.
TEST(TextRoom, ListsCutCellsListItemsAndCaptionsUnderABoxTitle) {
    app();
    QWidget window;
    window.setObjectName("Form");
    window.resize(900, 700);
    const QString longText = QStringLiteral("Сработка со стороны ЧЭ2");

    // A grid whose header is its first row: a narrow and a wide column, a span over both.
    auto* grid = new QTableWidget(3, 2, &window);
    grid->setObjectName("grid");
    grid->setGeometry(0, 0, 500, 150);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(1, 300);
    grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Параметр")));
    grid->setItem(0, 1, new QTableWidgetItem(longText));
    grid->setItem(1, 0, new QTableWidgetItem(QStringLiteral("1")));
    grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("Да")));
    grid->setSpan(2, 0, 1, 2);
    grid->setItem(2, 0, new QTableWidgetItem(longText));  // its span has the room
    // A hidden row is not looked at.
    grid->insertRow(3);
    grid->setItem(3, 0, new QTableWidgetItem(longText));
    grid->setRowHidden(3, true);

    auto placeCombo = [&](const char* name, int width, bool editable, int y) {
        auto* box = new QComboBox(&window);
        box->setObjectName(name);
        box->addItems({QStringLiteral("Выкл"), QStringLiteral("Не определено")});
        box->setEditable(editable);
        box->setGeometry(0, y, width, box->sizeHint().height());
        return box;
    };
    placeCombo("comboCut", 70, false, 170);  // "Выкл" shown: the longer item is cut all the same
    placeCombo("comboFits", 10, false, 210)->resize(placeCombo("comboProbe", 10, false, 250)->sizeHint());
    window.findChild<QComboBox*>("comboProbe")->hide();
    placeCombo("comboTyped", 40, true, 290);

    auto* list = new QListWidget(&window);
    list->setObjectName("list");
    list->addItems({QStringLiteral("Да"), longText});
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setGeometry(0, 330, 80, 80);
    auto* scrolling = new QListWidget(&window);
    scrolling->setObjectName("listScrolls");
    scrolling->addItems({longText});
    scrolling->setGeometry(100, 330, 80, 80);

    // A caption placed at the top of a titled box, where the title and frame line are; another
    // well below them.
    auto* box = new QGroupBox(QStringLiteral("Настройка"), &window);
    box->setObjectName("box");
    box->setGeometry(300, 170, 300, 200);
    auto* high = new QLabel(QStringLiteral("Ф1ЧЭ1"), box);
    high->setObjectName("labelHigh");
    high->setGeometry(8, 1, 100, 15);
    auto* low = new QLabel(QStringLiteral("Ф2ЧЭ1"), box);
    low->setObjectName("labelLow");
    low->setGeometry(8, 100, 100, 15);

    window.show();
    // Captions only: the caption under the title, no cell or item.
    std::set<std::string> captions;
    for (const CutText& c : FindCutTexts(&window)) captions.insert(c.where);
    EXPECT_EQ(captions, std::set<std::string>{"Form/box/labelHigh [under the box's title]"});

    const std::vector<CutText> cut = FindCutTexts(&window, TextKinds::CaptionsAndItems);
    std::set<std::string> where;
    for (const CutText& c : cut) {
        where.insert(c.where);
        EXPECT_GT(c.neededPx, c.roomPx) << c.where;
    }
    const std::set<std::string> expected{"Form/grid [row 0, column 0]", "Form/comboCut [item 1]", "Form/list [item 1]",
                                         "Form/box/labelHigh [under the box's title]"};
    EXPECT_EQ(where, expected) << DescribeCutTexts(cut);
    for (const CutText& c : cut)
        if (c.where == "Form/grid [row 0, column 0]") EXPECT_EQ(c.text, "Параметр");
}

TEST(TextRoom, AWindowThatFitsHasNothingCut) {
    app();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Синхронизация"), &window);
    label->adjustSize();
    auto* button = new QPushButton(QStringLiteral("Сброс тревог"), &window);
    button->move(0, 40);
    button->adjustSize();
    window.resize(300, 100);
    window.show();
    EXPECT_TRUE(FindCutTexts(&window).empty()) << DescribeCutTexts(FindCutTexts(&window));
}

}  // namespace
