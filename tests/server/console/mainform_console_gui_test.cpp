// The operator console in the main window, in the test process (offscreen): a kavox.ini whose
// tree holds every object type; each node clicked gives its title and its plan mailbox record,
// every node carries its picture, the context menu offers the items of the node's type and state,
// a key released in the tree selects again, and a wheel turn moves the selection without
// selecting.
#include "common/areas/areas.h"
#include "common/cp1251.h"
#include "server/integration/requestscanner.h"
#include "common/ui/formscale.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cstdlib>
#include <fstream>
#include <map>

using kavox::server::TMainForm;

namespace {

struct FixtureObject {
    std::string keys;   // the section's keys after Type
    std::string title;  // StaticText1 after a click
};

// One object of every type the configuration can hold (no matrix, TV-output or relay port, so
// those three have no title), in tree order below the root.
const std::vector<std::pair<int, FixtureObject>>& fixtureObjects() {
    static const std::vector<std::pair<int, FixtureObject>> objects = {
        {0, {"Name=Периметр\r\n", "Группа: \"Периметр\""}},
        {1, {"Num1=5\r\nNum3=3\r\nAdamOff=3\r\nName=Ворота\r\nIconVisible=1\r\n", "Kavo-Soren:5 Кан:3"}},
        {111, {"Num1=6\r\nNum3=3\r\nName=Забор С\r\n", "Kavo-Mirta-С:6 Кан:3"}},
        {2, {"Num1=7\r\nNum2=3\r\nNum3=1\r\nName=Зона 3\r\n", "Концентратор:7 СД:3 Кан:1"}},
        {8, {"Num1=1\r\nNum3=4\r\nName=Fjorn\r\n", "Fjorn:1 Кан:4"}},
        {9, {"Num1=2\r\nNum3=4\r\nName=Gulen\r\n", "Gulen:2 Кан:4"}},
        {91, {"Num1=3\r\nNum3=4\r\nName=Pelta\r\n", "Pelta:3 Кан:4"}},
        {10, {"Num1=8\r\nNum2=4\r\nNum3=2\r\nName=Кабель\r\n", "Brisa/Tavel:8 ЧЭ:4 Кан:2"}},
        {21, {"Num1=9\r\nNum2=2\r\nNum3=2\r\nName=Hodan\r\n", "Hodan БО:9 СД:2 Кан:2"}},
        {11, {"Num2=3\r\nNum3=2\r\nDK=1\r\nName=Вход 3\r\n", "Pemo-IP Кан:2 СД:3"}},
        {12, {"Num2=2\r\nNum3=2\r\nName=Выход 2\r\n", "Pemo-IP Кан:2 ИУ:2"}},
        {3, {"Num1=1\r\nNum2=2\r\nNum3=5\r\nConnectBlock=1\r\nName=Вызов\r\n", "Канал:1 БЛ:2 СД:5 + ИУ:2"}},
        {4, {"Num1=1\r\nNum2=2\r\nNum3=3\r\nName=Сирена\r\n", "Канал:1 БЛ:2 ИУ:3"}},
        {41, {"Num1=1\r\nNum2=5\r\nNum3=2\r\nName=Камеры\r\n", "ТВ-камера:1-05-2"}},
        {42, {"Num3=7\r\nIcon1Path=SN123\r\nIcon2Path=Склад\r\nName=ТВ\r\n", "ТВ-камера:\nСклад(SN123)\n-007"}},
        {5, {"Num1=2\r\nNum2=1\r\nName=Камера\r\n", ""}},
        {51, {"Num1=3\r\nNum2=4\r\nName=Очередь\r\n", "Монитор:3 ТВ-камера:4"}},
        {52, {"Num1=6\r\nName=Очередь 2\r\n", "ТВ-камера:6"}},
        {6, {"Num1=12\r\nName=Voskel\r\n", ""}},
        {7, {"Num1=2\r\nNum2=3\r\nName=Реле\r\n", ""}},
        {71, {"Num1=1\r\nName=Табло\r\n", "Инф.табло:0 Табло"}},
        {24, {"Icon1Path=10.1.1.1\r\nIcon4Path=10.1.1.2\r\nName=Nelka\r\n", "Nelka-IP:10.1.1.1; 10.1.1.2"}},
        {25, {"Icon1Path=10.1.1.3\r\nName=ONVIF\r\n", "ONVIF-камера:10.1.1.3"}},
        {200, {"Icon1Path=10.1.1.4\r\nName=Сервер\r\n", "Сетевое устр-во:10.1.1.4"}},
        {26, {"Num1=3\r\nNum3=5\r\nName=БОД\r\n", "Brisa-М/Tavel-М Кан:5 БОД:3"}},
        {27, {"Num1=3\r\nNum2=200\r\nNum3=5\r\nName=Участок\r\n", "Brisa-М/Tavel-М Кан:5 БОД:3 Участок:2"}},
        {28,
         {"Num1=3\r\nNum2=203\r\nNum3=5\r\nName=ДД\r\nIconVisible=1\r\n",
          "Brisa-М/Tavel-М  Кан:5 БОД:3 Участок:2 ДД:4"}},
        {29, {"Num1=4\r\nNum3=5\r\nName=Ombra\r\n", "Ombra/Ombra-М Кан:5 БОД:4"}},
        {30, {"Num1=4\r\nNum2=100\r\nNum3=5\r\nName=Участок О\r\n", "Ombra/Ombra-М Кан:5 БОД:4 Участок:1"}},
        {31, {"Num1=4\r\nNum2=110\r\nNum3=5\r\nName=ДД О\r\n", "Ombra/Ombra-М Кан:5 БОД:4 Участок:1 ДД:11 "}},
        {32, {"Num1=4\r\nOutType=2\r\nName=DevLine\r\n", "DevLine-камера:4 Поток:2"}},
        {11, {"Num2=1\r\nNum3=2\r\nTordal=1\r\nName=Шлагбаум\r\n", "Pemo-IP Кан:2 СД:1 + ИУ:1"}},
    };
    return objects;
}

class MainFormConsole : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        // The graphical module as the plan program: network devices are loaded only with it.
        std::string ini = "[PARAMS]\r\nPlanType=1\r\nAutoStart=1\r\n[ULMEN]\r\nVersion=1\r\n[TREE]\r\nCount=" +
                          std::to_string(fixtureObjects().size()) + "\r\n";
        int n = 0;
        for (const auto& [type, o] : fixtureObjects()) {
            ++n;
            ini += "[Obj_" + std::to_string(n) + "]\r\nType=" + std::to_string(type) + "\r\nLevel=" +
                   (n == 1 ? "1" : "2") + "\r\n" + o.keys;
        }
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(ini);
    }

    // The tree item of fixture object k (node k + 1, the root being node 0).
    static QTreeWidgetItem* itemOf(QTreeWidget* tree, int node) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == node) return *it;
        return nullptr;
    }
    static void click(QTreeWidget* tree, QTreeWidgetItem* item) {
        tree->scrollToItem(item);
        QApplication::processEvents();
        // Alternate the point across the row so that two clicks are never taken for a double click.
        static int side = 0;
        const QRect row = tree->visualItemRect(item);
        const QPoint at(row.left() + 10 + 30 * (side++ % 2), row.center().y());
        ASSERT_EQ(tree->itemAt(at), item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    }
    // The visible items of the context menu other than separators, with their captions.
    static std::map<std::string, std::string> shownItems(const QMenu* menu) {
        std::map<std::string, std::string> out;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator()) out[a->objectName().toStdString()] = a->text().toStdString();
        return out;
    }
    // The same after the menu was rebuilt for the selected node.
    static std::map<std::string, std::string> menuOf(TMainForm& form) {
        form.PopupMenu1Popup();
        return shownItems(form.findChild<QMenu*>("PopupMenu1"));
    }
};

