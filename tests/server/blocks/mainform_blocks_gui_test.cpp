// The main window with a version-1 block line in the test process, offscreen (or on the display
// given by QT_QPA_PLATFORM and DISPLAY): devsim's line controller and a TV-output unit on
// pseudo-terminals. The menu "Ulmen", the command gauge driven by a barrier command and by the UDP
// lines' hook, the guard-tour panel and its save, an input alarm whose TV-output child is switched
// by the line poll's reaction, and the alarm reset of a latched input. A picture of the window is
// kept in the build folder (screenshots/wardcore_ulmen1_window.png).
#include "common/cp1251.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"
#include "tools/devsim/auxdev/voskelline.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/ulmen1/ulmen1line.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using kavox::server::TMainForm;

namespace {

constexpr int kUlmenPort = 21, kVoskelPort = 12;

class MainFormBlocks : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        sim_ = std::make_unique<kavox::devsim::Simulator>(home_);
        controller_ = &sim_->addLine(kUlmenPort, std::make_unique<kavox::devsim::ulmen1::Ulmen1Line>(300));
        voskel_ = &sim_->addLine(kVoskelPort, std::make_unique<kavox::devsim::auxdev::VoskelLine>());
        ASSERT_FALSE(controller_->device({"1", "1"}).has_value());  // channel 1, block 1 answers
        sim_->start();
        // Channel 1, block 1: input 1 with a TV output under it, input 2 a barrier (with output 2),
        // input 3 a guard-tour point with mark 1 at 23:00.
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(
            "[PARAMS]\r\nPlanType=2\r\n[ULMEN]\r\nVersion=1\r\nUlmenM_PortNum1=21\r\nUlmenFixNewWarning=1\r\n"
            "[VOSKEL]\r\nPort=12\r\n[TREE]\r\nCount=4\r\n"
            "[Obj_1]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=Ворота\r\n"
            "[Obj_2]\r\nType=6\r\nNum1=7\r\nLevel=2\r\nName=Выход ТВ\r\n"
            "[Obj_3]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=2\r\nLevel=1\r\nName=Шлагбаум\r\nTordal=1\r\n"
            "[Obj_4]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=3\r\nLevel=1\r\nName=Пост 1\r\nMetka=1\r\n"
            "Metka1Time_0=24\r\nMetka1Time_1=0\r\n");
    }
    void TearDown() override {
        sim_.reset();
        MainFormFixture::TearDown();
    }
    static bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
        for (int waited = 0; waited < ms && !done(); waited += 20)
            QTest::qWait(20);
        return done();
    }
    void set(std::vector<std::string_view> words) { ASSERT_FALSE(controller_->device(words).has_value()); }

    std::unique_ptr<kavox::devsim::Simulator> sim_;
    kavox::devsim::ulmen1::Ulmen1Line* controller_ = nullptr;
    kavox::devsim::auxdev::VoskelLine* voskel_ = nullptr;
};

