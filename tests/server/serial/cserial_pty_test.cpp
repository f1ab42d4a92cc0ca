// CSerial against simulated lines on pseudo-terminals: opening through ports/COMN at every rate
// the system uses, the frames as they reach the line, and reading replies with the line's timing.
#include "server/serial/cserial.h"
#include "tools/devsim/kavo/kavoline.h"
#include "tools/devsim/core/simulator.h"
#include "tests/support/tempfolder.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace kavox::serial;
using Bytes = std::vector<uint8_t>;
using kavox::devsim::kavo::DeviceScript;
using kavox::devsim::kavo::KavoLine;

namespace {

constexpr int kPort = 3;
constexpr int kWaitMs = 2000;  // upper bound for bytes to cross the pseudo-terminal

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Waits until the port has at least n bytes waiting.
bool waitQueue(kavox::serial::CSerial& port, int n) {
    for (int t = 0; t < kWaitMs; t += 2) {
        if (port.InQueue() >= n) return true;
        sleepMs(2);
    }
    return false;
}

// Waits until the simulator line has received at least n bytes; returns them.
Bytes waitReceived(kavox::devsim::Simulator& sim, int port, size_t n) {
    for (int t = 0; t < kWaitMs; t += 2) {
        Bytes got = sim.received(port);
        if (got.size() >= n) return got;
        sleepMs(2);
    }
    return sim.received(port);
}

// The output rate the tty behind a path is set to, read with termios2.
speed_t ttySpeed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct termios2 t {};
    const bool ok = ::ioctl(fd, TCGETS2, &t) == 0 && (t.c_cflag & CBAUD) == BOTHER;
    ::close(fd);
    return ok ? t.c_ospeed : 0;
}

Bytes frameOf(const kavox::serial::TKavoReply& out) {
    Bytes b;
    for (int i = 0; i < out[3] + 6; ++i)
        b.push_back(static_cast<uint8_t>(out[i]));
    return b;
}

DeviceScript sensor(std::initializer_list<const char*> options = {}) {
    DeviceScript s;
    EXPECT_FALSE(kavox::devsim::kavo::ApplyOption("reply 22 31 12 80 01", s));
    for (const char* o : options)
        EXPECT_FALSE(kavox::devsim::kavo::ApplyOption(o, s)) << o;
    return s;
}

const Bytes kSensorReply = {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xCA};

class SerialPty : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<kavox::devsim::Simulator>(home_);
        line_ = &sim_->addLine(kPort, std::make_unique<KavoLine>());
        sim_->start();
    }
    void TearDown() override { sim_.reset(); }  // before its folder goes

    kavox::testsupport::HomeFolder homeFolder_{"kavox_serial"};
    const std::string home_ = homeFolder_.path;
    std::unique_ptr<kavox::devsim::Simulator> sim_;
    KavoLine* line_ = nullptr;
};

TEST_F(SerialPty, PollAndReplyAtEveryRateOfTheSystem) {
    line_->setDevice(5, sensor());
    for (int baud : {3125, 4800, 9600, 19200, 38400, 57600, 115200, 250000}) {
        SCOPED_TRACE(baud);
        sim_->clearReceived(kPort);
        kavox::serial::CSerial port;
        ASSERT_EQ(port.Open(kPort, baud), 1);
        EXPECT_TRUE(port.IsOpen());
        EXPECT_EQ(ttySpeed(kavox::serial::CSerial::PortPath(kPort)), static_cast<speed_t>(baud));

        ASSERT_TRUE(port.SendPoll(5, true));
        const Bytes frame = {0xB5, 0x05, 0x00, 0x22, 0x27};
        Bytes want = baud == 4800 ? Bytes{0xFF, 0xFF, 0xFF} : Bytes{};
        want.insert(want.end(), frame.begin(), frame.end());
        EXPECT_EQ(waitReceived(*sim_, kPort, want.size()), want);

        ASSERT_TRUE(waitQueue(port, static_cast<int>(kSensorReply.size())));
        kavox::serial::TKavoReply out;
        ASSERT_EQ(port.ReadReply(5, out), kReplyOk);
        EXPECT_EQ(frameOf(out), kSensorReply);
        EXPECT_EQ(port.ReadReply(5, out), kReplyNone);
        EXPECT_EQ(port.Close(), 1);
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(SerialPty, WakeFlagClearSendsOnlyTheFrame) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 4800), 1);
    ASSERT_TRUE(port.SendPoll(5, false));
    ASSERT_TRUE(port.SendExtCmd(3, cmd::kPoll2E, true));
    const Bytes want = {0xB5, 0x05, 0x00, 0x22, 0x27, 0xFF, 0xFF, 0xFF, 0xB5, 0x03, 0xFE, 0x00, 0x2E, 0x2F};
    EXPECT_EQ(waitReceived(*sim_, kPort, want.size()), want);
}

