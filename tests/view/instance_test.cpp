// The single-instance test over /proc (same executable and same runtime folder), the wait for a
// previous instance, and the restart's start of the new one with the arguments unchanged.
#include "view/core/instance.h"

#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <unistd.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;
using testsupport::killAndReap;

// /bin/sleep 60 with exactly the environment given; stopped by its process id by the test.
pid_t startSleeper(const std::vector<std::string>& env) {
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("60"), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

std::string exeOf(pid_t pid) {
    char buf[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 500; ++i) {  // the link names sleep once the exec has happened
        const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        if (n > 0 && std::string(buf, n).find("sleep") != std::string::npos) return std::string(buf, n);
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

// Waits until the process's environment is readable: the exe link changes during the exec before
// the new environment is in place, and a search in between would read an empty one.
void waitForEnvironment(pid_t pid, const std::vector<std::string>& env) {
    if (pid <= 0 || env.empty()) return;
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    for (int i = 0; i < 500; ++i) {
        if (testsupport::readFile(path).find(env.front()) != std::string::npos) return;
        std::this_thread::sleep_for(10ms);
    }
}

struct Sleeper {
    explicit Sleeper(const std::vector<std::string>& env) : pid(startSleeper(env)), exe(exeOf(pid)) {
        waitForEnvironment(pid, env);
    }
    ~Sleeper() {
        if (pid > 0) killAndReap(pid);
    }
    pid_t pid;
    std::string exe;
};

TEST(Instance, RuntimeFolderOfAProcess) {
    testsupport::TempFolder dir("view-inst");
    EXPECT_EQ(RuntimeFolderOf({"A=1", "KAVOX_RUNTIME_DIR=" + dir.path + "/rt/"}, "/opt/x/wardview"), dir.path + "/rt/");
    EXPECT_EQ(RuntimeFolderOf({"KAVOX_HOME=" + dir.path + "//home"}, "/opt/x/wardview"), dir.path + "/home/run/");
    EXPECT_EQ(RuntimeFolderOf({"KAVOX_RUNTIME_DIR="}, "/opt/x/wardview"), "/opt/x/run/");
}

TEST(Instance, FindsOnlyTheSameExecutableWithTheSameRuntimeFolder) {
    testsupport::TempFolder a("view-inst-a"), b("view-inst-b");
    Sleeper inA({"KAVOX_RUNTIME_DIR=" + a.path});
    Sleeper inHomeB({"KAVOX_HOME=" + b.path});
    ASSERT_GT(inA.pid, 0);
    ASSERT_FALSE(inA.exe.empty());

    EXPECT_EQ(FindInstance(inA.exe, a.path + "/", ::getpid()), inA.pid);
    EXPECT_EQ(FindInstance(inA.exe, b.path + "/run/", ::getpid()), inHomeB.pid);
    EXPECT_EQ(FindInstance(inA.exe, b.path + "/", ::getpid()), 0);                 // another runtime folder
    EXPECT_EQ(FindInstance("/bin/no-such-program", a.path + "/", ::getpid()), 0);  // another program
    EXPECT_EQ(FindInstance(inA.exe, a.path + "/", inA.pid), 0);                    // the process itself

    killAndReap(inA.pid);
    EXPECT_EQ(FindInstance(inA.exe, a.path + "/", ::getpid()), 0);  // ended
    inA.pid = -1;
}

TEST(Instance, ThisProcessAloneIsNoOtherInstance) {
    testsupport::RuntimeFolder rt("view-inst-rt");
    EXPECT_FALSE(isRunning());
}

TEST(Instance, WaitsForThePreviousInstanceAtMostTheGivenTime) {
    Sleeper old({});
    ASSERT_FALSE(old.exe.empty());
    ::setenv(kPreviousPidVariable, std::to_string(old.pid).c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForPreviousInstance(300ms, old.exe));  // it does not end by itself
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_EQ(std::getenv(kPreviousPidVariable), nullptr);  // not passed on to a later restart

    ::setenv(kPreviousPidVariable, std::to_string(old.pid).c_str(), 1);
    std::thread ender([pid = old.pid] {
        std::this_thread::sleep_for(300ms);
        killAndReap(pid);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForPreviousInstance(30s, old.exe));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    ender.join();
    old.pid = -1;

    // A process id that runs another program, or none at all, is not waited for.
    Sleeper other({});
    ::setenv(kPreviousPidVariable, std::to_string(other.pid).c_str(), 1);
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForPreviousInstance(30s, "/bin/no-such-program"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ::setenv(kPreviousPidVariable, "junk", 1);
    EXPECT_TRUE(WaitForPreviousInstance(30s, old.exe));
}

TEST(Instance, RestartPassesTheArgumentsUnchangedAndItsProcessId) {
    testsupport::TempFolder dir("view-restart");
    const std::string out = dir.path + "/out";
    // The new "instance" writes what it got: the variable, the argument count and each argument.
    const std::vector<std::string> args = {
        "-c",       "printf '%s\\n' \"$" + std::string(kPreviousPidVariable) + "\" \"$#\" \"$@\" > '" + out + "'",
        "sh",       "-c my.json",
        "",         "it's \\ \"odd\"",
        "два слова"};
    std::string error;
    const pid_t pid = restartApp("/bin/sh", args, &error);
    ASSERT_GT(pid, 0) << error;
    std::vector<std::string> lines;
    for (int i = 0; i < 1000 && lines.size() < 6; ++i) {
        std::this_thread::sleep_for(10ms);
        lines = testsupport::readLines(out);
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::to_string(::getpid()));
    EXPECT_EQ(lines[1], "4");
    EXPECT_EQ(lines[2], "-c my.json");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "it's \\ \"odd\"");
    EXPECT_EQ(lines[5], "два слова");
    EXPECT_EQ(std::getenv(kPreviousPidVariable), nullptr);  // this process keeps no such variable

    EXPECT_EQ(RestartLogLine("/opt/wardview", {"-c my.json"}), "Restarting /opt/wardview [-c my.json]");
    EXPECT_EQ(RestartLogLine("/opt/wardview", {}), "Restarting /opt/wardview []");

    EXPECT_LT(restartApp(dir.path + "/missing", {}, &error), 0);
    EXPECT_FALSE(error.empty());
}

// A restart runs the name the program was started with: its links kept, a relative path taken in
// the working folder, a bare name left for the search path.
TEST(Instance, TheRestartedProgramIsTheOneStartedNotTheFileBehindIt) {
    const struct {
        const char* argv0;
        const char* want;
    } cases[] = {
        {"/opt/kavox/wardview", "/opt/kavox/wardview"},
        {"./wardview", "/srv/site/wardview"},
        {"../kavox/./wardview", "/srv/kavox/wardview"},
        {"bin//wardview", "/srv/site/bin/wardview"},
        {"wardview", "wardview"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartedProgram(c.argv0, "/srv/site"), c.want) << c.argv0;
    // A link is not resolved.
    testsupport::TempFolder dir("view-started");
    const std::string link = dir.path + "/wardview";
    ASSERT_EQ(::symlink("/bin/sh", link.c_str()), 0);
    EXPECT_EQ(StartedProgram("./wardview", dir.path), link);
}

}  // namespace
}  // namespace kavox::view
