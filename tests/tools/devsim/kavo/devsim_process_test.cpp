// The devsim program as a separate process: it links ports/COMN in the folder it is given, answers
// as its script says until it is stopped by its process id, and removes its links on the way out.
#include "tests/support/childprocess.h"
#include "server/serial/cserial.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kavox::testsupport::PipedProcess;

// The built devsim with args, its standard output read by the test.
std::unique_ptr<PipedProcess> spawnDevsim(const std::vector<std::string>& args) {
    std::vector<std::string> all = {kavox::testsupport::builtProgram("devsim")};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<PipedProcess>(all);
}

constexpr auto kStopWait = std::chrono::seconds(5);

class DevsimProcess : public ::testing::Test {
protected:
    void TearDown() override { child_.reset(); }  // killed by its process id before its folder goes

    kavox::testsupport::HomeFolder homeFolder_{"kavox_devsim"};
    const std::string home_ = homeFolder_.path;
    std::unique_ptr<PipedProcess> child_;
};

TEST_F(DevsimProcess, ServesScriptedLinesUntilStopped) {
    child_ = spawnDevsim({"--home", home_, "-e", "kavo 2", "-e", "dev 2 5 reply 22 31 12 80 01", "-e", "kavo 7", "-e",
                          "dev 7 9 badsum"});
    ASSERT_GT(child_->pid(), 0);
    ASSERT_TRUE(child_->readUntil("devsim ready\n", kStopWait));
    ASSERT_TRUE(std::filesystem::is_symlink(home_ + "/ports/COM2"));
    ASSERT_TRUE(std::filesystem::is_symlink(home_ + "/ports/COM7"));

    kavox::serial::CSerial line2, line7;
    ASSERT_EQ(line2.Open(2, 4800), 1);
    ASSERT_EQ(line7.Open(7, 19200), 1);
    ASSERT_TRUE(line2.SendPoll(5, true));
    ASSERT_TRUE(line7.SendCommand24(9, true));
    kavox::serial::TKavoReply out;
    int r2 = kavox::serial::kReplyNone, r7 = kavox::serial::kReplyNone;
    for (int t = 0; t < 200 && (r2 == kavox::serial::kReplyNone || r7 == kavox::serial::kReplyNone); ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (r2 == kavox::serial::kReplyNone) r2 = line2.ReadReply(5, out);
        if (r2 == kavox::serial::kReplyOk) {
            EXPECT_EQ(out[8], 0xCA);
        }
        if (r7 == kavox::serial::kReplyNone) r7 = line7.ReadReply(9, out);
    }
    EXPECT_EQ(r2, kavox::serial::kReplyOk);
    EXPECT_EQ(r7, kavox::serial::kReplyBadSum);

    EXPECT_EQ(child_->stop(SIGTERM, kStopWait), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(home_ + "/ports/COM2"));
    EXPECT_FALSE(std::filesystem::is_symlink(home_ + "/ports/COM7"));
}

// `devsim --ctl`: its exit status and what it printed on standard output.
std::pair<int, std::string> ctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {kavox::testsupport::builtProgram("devsim")};
    all.insert(all.end(), args.begin(), args.end());
    PipedProcess p(all);
    p.readUntil("\x01never\x01", kStopWait);  // everything until it closes its output
    const std::string out = p.said();
    return {p.stop(0, kStopWait), out};
}

// A running devsim is steered through its control socket: a device falls silent and comes back,
// and it reports what its devices received.
TEST_F(DevsimProcess, ControlCommandsSteerTheRunningLines) {
    kavox::testsupport::RuntimeFolder run("kavox-devsim-rt");
    EXPECT_EQ(ctl({"--ctl", "received 2"}).first, 1) << "no devsim runs yet";
    child_ = spawnDevsim({"--home", home_, "-e", "kavo 2", "-e", "dev 2 5"});
    ASSERT_TRUE(child_->readUntil("devsim ready\n", kStopWait));

    kavox::serial::CSerial line;
    ASSERT_EQ(line.Open(2, 9600), 1);
    auto poll = [&] {
        line.SendPoll(5, false);
        kavox::serial::TKavoReply out;
        int r = kavox::serial::kReplyNone;
        for (int t = 0; t < 30 && r == kavox::serial::kReplyNone; ++t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            r = line.ReadReply(5, out);
        }
        return r;
    };
    EXPECT_EQ(poll(), kavox::serial::kReplyOk);
    EXPECT_EQ(ctl({"--ctl", "dev 2 5 silent"}), (std::pair<int, std::string>{0, ""}));
    EXPECT_EQ(poll(), kavox::serial::kReplyNone);
    EXPECT_EQ(ctl({"--home", home_, "--ctl", "dev 2 5 silent off"}).first, 0) << "the runtime folder comes first";
    EXPECT_EQ(poll(), kavox::serial::kReplyOk);
    EXPECT_EQ(ctl({"--ctl", "received 2 5"}),
              (std::pair<int, std::string>{0, "B5 05 00 22 27\nB5 05 00 22 27\nB5 05 00 22 27\n"}));
    EXPECT_EQ(ctl({"--ctl", "received 2 6"}), (std::pair<int, std::string>{0, ""}));
    EXPECT_EQ(ctl({"--ctl", "dev 2 5 explode"}).first, 1);
    EXPECT_EQ(ctl({"--ctl", "dev 7 5 silent"}).first, 1);
    EXPECT_EQ(ctl({"--ctl", "received 2", "-e", "kavo 3"}).first, 2);
    EXPECT_EQ(child_->stop(SIGTERM, kStopWait), 0);
    EXPECT_FALSE(std::filesystem::exists(run.path + "/devsim.ctl"));
}

// Without a runtime folder named, the socket is <home>/run/devsim.ctl, and --home finds it.
TEST_F(DevsimProcess, ControlSocketLivesInTheHomesRunFolder) {
    ASSERT_EQ(std::getenv("KAVOX_RUNTIME_DIR"), nullptr);
    child_ = spawnDevsim({"--home", home_, "-e", "kavo 2"});
    ASSERT_TRUE(child_->readUntil("devsim ready\n", kStopWait));
    EXPECT_TRUE(std::filesystem::exists(home_ + "/run/devsim.ctl"));
    EXPECT_EQ(ctl({"--home", home_, "--ctl", "dev 2 5 late 20"}), (std::pair<int, std::string>{0, ""}));
    EXPECT_EQ(child_->stop(SIGTERM, kStopWait), 0);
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
        ASSERT_GT(child_->pid(), 0);
        EXPECT_EQ(child_->stop(0, kStopWait), 2);
        EXPECT_FALSE(std::filesystem::exists(home_ + "/ports/COM2"));
    }
}

}  // namespace
