// Whole-program tests of wardcore's entry: the built program runs offscreen with its program
// folder, runtime folder and prompt log in a temporary folder; every process started here is
// stopped by its process id.
#include "common/inifile.h"
#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using kavox::testsupport::builtProgram;

namespace {

// A program folder, a runtime folder and a prompt log of the test's own, for wardcore.
struct Sandbox : kavox::testsupport::ProgramSandbox {
    Sandbox() : ProgramSandbox("kavox-wardcore") {}

    pid_t start() { return ProgramSandbox::start(builtProgram("wardcore")); }

    // Waits until a started wardcore holds the server's lock (it then runs its window).
    bool waitServerUp(pid_t pid) {
        return waitFor(pid, [this] { return lockHeld("Kavox_wardcore_by_Orbel"); });
    }
};

// Holds another program's single-instance lock from the test process, as that program would.
struct HeldLock {
    HeldLock(const Sandbox& box, const char* name) {
        fs::create_directories(box.run);
        fd = ::open((box.run + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    bool locked = false;
};

std::string refusal(const std::string& text, const char* icon = "none") {
    return std::string("{\"caption\":\"Предупреждение\",\"text\":\"") + text + "\",\"icon\":\"" + icon +
           "\",\"buttons\":[\"OK\"],\"answer\":\"OK\"}";
}

const std::string kSetupRuns = "Для работы программы необходимо завершить работу модуля \\\"Настройка\\\"!";
const std::string kTuneRuns = "Для работы программы необходимо завершить работу модуля \\\"Настройка изделий\\\"!";

}  // namespace

TEST(WardcoreEntry, SecondServerIsRefusedAndTheFirstKeepsRunning) {
    Sandbox box;
    const pid_t first = box.start();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(box.waitServerUp(first)) << box.output();
    EXPECT_TRUE(box.logLines().empty());

    const pid_t second = box.start();
    EXPECT_EQ(box.waitExit(second), 1) << box.output();
    EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal("Программа уже запущена!", "warning")});
    EXPECT_TRUE(box.running(first));
    EXPECT_TRUE(box.lockHeld("Kavox_wardcore_by_Orbel"));
    box.stop(first);
}

TEST(WardcoreEntry, RefusedBesideTheConfiguratorOrTheTuningModule) {
    const struct {
        std::vector<const char*> held;
        std::string text;
    } cases[] = {
        {{"Kavox_wardsetup_by_Orbel"}, kSetupRuns},
        {{"Kavox_wardtune_by_Orbel"}, kTuneRuns},
        {{"Kavox_wardsetup_by_Orbel", "Kavox_wardtune_by_Orbel"}, kSetupRuns},  // only the first box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Sandbox box;
        std::vector<std::unique_ptr<HeldLock>> locks;
        for (const char* name : c.held) {
            locks.push_back(std::make_unique<HeldLock>(box, name));
            ASSERT_TRUE(locks.back()->locked);
        }
        const pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1) << box.output();
        EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal(c.text)});
        EXPECT_FALSE(box.lockHeld("Kavox_wardcore_by_Orbel"));  // released with the process
    }
}

TEST(WardcoreEntry, TextsComeFromLang1Ini) {
    Sandbox box;
    kavox::IniFile ini;  // Windows-1251 on disk
    ini.writeString("APP", "MsgStr1", "Сервер уже работает на этом компьютере");
    ASSERT_TRUE(ini.save(box.home + "/lang1.ini"));
    const pid_t first = box.start();
    ASSERT_TRUE(box.waitServerUp(first)) << box.output();
    const pid_t second = box.start();
    EXPECT_EQ(box.waitExit(second), 1) << box.output();
    EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal("Сервер уже работает на этом компьютере", "warning")});
    box.stop(first);
}

TEST(WardcoreEntry, RuntimeFolderOfAnotherKindIsRefusedWithItsReason) {
    Sandbox box;
    std::ofstream(box.run) << "not a folder";
    const pid_t pid = box.start();
    EXPECT_EQ(box.waitExit(pid), 1) << box.output();
    const auto lines = box.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("не является папкой"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"icon\":\"error\""), std::string::npos) << lines[0];
}