TEST_F(MainFormConsole, EveryObjectTypeClickedGivesItsTitleAndMailboxRecord) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.resize(1100, 800);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto* title = form.findChild<QLabel*>("StaticText1");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(title, nullptr);
    form.N6Click();
    const kavox::areas::TOutObj& cfg = *form.areas().CfgMap;

    // Every node carries a picture of the tree's image list.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();

    int node = 0;
    for (const auto& [type, o] : fixtureObjects()) {
        QTreeWidgetItem* item = itemOf(tree, ++node);
        ASSERT_NE(item, nullptr) << type;
        click(tree, item);
        EXPECT_EQ(title->text().toStdString(), o.title) << "type " << type;
        EXPECT_EQ(cfg.Command, 1) << "type " << type;
        const std::string name = item->text(0).toStdString();
        EXPECT_EQ(kavox::areas::readText(cfg.StatusText), type == 0 ? name : name + " (" + o.title + ")")
            << "type " << type;
    }

    // The mailbox record of a sensor with a plan icon: its icon name and visibility.
    click(tree, itemOf(tree, 2));
    EXPECT_EQ(kavox::areas::readText(cfg.IconName), "img_1_5_0_3");
    EXPECT_EQ(cfg.IconVisible, 1);
    // A detection unit hides its icon from then on.
    click(tree, itemOf(tree, 27));
    EXPECT_EQ(kavox::areas::readText(cfg.IconName), "img_28_3_203_5");
    EXPECT_EQ(cfg.IconVisible, 0);
    click(tree, itemOf(tree, 27));
    EXPECT_EQ(cfg.IconVisible, 0);
}

