#include "common/processlauncher.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace kavox;
namespace fs = std::filesystem;

namespace {

struct TempFolder : testsupport::TempFolder {
    TempFolder() : testsupport::TempFolder("kavox-launch") {}
};

// Waits up to 10 s for a started child to end.
bool waitEnded(SpawnProcessLauncher& launcher, pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        if (!launcher.running(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Kills a child left running by a failed check.
struct KillGuard {
    pid_t pid;
    ~KillGuard() {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
};

}  // namespace

TEST(SpawnProcessLauncher, StartsInTheWorkFolderWithArgumentsUnchanged) {
    TempFolder dir;
    SpawnProcessLauncher launcher;
    const std::vector<std::string> args = {"-c", "pwd > out; printf '%s|' \"$@\" >> out; echo >> out; "
                                           "cut -d' ' -f6 /proc/$$/stat >> out",
                                           "sh", "a b", "c\"d;$(x)", ""};
    const pid_t pid = launcher.startDetached("sh", args, dir.path);
    ASSERT_GT(pid, 0);
    KillGuard guard{pid};
    ASSERT_TRUE(waitEnded(launcher, pid));
    guard.pid = -1;
    std::ifstream in(dir.path + "/out");
    std::string folder, argLine, sid;
    std::getline(in, folder);
    std::getline(in, argLine);
    std::getline(in, sid);
    EXPECT_EQ(fs::canonical(folder), fs::canonical(dir.path));
    EXPECT_EQ(argLine, "a b|c\"d;$(x)||");
    EXPECT_EQ(std::stoi(sid), pid);  // a session of its own
}

TEST(SpawnProcessLauncher, EndsOnlyItsOwnRunningChildren) {
    SpawnProcessLauncher launcher;
    const pid_t pid = launcher.startDetached("sleep", {"30"}, "");
    ASSERT_GT(pid, 0);
    KillGuard guard{pid};
    EXPECT_TRUE(launcher.running(pid));
    EXPECT_TRUE(launcher.end(pid));
    EXPECT_TRUE(waitEnded(launcher, pid));
    guard.pid = -1;
    EXPECT_FALSE(launcher.end(pid));       // ended already
    EXPECT_FALSE(launcher.end(::getpid()));  // not started by this launcher
    EXPECT_FALSE(launcher.end(1));
}

// A child that ends is reaped at once, without another call of the launcher: nothing stays a
// zombie under a long-running program.
TEST(SpawnProcessLauncher, AnEndedChildIsReapedWithoutFurtherCalls) {
    SpawnProcessLauncher launcher;
    const pid_t pid = launcher.startDetached("sh", {"-c", "exit 3"}, "");
    ASSERT_GT(pid, 0);
    KillGuard guard{pid};
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    // Present until reaped (as a zombie once ended); gone once reaped.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = !fs::exists(stat);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    guard.pid = -1;
    EXPECT_TRUE(gone) << "still listed: " << [&] {
        std::ifstream in(stat);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    EXPECT_FALSE(launcher.running(pid));
    EXPECT_FALSE(launcher.end(pid));
}

TEST(SpawnProcessLauncher, MissingProgramFailsWithAReason) {
    SpawnProcessLauncher launcher;
    std::string error;
    EXPECT_EQ(launcher.startDetached("/nonexistent/kavox-no-such-program", {}, "", &error), -1);
    EXPECT_NE(error.find("kavox-no-such-program"), std::string::npos);
}
