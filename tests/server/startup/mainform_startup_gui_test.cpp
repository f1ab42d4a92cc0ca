// The main window's start-up and close in the test process, offscreen, with scripted prompts and
// log-in, a recording process launcher and a clock whose waits pass at once; its journal view and
// video link with a real client on 127.0.0.1.
#include "tests/server/integration/tcptestutil.h"
#include "tests/server/startup/mainformfixture.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"
#include "common/areas/planareas.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/installkey.h"
#include "server/integration/videolink.h"
#include "server/journal/recorder.h"
#include "server/journal/shifttable.h"
#include "server/ui/journalview.h"
#include "server/ui/mainform.h"
#include "common/ui/messageboxprompt.h"
#include "common/paths.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "common/sharedarea.h"
#include "server/startup/login.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHostInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kavox::PromptButton;
using kavox::server::TJournalView;
using kavox::server::TMainForm;

namespace {

using kavox::testsupport::freeLowPort;

std::string kavoPortText(int n) {
    const std::string c = "COM" + std::to_string(n);
    return "Ошибка открытия порта " + c +
           ", к которому подключен канал Kavo+!\n\n\"Прервать\" - завершить работу и "
           "выйти из программы.\n\"Повтор\" - повторить попытку открытия порта " +
           c +
           ".\n\"Пропустить\" - отменить "
           "опрос датчиков порту " +
           c;
}

using kavox::testsupport::ScriptedLogin;

class MainFormStartup : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        kavox::startup::SetOperatorLogin(&login_);
    }
    void TearDown() override {
        kavox::startup::SetOperatorLogin(nullptr);
        MainFormFixture::TearDown();
    }
    void writeIni(const std::string& utf8) const { writeFile("kavox.ini", utf8); }
    void writeFile(const std::string& name, const std::string& utf8) const {
        std::ofstream(home_ + name, std::ios::binary) << kavox::text::toCp1251(utf8);
    }
    std::vector<std::string> askedTexts() const {
        std::vector<std::string> t;
        for (const auto& r : prompt_.asked())
            t.push_back(r.text);
        return t;
    }

    // Kavo line 4 (COM4) with a sensor at address 5 that answers its poll; the simulator started.
    static void addAnsweringSensor(kavox::devsim::Simulator& sim) {
        auto& line = sim.addLine(4, std::make_unique<kavox::devsim::kavo::KavoLine>());
        kavox::devsim::kavo::DeviceScript sensor;
        ASSERT_FALSE(kavox::devsim::kavo::ApplyOption("reply 22 31 12 80 01", sensor));
        line.setDevice(5, sensor);
        sim.start();
    }

    ScriptedLogin login_;
};

TEST_F(MainFormStartup, OperatorLogInSetsTheOperatorOrEndsTheStart) {
    std::string key, error;
    ASSERT_TRUE(kavox::EnsureScrambleKey(home_, key, &error)) << error;
    const std::string pw = kavox::text::toUtf8(kavox::EncodeScrambled(kavox::text::toCp1251("тайна"), key));
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[OPERATORS]\r\nUse=1\r\nCount=2\r\n[Operator_0]\r\nFN=Петров\r\nN1=Пётр\r\n"
        "N2=(null)\r\nPW=x\r\n[Operator_1]\r\nFN=Иванов\r\nN1=Иван\r\nN2=Ильич\r\nPW=" +
        pw + "\r\n");
    struct Case {
        kavox::startup::LoginChoice choice;
        bool running;
    };
    for (const Case& c : {Case{{0, "тайна"}, true}, Case{{0, "ТАЙНА"}, false}, Case{{1, "тайна"}, false}}) {
        login_.answer = c.choice;
        if (!c.running) prompt_.expect("Ошибка выбора оператора комплекса!", PromptButton::Ok, "Ошибка");
        TMainForm form;
        EXPECT_EQ(login_.offered, (std::vector<std::string>{"Иванов Иван Ильич", "Петров Пётр"}));
        EXPECT_EQ(login_.caption, "Выбор оператора комплекса");
        EXPECT_EQ(form.startup().Running, c.running);
        if (c.running) {
            EXPECT_EQ(form.startup().OperatorFn, "Иванов");
            EXPECT_EQ(form.findChild<QLabel*>("StaticText29")->text().toStdString(), "Оператор: Иванов Иван Ильич");
            form.FormClose(false);
        }
    }
    // Only the successful start recorded events (900, 902, then 903 and 901 at its close).
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 903, 901}));
}

