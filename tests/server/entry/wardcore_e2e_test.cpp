// Whole-program tests of wardcore's entry: the built program runs offscreen with its program
// folder, runtime folder and prompt log in a temporary folder; every process started here is
// stopped by its process id.
#include "inifile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kExitWait = 20s;

std::string wardcorePath() {
    const char* dir = std::getenv("KAVOX_BIN_DIR");
    return dir && *dir ? std::string(dir) + "/wardcore" : std::string(WARDCORE_PATH);
}

// A program folder, a runtime folder and a prompt log of the test's own.
struct Sandbox {
    Sandbox() {
        std::string t = (fs::temp_directory_path() / "kavox-wardcore-XXXXXX").string();
        root = ::mkdtemp(t.data());
        home = root + "/home";
        run = root + "/run";
        log = root + "/prompts.jsonl";
        fs::create_directory(home);
    }
    ~Sandbox() {
        for (pid_t pid : started) stop(pid);
        fs::remove_all(root);
    }

    // Starts wardcore; its output goes to <root>/wardcore.out.
    pid_t start() {
        const std::string program = wardcorePath(), out = root + "/wardcore.out";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("KAVOX_HOME", home.c_str(), 1);
            ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
            ::setenv("KAVOX_PROMPT_LOG", log.c_str(), 1);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) started.push_back(pid);
        return pid;
    }

    // Exit status of pid, or -1 when it did not end in time (it is then killed).
    int waitExit(pid_t pid) {
        const auto until = std::chrono::steady_clock::now() + kExitWait;
        int status = 0;
        while (std::chrono::steady_clock::now() < until) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                std::erase(started, pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        stop(pid);
        return -1;
    }

    bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    void stop(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(started, pid);
    }

    // True while somebody holds the named single-instance lock.
    bool held(const std::string& name) {
        const int fd = ::open((run + "/" + name + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return busy;
    }

    // Waits until a started wardcore holds the server's lock (it then runs its window).
    bool waitServerUp(pid_t pid) {
        const auto until = std::chrono::steady_clock::now() + kExitWait;
        while (std::chrono::steady_clock::now() < until) {
            if (held("Kavox_wardcore_by_Orbel")) return true;
            if (!running(pid)) return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string output() const {
        std::ifstream in(root + "/wardcore.out");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root, home, run, log;
    std::vector<pid_t> started;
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
    EXPECT_EQ(box.waitExit(second), 0) << box.output();
    EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal("Программа уже запущена!", "warning")});
    EXPECT_TRUE(box.running(first));
    EXPECT_TRUE(box.held("Kavox_wardcore_by_Orbel"));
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
        EXPECT_EQ(box.waitExit(pid), 0) << box.output();
        EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal(c.text)});
        EXPECT_FALSE(box.held("Kavox_wardcore_by_Orbel"));  // released with the process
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
    EXPECT_EQ(box.waitExit(second), 0) << box.output();
    EXPECT_EQ(box.logLines(), std::vector<std::string>{refusal("Сервер уже работает на этом компьютере", "warning")});
    box.stop(first);
}

TEST(WardcoreEntry, RuntimeFolderOfAnotherKindIsRefusedWithItsReason) {
    Sandbox box;
    std::ofstream(box.run) << "not a folder";
    const pid_t pid = box.start();
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    const auto lines = box.logLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is not a folder"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"icon\":\"error\""), std::string::npos) << lines[0];
}
