// scripts/run-demo.sh as `make run` starts it, offscreen: the demo's own MariaDB server with its
// data in the program folder, the journal database and user made on the first run, kavox.ini
// pointed at it, and wardcore recording its start (event 900) there. A stop signal to the script
// ends the demo and the database server; a second run finds the journal of the first.
// The plan and journal windows are left out of the build folder given to the script, so the run
// stays light; the integration port of the program folder moves to a free one, as runs meet.
#include "common/db/mysqlconn.h"
#include "common/inifile.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavox::testsupport::PipedProcess;
using kavox::testsupport::TempFolder;

namespace {

constexpr auto kStepWait = 120s;  // for a start-up step or the end of the demo

bool alive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

// The number after a marker in the script's output; 0 when absent.
pid_t pidAfter(const std::string& out, const std::string& marker) {
    std::smatch m;
    return std::regex_search(out, m, std::regex(marker + " ([0-9]+)")) ? static_cast<pid_t>(std::stol(m[1])) : 0;
}

// What a run left behind is ended by its process id, should the script itself have been killed.
struct Leftovers {
    std::vector<pid_t> pids;
    ~Leftovers() {
        for (pid_t pid : pids)
            if (alive(pid)) ::kill(pid, SIGKILL);
    }
};

struct DemoRun {
    std::string output;
    int demoStarts = -1;  // rows of event 900 in the demo's journal once one was there
    int exitStatus = -2;
};

// Runs the script on home until its journal holds at least wantStarts rows of event 900, then
// stops it with SIGTERM.
DemoRun runDemo(const std::string& bin, const std::string& home, const std::string& out, int wantStarts,
                Leftovers& leftovers) {
    DemoRun run;
    PipedProcess demo({"/bin/bash", "-c", "exec bash \"$0\" \"$1\" \"$2\" >\"$3\" 2>&1",
                       KAVOX_TEST_SOURCE_DIR "/scripts/run-demo.sh", bin, home, out});
    std::string socket;
    const bool started = kavox::testsupport::waitWhileRunning(demo.pid(), kStepWait, [&] {
        run.output = kavox::testsupport::readFile(out);
        std::smatch m;
        if (!std::regex_search(run.output, m, std::regex("socket ([^,]+),"))) return false;
        socket = m[1];
        return run.output.find("wardcore running") != std::string::npos;
    }, 100ms);
    for (const char* marker : {"MariaDB pid", "wardcore running \\(pid"})
        if (const pid_t pid = pidAfter(run.output, marker)) leftovers.pids.push_back(pid);
    if (started) {
        const passwd* self = ::getpwuid(::geteuid());
        kavox::db::MySqlParams admin;
        admin.user = self ? self->pw_name : "root";
        admin.host = "localhost";
        admin.socket = socket;
        kavox::testsupport::waitWhileRunning(demo.pid(), kStepWait, [&] {
            kavox::db::MySql conn;
            kavox::db::MySqlResult res;
            if (conn.connect(admin) != 0 ||
                !conn.query("SELECT COUNT(*) FROM kavox_demo.events WHERE event_code = 900", res) || res.rows.empty())
                return false;
            run.demoStarts = std::atoi(res.rows[0][0]->c_str());
            return run.demoStarts >= wantStarts;
        }, 200ms);
    }
    run.exitStatus = demo.stop(SIGTERM, kStepWait);
    run.output = kavox::testsupport::readFile(out);
    return run;
}

TEST(RunDemo, TheDemoKeepsItsJournalInAMariaDbOfItsOwn) {
    TempFolder root("kavox-run-demo");
    const std::string bin = root.path + "/build";
    const std::string home = root.path + "/demo-home";
    fs::create_directories(bin + "/bin");
    for (const char* program : {"wardcore", "devsim", "kavox-journal-db"})
        fs::create_symlink(kavox::testsupport::builtProgram(program), bin + "/bin/" + program);
    fs::copy(KAVOX_TEST_SOURCE_DIR "/demo", home, fs::copy_options::recursive);
    {
        kavox::IniFile ini;
        ASSERT_TRUE(ini.load(home + "/kavox.ini"));
        ASSERT_EQ(ini.readInteger("MYSQL", "Use", 1), 0);  // the copy of demo/ knows no database
        ini.writeInteger("INTEGRATION", "Port", kavox::testsupport::freeLowPort());
        ASSERT_TRUE(ini.save(home + "/kavox.ini"));
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("KAVOX_PROMPT_LOG", (root.path + "/prompts.jsonl").c_str(), 1);
    ::unsetenv("KAVOX_DEMO_MYSQL");
    Leftovers leftovers;

    const DemoRun first = runDemo(bin, home, root.path + "/first.out", 1, leftovers);
    EXPECT_GE(first.demoStarts, 1) << first.output;
    EXPECT_EQ(first.exitStatus, 0) << first.output;
    for (pid_t pid : leftovers.pids) EXPECT_FALSE(alive(pid)) << "pid " << pid << " outlived the demo";
    ASSERT_EQ(leftovers.pids.size(), 2u) << first.output;
    EXPECT_TRUE(fs::is_directory(home + "/mariadb/kavox_demo"));
    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(home + "/kavox.ini"));
    EXPECT_EQ(ini.readInteger("MYSQL", "Use", 0), 1);
    EXPECT_EQ(ini.readString("MYSQL", "DbName", ""), "kavox_demo");
    EXPECT_EQ(ini.readString("MYSQL", "Login", ""), "kavox_demo");
    EXPECT_FALSE(ini.readString("MYSQL", "Password", "").empty());

    // The data folder is kept: the second run's start joins the first one's.
    const DemoRun second = runDemo(bin, home, root.path + "/second.out", 2, leftovers);
    EXPECT_EQ(second.demoStarts, 2) << second.output;
    EXPECT_EQ(second.exitStatus, 0) << second.output;
    EXPECT_EQ(second.output.find("created the journal's database files"), std::string::npos);
    for (pid_t pid : leftovers.pids) EXPECT_FALSE(alive(pid)) << "pid " << pid << " outlived the demo";
    ::unsetenv("KAVOX_PROMPT_LOG");
}

}  // namespace