TEST_F(MainFormStartup, PlanProgramStartsFromTheProgramFolder) {
    for (int planType : {0, 1, 2}) {
        SCOPED_TRACE(planType);
        writeIni("[PARAMS]\r\nPlanType=" + std::to_string(planType) + "\r\n");
        launcher_.starts.clear();
        const uint32_t before = clock_.tickMs();
        TMainForm form;
        ASSERT_TRUE(form.startup().Running) << (askedTexts().empty() ? "" : askedTexts().back());
        const uint32_t waited = clock_.tickMs() - before;
        if (planType == 2) {
            EXPECT_TRUE(launcher_.starts.empty());
        } else {
            ASSERT_EQ(launcher_.starts.size(), 1u);
            EXPECT_EQ(launcher_.starts[0].program, home_ + (planType == 0 ? "wardmap" : "wardview"));
            EXPECT_TRUE(launcher_.starts[0].args.empty());
        }
        // Only the graphical module holds the start-up for 1.5 s.
        if (planType == 1) {
            EXPECT_GE(waited, 1500u);
        } else {
            EXPECT_LT(waited, 1500u);
        }
        form.FormClose(false);
    }
}

TEST_F(MainFormStartup, PlanWindowClickSelectsTheObject) {
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=2\r\n[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Север\r\n"
        "[Obj_2]\r\nType=111\r\nNum1=6\r\nNum3=3\r\nLevel=2\r\nName=Мирта\r\nIconVisible=1\r\n");
    prompt_.expect(kavoPortText(3), PromptButton::Ignore);  // the missing port of line 3 (skipped)
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);

    // The plan window's side of the mailboxes, mapped as the plan program maps them.
    kavox::SharedArea planArea, cfgArea;
    ASSERT_TRUE(planArea.open(kavox::areas::kPlanAreaName, kavox::areas::kMailboxAreaBytes));
    ASSERT_TRUE(cfgArea.open(kavox::areas::kCfgAreaName, kavox::areas::kMailboxAreaBytes));
    auto& plan = *static_cast<kavox::areas::TOutObj*>(planArea.data());
    const auto& cfg = *static_cast<const kavox::areas::TOutObj*>(cfgArea.data());

    kavox::areas::reportIconClick(plan, "img_111_6_0_3");
    form.CfgTimerTimer();
    EXPECT_EQ(kavox::areas::loadCode(cfg.Command), kavox::areas::kCmdAcknowledge);
    EXPECT_EQ(kavox::areas::readText(cfg.IconName), "img_111_6_0_3");
    EXPECT_EQ(cfg.IconVisible, 1);
    EXPECT_EQ(kavox::areas::readText(cfg.StatusText).rfind("Мирта", 0), 0u);
    const auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Мирта");

    // The plan window echoes the acknowledgement; the server's code goes back to 0.
    kavox::areas::storeCode(plan.Command, kavox::areas::kCmdAcknowledge);
    form.CfgTimerTimer();
    EXPECT_EQ(kavox::areas::loadCode(cfg.Command), kavox::areas::kCmdNone);

    // A click on an icon of no configured object answers without selecting anything else.
    kavox::areas::reportIconClick(plan, "img_1_99_0_99");
    form.CfgTimerTimer();
    EXPECT_EQ(kavox::areas::loadCode(cfg.Command), kavox::areas::kCmdAcknowledge);
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Мирта");
    form.FormClose(false);
}

