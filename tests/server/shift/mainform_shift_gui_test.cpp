// The main window's alarm reset, alarm sound and new shift in the test process, offscreen: a
// Brisa-M processing unit simulated on a pseudo-terminal line (real clock), a real integration
// client on 127.0.0.1, a recording sound seam, and a clock under the test's control for the new
// shift at the set time.
#include "tests/server/integration/tcptestutil.h"
#include "tests/server/startup/mainformfixture.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "common/areas/areas.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/installkey.h"
#include "server/ui/mainform.h"
#include "tools/devsim/core/simulator.h"
#include "tools/devsim/kavo/kavoline.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using kavox::server::TMainForm;
namespace kavo = kavox::devsim::kavo;

namespace {

constexpr int kLine = 3;  // the simulated Kavo line (COM3)
constexpr int kUnitAddress = 5;
constexpr int kAlarmTriggered = 20, kNorm = 1;

using kavox::testsupport::freeLowPort;

class MainFormShift : public kavox::testsupport::MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        kavox::SetSound(&sound_);
    }
    void TearDown() override {
        kavox::SetSound(nullptr);
        MainFormFixture::TearDown();
    }
    void writeIni(const std::string& utf8) const {
        std::ofstream(home_ + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(utf8);
    }
    static QTreeWidgetItem* itemOf(QTreeWidget* tree, int node) {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == node) return *it;
        return nullptr;
    }
    kavox::RecordingSound sound_;
};

}  // namespace

