// The main window started on a small complex in each edition and with each block-line version
// (simulated lines on pseudo-terminals; version 3 behind the simulated USB bridge): which menu
// items exist, are shown and are enabled, which poll timers count and which UDP poll threads run.
// The bridge library lists its bridges when it loads, so the version-3 cases run in a child of
// this test program started with the simulator's bridge folder; the child is stopped by its
// process id.
#include "common/cp1251.h"
#include "common/ui/readform.h"
#include "server/ui/mainform.h"
#include "tests/bridge/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/textroom.h"
#include "tests/server/startup/mainformfixture.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"
#include "tools/devsim/ulmen1/ulmen1line.h"
#include "tools/devsim/ulmenbus/ulmenbus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTreeWidget>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

using kavox::server::TMainForm;

namespace {

constexpr int kKavoLine = 4, kUlmen1Port = 21, kUlmen2Port = 22;
constexpr char kChildCase[] = "KAVOX_EDITIONS_CHILD_CASE";

struct Shown {
    bool visible, enabled;
    bool operator==(const Shown&) const = default;
};

// What the Parts ask for one edition and version.
struct Case {
    const char* name;
    int edition;
    int version;
    bool bridge;  // version 3: a bridge with the configured serial number is connected
    const char* ulmenTitle;
    std::array<bool, 4> channels;  // DarvoDkKan1Item .. 4 enabled
    bool allChannels;              // DarvoDkKanalsItem enabled
    std::map<std::string, Shown> controlItems;
    size_t udpThreads;  // UDP poll threads running
    int pollTimers;     // PollTimerCount
    const char* aboutName;  // the complex the About box names
};

const Shown kOn{true, true}, kHiddenOff{false, false}, kHidden{false, true};

// Channel 1 present on every line; channel 3 has objects only in version 2 (its port is 0).
const Case kCases[] = {
    {"base edition, version 1", 0, 1, false, "Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kOn}, {"N16", kOn}, {"N26", kOn}, {"SetupItem", kOn}, {"DiagItem", kOn}}, 1, 2, "Kavo+"},
    {"base edition, version 2", 0, 2, false, "Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kOn}, {"N16", kOn}, {"N26", kOn}, {"SetupItem", kOn}, {"DiagItem", kOn}}, 1, 2, "Kavo+"},
    {"Ulmen edition, version 1", 1, 1, false, "Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kHiddenOff}, {"N16", kHiddenOff}, {"N26", kHiddenOff}, {"SetupItem", kHiddenOff},
      {"DiagItem", kHiddenOff}},
     0, 1, "Комплекс сигнализационный Ranvel-12"},
    {"Ulmen edition, version 2", 1, 2, false, "Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kHiddenOff}, {"N16", kHiddenOff}, {"N26", kHiddenOff}, {"SetupItem", kHiddenOff},
      {"DiagItem", kOn}},
     0, 1, "Комплекс сигнализационный Ranvel-12"},
    {"Lomar-M-Ulmen edition, no bridge", 2, 3, false, "Ulmen", {false, false, false, false}, false,
     {{"DkKavoItem", kHidden}, {"N16", kOn}, {"N26", kOn}, {"SetupItem", kHidden}, {"DiagItem", kOn}}, 0, 0, "Комплекс Lomar-М-Ulmen"},
    {"Lomar-M-Ulmen edition, bridge", 2, 3, true, "Lomar-М-Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kHidden}, {"N16", kOn}, {"N26", kHidden}, {"SetupItem", kHidden}, {"DiagItem", kOn}}, 0, 0, "Комплекс Lomar-М-Ulmen"},
    {"base edition, version 3, bridge", 0, 3, true, "Lomar-М-Ulmen", {true, false, false, false}, false,
     {{"DkKavoItem", kHidden}, {"N16", kOn}, {"N26", kHidden}, {"SetupItem", kHidden}, {"DiagItem", kOn}}, 1, 1, "Kavo+"},
};

std::string iniText(const Case& c, uint16_t udpPort) {
    std::string ini = "[PARAMS]\r\nPlanType=2\r\n[Kavo]\r\nKavoPortSpeed4=9600\r\n[ULMEN]\r\nVersion=" +
                      std::to_string(c.version) + "\r\n";
    if (c.version == 1) ini += "UlmenM_PortNum1=" + std::to_string(kUlmen1Port) + "\r\n";
    if (c.version == 2) ini += "UlmenM_PortNum1=" + std::to_string(kUlmen2Port) + "\r\nUlmenM_PortSpeed=19200\r\n";
    if (c.version == 3) ini += "[LOMARMULMEN]\r\nSerNum=12 34 56 78 9A\r\nSpeed=0\r\nTimeout=50\r\n";
    ini += "[TREE]\r\nCount=" + std::string(c.version == 2 ? "4" : "3") + "\r\n";
    ini += "[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=" + std::to_string(kKavoLine) + "\r\nLevel=1\r\nName=Мирта\r\n";
    ini += "[Obj_2]\r\nType=11\r\nNum2=1\r\nLevel=1\r\nName=Вход UDP\r\nUdpUse=1\r\nUdpAdress=127.0.0.1\r\nUpdPort=" +
           std::to_string(udpPort) + "\r\n";
    ini += "[Obj_3]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=СД\r\n";
    if (c.version == 2)
        ini += "[Obj_4]\r\nType=3\r\nNum1=3\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=СД 3\r\n";
    return ini;
}

// The labels of the wait windows shown while it is installed, and where the last one stood.
class WaitWindowSpy : public QObject {
public:
    WaitWindowSpy() { qApp->installEventFilter(this); }
    ~WaitWindowSpy() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = dynamic_cast<kavox::ui::TReadForm*>(o);
        if (w && e->type() == QEvent::Show) labels.push_back(w->Label1->text().toStdString());
        if (w && (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Hide))
            centre = w->geometry().center();
        return false;
    }
    std::vector<std::string> labels;
    QPoint centre;
};

class MainFormEditions : public kavox::testsupport::MainFormFixture {
protected:
    // Starts the window for the case and compares it with the table; the simulated lines run
    // meanwhile.
    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        kavox::devsim::Simulator sim(home_);
        auto& kavo = sim.addLine(kKavoLine, std::make_unique<kavox::devsim::kavo::KavoLine>());
        kavox::devsim::kavo::DeviceScript sensor;
        ASSERT_FALSE(kavox::devsim::kavo::ApplyOption("reply 22 31 12 80 01", sensor));
        kavo.setDevice(5, sensor);
        if (c.version == 1) {
            auto& line = sim.addLine(kUlmen1Port, std::make_unique<kavox::devsim::ulmen1::Ulmen1Line>(300));
            ASSERT_FALSE(line.device({"1", "1"}).has_value());
        }
        if (c.version == 2) {
            auto& line = sim.addLine(
                kUlmen2Port, std::make_unique<kavox::devsim::ulmenbus::UlmenBus>(kavox::devsim::ulmenbus::UlmenBus::Version::V2));
            ASSERT_FALSE(line.device({"1"}).has_value());
        }
        sim.start();
        std::filesystem::remove(home_ + "ulmen.ver");
        std::filesystem::remove(home_ + "lomarmulmen.ver");
        if (c.edition == 1) std::ofstream(home_ + "ulmen.ver") << "";
        if (c.edition == 2) std::ofstream(home_ + "lomarmulmen.ver") << "";
        std::ofstream(home_ + "kavox.ini", std::ios::binary)
            << kavox::text::toCp1251(iniText(c, static_cast<uint16_t>(kavox::testsupport::freeLowPort())));
        if (c.version == 3 && !c.bridge)
            prompt_.expect("Не найдено устройство Nuvik-U485 с серийным номером: 12 34 56 78 9A",
                           kavox::PromptButton::Ok);