TEST_F(SerialPty, OpenOnAnOpenPortOnlyRecordsTheRate) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 9600), 1);
    ASSERT_EQ(port.Open(kPort, 4800), 1);
    EXPECT_EQ(port.Baud, 4800);
    EXPECT_EQ(ttySpeed(kavox::serial::CSerial::PortPath(kPort)), 9600u);  // the line keeps its settings
    ASSERT_TRUE(port.SendDk(7, true));                     // but the preamble follows Baud
    const Bytes want = {0xFF, 0xFF, 0xFF, 0xB5, 0x07, 0x00, 0x21, 0x28};
    EXPECT_EQ(waitReceived(*sim_, kPort, want.size()), want);
}

TEST_F(SerialPty, MissingPortFailsOpenAndStaysClosed) {
    // A regular file where a tty should be, and a link to nothing.
    std::ofstream(home_ + "/ports/plain") << "x";
    std::filesystem::create_symlink(home_ + "/ports/plain", home_ + "/ports/COM8");
    std::filesystem::create_symlink(home_ + "/ports/none", home_ + "/ports/COM9");
    for (int portNo : {7, 8, 9, 0, -1}) {
        SCOPED_TRACE(portNo);
        kavox::serial::CSerial port;
        EXPECT_EQ(port.Open(portNo, 4800), 0);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Baud, 4800);
        EXPECT_FALSE(port.SendPoll(5, true));
        EXPECT_EQ(port.WriteByte(0x55), 0);
        EXPECT_EQ(port.InQueue(), 0);
        kavox::serial::TKavoReply out;
        EXPECT_EQ(port.ReadReply(5, out), 0);
        EXPECT_EQ(port.BoardAcked(1), false);
        EXPECT_EQ(port.Close(), 1);
        EXPECT_EQ(port.Close(), 1);
    }
    EXPECT_EQ(std::ifstream(home_ + "/ports/plain").get(), 'x');  // nothing was written to the file
}

TEST_F(SerialPty, CloseForgetsTheDescriptor) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 9600), 1);
    port.Close();
    // The number the port had is reused by the next descriptor; a second close must not touch it.
    const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    port.Close();
    EXPECT_NE(::fcntl(other, F_GETFD), -1);
    ::close(other);
}

// A reply that comes in pieces within the poll interval is read once at the next tick.
TEST_F(SerialPty, SplitReplyWithinTheIntervalDecodesOnce) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 9600), 1);
    for (size_t cut = 1; cut < kSensorReply.size(); ++cut) {
        SCOPED_TRACE(cut);
        line_->setDevice(5, sensor({("split " + std::to_string(cut) + " 10").c_str()}));
        ASSERT_TRUE(port.SendPoll(5, true));
        sleepMs(40);  // the poll interval
        ASSERT_TRUE(waitQueue(port, static_cast<int>(kSensorReply.size())));
        kavox::serial::TKavoReply out;
        ASSERT_EQ(port.ReadReply(5, out), kReplyOk);
        EXPECT_EQ(frameOf(out), kSensorReply);
        EXPECT_EQ(port.ReadReply(5, out), kReplyNone);
    }
}

// A read between the two pieces keeps the start; the next read completes the frame.
TEST_F(SerialPty, ReadBetweenThePiecesCompletesLater) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 9600), 1);
    line_->setDevice(5, sensor({"split 4 300"}));
    ASSERT_TRUE(port.SendPoll(5, true));
    ASSERT_TRUE(waitQueue(port, 4));
    kavox::serial::TKavoReply out;
    EXPECT_EQ(port.ReadReply(5, out), kReplyNoMarker);
    ASSERT_TRUE(waitQueue(port, static_cast<int>(kSensorReply.size()) - 4));
    ASSERT_EQ(port.ReadReply(5, out), kReplyOk);
    EXPECT_EQ(frameOf(out), kSensorReply);
}