// Line 4 has its port (a simulated line with a sensor answering 0x31 "on, quiet"); line 3 has
// none. The sensor of line 3 is recorded as lost at start; line 4's timer polls its sensor
// into norm; the confirmed close deletes the timers.
TEST_F(MainFormStartup, KavoLinesArePolledByTheirTimers) {
    kavox::devsim::Simulator sim(home_);
    ASSERT_NO_FATAL_FAILURE(addAnsweringSensor(sim));
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[Kavo]\r\nKavoPortSpeed4=9600\r\n[TREE]\r\nCount=2\r\n"
        "[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=4\r\nLevel=1\r\nName=Мирта\r\n"
        "[Obj_2]\r\nType=1\r\nNum1=2\r\nNum3=3\r\nLevel=1\r\nName=Сорен\r\n");
    prompt_.expect(kavoPortText(3), PromptButton::Ignore);
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    const auto& image = *form.areas().OprosMap;
    EXPECT_EQ(image.LineStates[2][1][0], 10);
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 10}));
    const auto* polled = form.findChild<QTimer*>("KavoPollTimer3");
    const auto* skipped = form.findChild<QTimer*>("KavoPollTimer2");
    ASSERT_NE(polled, nullptr);
    ASSERT_NE(skipped, nullptr);
    EXPECT_TRUE(polled->isActive());
    EXPECT_EQ(polled->interval(), 50);
    EXPECT_FALSE(skipped->isActive());
    EXPECT_EQ(form.startup().PollTimerCount, 1);
    for (int i = 0; i < 300 && image.LineStates[3][4][0] != 1; ++i) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    EXPECT_EQ(image.LineStates[3][4][0], 1);
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 10, 1}));
    // A declined close leaves the polling on; the confirmed one deletes the timers.
    prompt_.expect("Завершить работу и выйти из программы?", PromptButton::No);
    EXPECT_FALSE(form.FormClose(true));
    EXPECT_TRUE(polled->isActive());
    form.FormClose(false);
    EXPECT_EQ(form.findChild<QTimer*>("KavoPollTimer3"), nullptr);
}

// A configuration cut short, with an address outside the tables, starts and is polled; a real box
// says so once, and the sensor is polled while the box is still open.
TEST_F(MainFormStartup, ADamagedConfigurationIsSaidOnceInABoxThatHoldsNothingUp) {
    kavox::devsim::Simulator sim(home_);
    ASSERT_NO_FATAL_FAILURE(addAnsweringSensor(sim));
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[Kavo]\r\nKavoPortSpeed4=9600\r\n[TREE]\r\nCount=4\r\n"
        "[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=4\r\nLevel=1\r\nName=Мирта\r\n"
        "[Obj_2]\r\nType=1\r\nNum1=102\r\nNum3=4\r\nLevel=1\r\nName=Сорен\r\n");
    kavox::ui::MessageBoxPrompt boxes;
    kavox::SetPrompt(&boxes);
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    const auto& image = *form.areas().OprosMap;
    auto notices = [] {
        std::vector<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out.push_back(box);
        return out;
    };
    for (int i = 0; i < 300 && (notices().empty() || image.LineStates[3][4][0] != 1); ++i) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    kavox::SetPrompt(&prompt_);
    const auto shown = notices();
    ASSERT_EQ(shown.size(), 1u) << "said once";
    QMessageBox* notice = shown[0];
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is not modal";
    EXPECT_EQ(image.LineStates[3][4][0], 1) << "polled while the box is open";
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Предупреждение"));
    const std::string text = notice->text().toStdString();
    for (const char* part : {"указано объектов: 4, из них без своего раздела или с пустым разделом: 2 (первый — [Obj_3])",
                             "адресом вне таблиц устройств (например, адрес Kavo больше 101): 1 (первый — [Obj_2])",
                             "Восстановите файл из резервной копии или сохраните конфигурацию заново программой настройки"})
        EXPECT_NE(text.find(part), std::string::npos) << text;
    const auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    ASSERT_NE(tree, nullptr);
    int nodes = 0;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) ++nodes;
    EXPECT_EQ(nodes, 5) << "the reader still refuses nothing: the root and four objects";
    notice->close();
    form.FormClose(false);
}

TEST_F(MainFormStartup, CloseIsRefusedOrDeclinedAndOnlyAConfirmedCloseStops) {
    // A comment-bound row without its required reason, left by the last run.
    fs::create_directories(home_ + "AppData");
    {
        kavox::journal::ShiftTable t;
        ASSERT_TRUE(t.open(home_ + "AppData/"));
        kavox::journal::ShiftRow r;
        r.Type = 2;
        t.append(r);
    }
    writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nP1=1\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    prompt_.expect("Есть не обработанные события! Программа не может быть закрыта.", PromptButton::Ok, "Ошибка");
    EXPECT_FALSE(form.FormClose(true));
    EXPECT_TRUE(form.journal().UnprocessedEvents);
    EXPECT_EQ(events(), (std::vector<int>{2, 900, 903}));

    // The reason given: the next close asks, and No keeps the server running.
    {
        kavox::journal::ShiftTable t;
        ASSERT_TRUE(t.open(home_ + "AppData/"));
        t.database().exec("UPDATE Today SET Comment='причина' WHERE Type=2");
    }
    prompt_.expect("Завершить работу и выйти из программы?", PromptButton::No, "Предупреждение");
    EXPECT_FALSE(form.FormClose(true));
    prompt_.expect("Завершить работу и выйти из программы?", PromptButton::Yes, "Предупреждение");
    EXPECT_TRUE(form.FormClose(true));
    EXPECT_EQ(events(), (std::vector<int>{2, 900, 903, 903, 903, 901}));
    for (const char* ext : {".gs1", ".gs2"}) {
        std::ifstream in(home_ + kavox::ProgramName() + ext);
        std::string s;
        std::getline(in, s);
        EXPECT_EQ(s, "CLOSE") << ext;
    }
    EXPECT_EQ(form.areas().OprosMap, nullptr);
}