TEST_F(MainFormConsole, ContextMenuPerTypeAndState) {
    using M = std::map<std::string, std::string>;
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto& t = *form.deviceTables();
    auto select = [&](int node) {
        tree->setCurrentItem(itemOf(tree, node));
        form.ObjTreeClick();
    };

    // The root: expand and collapse only; they work.
    select(0);
    EXPECT_EQ(menuOf(form), (M{{"N6", "Развернуть дерево объектов"}, {"N21", "Свернуть дерево объектов"}}));
    form.findChild<QAction*>("N21")->trigger();
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    form.findChild<QAction*>("N6")->trigger();
    EXPECT_TRUE(itemOf(tree, 1)->isExpanded());

    // A Kavo-Soren sensor, switched off and then on.
    select(2);
    t.KavoSys->Dev[2][4].State[0] = 100;
    EXPECT_EQ(menuOf(form), (M{{"OnOff_pdi", "Включить"}, {"Control_pdi", "Контроль"}, {"Dk_pdi", "ДК"}}));
    t.KavoSys->Dev[2][4].State[0] = 1;
    EXPECT_EQ(menuOf(form).at("OnOff_pdi"), "Выключить");

    // A concentrator input that takes no remote test.
    select(4);
    t.KavoSys->Dev[0][6].DkAllowed[2] = false;
    EXPECT_EQ(menuOf(form), (M{{"OnOff_pdi", "Выключить"}, {"Control_pdi", "Контроль"}}));

    // A serial Pemo-IP input and output by their states.
    select(10);
    t.KavoSys->Dev[1][100].State[2] = 1;
    t.KavoSys->Dev[1][100].PrevState[2] = 100;
    EXPECT_EQ(menuOf(form), (M{{"OnOff_pdi", "Включить"}, {"Dk_pdi", "ДК"}, {"Control_pdi", "Контроль"}}));
    select(11);
    t.KavoSys->Dev[1][100].PrevState[9] = 101;
    EXPECT_EQ(menuOf(form), (M{{"OnOff_pdi", "Выключить"}}));

    // A call input of the block line: its call item by the paired output's level.
    select(12);
    t.DarvoSys->Kanal[0].Bl[1].Iu[1].State = 2;
    EXPECT_EQ(menuOf(form), (M{{"ConnectBlock_pdi", "Послать исходящий вызов"}}));
    t.DarvoSys->Kanal[0].Bl[1].Iu[1].State = 1;
    EXPECT_EQ(menuOf(form), (M{{"ConnectBlock_pdi", "Завершить исходящий вызов"}}));

    // A block output, then types without commands.
    select(13);
    t.DarvoSys->Kanal[0].Bl[1].Iu[2].State = 1;
    EXPECT_EQ(menuOf(form), (M{{"OnOff_pdi", "Выключить"}}));
    for (int n : {15, 16, 17, 18, 21, 22, 23, 24, 31}) {
        select(n);
        EXPECT_EQ(menuOf(form), M{}) << "node " << n;
    }
    // Processing units and their parts.
    select(25);
    EXPECT_EQ(menuOf(form), (M{{"Control_pdi", "Контроль"}, {"Dk_pdi", "ДК"}}));
    select(27);
    EXPECT_EQ(menuOf(form), (M{{"Control_pdi", "Контроль"}}));

    // Opened through the tree's context-menu signal, the menu shows the same.
    select(2);
    emit tree->customContextMenuRequested(tree->visualItemRect(itemOf(tree, 2)).center());
    auto* menu = form.findChild<QMenu*>("PopupMenu1");
    EXPECT_TRUE(form.findChild<QAction*>("OnOff_pdi")->isVisible());
    EXPECT_FALSE(form.findChild<QAction*>("N6")->isVisible());
    menu->close();
}