TEST_F(MainFormBlocks, MenuGaugeMarkPanelReactionAndReset) {
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    ASSERT_NE(form.ulmen1Line(), nullptr);
    auto& darvo = form.ulmen1Line()->darvo();
    auto& block = darvo.Kanal[0].Bl[0];
    form.resize(1100, 750);
    form.show();

    // Menu "Ulmen": only channel 1 is present.
    auto* menu = form.menuBar()->findChild<QMenu*>("DarvoDkItem");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "Ulmen");
    struct Item {
        const char* name;
        const char* text;
        bool enabled;
    };
    for (const Item& i : {Item{"DarvoDkKanalsItem", "Все каналы", false}, Item{"DarvoDkKan1Item", "Канал 1", true},
                          Item{"DarvoDkKan2Item", "Канал 2", false}, Item{"DarvoDkKan3Item", "Канал 3", false},
                          Item{"DarvoDkKan4Item", "Канал 4", false}}) {
        auto* a = menu->findChild<QAction*>(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text().toStdString(), i.text);
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }

    // The line runs: every input announced in its norm.
    ASSERT_TRUE(waitUntil([&] { return block.Sd[0].Value == 1 && block.Sd[1].Value == 1 && block.Sd[2].Value == 1; }))
        << "link " << darvo.LinkState;

    // The command gauge below the tree, hidden until a command runs; a barrier command of the
    // selected input moves it, and its time-out hides it at the full gauge.
    auto* box = form.findChild<QGroupBox*>("GroupBox5");
    auto* gauge = form.findChild<QProgressBar*>("CGauge1");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(gauge, nullptr);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(gauge->maximum(), 280);
    EXPECT_EQ(box->title().toStdString(), "Выполнение команды УЗ Quarn") << "from the language file";
    ASSERT_TRUE(form.SelectObject(3, 1, 1, 2));
    block.Sd[1].LastAlarm = 280;
    ASSERT_TRUE(waitUntil([&] { return !box->isHidden(); }));
    EXPECT_GT(gauge->value(), 0);
    EXPECT_LT(gauge->value(), 280);
    block.Sd[1].LastAlarm = 3;
    ASSERT_TRUE(waitUntil([&] { return box->isHidden(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto e = events();
        return std::find(e.begin(), e.end(), 13) != e.end();
    })) << "the barrier did not move";

    // The UDP lines' gauge hook shows the same box with their caption.
    ASSERT_NE(form.udpLines(), nullptr);
    kavox::udp::UdpStatesHost& udp = *form.udpLines();
    form.SetGaugeMaximum(11);
    EXPECT_EQ(udp.gaugeMaximum(), 11);
    udp.showGauge("Выполнение команды ДК", 4);
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(box->title().toStdString(), "Выполнение команды ДК");
    EXPECT_EQ(gauge->value(), 4);
    udp.setGaugeProgress(25);
    EXPECT_EQ(gauge->value(), 11) << "kept within the gauge";
    udp.hideGauge();
    EXPECT_TRUE(box->isHidden());
    form.SetGaugeMaximum(280);

    // The guard-tour panel for input 3: the lists show the stored marks; a new hour for mark 1
    // and a new tolerance are saved into the line's table.
    auto* panel = form.findChild<QGroupBox*>("GroupBox9");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->title().toStdString(), "Временные параметры");
    auto combo = [&](int n) { return form.findChild<QComboBox*>(QStringLiteral("ComboBox%1").arg(n)); };
    for (int n = 8; n <= 17; ++n)
        ASSERT_NE(combo(n), nullptr) << n;
    EXPECT_EQ(combo(8)->count(), 25);
    EXPECT_EQ(combo(8)->itemText(0).toStdString(), "нет");
    EXPECT_EQ(combo(9)->count(), 60);
    EXPECT_EQ(combo(14)->count(), 24);
    EXPECT_EQ(combo(15)->itemText(5).toStdString(), "05");
    const int markNode = block.Sd[2].NodeIndex;
    form.ShowMarkEdit(markNode);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(combo(8)->currentText().toStdString(), "23");
    EXPECT_EQ(combo(9)->currentText().toStdString(), "00");
    EXPECT_EQ(combo(10)->currentText().toStdString(), "нет");
    EXPECT_EQ(combo(15)->currentText().toStdString(), "01") << "one minute when the key is missing";
    block.Sd[2].MarkDone = {true, true, false, false};
    combo(9)->setCurrentIndex(45);   // mark 1 at 23:45
    combo(14)->setCurrentIndex(1);   // tolerance 1 h 01 min
    auto* save = form.findChild<QPushButton*>("Button1");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text().toStdString(), "Сохранить");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_NEAR(block.Sd[2].MarkTime[0] * 1440.0, 23 * 60 + 45, 1e-6);
    EXPECT_NEAR(block.Sd[2].MarkTolerance * 1440.0, 61, 1e-6);
    EXPECT_FALSE(block.Sd[2].MarkDone[0]) << "mark 1 changed";
    EXPECT_TRUE(block.Sd[2].MarkDone[1]) << "mark 2 unchanged";
    // Shown again from the saved object.
    combo(9)->setCurrentIndex(0);
    form.ShowMarkEdit(markNode);
    EXPECT_EQ(combo(9)->currentText().toStdString(), "45");
    EXPECT_EQ(combo(14)->currentText().toStdString(), "1");

    // An alarm of input 1: announced after three frames, its TV-output child switched on by the
    // line poll's reaction and sent to the unit.
    const auto voskelPoint7 = [&] {
        const auto images = voskel_->images();
        return !images.empty() && kavox::devsim::auxdev::VoskelPoint(images.back(), 7);
    };
    EXPECT_FALSE(voskelPoint7());
    set({"1", "1", "inputs", "01"});
    ASSERT_TRUE(waitUntil(voskelPoint7));
    EXPECT_TRUE(form.journal().AlarmFlag);
    EXPECT_EQ(block.Sd[0].Last[0], 20);

    // A picture of the window with the gauge and the panel shown.
    form.ShowCommandGauge(140);
    QTest::qWait(100);