TEST_F(MainFormStartup, DamagedShiftTableIsReplacedAndAPortInUseSwitchesTheServersOff) {
    fs::create_directories(home_ + "AppData");
    std::ofstream(home_ + "AppData/Today.Db", std::ios::binary) << std::string(4096, '\x5a');
    // A listener that holds the integration port already.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    for (int p = 5000 + ::getpid() % 4000; p < 9999 && port == 0; ++p) {
        a.sin_port = htons(static_cast<uint16_t>(p));
        if (::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(holder, 1) == 0) port = p;
    }
    ASSERT_GT(port, 0);
    writeIni("[PARAMS]\r\nPlanType=2\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n");
    prompt_.expect("Ошибка создания баз данных!", PromptButton::Ok, "Ошибка")
        .expect("Ошибка определения сетевых параметров. Запуск сервера невозможен!", PromptButton::Ok, "Ошибка");
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Running);
        EXPECT_FALSE(form.settings().IntegrationUse);
        form.FormClose(false);
    }
    ::close(holder);
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 903, 901}));  // a new, empty table
}

TEST_F(MainFormStartup, LomarMUlmenWithoutItsBridgeIsReportedAndStartsWithoutBlockLines) {
    // Edition 2 by its marker file; the bridge folder holds no device.
    std::ofstream(home_ + "lomarmulmen.ver") << "";
    fs::create_directories(root_ + "/bridges");
    ::setenv("SERBRIDGE_DIR", (root_ + "/bridges").c_str(), 1);
    writeIni("[PARAMS]\r\nPlanType=2\r\n[LOMARMULMEN]\r\nSerNum=12 34 56 78 9A\r\nTimeout=100\r\n");
    prompt_.expect("Не найдено устройство Nuvik-U485 с серийным номером: 12 34 56 78 9A", PromptButton::Ok,
                   "Поиск устройств Nuvik-U485");
    const uint32_t before = clock_.tickMs();
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Running);
        EXPECT_EQ(form.startup().Edition, 2);
        EXPECT_EQ(form.startup().BridgeDevice, -1);
        form.FormClose(false);
    }
    ::unsetenv("SERBRIDGE_DIR");
    EXPECT_GE(clock_.tickMs() - before, 1200u);  // 4 devices x 3 queries, 100 ms before each
}

TEST_F(MainFormStartup, WindowLayoutAndGuardTourMarksAreRestoredAndWrittenBack) {
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Группа\r\n"
        "Metka=1\r\nMetka1Time_0=9\r\nMetka1Time_1=30\r\nKeep=me\r\n");
    {
        TMainForm form;  // no layout file: maximised
        ASSERT_TRUE(form.startup().Running);
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        form.FormClose(false);
    }
    // The close wrote the marks into the object's own section and kept its other keys.
    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(home_ + "kavox.ini"));
    EXPECT_EQ(ini.readInteger("Obj_1", "Metka1Time_0", -1), 9);
    EXPECT_EQ(ini.readInteger("Obj_1", "Metka1Time_1", -1), 30);
    EXPECT_EQ(ini.readInteger("Obj_1", "MetkaDopuskTime_1", -1), 1);
    EXPECT_EQ(ini.readString("Obj_1", "Keep", ""), "me");
    ASSERT_TRUE(fs::exists(home_ + "wardcore.ini"));

    // A stored width of 50 opens 100 pixels wide at the stored place.
    std::ofstream(home_ + "wardcore.ini", std::ios::binary)
        << "[MAINFORM]\r\nMainFormLeft=30\r\nMainFormTop=40\r\nMainFormWidth=50\r\nMainFormHeight=300\r\n";
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.geometry().width(), 100);
    EXPECT_EQ(form.geometry().height(), 300);
    form.FormClose(false);
}