// Right-clicks as the platform delivers them to the window: a node whose menu has no item opens
// none, and every later right-click on a node with items opens its menu, whatever came before.
TEST_F(MainFormConsole, ContextMenuOpensAtEveryRightClickAfterANodeWithoutItems) {
    using M = std::map<std::string, std::string>;
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto* menu = form.findChild<QMenu*>("PopupMenu1");
    form.N6Click();
    form.deviceTables()->KavoSys->Dev[2][4].State[0] = 1;
    auto rightClick = [&](int node) {
        QTreeWidgetItem* item = itemOf(tree, node);
        tree->scrollToItem(item);
        QApplication::processEvents();
        const QPoint at = tree->viewport()->mapTo(&form, tree->visualItemRect(item).center());
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
        QTest::qWait(50);
    };
    const M sensor{{"OnOff_pdi", "Выключить"}, {"Control_pdi", "Контроль"}, {"Dk_pdi", "ДК"}};

    rightClick(2);  // "Ворота": a Kavo-Soren sensor
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(shownItems(menu), sensor);
    QTest::keyClick(menu, Qt::Key_Escape);
    QTest::qWait(50);
    ASSERT_FALSE(menu->isVisible());

    rightClick(1);  // "Периметр": a group, no command
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    for (int round = 0; round < 2; ++round) {
        rightClick(2);
        ASSERT_TRUE(menu->isVisible()) << "round " << round;
        EXPECT_FALSE(menu->geometry().isEmpty());
        EXPECT_EQ(shownItems(menu), sensor);
        QTest::keyClick(menu, Qt::Key_Escape);
        QTest::qWait(50);
        rightClick(1);
        EXPECT_FALSE(menu->isVisible());
    }
    // The root offers expand and collapse.
    rightClick(0);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(shownItems(menu), (M{{"N6", "Развернуть дерево объектов"}, {"N21", "Свернуть дерево объектов"}}));
    menu->close();
}

// A protection-device command sets the gauge's maximum for its own count; selecting the input
// again keeps it, so the bar still fills.
TEST_F(MainFormConsole, SelectingKeepsTheGaugeMaximumOfTheCommandInProgress) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    const int barrier = static_cast<int>(fixtureObjects().size());  // "Шлагбаум", the last node
    tree->setCurrentItem(itemOf(tree, barrier));
    form.ObjTreeClick();
    form.OnOff_pdiClick();  // open: the line's quota is the command's count
    const int commandMaximum = form.GaugeMaximum();
    ASSERT_NE(commandMaximum, form.StartGaugeMaximum());
    form.ObjTreeClick();
    EXPECT_EQ(form.GaugeMaximum(), commandMaximum);
    tree->setCurrentItem(itemOf(tree, 2));
    form.ObjTreeClick();
    tree->setCurrentItem(itemOf(tree, barrier));
    form.ObjTreeClick();
    EXPECT_EQ(form.GaugeMaximum(), commandMaximum);
}

