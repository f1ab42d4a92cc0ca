// The shared test helpers themselves: temporary folders, waiting for and stopping child processes,
// and helper programs behind pipes. Every process started here is stopped by its process id.
#include "tests/support/childprocess.h"
#include "common/cp1251.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testdates.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kavox::testsupport;

namespace {

// Forks and turns the child into /bin/sh running script; the caller gets the child's process id
// and must wait for it or kill and reap it, or a zombie stays behind. When the fork fails the
// result is -1, which is why a test checks for a positive id before relying on it.
pid_t startShell(const char* script) {
    const pid_t pid = ::fork();
    // Just the child gets here. execl returns only on failure, and _exit then ends the child at
    // once, so it neither goes on running tests nor flushes output buffers copied from the parent.
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", script, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

}  // namespace

TEST(TempFolder, MadeFreshAndRemovedWithItsContents) {
    std::string path;
    {
        // The same prefix twice: the names must still differ, through the part that mkdtemp fills
        // in.
        TempFolder a("kavox-support"), b("kavox-support");
        path = a.path;
        EXPECT_NE(a.path, b.path);
        EXPECT_TRUE(fs::is_directory(a.path));
        // rfind from position 0 can match at the very start alone, so a result of 0 means the name
        // begins with the prefix.
        EXPECT_EQ(fs::path(a.path).filename().string().rfind("kavox-support-", 0), 0u);
        fs::create_directories(a.path + "/sub");
        // The unnamed stream is closed at the end of the statement, so a non-empty subfolder
        // really exists when the destructor has to remove it.
        std::ofstream(a.path + "/sub/file") << "x";
    }
    EXPECT_FALSE(fs::exists(path));

    {
        TempFolder program("kavox-support", PathEnd::Slash);
        path = program.path;
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), '/');
        EXPECT_TRUE(fs::is_directory(path));
        std::ofstream(path + "kavox.ini") << "x";
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(RuntimeFolder, IsTheRuntimeFolderWhileItLives) {
    std::string path;
    {
        RuntimeFolder rt;
        path = rt.path;
        ASSERT_NE(std::getenv("KAVOX_RUNTIME_DIR"), nullptr);
        EXPECT_EQ(std::string(std::getenv("KAVOX_RUNTIME_DIR")), rt.path);
    }
    // The variable ends up unset; a value it had before the folder was made is not put back.
    EXPECT_EQ(std::getenv("KAVOX_RUNTIME_DIR"), nullptr);
    EXPECT_FALSE(fs::exists(path));
}

TEST(HomeFolder, IsTheProgramFolderWhileItLives) {
    std::string path;
    {
        HomeFolder home("kavox-support-home");
        path = home.path;
        ASSERT_NE(std::getenv("KAVOX_HOME"), nullptr);
        EXPECT_EQ(std::string(std::getenv("KAVOX_HOME")), home.path);
        EXPECT_TRUE(fs::is_directory(home.path));
    }
    EXPECT_EQ(std::getenv("KAVOX_HOME"), nullptr);
    EXPECT_FALSE(fs::exists(path));
}

TEST(ReadFile, WholeBytesAndLines) {
    TempFolder t("kavox-support");
    const std::string file = t.path + "/f";
    // The length is given because the text holds a NUL, at which a plain C string would end: 4
    // bytes to the first line end, 7 for "second" and its end, 1 for the empty line and 4 for
    // "last" make 16.
    std::ofstream(file, std::ios::binary) << std::string("a\0b\nsecond\n\nlast", 16);
    EXPECT_EQ(readFile(file), std::string("a\0b\nsecond\n\nlast", 16));
    EXPECT_EQ(readLines(file), (std::vector<std::string>{std::string("a\0b", 3), "second", "", "last"}));
    EXPECT_EQ(readFile(t.path + "/missing"), "");
    EXPECT_TRUE(readLines(t.path + "/missing").empty());
}

TEST(ChildProcess, ExitStatusSignalAndTimeOut) {
    EXPECT_EQ(waitExit(startShell("exit 3"), 5s), 3);
    // The shell signals itself ($$ is its own process id). A death by signal is reported as 128
    // plus the signal's number, so SIGTERM (15) gives 143.
    EXPECT_EQ(waitExit(startShell("kill -TERM $$"), 5s), 128 + SIGTERM);
    // exec makes sleep take over the shell's process id, so killing that id ends the sleep itself
    // and leaves no grandchild running.
    const pid_t slow = startShell("exec sleep 30");
    ASSERT_GT(slow, 0);
    EXPECT_TRUE(isRunning(slow));
    EXPECT_EQ(waitExit(slow, 100ms), -1);  // killed and reaped on the time-out
    // Signal 0 sends nothing and just asks whether the process id exists. A zombie would still
    // exist, so a failure here shows that the child was reaped as well as killed.
    EXPECT_NE(::kill(slow, 0), 0);
}

TEST(ChildProcess, WaitWhileRunningEndsOnTheConditionOrTheEnd) {
    const pid_t slow = startShell("exec sleep 30");
    int asked = 0;
    // The condition turns true at the third question, and the count below shows that it is not
    // asked again after that.
    EXPECT_TRUE(waitWhileRunning(slow, 5s, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    // A wait that runs out leaves the process running, unlike waitExit, so it has to be killed
    // here.
    EXPECT_FALSE(waitWhileRunning(slow, 50ms, [] { return false; }));  // the wait passes
    killAndReap(slow);
    const pid_t quick = startShell("exit 0");
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitWhileRunning(quick, 20s, [] { return false; }));
    // The bound lies far below the 20 s wait but leaves a slow machine plenty of time.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // its end cut the wait short
}

TEST(PipedProcess, AnswersThroughPipesAndIsStoppedByItsProcessId) {
    PipedProcess echo({"/bin/sh", "-c", "read line; echo got $line"});
    ASSERT_GT(echo.pid(), 0);
    EXPECT_FALSE(echo.readUntil("got", 200ms));  // it waits for a line that never comes
    EXPECT_EQ(echo.said(), "");
    // Copied first, because the object's own id is -1 after kill9 and the old one is needed to ask
    // the system about it.
    const pid_t pid = echo.pid();
    EXPECT_TRUE(isRunning(pid));
    echo.kill9();
    EXPECT_EQ(echo.pid(), -1);
    EXPECT_NE(::kill(pid, 0), 0);

    PipedProcess ready({"/bin/sh", "-c", "echo one; echo two ready; exec sleep 30"});
    EXPECT_TRUE(ready.readUntil("ready", 5s));
    EXPECT_NE(ready.said().find("one"), std::string::npos);
    // With the reading end closed no more text can come, so readUntil gives false although the
    // child still sleeps.
    ready.closeOutput();
    EXPECT_FALSE(ready.readUntil("more", 50ms));
    ready.terminate();
    EXPECT_EQ(ready.pid(), -1);

    PipedProcess first({"/bin/sh", "-c", "echo held; exec cat >/dev/null"});
    EXPECT_EQ(first.readSome(), "held\n");

    PipedProcess ends({"/bin/sh", "-c", "exit 2"});
    // With 0 in place of a signal the child is just waited for, so its own exit status comes back.
    EXPECT_EQ(ends.stop(0, 5s), 2);
    EXPECT_EQ(ends.pid(), -1);
    EXPECT_EQ(ends.stop(0, 5s), -1);  // nothing left to stop
    PipedProcess stays({"/bin/sh", "-c", "exec sleep 30"});
    const pid_t staying = stays.pid();
    EXPECT_EQ(stays.stop(0, 100ms), -1);  // killed when the wait passed
    EXPECT_NE(::kill(staying, 0), 0);
    PipedProcess asked({"/bin/sh", "-c", "exec sleep 30"});
    EXPECT_EQ(asked.stop(SIGTERM, 5s), 128 + SIGTERM);
}

TEST(ProgramSandbox, StartsWithItsFoldersAndStopsWhatItStarted) {
    pid_t left = -1;
    std::string root;
    {
        ProgramSandbox box("kavox-support-box");
        root = box.root;
        EXPECT_EQ(box.home, box.root + "/home");
        EXPECT_TRUE(fs::is_directory(box.home));
        box.writeIni("[A]\r\nName=Ёж\r\n");
        EXPECT_EQ(readFile(box.home + "/kavox.ini"), kavox::text::toCp1251("[A]\r\nName=Ёж\r\n"));

        // A stand-in program reports the environment it was given.
        const std::string script = box.root + "/show.sh";
        // The script prints the three variables and the name it was started by, adds a line to the
        // prompt log and ends with a status of its own, so each path can be checked from outside.
        std::ofstream(script) << "#!/bin/sh\necho \"$KAVOX_HOME|$KAVOX_RUNTIME_DIR|$KAVOX_PROMPT_LOG|$0\"\n"
                                 "echo line >> \"$KAVOX_PROMPT_LOG\"\nexit 4\n";
        // A file written by a stream has no execute permission, and without it the script could
        // not be started.
        fs::permissions(script, fs::perms::owner_all);
        const pid_t pid = box.start(script, "named");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(box.waitExit(pid), 4);
        EXPECT_EQ(box.output(), box.home + "|" + box.run + "|" + box.log + "|" + box.home + "/named\n");
        EXPECT_EQ(box.logLines(), std::vector<std::string>{"line"});
        EXPECT_FALSE(box.lockHeld("Nobody"));

        // Writing anew empties the file but keeps its permissions, so the script can still be
        // started.
        std::ofstream(script) << "#!/bin/sh\nexec sleep 30\n";
        // Left running on purpose: the end of this block destroys the sandbox, which has to stop
        // it.
        left = box.start(script);
        ASSERT_GT(left, 0);
        int asked = 0;
        EXPECT_TRUE(box.waitFor(left, [&] { return ++asked == 2; }));
        EXPECT_TRUE(box.running(left));
    }
    EXPECT_NE(::kill(left, 0), 0);  // stopped when the sandbox went
    EXPECT_FALSE(fs::exists(root));
}

TEST(FreeLowPort, BelowTenThousandAndFree) {
    const int port = freeLowPort();
    // Also rules out 0, the answer when no port was found.
    EXPECT_GE(port, 5000);
    EXPECT_LT(port, 10000);
}

TEST(DateTime, CalendarDaysSinceTheEpochOfTheComplex) {
    EXPECT_EQ(dateTime(1899, 12, 30), 0.0);
    // 1 January 1900 lies two days after 30 December 1899, and noon adds half a day: 2.5.
    EXPECT_EQ(dateTime(1900, 1, 1, 12), 2.5);
    EXPECT_EQ(dateTime(2024, 3, 7, 6), dateTime(2024, 3, 7) + 0.25);
}