TEST_F(MainFormStartup, AlarmResetClearsTheStateImageAndAConfirmedCloseStopsEveryTimer) {
    const int port = freeLowPort();
    writeIni("[PARAMS]\r\nPlanType=2\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto panel = [&](int i) {
        return form.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text().toStdString();
    };
    EXPECT_EQ(panel(0), "MySQL: -");
    EXPECT_EQ(panel(1), "LOMAR-M-TV: -");
    EXPECT_EQ(panel(2),
              "iServer: " + QHostInfo::localHostName().toStdString() + ":" + std::to_string(port) + " Клиентов: 0");
    kavox::SharedArea area;
    ASSERT_TRUE(area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes));
    auto& image = *static_cast<kavox::areas::TOprosImage*>(area.data());
    kavox::areas::storeLineState(image, 255, 100, 11, 8);
    kavox::areas::storeBlockOutput(image, 3, 127, 5, 2);
    kavox::areas::storeSectionState(image, 0, 3, 1);
    kavox::areas::setResetFlag(image, false);

    form.ResetAlarms(true);
    EXPECT_EQ(kavox::areas::lineState(image, 255, 100, 11), 0);
    EXPECT_EQ(kavox::areas::blockOutput(image, 3, 127, 5), 0);
    EXPECT_EQ(kavox::areas::sectionState(image, 0, 3), 0);
    EXPECT_TRUE(kavox::areas::resetFlagSet(image));
    EXPECT_TRUE(kavox::areas::serverRunning(image));
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 1903}));

    const auto timers = form.findChildren<QTimer*>();
    EXPECT_GE(timers.size(), 11);
    EXPECT_TRUE(form.findChild<QTimer*>("CfgTimer")->isActive());
    EXPECT_TRUE(form.FormClose(false));
    for (const QTimer* t : form.findChildren<QTimer*>())
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    EXPECT_FALSE(kavox::areas::serverRunning(image));
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 1903, 903, 901}));
}

// Answers like the scripted prompt, but a stop signal arrives while the box with stopText is open
// (the box's own event loop serves it).
class SignalDuringBox : public kavox::Prompt {
public:
    SignalDuringBox(kavox::Prompt& inner, std::string stopText) : inner_(inner), stopText_(std::move(stopText)) {}
    PromptButton ask(const kavox::PromptRequest& r) override {
        if (r.text == stopText_) {
            ::raise(SIGTERM);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return inner_.ask(r);
    }

private:
    kavox::Prompt& inner_;
    std::string stopText_;
};

TEST_F(MainFormStartup, StopSignalDuringABoxClosesTheServerOnce) {
    // During the close question: the signal's close runs; the answer that follows changes nothing.
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=7\r\n"
        "Level=1\r\nName=Датчик\r\n");
    SignalDuringBox atQuestion(prompt_, "Завершить работу и выйти из программы?");
    kavox::SetPrompt(&atQuestion);
    prompt_.expect(kavoPortText(7), PromptButton::Ignore);
    {
        TMainForm form;
        ASSERT_TRUE(form.startup().Running);
        prompt_.expect("Завершить работу и выйти из программы?", PromptButton::No);
        EXPECT_TRUE(form.FormClose(true));
    }
    // The sensor of the line whose port failed is recorded as lost (10) before the question.
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 10, 903, 903, 901}));

    // During a box of the start-up: the box returns, start-up ends through its failure path and
    // closes what had started (901, areas released), with no further box and no alarm reset.
    SignalDuringBox atPort(prompt_, kavoPortText(7));
    kavox::SetPrompt(&atPort);
    prompt_.expect(kavoPortText(7), PromptButton::Ignore);
    {
        TMainForm form;
        EXPECT_FALSE(form.startup().Running);
        EXPECT_TRUE(form.startup().Ended);
        EXPECT_TRUE(form.startup().Stopped);
        EXPECT_EQ(form.areas().OprosMap, nullptr);
        EXPECT_EQ(events(), (std::vector<int>{900, 902, 10, 903, 903, 901, 900, 10, 901}));
        for (const QTimer* t : form.findChildren<QTimer*>())
            EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    }
    kavox::SetPrompt(&prompt_);
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 10, 903, 903, 901, 900, 10, 901}));

    // During the log-in dialog of the first phase, before anything was recorded: nothing is
    // recorded, no box follows, and the last-alive files keep what they tell of the last run.
    writeIni("[PARAMS]\r\nPlanType=2\r\n[OPERATORS]\r\nUse=1\r\nCount=1\r\n[Operator_0]\r\nFN=Петров\r\nPW=x\r\n");
    const auto aliveBefore = fs::last_write_time(home_ + "test_mainform_startup.gs1");
    class SignalDuringLogin : public kavox::startup::OperatorLogin {
    public:
        kavox::startup::LoginChoice ask(const std::vector<std::string>&, const kavox::startup::LoginTexts&) override {
            ::raise(SIGTERM);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return {};
        }
    } atLogin;
    kavox::startup::SetOperatorLogin(&atLogin);
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Ended);
        EXPECT_TRUE(form.startup().Stopped);
    }
    kavox::startup::SetOperatorLogin(&login_);
    EXPECT_EQ(prompt_.asked().size(), 3u);  // the two port boxes and the close question only
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 10, 903, 903, 901, 900, 10, 901}));
    EXPECT_EQ(fs::last_write_time(home_ + "test_mainform_startup.gs1"), aliveBefore);
}