TEST_F(MainFormConsole, KeyReleaseSelectsAndTheWheelOnlyMoves) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto* title = form.findChild<QLabel*>("StaticText1");
    form.N6Click();
    tree->setFocus();

    click(tree, itemOf(tree, 4));
    EXPECT_EQ(title->text().toStdString(), "Концентратор:7 СД:3 Кан:1");

    // Wheel turns towards the user move down one node each, away from the user up; the title and
    // the plan mailbox stay those of the clicked node.
    const int before = kavox::areas::readText(form.areas().CfgMap->IconName) == "img_2_7_3_1" ? 1 : 0;
    ASSERT_EQ(before, 1);
    auto wheel = [&](int delta) {
        const QPoint at = tree->viewport()->rect().center();
        QWheelEvent e(at, tree->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree->viewport(), &e);
    };
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(tree->currentItem(), itemOf(tree, 6));
    wheel(120);
    EXPECT_EQ(tree->currentItem(), itemOf(tree, 5));
    EXPECT_EQ(title->text().toStdString(), "Концентратор:7 СД:3 Кан:1");
    EXPECT_EQ(kavox::areas::readText(form.areas().CfgMap->IconName), "img_2_7_3_1");

    // A key released in the tree selects the current node.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), itemOf(tree, 6));
    EXPECT_EQ(title->text().toStdString(), "Gulen:2 Кан:4");
    EXPECT_EQ(kavox::areas::readText(form.areas().CfgMap->IconName), "img_9_2_0_4");

    // The display board of the tree puts the board fields and the board reset into the tool bar
    // at 722 px and more; a narrower window keeps them where they were.
    // The layout's pixels are for an 11-pixel font and grow with the bar's font; the buttons come
    // first, then the boards, the board reset and the alarm sound, and the operator's caption takes
    // the rest up to the layout's right margin of 10.
    auto* board1 = form.findChild<QLabel*>("StaticText16");
    auto* bar = form.findChild<QToolBar*>("ToolBar1");
    const double scale = kavox::ui::FormScale(bar->font());
    form.resize(1200, 700);
    QTest::qWait(20);
    EXPECT_TRUE(form.findChild<QAction*>("ToolButton4")->isVisible());
    EXPECT_EQ(board1->width(), kavox::ui::ScaledPx(60, scale));
    auto button = [&](const char* name) { return bar->widgetForAction(form.findChild<QAction*>(name)); };
    int left = 0;
    for (const char* name : {"ToolButton1", "ToolButton2"}) {
        EXPECT_EQ(button(name)->x(), left) << name;
        EXPECT_GE(button(name)->width(), kavox::ui::ScaledPx(86, scale)) << name;
        left += button(name)->width();
    }
    EXPECT_GT(button("ToolButton3")->x(), button("ToolButton4")->x());
    auto* caption = form.findChild<QLabel*>("StaticText29");
    EXPECT_EQ(caption->parentWidget(), bar);
    EXPECT_EQ(caption->x(), button("ToolButton3")->x() + button("ToolButton3")->width());
    EXPECT_EQ(caption->x() + caption->width(), bar->width() - kavox::ui::ScaledPx(10, scale));
    const QPoint boardAt = board1->pos();
    form.resize(700, 700);
    QTest::qWait(20);
    EXPECT_TRUE(form.findChild<QAction*>("ToolButton4")->isVisible());
    EXPECT_EQ(board1->width(), kavox::ui::ScaledPx(60, scale));
    EXPECT_EQ(board1->pos(), boardAt);
    form.resize(1000, 700);

    if (const char* shot = std::getenv("KAVOX_CONSOLE_SCREENSHOT")) {
        click(tree, itemOf(tree, 12));
        QTest::qWait(200);
        form.grab().save(QString::fromLocal8Bit(shot));
        // The context menu of a sensor, opened over its node, as a picture of its own.
        click(tree, itemOf(tree, 2));
        emit tree->customContextMenuRequested(tree->visualItemRect(itemOf(tree, 2)).center());
        auto* menu = form.findChild<QMenu*>("PopupMenu1");
        QTest::qWait(200);
        menu->grab().save(QString::fromLocal8Bit(shot) + ".menu.png");
        menu->close();
    }
}

}  // namespace