#ifdef KAVOX_TEST_ARTIFACT_DIR
    const fs::path shots = fs::path(KAVOX_TEST_ARTIFACT_DIR) / "screenshots";
    fs::create_directories(shots);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((shots / "wardcore_ulmen1_window.png").string())));
#endif
    form.HideCommandGauge();

    // Back to the norm: kept latched on the alarm until the alarm reset.
    set({"1", "1", "inputs", "00"});
    ASSERT_TRUE(waitUntil([&] { return block.Sd[0].Value == 1; }));
    EXPECT_EQ(block.Sd[0].Last[0], 20);
    auto* reset = form.findChild<QAction*>("ToolButton2");
    ASSERT_NE(reset, nullptr);
    reset->trigger();
    EXPECT_FALSE(form.journal().AlarmFlag);
    EXPECT_EQ(block.Sd[0].Last[0], -1);
    EXPECT_EQ(block.Sd[2].Last[0], 1) << "latched on the norm: left alone";
    ASSERT_TRUE(waitUntil([&] { return block.Sd[0].Last[0] == 1; })) << "announced again";

    // "Канал 1": the channel's remote test asked for, event 133.
    menu->findChild<QAction*>("DarvoDkKan1Item")->trigger();
    EXPECT_NE(darvo.Kanal[0].DkPhase, 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto e = events();
        return std::find(e.begin(), e.end(), 133) != e.end();
    }));
}

}  // namespace

// A version-1 line whose port does not open is not polled: the box says so, and no item of the
// menu "Ulmen" is enabled, "Все каналы" included, though channel 1 is present.
TEST_F(MainFormBlocks, ChannelItemsStayDisabledWhenTheLinePortFails) {
    std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(
        "[PARAMS]\r\nPlanType=2\r\n[ULMEN]\r\nVersion=1\r\nUlmenM_PortNum1=22\r\n[TREE]\r\nCount=1\r\n"
        "[Obj_1]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=Ворота\r\n");
    prompt_.expect("Ошибка открытия COM-порта, к которому подключена подсистема Ulmen. Опрос датчиков по этому "
                   "порту производится не будет!",
                   kavox::PromptButton::Ok);
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    EXPECT_EQ(form.ulmen1Line(), nullptr);
    auto* menu = form.menuBar()->findChild<QMenu*>("DarvoDkItem");
    ASSERT_NE(menu, nullptr);
    for (const char* name :
         {"DarvoDkKanalsItem", "DarvoDkKan1Item", "DarvoDkKan2Item", "DarvoDkKan3Item", "DarvoDkKan4Item"}) {
        auto* a = menu->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
}