// A stop signal served inside a real box of the running server: the box is closed and the code
// that opened it finishes before the stop frees anything; the stop then runs once.
TEST_F(MainFormStartup, StopSignalInsideARunningBoxWaitsForTheBoxToReturn) {
    writeIni("[PARAMS]\r\nPlanType=2\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    kavox::ui::MessageBoxPrompt boxes;
    kavox::SetPrompt(&boxes);

    QEventLoop mainLoop;  // stands in for the program's main loop: a box runs one level deeper
    bool returned = false;
    std::vector<int> eventsAtReturn;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        kavox::ShowPrompt("Проверка", "Ошибка", kavox::PromptIcon::Error, kavox::kButtonsOk);
        returned = true;
        eventsAtReturn = events();
    });
    QTimer closed;  // ends the stand-in loop once the stop has released the areas
    QObject::connect(&closed, &QTimer::timeout, [&] {
        if (form.areas().OprosMap == nullptr) mainLoop.quit();
    });
    closed.start(20);
    QTimer::singleShot(10000, &mainLoop, &QEventLoop::quit);  // guard
    mainLoop.exec();
    kavox::SetPrompt(&prompt_);

    EXPECT_TRUE(returned);
    EXPECT_EQ(eventsAtReturn, (std::vector<int>{900, 902}));  // nothing of the stop ran under the box
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 903, 901}));
    EXPECT_EQ(form.areas().OprosMap, nullptr);
}

TEST_F(MainFormStartup, AbortOnAMissingKavoPortEndsTheStartAndClearsTheServerFlag) {
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=7\r\nLevel=1\r\n"
        "Name=Датчик\r\n");
    prompt_.expect(kavoPortText(7), PromptButton::Retry).expect(kavoPortText(7), PromptButton::Abort);
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Ended);
        EXPECT_FALSE(form.startup().Running);
    }
    ASSERT_EQ(prompt_.asked().size(), 2u);
    EXPECT_NE(prompt_.asked()[0].text.find("порта COM7"), std::string::npos);
    EXPECT_EQ(prompt_.asked()[0].buttons, kavox::kButtonsAbortRetryIgnore);
    kavox::SharedArea image;
    ASSERT_TRUE(image.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes));
    EXPECT_FALSE(kavox::areas::serverRunning(*static_cast<const kavox::areas::TOprosImage*>(image.data())));
}

QString cell(const TJournalView& view, int row, int column) {
    return view.model()->data(view.model()->index(row, column), Qt::DisplayRole).toString();
}

