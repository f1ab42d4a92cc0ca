// The devsim program as a separate process: it links ports/COMN in the folder it is given, answers
// as its script says until it is stopped by its process id, and removes its links on the way out.
#include "server/serial/cserial.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"

#include <fcntl.h>
#include <poll.h>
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

// The port end of a line as a program opens it; it writes request bytes and reads what comes back.
class RawPort {
public:
    explicit RawPort(const std::string& link) : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
    ~RawPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    // Writes the request and collects the answer: bytes until a pause of 100 ms or wait passed.
    std::vector<uint8_t> ask(const std::vector<uint8_t>& request, std::chrono::milliseconds wait) {
        EXPECT_EQ(::write(fd_, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        std::vector<uint8_t> got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, got.empty() ? 20 : 100) <= 0) {
                if (!got.empty()) break;
                continue;
            }
            uint8_t buf[256];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

private:
    int fd_ = -1;
};

// Sensor models on a real pseudo-terminal, steered through the control socket while devsim runs:
// a Gulen raises and clears an alarm, changes a setting and stops acknowledging; a Pelta switches
// a zone off; a setting the kind does not have is refused.
TEST_F(DevsimProcess, SensorModelsAreSteeredThroughTheControlSocket) {
    kavox::testsupport::RuntimeFolder run("kavox-devsim-rt");
    child_ = spawnDevsim({"--home", home_, "-e", "kavo 2", "-e", "dev 2 3 kind gulen", "-e", "dev 2 4 kind pelta"});
    ASSERT_TRUE(child_->readUntil("devsim ready\n", kStopWait));
    RawPort port(home_ + "/ports/COM2");
    ASSERT_TRUE(port.open());

    using Bytes = std::vector<uint8_t>;
    const Bytes gulenPoll = {0xB5, 0x03, 0x00, 0x2E, 0x31};
    const Bytes alarmRead = {0xB5, 0x03, 0x00, 0x24, 0x27};
    const Bytes ack = {0xB5, 0xFE, 0x03, 0x00, 0x30, 0x31};
    struct Step {
        const char* what;
        const char* control;  // "" none
        Bytes request;
        Bytes answer;
    };
    const Step steps[] = {
        {"norm, synchronised", "", gulenPoll, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x80, 0xC3}},
        {"alarm on both beams",
         "dev 2 3 alarm on",
         gulenPoll,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xDE, 0x21}},
        {"quiet again but latched",
         "dev 2 3 alarm off",
         gulenPoll,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xDA, 0x1D}},
        {"the latch is read", "", alarmRead, ack},
        {"norm with the own beam's threshold changed",
         "dev 2 3 setting 2 07",
         gulenPoll,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x07, 0x80, 0x80, 0x80, 0xC5}},
        {"no acknowledgement any more", "dev 2 3 ack none", alarmRead, {}},
        {"the Pelta with zone 1 switched off",
         "dev 2 4 zone 1 off",
         {0xB5, 0x04, 0x00, 0x2E, 0x32},
         {0xB5, 0xFE, 0x04, 0x07, 0x33, 0x55, 0x09, 0x80, 0x80, 0x80, 0x00, 0x00, 0x1A}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (*s.control) {
            ASSERT_EQ(ctl({"--ctl", s.control}), (std::pair<int, std::string>{0, ""}));
        }
        EXPECT_EQ(port.ask(s.request, s.answer.empty() ? std::chrono::milliseconds(300) : kStopWait), s.answer);
    }

    // A setting the kind does not have is refused; what the sensor heard is reported.
    EXPECT_EQ(ctl({"--ctl", "dev 2 3 tamper on"}).first, 1);
    EXPECT_EQ(ctl({"--ctl", "received 2 3"}).second,
              "B5 03 00 2E 31\nB5 03 00 2E 31\nB5 03 00 2E 31\nB5 03 00 24 27\nB5 03 00 2E 31\nB5 03 00 24 27\n");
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