// A reply that misses its tick is dropped when the next request goes out, so it never counts
// for the next device, even when that one is read with the any-address 101.
TEST_F(SerialPty, LateReplyIsDroppedBeforeTheNextRequest) {
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 9600), 1);
    line_->setDevice(5, sensor({"late 100"}));
    DeviceScript other;
    ASSERT_FALSE(kavox::devsim::kavo::ApplyOption("reply 22 41 01 C0 01 FF", other));
    other.lateMs = 60;
    line_->setDevice(6, other);

    ASSERT_TRUE(port.SendPoll(5, true));
    kavox::serial::TKavoReply out;
    EXPECT_EQ(port.ReadReply(5, out), kReplyNone);                        // the tick came before the reply
    ASSERT_TRUE(waitQueue(port, static_cast<int>(kSensorReply.size())));  // now it is there, late
    ASSERT_TRUE(port.SendPoll(6, true));
    EXPECT_EQ(port.InQueue(), 0);
    ASSERT_TRUE(waitQueue(port, 10));
    ASSERT_EQ(port.ReadReply(101, out), kReplyOk);
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(out[4], 0x41);
}

TEST_F(SerialPty, MisbehavingDevices) {
    struct Row {
        const char* option;
        int readAddr;
        int want;
        int bytes;  // what the device sends
    };
    const Row rows[] = {
        {"noise 00 FF B5 12", 5, kReplyOk, 13}, {"sumform noaddr", 5, kReplyOk, 9}, {"badsum", 5, kReplyBadSum, 9},
        {"wrongaddr 6", 5, kReplyForeign, 9},   {"wrongaddr 6", 101, kReplyOk, 9},  {"silent", 5, kReplyNone, 0},
    };
    kavox::serial::CSerial port;
    ASSERT_EQ(port.Open(kPort, 4800), 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.option);
        line_->setDevice(5, sensor({r.option}));
        ASSERT_TRUE(port.SendPoll(5, true));
        sleepMs(30);
        ASSERT_TRUE(waitQueue(port, r.bytes));
        kavox::serial::TKavoReply out;
        EXPECT_EQ(port.ReadReply(r.readAddr, out), r.want);
    }
}

// More than 999 waiting bytes: whole blocks of 1000 are thrown away, the rest is examined. The
// reply is the queue's last bytes, after noise.
TEST_F(SerialPty, FloodedQueueKeepsOnlyTheLastBlock) {
    const struct {
        int queued;
        int want;
    } cases[] = {
        {999, kReplyOk},     // one chunk, not a flood
        {1000, kReplyNone},  // one whole block: the reply goes with it
        {1001, kReplyNoStart},  // the reply's last byte alone is left
        {1999, kReplyOk},    // one block thrown, 999 left
        {2500, kReplyOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queued);
        kavox::serial::CSerial port;
        ASSERT_EQ(port.Open(kPort, 9600), 1);
        DeviceScript s = sensor();
        s.noise.assign(static_cast<size_t>(c.queued) - kSensorReply.size(), 0x00);
        line_->setDevice(5, s);
        ASSERT_TRUE(port.SendPoll(5, false));
        ASSERT_TRUE(waitQueue(port, c.queued));
        kavox::serial::TKavoReply out;
        EXPECT_EQ(port.ReadReply(5, out), c.want);
        if (c.want == kReplyOk) EXPECT_EQ(frameOf(out), kSensorReply);
        EXPECT_EQ(port.InQueue(), 0);
    }
}

// A line handler that records everything and answers every byte run with fixed bytes.
class CannedLine : public kavox::devsim::LineHandler {
public:
    explicit CannedLine(Bytes answer) : answer_(std::move(answer)) {}
    void onBytes(std::span<const uint8_t>, kavox::devsim::LineOutput& out) override {
        if (!answer_.empty()) out.send(answer_, 0);
    }

private:
    Bytes answer_;
};