TEST_F(MainFormStartup, JournalViewShowsTheShiftTableAndEveryRowTheRecorderStores) {
    writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nP1=1\r\n");
    writeFile("comment.lst", "ложная тревога\r\nВетер\r\nживотное\r\n");
    // A language file with one grid title of its own; the other texts keep their defaults.
    writeFile("lang1.ini", "[MAINFORM]\r\nDBGrid1Columns3TitleCaption=Объект охраны\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* view = form.findChild<TJournalView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisibleTo(&form));

    // The start events are rows already; the language file titled the grid after it was built.
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->rowAt(0).row.Type, 900);
    EXPECT_EQ(view->model()->rowAt(1).row.Type, 902);
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Объект охраны");

    // The reason list, sorted without regard to case, fills the reason box.
    QStringList reasons;
    for (int i = 0; i < view->ComboBox3->count(); ++i)
        reasons << view->ComboBox3->itemText(i);
    EXPECT_EQ(reasons, (QStringList{"Ветер", "животное", "ложная тревога"}));

    // An alarm of a sensor (code 2, comment-bound) through the recorder: a new last row at once,
    // and the reason counter shows it.
    kavox::journal::EventArgs a;
    a.code = 2;
    a.devType = 1;
    a.num1 = 5;
    a.num3 = 3;
    a.name = "Ворота север";
    form.journal().Recorder->AddEvent(a);
    ASSERT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->rowAt(2).row.Type, 2);
    EXPECT_EQ(cell(*view, 2, kavox::server::kColName), "Ворота север");
    EXPECT_FALSE(view->model()->rowAt(2).row.Flag);
    EXPECT_TRUE(view->StaticText38->isVisibleTo(&form));
    EXPECT_EQ(view->StaticText38->text(), "1");

    // The alarm reset is a row of its own and acknowledges what needs no reason.
    form.ResetAlarms(false);
    ASSERT_EQ(view->model()->rowCount(), 4);
    EXPECT_EQ(view->model()->rowAt(3).row.Type, 903);
    EXPECT_TRUE(view->model()->rowAt(0).row.Flag);
    EXPECT_FALSE(view->model()->rowAt(2).row.Flag);  // still lacks its reason

    // The menu "Журнал": the journal's items, a separator and "Выход" (the print items only carry
    // their texts, hidden).
    auto* menu = form.findChild<QMenu*>("ZhurnalItems");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* act : menu->actions())
        if (act->isVisible())
            items << (act->isSeparator() ? QStringLiteral("-") : act->menu() ? act->menu()->objectName() : act->objectName());
    EXPECT_EQ(items, (QStringList{"ZhurnalToDbItem", "-", "DbItem", "-", "N20", "-", "ExitItem"}));
    EXPECT_EQ(menu->title(), "Журнал");

    form.FormClose(false);
    EXPECT_EQ(view->model()->rowAt(view->model()->rowCount() - 1).row.Type, 901);
}

TEST_F(MainFormStartup, AlarmResetEmptiesTheVideoLinkCameraSlotsAndTellsItsClients) {
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    // One video-link camera in the tree: the link sends camera packets.
    writeIni("[PARAMS]\r\nPlanType=2\r\n[LOMARMTV]\r\nUse=1\r\nPort=" + std::to_string(port) +
                               "\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=42\r\nNum1=1\r\nLevel=1\r\nName=Камера 1\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* server2 = form.findChild<kavox::integration::VideoLinkServer*>();
    ASSERT_NE(server2, nullptr);

    // Without a client the reset still empties the slots.
    server2->addCamera(1, 2, 3, "Камера 1");
    form.ResetAlarms(false);
    EXPECT_TRUE(server2->cameras()[0].empty());

    testutil::Client client(static_cast<uint16_t>(port));
    ASSERT_TRUE(testutil::pumpUntil([&] { return server2->connectionCount() == 1; }));
    server2->addCamera(1, 2, 3, "Камера 1");
    server2->addCamera(4, 5, 6, "Камера 2");
    form.KeepAliveTimerTimer();  // the camera packet goes out and waits for its echo
    ASSERT_FALSE(server2->lastPacket().empty());
    ASSERT_TRUE(testutil::pumpUntil([&] { return !client.received().empty(); }));
    client.received().clear();

    form.ResetAlarms(true);
    for (const auto& slot : server2->cameras())
        EXPECT_TRUE(slot.empty());
    EXPECT_TRUE(server2->lastPacket().empty());
    const std::string offText = "start  off finish";  // no camera group announced in this run
    ASSERT_TRUE(testutil::pumpUntil([&] { return client.received().size() >= offText.size(); }));
    testutil::pumpFor(50);
    EXPECT_EQ(client.received(), offText);
    form.FormClose(false);
}

TEST_F(MainFormStartup, NewShiftFromTheMenuOrAClientStartsAFreshShiftTable) {
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nP1=1\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* view = form.findChild<TJournalView*>();
    ASSERT_NE(view, nullptr);
    const std::string question = "Начать новую смену?";

    // Cancel changes nothing.
    prompt_.expect(question, PromptButton::Cancel, "Предупреждение");
    view->ZhurnalToDbItem->trigger();
    EXPECT_EQ(events(), (std::vector<int>{900, 902}));

    // A row still lacking its required reason stops a local new shift after the alarm reset.
    kavox::journal::EventArgs alarm;
    alarm.code = 2;
    alarm.devType = 1;
    alarm.name = "Ворота север";
    form.journal().Recorder->AddEvent(alarm);
    prompt_.expect(question, PromptButton::Ok, "Предупреждение")
        .expect("Не заполнены все обязательные поля в базе данных!", PromptButton::Ok, "Ошибка");
    view->ZhurnalToDbItem->trigger();
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 2, 903}));

    // A client's new shift asks nothing and goes on regardless: a fresh table with event 1902.
    testutil::Client client(static_cast<uint16_t>(port));
    client.send("<KavoPlusPacket type=\"Commands\"/> dbstart");
    ASSERT_TRUE(testutil::pumpUntil([&] { return events() == std::vector<int>{1902}; })) << events().size();
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->rowAt(0).row.Type, 1902);

    // Confirmed from the menu: the reset is recorded in the old table, the new one starts with 902.
    prompt_.expect(question, PromptButton::Ok, "Предупреждение");
    view->ZhurnalToDbItem->trigger();
    EXPECT_EQ(events(), (std::vector<int>{902}));
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->rowAt(0).row.Type, 902);
    form.FormClose(false);
}

