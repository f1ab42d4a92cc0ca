// The devsim program as a separate process: it links ports/COMN in the folder it is given, answers
// as its script says until it is stopped by its process id, and removes its links on the way out.
#include "childprocess.h"
#include "cserial.h"
#include "programsandbox.h"
#include "tempfolder.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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

    EXPECT_EQ(child_->stop(SIGTERM, kStopWait), 0);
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
        ASSERT_GT(child_->pid(), 0);
        EXPECT_EQ(child_->stop(0, kStopWait), 2);
        EXPECT_FALSE(std::filesystem::exists(home_ + "/ports/COM2"));
    }
}

}  // namespace