// A client's commands reach the console's operations: 136 and 137 select the node and turn its
// control flag over (a second 136 puts it back; 137 takes it off as well), each recording the
// direction taken, 1136 or 1137; 1133 selects and tests the first object of exactly
// that type and address (the stored 111, not the 99 clients are told), 133 with a level tests one
// block-line channel.
TEST_F(MainFormConsole, ClientCommandsReachTheConsoleOperations) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto& kavo = form.deviceTables()->KavoSys->Dev;
    auto request = [](int id, int deviceId, int type = 0, int n1 = 0, int n3 = 0, int level = 0) {
        kavox::integration::Request r;
        r.kind = kavox::integration::Request::Kind::Command;
        r.commandId = id;
        r.deviceId = deviceId;
        r.type = type;
        r.num1 = n1;
        r.num3 = n3;
        r.level = level;
        return r;
    };
    auto selected = [&] { return tree->currentItem() ? tree->currentItem()->data(0, Qt::UserRole).toInt() : -1; };

    auto& gate = kavo[2][4];  // "Ворота", node 2
    auto lastEvent = [&] {
        // Reading the rows queries the table, which the window exposes read-only.
        const auto rows = const_cast<kavox::journal::ShiftTable&>(form.journal().Table1).rows();
        return rows.empty() ? 0 : rows.back().Type;
    };
    ASSERT_TRUE(gate.Controlled[0]);
    const struct {
        int command;
        bool controlled;  // after the command
        int event;
    } toggles[] = {{136, false, 1136}, {136, true, 1137}, {137, false, 1136}, {137, true, 1137}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.command);
        gate.PrevState[0] = 5;
        form.RemoteConsoleCommand(request(t.command, 2));
        EXPECT_EQ(selected(), 2);
        EXPECT_EQ(gate.Controlled[0], t.controlled);
        EXPECT_EQ(gate.PrevState[0], -1) << "the state is taken over anew";
        EXPECT_EQ(lastEvent(), t.event);
    }
    form.RemoteConsoleCommand(request(137, static_cast<int>(fixtureObjects().size()) + 1));
    EXPECT_EQ(selected(), 2) << "a node id outside the tree does nothing";

    // "Забор С" (type 111, address 6, line 3, node 3) is matched by its stored type only.
    form.RemoteConsoleCommand(request(1133, 0, 99, 6, 3));
    EXPECT_EQ(selected(), 2);
    form.RemoteConsoleCommand(request(1133, 0, 111, 6, 3));
    EXPECT_EQ(selected(), 3);
    // "Вход 3" (Pemo-IP input 3 of line 2, node 10): its block's remote test is asked.
    auto& pemo = kavo[1][kavox::tables::kPemoAddressIndex];
    auto byAddress = request(1133, 0, 11, 0, 2);
    byAddress.num2 = 3;
    form.RemoteConsoleCommand(byAddress);
    EXPECT_EQ(selected(), 10);
    EXPECT_TRUE(pemo.DkRequested);

    auto& channel = form.deviceTables()->DarvoSys->Kanal[1];
    channel.DkPhase = 0;
    form.deviceTables()->DarvoSys->LinkState = 1;
    form.RemoteConsoleCommand(request(133, 0, 0, 2, 0, 1));
    EXPECT_EQ(channel.DkPhase, 1);
}