TEST_F(MainFormStartup, JournalSizesOfTheLayoutFileAreAppliedAndSavedFromTheGrid) {
    writeIni("[PARAMS]\r\nPlanType=2\r\n");
    std::ofstream(home_ + "wardcore.ini", std::ios::binary)
        << "[MAINFORM]\r\nMainFormLeft=0\r\nMainFormTop=0\r\nMainFormWidth=1000\r\nMainFormHeight=600\r\n"
           "[SIZES]\r\nPanel1_Width=300\r\nFont=12\r\nCol3_Width=222\r\nCol7_Width=90\r\nCol8_Width=80\r\n";
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* view = form.findChild<TJournalView*>();
    ASSERT_NE(view, nullptr);
    const auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    EXPECT_EQ(view->DBGrid1->font().pointSize(), 12);
    EXPECT_EQ(tree->font().pointSize(), 12);
    // Not in the file: the form's width, scaled to the grid's font.
    EXPECT_EQ(view->DBGrid1->columnWidth(0), view->ScaledColumnWidth(50));
    EXPECT_EQ(view->DBGrid1->columnWidth(2), 222);
    EXPECT_EQ(view->DBGrid1->columnWidth(6), 90);
    EXPECT_TRUE(view->DBGrid1->isColumnHidden(7));  // the client's column, hidden by the language step

    // The operator's changes are what the close saves.
    form.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    EXPECT_EQ(form.findChild<QSplitter*>()->sizes().value(0), 300);
    view->N18Click();
    view->DBGrid1->setColumnWidth(3, 177);
    form.FormClose(false);
    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(home_ + "wardcore.ini"));
    EXPECT_EQ(ini.readInteger("SIZES", "Font", -1), 14);
    EXPECT_EQ(ini.readInteger("SIZES", "Col3_Width", -1), 222);
    EXPECT_EQ(ini.readInteger("SIZES", "Col4_Width", -1), 177);
    EXPECT_EQ(ini.readInteger("SIZES", "Col8_Width", -1), 80);
    EXPECT_EQ(ini.readInteger("SIZES", "Panel1_Width", -1), 300);
}

}  // namespace

// Real boxes, offscreen: the port box names its buttons in its text and carries exactly those
// names; every other standard button is Qt's own Russian one.
TEST_F(MainFormStartup, BoxButtonsCarryTheNamesTheTextGivesOrQtsRussianOnes) {
    ASSERT_TRUE(kavox::ui::InstallRussianTranslation());
    kavox::ui::MessageBoxPrompt boxes;
    kavox::SetPrompt(&boxes);
    writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=7\r\nNum3=7\r\nLevel=1\r\n"
        "Name=Датчик\r\n");
    // Reads the buttons of each box that opens and clicks the one named click.
    std::vector<std::vector<std::string>> seen;
    QString click;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        std::vector<std::string> texts;
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            texts.push_back(b->text().remove('&').toStdString());
            if (b->text().remove('&') == click) target = b;
        }
        std::sort(texts.begin(), texts.end());
        seen.push_back(texts);
        if (target) target->click();
    });
    reader.start(20);
    click = QStringLiteral("Пропустить");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    click = QStringLiteral("Нет");
    EXPECT_FALSE(form.FormClose(true));  // declined
    reader.stop();
    kavox::SetPrompt(&prompt_);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"Повтор", "Прервать", "Пропустить"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"Да", "Нет"}));
    EXPECT_TRUE(form.FormClose(false));
}