// The unit's section latched in alarm is reported afresh after each reset (from a client, then
// from the window), the TV outputs and the camera reaction's plan icon are cleared, the sound
// goes on until the sound reset, and the reset buttons stay pressed until the next tick.
TEST_F(MainFormShift, AlarmResetFromAClientOrTheWindowReportsTheUnitAfreshAndOnlyTheSoundResetSilencesIt) {
    // The real clock: the unit's set-up frame at start waits for its answer in real time.
    kavox::SetClock(nullptr);
    kavox::devsim::Simulator sim(home_);
    auto& line = sim.addLine(kLine, std::make_unique<kavo::KavoLine>());
    kavo::DeviceScript unit;
    ASSERT_FALSE(kavo::ApplyOption("kind brisam", unit));
    ASSERT_FALSE(kavo::ApplyOption("ack all", unit));  // the set-up frame at start is taken
    line.setDevice(kUnitAddress, unit);
    auto option = [&](const std::string& o) {
        line.editDevice(kUnitAddress, [&](kavo::DeviceScript& s) { EXPECT_FALSE(kavo::ApplyOption(o, s)) << o; });
    };
    sim.start();
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    writeIni("[PARAMS]\r\nPlanType=2\r\nSoundType=0\r\n[Kavo]\r\nKavoPortSpeed3=9600\r\n"
             "[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n[TREE]\r\nCount=5\r\n"
             "[Obj_1]\r\nType=26\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nName=БОД 5\r\n"
             "[Obj_2]\r\nType=27\r\nNum1=5\r\nNum2=100\r\nNum3=3\r\nLevel=2\r\nName=Участок 1\r\n"
             "[Obj_3]\r\nType=28\r\nNum1=5\r\nNum2=100\r\nNum3=3\r\nLevel=3\r\nName=ДД 1\r\n"
             "[Obj_4]\r\nType=28\r\nNum1=5\r\nNum2=101\r\nNum3=3\r\nLevel=3\r\nName=ДД 2\r\n"
             "[Obj_5]\r\nType=32\r\nNum1=1\r\nLevel=1\r\nName=Камера 1\r\nIconVisible=1\r\n");
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    const auto& image = *form.areas().OprosMap;
    const auto section = [&] { return image.SectionStates[kLine - 1][0]; };
    ASSERT_TRUE(testutil::pumpUntil([&] { return section() == kNorm; }, 20000)) << section();
    const std::string alarmWave = home_ + "Icons/alarm.wav";

    // The camera reaction's icon is shown on the plan until the reset.
    auto* tree = form.findChild<QTreeWidget*>("ObjTree");
    auto clickCamera = [&] {
        tree->setCurrentItem(itemOf(tree, 5));
        form.ObjTreeClick();
        return form.areas().CfgMap->IconVisible;
    };
    EXPECT_EQ(clickCamera(), 1);

    // An alarm of the unit's detection unit 2, which then goes quiet: the section stays latched.
    auto alarmAndQuiet = [&] {
        option("unit 1 01");
        ASSERT_TRUE(testutil::pumpUntil([&] { return section() == kAlarmTriggered; }, 20000));
        option("unit 1 00");
        testutil::pumpFor(500);
        ASSERT_EQ(section(), kAlarmTriggered);
    };
    alarmAndQuiet();
    EXPECT_EQ(form.soundLevel(), 1);
    form.SoundTimerTimer();
    EXPECT_EQ(sound_.looping, alarmWave);
    form.deviceTables()->VoskelSys->SetOutput(7, true);

    // A client's reset: event 1903, the image emptied and the section reported afresh in norm.
    testutil::Client client(static_cast<uint16_t>(port));
    client.send("<KavoPlusPacket type=\"AlarmsReset\"></KavoPlusPacket>");
    ASSERT_TRUE(testutil::pumpUntil([&] {
        const auto e = events();
        return std::find(e.begin(), e.end(), 1903) != e.end();
    }));
    ASSERT_TRUE(testutil::pumpUntil([&] { return section() == kNorm; }, 20000)) << section();
    EXPECT_EQ(form.deviceTables()->VoskelSys->OutputOn(7), 0);
    EXPECT_EQ(clickCamera(), 0);
    EXPECT_FALSE(form.journal().AlarmFlag);
    // The reset leaves the sound: the next tick keeps the loop going.
    EXPECT_EQ(form.soundLevel(), 1);
    sound_.calls.clear();
    form.SoundTimerTimer();
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"loop " + alarmWave}));
    EXPECT_EQ(sound_.looping, alarmWave);

    // The window's reset: event 903, its button pressed until the next tick.
    alarmAndQuiet();
    auto* resetButton = form.findChild<QAction*>("ToolButton2");
    ASSERT_NE(resetButton, nullptr);
    resetButton->trigger();
    EXPECT_EQ(events().back(), 903);
    EXPECT_TRUE(resetButton->isChecked());
    ASSERT_TRUE(testutil::pumpUntil([&] { return section() == kNorm; }, 20000)) << section();
    form.SoundTimerTimer();
    EXPECT_FALSE(resetButton->isChecked());

    // The sound reset stops the loop; the ticks after it are silent.
    auto* soundReset = form.findChild<QAction*>("ToolButton1");
    ASSERT_NE(soundReset, nullptr);
    sound_.calls.clear();
    soundReset->trigger();
    EXPECT_EQ(form.soundLevel(), 0);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(sound_.looping.empty());
    EXPECT_TRUE(soundReset->isChecked());
    form.SoundTimerTimer();
    form.SoundTimerTimer();
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(soundReset->isChecked());

    // The alarm sound's button: level 1, event 905, the loop at the next tick.
    auto* soundSet = form.findChild<QAction*>("ToolButton3");
    ASSERT_NE(soundSet, nullptr);
    soundSet->trigger();
    EXPECT_EQ(events().back(), 905);
    form.SoundTimerTimer();
    EXPECT_EQ(sound_.looping, alarmWave);
    form.FormClose(false);
}

// The daily new shift at 00:05 with the clock moved across midnight: nothing before the time,
// nothing at the time exactly, the shift at the first tick after it (no question, no log-in,
// events 903 and 902 under the operator on duty), the backup started, and the next one due the
// day after.
TEST_F(MainFormShift, NewShiftStartsAtTheSetTimeAcrossMidnight) {
    writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nAutoDbStart=1\r\nAutoDbStartHour=0\r\nAutoDbStartMinute=5\r\n");
    std::ofstream(home_ + "backup.lst") << "kavox.ini\n";
    const double day = 46000;
    clock_.setNow(day + 0.5);  // noon
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    const double due = day + 1 + 5.0 / (24 * 60);
    EXPECT_NEAR(form.nextAutoDbStart(), due, 1e-9);
    EXPECT_EQ(events(), (std::vector<int>{900, 902}));

    for (const double now : {day + 23.99 / 24, due}) {
        clock_.setNow(now);
        form.SoundTimerTimer();
        EXPECT_EQ(events(), (std::vector<int>{900, 902})) << now;
    }
    EXPECT_TRUE(launcher_.starts.empty());

    clock_.setNow(due + 0.5 / 86400);
    form.SoundTimerTimer();
    EXPECT_EQ(events(), (std::vector<int>{902}));
    EXPECT_NEAR(form.nextAutoDbStart(), due + 1, 1e-9);
    ASSERT_EQ(launcher_.starts.size(), 1u);
    EXPECT_EQ(launcher_.starts[0].program, "/bin/sh");
    EXPECT_EQ(launcher_.starts[0].args, (std::vector<std::string>{home_ + "backup.sh"}));
    const std::string script = kavox::testsupport::readFile(home_ + "backup.sh");
    EXPECT_NE(script.find("config_$n.7z\" @\"$LST\""), std::string::npos) << script;
    EXPECT_NE(script.find("done <backup.lst"), std::string::npos) << script;
    EXPECT_EQ(script.find("mariadb-dump"), std::string::npos) << "no journal database, no dump";

    // The next tick of the same night starts nothing more; the next night's does.
    clock_.setNow(due + 60.0 / 86400);
    form.SoundTimerTimer();
    EXPECT_EQ(launcher_.starts.size(), 1u);
    clock_.setNow(due + 1 + 1.0 / 86400);
    form.SoundTimerTimer();
    EXPECT_EQ(launcher_.starts.size(), 2u);
    EXPECT_EQ(events(), (std::vector<int>{902}));
    form.FormClose(false);
}