        WaitWindowSpy startWait;
        TMainForm form;
        ASSERT_TRUE(form.startup().Running);
        EXPECT_EQ(form.startup().Edition, c.edition);
        // The start-up's wait window stood at the centre of the main window as it opens: at its
        // stored place, or maximised over the screen's work area.
        ASSERT_EQ(startWait.labels, std::vector<std::string>{"Загрузка данных..."});
        const QPoint opensAt = form.windowState() & Qt::WindowMaximized ? form.screen()->availableGeometry().center()
                                                                        : form.geometry().center();
        EXPECT_LE((startWait.centre - opensAt).manhattanLength(), 4)
            << startWait.centre.x() << "," << startWait.centre.y() << " against " << opensAt.x() << ","
            << opensAt.y();
        EXPECT_EQ(form.startup().BridgeDevice >= 0, c.bridge);

        auto* ulmen = form.menuBar()->findChild<QMenu*>("DarvoDkItem");
        ASSERT_NE(ulmen, nullptr);
        EXPECT_EQ(ulmen->title().toStdString(), c.ulmenTitle);
        EXPECT_TRUE(ulmen->menuAction()->isVisible());
        for (int k = 0; k < 4; ++k) {
            auto* item = ulmen->findChild<QAction*>(QStringLiteral("DarvoDkKan%1Item").arg(k + 1));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->isEnabled(), c.channels[static_cast<std::size_t>(k)]) << "channel " << k + 1;
        }
        EXPECT_EQ(ulmen->findChild<QAction*>("DarvoDkKanalsItem")->isEnabled(), c.allChannels);