TEST(SerialPtyOtherFamilies, BytesOnTheWireAndReplies) {
    const kavox::testsupport::HomeFolder folder("kavox_serial");
    const std::string home = folder.path;
    {
        kavox::devsim::Simulator sim(home);
        sim.addLine(4, std::make_unique<CannedLine>(Bytes{}));
        sim.addLine(5, std::make_unique<CannedLine>(Bytes{'x', '!', '0', '5', '0', '0', '0', '0', '\r'}));
        sim.addLine(6, std::make_unique<CannedLine>(Bytes{0xE0, 0x02, 0x00}));
        sim.start();

        kavox::serial::CSerial matrix;  // video matrix at its 3125 Bd
        ASSERT_EQ(matrix.Open(4, 3125), 1);
        EXPECT_TRUE(matrix.SelectCamera(2, 7));
        EXPECT_TRUE(matrix.PtzLeft(1));
        EXPECT_TRUE(matrix.SendBlockDk(1, true));
        EXPECT_TRUE(matrix.SendBlockOutputs(1, 5, 2, 0, 2));
        const int nine[9] = {0x1C0, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_TRUE(matrix.SendNineBytes(nine));
        EXPECT_TRUE(matrix.SendBlockCmd(1, 0xF0, 9));
        const Bytes want = {0x87, 0x61, 0x80, 0x10, 0x80, 0x55, 0xC0, 1,    2,    3,   4,
                            5,    6,    7,    8,    0xB5, 0x01, 0xFE, 0xF0, 0x00, 0xEF};
        EXPECT_EQ(waitReceived(sim, 4, want.size()), want);

        kavox::serial::CSerial adam;
        ASSERT_EQ(adam.Open(5, 9600), 1);
        const int relays[8] = {0, 101, 0, 101, 0, 0, 0, 0};
        ASSERT_TRUE(adam.SendAdamRequest(0x1A, 3, relays));
        ASSERT_TRUE(waitQueue(adam, 9));
        std::array<char, kAdamReplyOutBytes> text;
        EXPECT_EQ(adam.ReadAdamReply(text), 1);
        EXPECT_STREQ(text.data(), "!050000\r");
        EXPECT_EQ(adam.ReadAdamReply(text), kReplyNone);

        kavox::serial::CSerial board;
        ASSERT_EQ(board.Open(6, 115200), 1);
        const int data[27] = {};
        EXPECT_EQ(board.SendBoardFrame(2, data), 37);
        ASSERT_TRUE(waitQueue(board, 3));
        EXPECT_TRUE(board.BoardAcked(2));
        EXPECT_EQ(waitReceived(sim, 6, 37).size(), 37u);

        // The image goes out whole; what waits afterwards arrives in ReadAll, one byte per int.
        uint8_t image[kVoskelImageBytes] = {};
        image[2] = 0x81;
        EXPECT_TRUE(board.SendImage(image));
        const Bytes got = waitReceived(sim, 6, 37 + kVoskelImageBytes);
        ASSERT_EQ(got.size(), 37 + kVoskelImageBytes);
        EXPECT_EQ(Bytes(got.begin() + 37, got.end()), Bytes(image, image + kVoskelImageBytes));
        ASSERT_TRUE(waitQueue(board, 3));
        std::vector<int> all(10000);
        EXPECT_GE(board.ReadAll(all.data()), 3);
        EXPECT_EQ(all[0], 0xE0);
        EXPECT_EQ(all[1], 0x02);
    }
}

}  // namespace

// A line whose far end takes nothing: a write gives up after its bounded wait and counts as
// failed, and so does a request frame sent after it.
TEST(SerialPtyStalled, WriteGivesUpAndReportsFailure) {
    const kavox::testsupport::HomeFolder folder("kavox_serial");
    const std::string home = folder.path;
    {
        kavox::devsim::PtyPair pty(home, 2);  // nobody reads the master side
        kavox::serial::CSerial port;
        ASSERT_EQ(port.Open(2, 9600), 1);
        std::vector<uint8_t> big(1 << 20, 0x55);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.WriteRaw(big.data(), static_cast<int>(big.size())), 0);
        EXPECT_FALSE(port.SendPoll(5, false));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // bounded, never hangs
        EXPECT_EQ(port.WriteByte(0x01), 1);  // counts the byte whatever happened
    }
}