// A new shift from the menu with operators in use: the next operator logs in; a failed log-in
// keeps the operator on duty and starts no shift (the alarm reset stays done). At the set time
// nobody is asked and the operator on duty stays.
TEST_F(MainFormShift, ANewShiftFromTheMenuLogsTheNextOperatorInAndAFailedLogInStartsNone) {
    std::string key, error;
    ASSERT_TRUE(kavox::EnsureScrambleKey(home_, key, &error)) << error;
    const auto scrambled = [&](const char* pw) {
        return kavox::text::toUtf8(kavox::EncodeScrambled(kavox::text::toCp1251(pw), key));
    };
    writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nAutoDbStart=1\r\nAutoDbStartHour=6\r\n"
             "[OPERATORS]\r\nUse=1\r\nCount=2\r\n"
             "[Operator_0]\r\nFN=Петров\r\nN1=Пётр\r\nN2=(null)\r\nPW=" + scrambled("смена") + "\r\n"
             "[Operator_1]\r\nFN=Иванов\r\nN1=Иван\r\nN2=Ильич\r\nPW=" + scrambled("тайна") + "\r\n");
    kavox::testsupport::ScriptedLogin login;
    kavox::startup::SetOperatorLogin(&login);
    login.answer = {0, "тайна"};  // items sorted: Иванов first
    const double day = 46000;
    clock_.setNow(day + 0.5);
    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    auto* caption = form.findChild<QLabel*>("StaticText29");
    EXPECT_EQ(caption->text().toStdString(), "Оператор: Иванов Иван Ильич");

    // A wrong password: the box, Иванов stays on duty, the old shift table goes on.
    const std::string question = "Начать новую смену?";
    login.answer = {1, "тайна"};
    prompt_.expect(question, kavox::PromptButton::Ok, "Предупреждение")
        .expect("Ошибка выбора оператора комплекса!", kavox::PromptButton::Ok, "Ошибка");
    form.NewShift(false, false);
    EXPECT_EQ(events(), (std::vector<int>{900, 902, 903}));
    EXPECT_EQ(form.startup().OperatorFn, "Иванов");
    EXPECT_EQ(caption->text().toStdString(), "Оператор: Иванов Иван Ильич");
    EXPECT_TRUE(launcher_.starts.empty());

    // Петров logs in: a fresh table under his name, then the backup.
    login.answer = {1, "смена"};
    prompt_.expect(question, kavox::PromptButton::Ok, "Предупреждение");
    form.NewShift(false, false);
    EXPECT_EQ(events(), (std::vector<int>{902}));
    EXPECT_EQ(form.startup().OperatorFn, "Петров");
    EXPECT_EQ(caption->text().toStdString(), "Оператор: Петров Пётр");
    EXPECT_EQ(launcher_.starts.size(), 1u);

    // At 06:00 the next morning: no question, no log-in, Петров stays.
    const int asked = login.asked;
    clock_.setNow(day + 1 + 6.0 / 24 + 1.0 / 86400);
    form.SoundTimerTimer();
    EXPECT_EQ(login.asked, asked);
    EXPECT_EQ(events(), (std::vector<int>{902}));
    EXPECT_EQ(form.startup().OperatorFn, "Петров");
    EXPECT_EQ(launcher_.starts.size(), 2u);
    form.FormClose(false);
    kavox::startup::SetOperatorLogin(nullptr);
}
