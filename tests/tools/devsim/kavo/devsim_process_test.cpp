// The devsim program as a separate process: it links ports/COMN in the folder it is given, answers
// as its script says until it is stopped by its process id, and removes its links on the way out.
#include "cserial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// The built program; KAVOX_BIN_DIR, when set, names the folder it is in.
std::string devsimPath() {
    if (const char* dir = std::getenv("KAVOX_BIN_DIR"); dir && *dir) return std::string(dir) + "/devsim";
    return DEVSIM_PATH;
}

// A started devsim: its pid and the read end of its standard output.
struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawnDevsim(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> all = {devsimPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Child c;
    if (::posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    c.out = pipeFds[0];
    return c;
}

// Reads the child's output until the line arrives, the output ends or 5 s pass.
bool waitForLine(int fd, const std::string& line) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
        if (got.find(line + "\n") != std::string::npos) return true;
    }
    return false;
}

// Stops the child by its pid and returns its exit status (or -1).
int stopChild(Child& c, int sig) {
    if (c.pid <= 0) return -1;
    if (sig) ::kill(c.pid, sig);
    int status = 0;
    for (int t = 0; t < 500; ++t) {
        if (::waitpid(c.pid, &status, WNOHANG) == c.pid) {
            c.pid = -1;
            ::close(c.out);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, &status, 0);
    c.pid = -1;
    ::close(c.out);
    return -1;
}

class DevsimProcess : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kavox_devsim_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        ::setenv("KAVOX_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        stopChild(child_, SIGKILL);
        std::filesystem::remove_all(home_);
        ::unsetenv("KAVOX_HOME");
    }
    std::string home_;
    Child child_;
};

TEST_F(DevsimProcess, ServesScriptedLinesUntilStopped) {
    child_ = spawnDevsim({"--home", home_, "-e", "kavo 2", "-e", "dev 2 5 reply 22 31 12 80 01", "-e", "kavo 7", "-e",
                          "dev 7 9 badsum"});
    ASSERT_GT(child_.pid, 0);
    ASSERT_TRUE(waitForLine(child_.out, "devsim ready"));
    ASSERT_TRUE(std::filesystem::is_symlink(home_ + "/ports/COM2"));
    ASSERT_TRUE(std::filesystem::is_symlink(home_ + "/ports/COM7"));

    CSerial line2, line7;
    ASSERT_EQ(line2.Open(2, 4800), 1);
    ASSERT_EQ(line7.Open(7, 19200), 1);
    ASSERT_TRUE(line2.SendPoll(5, true));
    ASSERT_TRUE(line7.SendCommand24(9, true));
    TKavoReply out;
    int r2 = serial::kReplyNone, r7 = serial::kReplyNone;
    for (int t = 0; t < 200 && (r2 == serial::kReplyNone || r7 == serial::kReplyNone); ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (r2 == serial::kReplyNone) r2 = line2.ReadReply(5, out);
        if (r2 == serial::kReplyOk) {
            EXPECT_EQ(out[8], 0xCA);
        }
        if (r7 == serial::kReplyNone) r7 = line7.ReadReply(9, out);
    }
    EXPECT_EQ(r2, serial::kReplyOk);
    EXPECT_EQ(r7, serial::kReplyBadSum);

    EXPECT_EQ(stopChild(child_, SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(home_ + "/ports/COM2"));
    EXPECT_FALSE(std::filesystem::is_symlink(home_ + "/ports/COM7"));
}

TEST_F(DevsimProcess, BadScriptIsRefused) {
    for (const char* line : {"dev 2 5 silent", "kavo x", "kavo 2\ndev 2 5 explode", "frobnicate"}) {
        SCOPED_TRACE(line);
        std::vector<std::string> args = {"--home", home_};
        std::string text = line;
        for (size_t nl; (nl = text.find('\n')) != std::string::npos; text.erase(0, nl + 1)) {
            args.push_back("-e");
            args.push_back(text.substr(0, nl));
        }
        args.push_back("-e");
        args.push_back(text);
        child_ = spawnDevsim(args);
        ASSERT_GT(child_.pid, 0);
        EXPECT_EQ(stopChild(child_, 0), 2);
        EXPECT_FALSE(std::filesystem::exists(home_ + "/ports/COM2"));
    }
}

}  // namespace