        for (const auto& [name, want] : c.controlItems) {
            QAction* a = form.findChild<QAction*>(QString::fromStdString(name));
            if (!a)
                if (auto* m = form.findChild<QMenu*>(QString::fromStdString(name))) a = m->menuAction();
            ASSERT_NE(a, nullptr) << name;
            // A hidden action reads as disabled: shown for a moment, it tells its own flag.
            const bool visible = a->isVisible();
            a->setVisible(true);
            const bool enabled = a->isEnabled();
            a->setVisible(visible);
            EXPECT_EQ((Shown{visible, enabled}), want) << name;
        }
        auto* control = form.findChild<QAction*>("ControlItem");
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible() && control->isEnabled());

        const size_t threads = form.udpLines() ? form.udpLines()->RunningThreadCount() : 0;
        EXPECT_EQ(threads, c.udpThreads);
        if (c.edition != 0) EXPECT_EQ(form.udpLines(), nullptr);
        EXPECT_EQ(form.startup().PollTimerCount, c.pollTimers);
        ASSERT_NE(form.linePoll(), nullptr);
        EXPECT_EQ(form.linePoll()->PollTimerCount, c.pollTimers);
        EXPECT_TRUE(form.LangTextFaults.empty()) << ::testing::PrintToString(form.LangTextFaults);

        // The tree is loaded collapsed, its root included.
        const auto* tree = form.findChild<QTreeWidget*>("ObjTree");
        ASSERT_GT(tree->topLevelItemCount(), 0);
        EXPECT_GT(tree->topLevelItem(0)->childCount(), 0);
        EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());

        // The About box names the edition's complex, whole in this machine's font.
        std::string aboutName, aboutCut = "the box did not open";
        std::function<void()> inspect = [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) {
                QTimer::singleShot(10, inspect);
                return;
            }
            if (auto* name = box->findChild<QLabel*>("StaticText1")) aboutName = name->text().toStdString();
            aboutCut = kavox::testsupport::DescribeCutTexts(kavox::testsupport::FindCutTexts(box));
            box->done(1);
        };
        QTimer::singleShot(0, inspect);
        form.findChild<QAction*>("AboutItem")->trigger();
        EXPECT_EQ(aboutName, c.aboutName);
        EXPECT_EQ(aboutCut, "") << "About box";

        // The close stops the UDP poll threads under its wait window.
        WaitWindowSpy spy;
        form.FormClose(false);
        EXPECT_EQ(form.udpLines(), nullptr);
        const std::vector<std::string> waited =
            c.udpThreads > 0 ? std::vector<std::string>{"Завершение опроса устройств..."} : std::vector<std::string>{};
        EXPECT_EQ(spy.labels, waited);
    }
};

}  // namespace

TEST_F(MainFormEditions, MenusAndPollingFollowTheEditionAndVersion) {
    for (const Case& c : kCases)
        if (!c.bridge) check(c);
}

// The bridge cases: this program again, in a child that sees the simulator's bridge folder.
TEST_F(MainFormEditions, MenusAndPollingBehindTheBridge) {
    if (const char* which = std::getenv(kChildCase)) {
        check(kCases[std::atoi(which)]);
        return;
    }
    const std::string bridges = root_ + "/bridges";
    std::filesystem::create_directories(bridges);
    const std::string line = root_ + "/channel1.txt";
    std::ofstream(line) << "ulmen3 1\ndev 1 1\n";
    testutil::ChildProcess sim;
    ASSERT_TRUE(sim.start(DEVSIM_BRIDGE_PATH, {"--dir", bridges, "--serial", "0=123456789A", "--line", "0:1=" + line}, {}));
    ASSERT_EQ(sim.readLine(), std::optional<std::string>("ready"));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        if (!kCases[i].bridge) continue;
        SCOPED_TRACE(kCases[i].name);
        testutil::ChildProcess child;
        ASSERT_TRUE(child.start(std::filesystem::read_symlink("/proc/self/exe").string(), {"--gtest_filter=MainFormEditions.MenusAndPollingBehindTheBridge"},
                                {"SERBRIDGE_DIR=" + bridges, std::string(kChildCase) + "=" + std::to_string(i)}));
        const auto out = child.readAll(40000);
        const int status = child.wait(20000);
        std::string text;
        for (const auto& l : out) text += l + "\n";
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    }
    sim.kill();
}
