// The main window's matrix, relay and board controls in the test process, offscreen: the matrix
// tree built from kavox.ini, a camera chosen by a click, pan-tilt by Ctrl keys and by the buttons
// (bytes checked on devsim's matrix recorder on a pseudo-terminal), the board fields and the board
// reset with its event 906.
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "server/journal/shifttable.h"
#include "server/startup/login.h"
#include "server/ui/lomarpanel.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"
#include "tools/devsim/auxdev/adamline.h"
#include "tools/devsim/auxdev/boardline.h"
#include "tools/devsim/auxdev/matrixline.h"
#include "tools/devsim/core/simulator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace dev = kavox::devsim::auxdev;
using kavox::server::TMainForm;

namespace {

constexpr int kMatrixPort = 2, kAdamPort = 13, kBoardPort = 14;

class MainFormAux : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        sim_ = std::make_unique<kavox::devsim::Simulator>(home_);
        matrix_ = &sim_->addLine(kMatrixPort, std::make_unique<dev::MatrixLine>());
        sim_->addLine(kAdamPort, std::make_unique<dev::AdamLine>());
        sim_->addLine(kBoardPort, std::make_unique<dev::BoardLine>());
        sim_->start();
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(
            "[PARAMS]\r\nPlanType=2\r\n[LOMAR]\r\nPort=2\r\n[ADAM4068]\r\nPort=13\r\n[TABLO]\r\nPort=14\r\n"
            "[TREE]\r\nCount=4\r\n"
            "[Obj_1]\r\nType=5\r\nNum1=2\r\nNum2=4\r\nLevel=1\r\nName=Камера ворот\r\n"
            "[Obj_2]\r\nType=5\r\nNum1=2\r\nNum2=6\r\nLevel=1\r\nName=Камера склада\r\n"
            "[Obj_3]\r\nType=71\r\nNum1=1\r\nLevel=1\r\nName=Табло\r\n"
            "[Obj_4]\r\nType=7\r\nNum1=2\r\nNum2=3\r\nLevel=1\r\nName=Прожектор\r\n");
    }
    void TearDown() override {
        sim_.reset();
        MainFormFixture::TearDown();
    }
    // The bytes the matrix received after the first `from`, waiting up to 2 s for `count` of them.
    std::vector<uint8_t> matrixBytes(std::size_t from, std::size_t count) {
        for (int i = 0; i < 200 && matrix_->commands().size() < from + count; ++i)
            QTest::qWait(10);
        std::vector<uint8_t> out;
        const auto c = matrix_->commands();
        for (std::size_t i = from; i < c.size(); ++i)
            out.push_back(c[i].byte);
        return out;
    }
    std::unique_ptr<kavox::devsim::Simulator> sim_;
    dev::MatrixLine* matrix_ = nullptr;
};

TEST_F(MainFormAux, CameraTreeKeysButtonsAndBoardReset) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* tree = form.findChild<QTreeWidget*>("LomarTree");
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* monitor = tree->topLevelItem(0);
    EXPECT_EQ(monitor->text(0).toStdString(), "Монитор 2");
    ASSERT_EQ(monitor->childCount(), 2);
    EXPECT_EQ(monitor->child(0)->text(0).toStdString(), "Камера 3");
    EXPECT_EQ(monitor->child(1)->text(0).toStdString(), "Камера 5");

    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // A click on camera 5 of monitor 2: the status text and the byte 0x45 (monitor index 1).
    QTreeWidgetItem* cam5 = monitor->child(1);
    tree->scrollToItem(cam5);
    std::size_t seen = matrix_->commands().size();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(cam5).center());
    EXPECT_EQ(form.findChild<QLabel*>("StaticText15")->text().toStdString(), "Монитор:2 Камера:5");
    EXPECT_EQ(matrixBytes(seen, 1), std::vector<uint8_t>({0x45}));

    // Ctrl + Left moves (the tree does not see the key); every key release after it (the
    // arrow's, then Ctrl's) selects the camera again, which stops the movement, and each release
    // in the tree also does what a click does: the current camera is selected once more.
    tree->setFocus();
    struct KeyCase {
        Qt::Key key;
        uint8_t move;
    };
    for (const KeyCase& k : {KeyCase{Qt::Key_Left, 0x61}, KeyCase{Qt::Key_Right, 0x60}, KeyCase{Qt::Key_Up, 0x62},
                             KeyCase{Qt::Key_Down, 0x63}, KeyCase{Qt::Key_Home, 0x67}, KeyCase{Qt::Key_End, 0x66},
                             KeyCase{Qt::Key_PageUp, 0x65}, KeyCase{Qt::Key_PageDown, 0x64}}) {
        seen = matrix_->commands().size();
        QTest::keyPress(tree, k.key, Qt::ControlModifier);
        QTest::keyRelease(tree, k.key, Qt::ControlModifier);
        EXPECT_EQ(matrixBytes(seen, 5), std::vector<uint8_t>({k.move, 0x45, 0x45, 0x45, 0x45})) << k.key;
        EXPECT_EQ(tree->currentItem(), cam5);
    }
    // Ctrl with a key outside the table forgets the movement: a later key release in the tree
    // only does what a click does (one selection, none for a remembered movement).
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(100);
    seen = matrix_->commands().size();
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::qWait(100);
    EXPECT_EQ(matrixBytes(seen, 1), std::vector<uint8_t>({0x45}));

    // The button "Вверх" (SpeedButton3): pressed moves, released selects again.
    auto* up = form.findChild<QToolButton*>("SpeedButton3");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->toolTip().toStdString(), "Вверх");
    seen = matrix_->commands().size();
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_EQ(matrixBytes(seen, 2), std::vector<uint8_t>({0x62, 0x45}));

    // Board fields and the board reset: "===" on the next board tick, event 906 at the click.
    for (const char* name : {"StaticText16", "StaticText32", "StaticText34", "StaticText36"})
        EXPECT_NE(form.findChild<QLabel*>(name), nullptr) << name;
    auto* reset = form.findChild<QAction*>("ToolButton4");
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isVisible());
    EXPECT_EQ(reset->text().toStdString(), "Сброс табло");
    reset->trigger();
    form.TabloTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>("StaticText16")->text().toStdString(), "===");
    form.TabloTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>("StaticText36")->text().toStdString(), "");
    form.TabloTimerTimer();
    EXPECT_EQ(form.findChild<QLabel*>("StaticText32")->text().toStdString(), "     ");
    form.FormClose(false);
    const auto ev = events();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), 906), 1);
}

TEST_F(MainFormAux, NoBoardsHideTheBoardReset) {
    std::ofstream(home_ + "kavox.ini", std::ios::binary)
        << kavox::text::toCp1251("[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=0\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    EXPECT_FALSE(form.findChild<QAction*>("ToolButton4")->isVisible());
    EXPECT_FALSE(form.findChild<QAction*>("TabloResetItem")->isVisible());
    EXPECT_TRUE(form.findChild<QTreeWidget*>("LomarTree")->topLevelItemCount() == 0);
    form.FormClose(false);
}

}  // namespace
