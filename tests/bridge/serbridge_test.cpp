// The serbridge library against the bridge simulator. Each scenario runs the real library in a
// child process (serbridge_probe), because the library lists the bridges once, when it loads;
// the simulator runs in this process, so the checks read the exact request records the bridges
// received next to the codes and bytes the calls returned.
#include "tools/devsim/bridge/bridgeserver.h"
#include "bridge/bridgewire.h"
#include "tests/bridge/childprocess.h"
#include "tools/devsim/bridge/linechannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace kavox::devsim::bridge;
using testutil::ChildProcess;

namespace {

std::string hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

std::string hex(const std::vector<uint8_t>& v) {
    return hex(v.data(), v.size());
}

std::string ee(size_t n) {
    return std::string(2 * n, 'E');
}

// The requests a bridge received, one string each: "W <Direction> <Length> <payload>" for a
// write record, "R <Direction> <Length>" for a read record, "B <words>" for a bulk read, all in
// the bytes' own order; "!" at the end when the bridge refused it.
std::vector<std::string> trace(const BridgeDevice& dev) {
    std::vector<std::string> out;
    for (const auto& r : dev.log()) {
        std::string s;
        if (r.code == kavox::serbridge::kIoctlBridgeWrite && r.in.size() >= 8)
            s = "W " + hex(r.in.data(), 4) + " " + hex(r.in.data() + 4, 4) + " " +
                hex(r.in.data() + 8, r.in.size() - 8);
        else if (r.code == kavox::serbridge::kIoctlBridgeRead && r.in.size() == 8 && r.outSize == 64)
            s = "R " + hex(r.in.data(), 4) + " " + hex(r.in.data() + 4, 4);
        else if (r.code == kavox::serbridge::kIoctlBridgeBulkRead)
            s = "B " + hex(r.in) + " out=" + std::to_string(r.outSize);
        else
            s = "? " + std::to_string(r.code) + " " + hex(r.in);
        out.push_back(s + (r.accepted ? "" : " !"));
    }
    return out;
}

const std::string kRead = "R 01000000 40000000";  // Direction 1, Length 64

std::string write(const std::string& payloadHex) {
    char len[9];
    const unsigned n = unsigned(payloadHex.size() / 2);
    std::snprintf(len, sizeof len, "%02X000000", n);
    return "W 00000000 " + std::string(len) + " " + payloadHex;
}

struct Call {
    std::string name;
    int rc = -99;
    std::string out;  // hex
};

struct ProbeRun {
    std::vector<std::string> diagnostics;  // lines the library wrote (enumeration)
    std::vector<Call> calls;
    int exitCode = -1;
};

void parseLine(const std::string& line, ProbeRun& run) {
    const size_t rc = line.find(" rc=");
    if (rc == std::string::npos) {
        run.diagnostics.push_back(line);
        return;
    }
    Call c;
    c.name = line.substr(0, rc);
    c.rc = std::atoi(line.c_str() + rc + 4);
    const size_t out = line.find(" out=");
    if (out != std::string::npos) c.out = line.substr(out + 5);
    run.calls.push_back(c);
}

class SerbridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sbrXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        server_ = std::make_unique<BridgeServer>(dir_);
    }
    void TearDown() override {
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    BridgeDevice& addBridge(const std::string& name, std::array<uint8_t, 5> serial = {1, 2, 3, 4, 5}) {
        BridgeDevice& d = server_->add(name);
        d.setSerial(serial);
        return d;
    }

    void startServer() { ASSERT_TRUE(server_->start()) << std::strerror(errno); }

    ChildProcess& startProbe(const std::vector<std::string>& calls, const std::string& bridgeDir = "") {
        probe_ = std::make_unique<ChildProcess>();
        EXPECT_TRUE(
            probe_->start(SERBRIDGE_PROBE_PATH, calls, {"SERBRIDGE_DIR=" + (bridgeDir.empty() ? dir_ : bridgeDir)}));
        return *probe_;
    }

    ProbeRun runProbe(const std::vector<std::string>& calls, const std::string& bridgeDir = "") {
        ChildProcess& p = startProbe(calls, bridgeDir);
        ProbeRun run;
        for (const auto& line : p.readAll())
            parseLine(line, run);
        run.exitCode = p.wait();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.calls.size(), calls.size()) << "a call did not report";
        return run;
    }

    // Reads probe lines up to its "sync" and lets it go on after changes.
    void awaitSync(ChildProcess& p, ProbeRun& run) {
        while (auto line = p.readLine()) {
            if (*line == "sync") return;
            parseLine(*line, run);
        }
        ADD_FAILURE() << "probe ended before sync";
    }

    std::string dir_;
    std::unique_ptr<BridgeServer> server_;
    std::unique_ptr<ChildProcess> probe_;
};

// Three bridges: slots 0..2 follow the sorted names (not the order they appeared), every entry is
// test-opened once at load, index 3 has no bridge.
TEST_F(SerbridgeTest, ThreeBridgesFillSlotsZeroToTwoInSortedOrder) {
    BridgeDevice& c = addBridge("c", {0xC0, 0xC1, 0xC2, 0xC3, 0xC4});
    BridgeDevice& a = addBridge("a", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4});
    BridgeDevice& b = addBridge("b", {0xB0, 0xB1, 0xB2, 0xB3, 0xB4});
    startServer();
    const ProbeRun run = runProbe({"GetDeviceID:0", "GetDeviceID:1", "GetDeviceID:2", "GetDeviceID:3"});
    EXPECT_EQ(run.diagnostics,
              (std::vector<std::string>{"Attempting to open " + dir_ + "/a", "Attempting to open " + dir_ + "/b",
                                        "Attempting to open " + dir_ + "/c"}));
    ASSERT_EQ(run.calls.size(), 4u);
    const char* serials[] = {"A0A1A2A3A4", "B0B1B2B3B4", "C0C1C2C3C4"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run.calls[k].rc, 0);
        EXPECT_EQ(run.calls[k].out.substr(6, 10), serials[k]) << "slot " << k;
    }
    EXPECT_EQ(run.calls[3].rc, 2);
    EXPECT_EQ(run.calls[3].out, ee(129));
    for (BridgeDevice* d : {&a, &b, &c})
        EXPECT_EQ(d->connections(), 2) << "test open + one call";
}

// Slot k is the k-th entry in byte order. An entry that cannot be opened keeps its slot (and is
// reported); a path of 256 characters or more leaves its slot empty without a line and without
// moving later entries; the ninth entry is never looked at.
TEST_F(SerbridgeTest, SlotsFollowEntriesWithFailedOpenLongPathAndNinthEntry) {
    BridgeDevice& first = addBridge("a0", {1, 1, 1, 1, 1});
    BridgeDevice& fourth = addBridge("a3", {3, 3, 3, 3, 3});
    BridgeDevice& ninth = addBridge("z9", {9, 9, 9, 9, 9});
    startServer();
    const std::string longName = "a2" + std::string(255 - 2 - dir_.size(), 'x');  // path of 256 characters
    ASSERT_EQ((dir_ + "/" + longName).size(), 256u);
    for (const std::string& name :
         {std::string("a1"), longName, std::string("a4"), std::string("a5"), std::string("a6"), std::string("a7")})
        std::ofstream(dir_ + "/" + name) << "not a bridge";
    const ProbeRun run =
        runProbe({"GetDeviceID:0", "GetDeviceID:1", "GetDeviceID:2", "GetDeviceID:3", "GetDeviceID:4"});
    std::vector<std::string> expected = {"Attempting to open " + dir_ + "/a0", "Attempting to open " + dir_ + "/a1",
                                         "FAILED to open " + dir_ + "/a1", "Attempting to open " + dir_ + "/a3"};
    for (const char* n : {"a4", "a5", "a6", "a7"}) {
        expected.push_back("Attempting to open " + dir_ + "/" + n);
        expected.push_back("FAILED to open " + dir_ + "/" + n);
    }
    EXPECT_EQ(run.diagnostics, expected);
    ASSERT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls[0].rc, 0);
    EXPECT_EQ(run.calls[1].rc, 2);  // slot kept, open fails
    EXPECT_EQ(run.calls[2].rc, 2);  // slot empty
    EXPECT_EQ(run.calls[3].rc, 0);
    EXPECT_EQ(run.calls[3].out.substr(6, 10), "0303030303");
    EXPECT_EQ(run.calls[4].rc, 2);
    EXPECT_EQ(first.connections(), 2);
    EXPECT_EQ(fourth.connections(), 2);
    EXPECT_EQ(ninth.connections(), 0);
}

TEST_F(SerbridgeTest, MissingFolderMeansNoBridges) {
    const ProbeRun run = runProbe({"GetDeviceID:0", "InitDevice:0"}, dir_ + "/absent");
    EXPECT_TRUE(run.diagnostics.empty());
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].rc, 2);
    EXPECT_EQ(run.calls[1].rc, 0);
}

// Index 8 (and -1) is a bad argument for every call and opens nothing; an empty slot gives 2
// (0 for the three calls that return 1 on success). Arguments out of range are refused before
// any open as well.
TEST_F(SerbridgeTest, BadIndexEmptySlotAndBadArgumentsOpenNothing) {
    BridgeDevice& only = addBridge("bridge0");
    startServer();
    const std::vector<std::pair<std::string, int>> badIndex = {
        {"InitDevice:8", 0},
        {"SendI2C:8:1:2:3:4", 0},
        {"ReceiveI2C:8:1:2", 0},
        {"GetShortInputBuffer:8:1", 1},
        {"GetLargeInputBuffer:8:1:8", 1},
        {"SendPacket:8:1:1:AA", 1},
        {"SetUartMasterRate:8:1:9", 1},
        {"SetUartMasterTimeout:8:1:9", 1},
        {"SetUartMasterInterval:8:1:9", 1},
        {"GetUartStatus:8", 1},
        {"SaveUartSettings:8", 1},
        {"GetDeviceID:8", 1},
        {"GetDeviceID:-1", 1},
        {"SendPacket:0:1:0:AA", 1},
        {"SendPacket:0:1:62:AA", 1},
        {"SendPacket:0:1:5:AA:null", 1},
        {"SetUartMasterRate:0:5:9", 1},
        {"SetUartMasterTimeout:0:5:9", 1},
        {"SetUartMasterInterval:0:5:9", 1},
        {"GetShortInputBuffer:0:1:null", 1},
        {"GetUartStatus:0:null", 1},
        {"GetDeviceID:0:null", 1},
        {"GetLargeInputBuffer:0:1:8:null", 1},
        {"GetLargeInputBuffer:0:1:-1", 1},
        {"ReceiveI2C:0:1:2:null", 0},
    };
    const std::vector<std::pair<std::string, int>> emptySlot = {
        {"InitDevice:1", 0},
        {"SendI2C:1:1:2:3:4", 0},
        {"ReceiveI2C:1:1:2", 0},
        {"GetShortInputBuffer:1:1", 2},
        {"GetLargeInputBuffer:1:1:8", 2},
        {"SendPacket:1:1:1:AA", 2},
        {"SetUartMasterRate:1:1:9", 2},
        {"SetUartMasterTimeout:1:1:9", 2},
        {"SetUartMasterInterval:1:1:9", 2},
        {"GetUartStatus:1", 2},
        {"SaveUartSettings:1", 2},
        {"GetDeviceID:1", 2},
    };
    std::vector<std::string> args;
    for (const auto& [call, rc] : badIndex)
        args.push_back(call);
    for (const auto& [call, rc] : emptySlot)
        args.push_back(call);
    const ProbeRun run = runProbe(args);
    ASSERT_EQ(run.calls.size(), args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const int expected = i < badIndex.size() ? badIndex[i].second : emptySlot[i - badIndex.size()].second;
        EXPECT_EQ(run.calls[i].rc, expected) << args[i];
        EXPECT_EQ(run.calls[i].out, ee(run.calls[i].out.size() / 2)) << args[i] << " wrote its buffer";
    }
    // The open at load sends nothing, so the simulator may accept it only after the probe ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (only.connections() < 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(only.connections(), 1) << "only the test open at load";
    EXPECT_TRUE(only.log().empty());
}

// The commands without a reply: the exact write records and what the bridge did with them.
TEST_F(SerbridgeTest, WriteCommandsPassTheirPayloads) {
    BridgeDevice& dev = addBridge("bridge0");
    startServer();
    std::string data61;
    for (int i = 0; i < 61; ++i)
        data61 += hex(std::vector<uint8_t>{uint8_t(i + 1)});
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"InitDevice:0", 1, "0005000000"},
        {"SendI2C:0:0x50:1:2:3", 1, "5007010203"},
        {"SendPacket:0:2:3:B5FE01", 0, "038002B5FE01"},
        {"SendPacket:0:1:61:" + data61, 0, "3D8001" + data61},
        {"SetUartMasterRate:0:3:0x12", 0, "038C12"},
        {"SetUartMasterTimeout:0:1:0x1234", 0, "018D1234"},
        {"SetUartMasterTimeout:0:0:0x00C8", 0, "008D00C8"},  // channel 0 accepted
        {"SetUartMasterInterval:0:4:7", 0, "048E07"},
    };
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.push_back(std::get<0>(c));
    const ProbeRun run = runProbe(args);
    ASSERT_EQ(run.calls.size(), cases.size());
    const std::vector<std::string> t = trace(dev);
    ASSERT_EQ(t.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.calls[i].rc, std::get<1>(cases[i])) << args[i];
        EXPECT_EQ(t[i], write(std::get<2>(cases[i]))) << args[i];
    }
    // n = 61 is the largest request: 72 bytes with Length 64.
    EXPECT_EQ(dev.log()[3].in.size(), 72u);
    EXPECT_EQ(dev.sent(2), (std::vector<std::vector<uint8_t>>{{0xB5, 0xFE, 0x01}}));
    EXPECT_EQ(dev.sent(1).at(0).size(), 61u);
    EXPECT_EQ(dev.settings(3).rate, 0x12);
    EXPECT_EQ(dev.settings(1).timeoutMs, 0x1234);
    EXPECT_EQ(dev.settings(0).timeoutMs, 0x00C8);
    EXPECT_EQ(dev.settings(4).interval, 7);
}

// A refused write request gives each call's own code, and the bridge's state stays as it was.
TEST_F(SerbridgeTest, RefusedWritesGiveEachCallsCode) {
    BridgeDevice& dev = addBridge("bridge0");
    dev.setFaults({.refuseWrites = true});
    startServer();
    const std::vector<std::pair<std::string, int>> cases = {
        {"InitDevice:0", 0},
        {"SendI2C:0:1:2:3:4", 0},
        {"ReceiveI2C:0:1:2", 0},
        {"GetShortInputBuffer:0:1", 3},
        {"GetLargeInputBuffer:0:1:8", 3},
        {"SendPacket:0:1:1:AA", 4},
        {"SetUartMasterRate:0:1:9", 4},
        {"SetUartMasterTimeout:0:1:9", 4},
        {"SetUartMasterInterval:0:1:9", 4},
        {"GetUartStatus:0", 3},
        {"SaveUartSettings:0", 3},
        {"GetDeviceID:0", 4},
    };
    std::vector<std::string> args;
    for (const auto& c : cases)
        args.push_back(c.first);
    const ProbeRun run = runProbe(args);
    ASSERT_EQ(run.calls.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.calls[i].rc, cases[i].second) << args[i];
        EXPECT_EQ(run.calls[i].out, ee(run.calls[i].out.size() / 2)) << args[i];
    }
    // Each call stopped at its first refused write: one request per call.
    EXPECT_EQ(dev.log().size(), cases.size());
    EXPECT_EQ(dev.settings(1).rate, 0);
    EXPECT_TRUE(dev.sent(1).empty());
}

// Reads: the request/read pair, the wait between them, what is copied out; a refused read
// leaves the caller's buffer untouched.
TEST_F(SerbridgeTest, ReadCommandsCopyTheirPartOfTheReply) {
    BridgeDevice& dev = addBridge("bridge0", {0x11, 0x22, 0x33, 0x44, 0x55});
    std::vector<uint8_t> identity(128);
    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = uint8_t(0x80 + i);
    dev.writeMemory(0x400, identity);
    dev.setSerial({0x11, 0x22, 0x33, 0x44, 0x55});
    identity[3] = 0x11, identity[4] = 0x22, identity[5] = 0x33, identity[6] = 0x44, identity[7] = 0x55;
    const uint8_t line[] = {0xB5, 0xFE, 0x07, 0x9E, 0x00, 0x01, 0x02, 0xA6, 0x33, 0x44};
    dev.pushInput(2, line);
    dev.setI2cReply(0x50, 0xAB, 0xCD);
    startServer();
    const ProbeRun run = runProbe({"GetDeviceID:0", "GetShortInputBuffer:0:2", "SetUartMasterRate:0:1:0x30",
                                   "SetUartMasterTimeout:0:1:0x01F4", "GetUartStatus:0", "ReceiveI2C:0:0x50:6"});
    ASSERT_EQ(run.calls.size(), 6u);
    for (const auto& c : run.calls)
        EXPECT_EQ(c.rc, c.name == "ReceiveI2C" ? 1 : 0) << c.name;
    // GetDeviceID: exactly 128 bytes (the guard byte after them keeps EE).
    EXPECT_EQ(run.calls[0].out, hex(identity) + "EE");
    // Short input buffer: the bytes the line sent, byte 63 = their count.
    std::vector<uint8_t> shortBuf(64, 0);
    std::copy(std::begin(line), std::end(line), shortBuf.begin());
    shortBuf[63] = sizeof line;
    EXPECT_EQ(run.calls[1].out, hex(shortBuf) + "EE");
    // UART status: 16 bytes of the reply (this bridge reports rate, time-out, interval per channel).
    EXPECT_EQ(run.calls[4].out, "3001F400" + std::string(24, '0') + "EE");
    EXPECT_EQ(run.calls[5].out, "ABCDEE");

    const std::vector<std::string> expected = {
        write("000B040040"), kRead, write("000B044040"), kRead,  // two memory blocks
        write("0281"),       kRead, write("018C30"),     write("018D01F4"),
        write("00C0"),       kRead, write("500906"),     kRead,
    };
    EXPECT_EQ(trace(dev), expected);
    // The bridge needs its time between a request and the read of its reply.
    const auto log = dev.log();
    using std::chrono::milliseconds;
    EXPECT_GE(log[1].at - log[0].at, milliseconds(50));
    EXPECT_GE(log[3].at - log[2].at, milliseconds(50));
    EXPECT_GE(log[5].at - log[4].at, milliseconds(30));
    EXPECT_GE(log[9].at - log[8].at, milliseconds(30));
}

TEST_F(SerbridgeTest, RefusedReadsLeaveBuffersUntouched) {
    BridgeDevice& dev = addBridge("bridge0");
    dev.setFaults({.refuseReads = true});
    startServer();
    const ProbeRun run = runProbe({"GetDeviceID:0", "GetShortInputBuffer:0:1", "GetUartStatus:0", "ReceiveI2C:0:1:2",
                                   "GetLargeInputBuffer:0:1:8"});
    ASSERT_EQ(run.calls.size(), 5u);
    const int expected[] = {5, 5, 5, 0, 4};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(run.calls[i].rc, expected[i]) << run.calls[i].name;
        EXPECT_EQ(run.calls[i].out, ee(run.calls[i].out.size() / 2)) << run.calls[i].name;
    }
    // GetDeviceID stops at the first failed block.
    EXPECT_EQ(trace(dev).at(0), write("000B040040"));
    EXPECT_EQ(trace(dev).at(1), kRead + " !");
    EXPECT_EQ(trace(dev).at(2), write("0181"));
}

// Count byte (2 x count - 1) mod 256, then the 36-byte bulk read record; the bulk reply lands in
// the caller's buffer directly and nothing past size is touched.
TEST_F(SerbridgeTest, LargeInputBufferCountByteAndBulkRecord) {
    BridgeDevice& dev = addBridge("bridge0");
    dev.setBulkData({0x01, 0x02, 0x03});
    startServer();
    const ProbeRun run = runProbe({"GetLargeInputBuffer:0:0:4", "GetLargeInputBuffer:0:128:4",
                                   "GetLargeInputBuffer:0:1:4", "GetLargeInputBuffer:0:5:4"});
    ASSERT_EQ(run.calls.size(), 4u);
    for (const auto& c : run.calls)
        EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(run.calls[0].out,
              "010203EE"
              "EE");
    EXPECT_EQ(run.calls[1].out, ee(5));  // no more bulk data: nothing written
    const std::string bulk =
        "B 03000000000200000004000001000000000000000100000001000000"
        "0000000000000000 out=4";
    EXPECT_EQ(trace(dev), (std::vector<std::string>{write("7A07FF00FF"), bulk, write("7A07FF00FF"), bulk,
                                                    write("7A07FF0001"), bulk, write("7A07FF0009"), bulk}));
}

// The storing status loop: table of status sequences and faults, the code, and the requests.
TEST_F(SerbridgeTest, SaveUartSettingsStatusPasses) {
    BridgeDevice& dev = addBridge("bridge0");
    startServer();
    const std::string start = write("0101000000"), status = write("0100000000"), end = write("00FF");
    struct Case {
        const char* what;
        std::vector<uint16_t> statuses;
        Faults faults;
        int rc;
        std::vector<std::string> trace;
    };
    const std::vector<Case> cases = {
        {"stored at once", {0x0001}, {}, 0, {start, status, kRead, end}},
        {"failure bit before the comparison with 1", {0x0021}, {}, 6, {start, status, kRead}},
        {"stored on the third pass",
         {0x0000, 0x0002, 0x0001},
         {},
         0,
         {start, status, kRead, status, kRead, status, kRead, end}},
        {"failure reported by the switch", {0x0001}, {.reportFailure = true}, 6, {start, status, kRead}},
        {"start refused", {0x0001}, {.refuseCommand = 0x01}, 3, {start + " !"}},
        {"status request refused", {0x0001}, {.refuseCommand = 0x00}, 5, {start, status + " !"}},
        {"end refused", {0x0001}, {.refuseCommand = 0xFF}, 7, {start, status, kRead, end + " !"}},
    };
    for (const Case& c : cases) {
        dev.clearLog();
        dev.setSaveStatusSequence(c.statuses);
        dev.setFaults(c.faults);
        const ProbeRun run = runProbe({"SaveUartSettings:0"});
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_EQ(run.calls[0].rc, c.rc) << c.what;
        EXPECT_EQ(trace(dev), c.trace) << c.what;
    }
    EXPECT_EQ(dev.savesCompleted(), 2);
}

// A bridge that never reports the settings stored: the loop gives up after its bound of status
// passes, each at least 50 ms apart, returns non-zero and sends no end request.
TEST_F(SerbridgeTest, SaveUartSettingsGivesUpAfterBoundedPasses) {
    BridgeDevice& dev = addBridge("bridge0");
    dev.setSaveStatusSequence({0x0000});
    startServer();
    const ProbeRun run = runProbe({"SaveUartSettings:0"});
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].rc, 8);
    const std::vector<std::string> t = trace(dev);
    const auto log = dev.log();
    ASSERT_EQ(t.size(), 1u + 2 * 40);
    EXPECT_EQ(t.front(), write("0101000000"));
    for (size_t i = 1; i < t.size(); i += 2) {
        EXPECT_EQ(t[i], write("0100000000"));
        EXPECT_EQ(t[i + 1], kRead);
        EXPECT_GE(log[i + 1].at - log[i].at, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(dev.savesCompleted(), 0);
}

// A devsim line model put on a channel answers what the bridge sends; its answers due within the
// channel's time-out are in the next short read of that channel, in the order they are due.
TEST_F(SerbridgeTest, LineModelAnswersOnItsChannel) {
    struct Answerer : kavox::devsim::LineHandler {
        std::vector<uint8_t> heard;
        void onBytes(std::span<const uint8_t> bytes, kavox::devsim::LineOutput& out) override {
            heard.assign(bytes.begin(), bytes.end());
            const uint8_t late[] = {0xCD}, second[] = {0xAB, bytes[0]}, first[] = {0x01};
            out.send(late, 500);
            out.send(second, 20);
            out.send(first, 5);
        }
    };
    BridgeDevice& dev = addBridge("bridge0");
    auto line = std::make_shared<LineChannel>(std::make_unique<Answerer>());
    dev.attach(3, line);
    startServer();
    const ProbeRun run = runProbe({"SetUartMasterTimeout:0:3:100", "SendPacket:0:3:4:B5010203",
                                   "GetShortInputBuffer:0:3", "GetShortInputBuffer:0:1"});
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[2].rc, 0);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 0x01, expected[1] = 0xAB, expected[2] = 0xB5, expected[63] = 3;
    EXPECT_EQ(run.calls[2].out, hex(expected) + "EE");
    EXPECT_EQ(run.calls[3].out, std::string(128, '0') + "EE");
    server_->stop();  // the model ran on the serving thread
    EXPECT_EQ(static_cast<Answerer&>(line->handler()).heard, (std::vector<uint8_t>{0xB5, 0x01, 0x02, 0x03}));
}

// The table is filled once: a bridge unplugged after load keeps its slot (the open fails, 2) and
// is reached again when it returns at the same path; a bridge plugged in after load is not seen.
TEST_F(SerbridgeTest, TableIsFilledOnceAtLoad) {
    addBridge("bridge0", {7, 7, 7, 7, 7});
    startServer();
    ChildProcess& p = startProbe({"GetDeviceID:0", "sync", "GetDeviceID:0", "GetDeviceID:1", "sync", "GetDeviceID:0"});
    ProbeRun run;
    awaitSync(p, run);
    server_->vanish(0);
    addBridge("bridge1");
    ASSERT_TRUE(p.writeLine("go"));
    awaitSync(p, run);
    ASSERT_TRUE(server_->replug(0));
    ASSERT_TRUE(p.writeLine("go"));
    for (const auto& line : p.readAll())
        parseLine(line, run);
    EXPECT_EQ(p.wait(), 0);
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].rc, 0);
    EXPECT_EQ(run.calls[1].rc, 2);
    EXPECT_EQ(run.calls[2].rc, 2);
    EXPECT_EQ(run.calls[3].rc, 0);
    EXPECT_EQ(run.calls[3].out.substr(6, 10), "0707070707");
    EXPECT_EQ(server_->device(1).connections(), 0);
}

// The simulator as its own process: the library of a second process reaches its bridges, it logs
// the requests, takes fault commands on its input and removes its sockets when stopped.
TEST_F(SerbridgeTest, SimulatorProgramServesAnotherProcess) {
    ChildProcess sim;
    ASSERT_TRUE(sim.start(DEVSIM_BRIDGE_PATH,
                          {"--dir", dir_, "--count", "2", "--serial", "1=A1B2C3D4E5", "--status", "1=0,21", "--log"},
                          {}));
    ASSERT_EQ(sim.readLine(), std::optional<std::string>("ready"));
    const ProbeRun run = runProbe({"GetDeviceID:1", "SaveUartSettings:1"});
    ASSERT_EQ(run.calls.size(), 2u);
    EXPECT_EQ(run.calls[0].rc, 0);
    EXPECT_EQ(run.calls[0].out.substr(6, 10), "A1B2C3D4E5");
    EXPECT_EQ(run.calls[1].rc, 6);
    // Commands on its input change the bridges; each is answered after the request log lines.
    ASSERT_TRUE(sim.writeLine("vanish 1"));
    ASSERT_TRUE(sim.writeLine("faults 0 refuse-reads"));
    ASSERT_TRUE(sim.writeLine("faults 9"));
    std::vector<std::string> answers, logLines;
    while (answers.size() < 3) {
        const auto line = sim.readLine();
        ASSERT_TRUE(line.has_value());
        (*line == "ok" || *line == "error" ? answers : logLines).push_back(*line);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"ok", "ok", "error"}));
    ASSERT_EQ(logLines.size(), 4u + 5u);  // two memory blocks; start, two status passes
    EXPECT_EQ(logLines[0], "bridge1 222050 out=0 00 00 00 00 05 00 00 00 00 0B 04 00 40 accepted");
    EXPECT_EQ(logLines[1], "bridge1 22204C out=64 01 00 00 00 40 00 00 00 accepted");
    const ProbeRun after = runProbe({"GetDeviceID:0", "GetDeviceID:1"});
    ASSERT_EQ(after.calls.size(), 2u);
    EXPECT_EQ(after.calls[0].rc, 5);
    EXPECT_EQ(after.calls[1].rc, 2);
    EXPECT_EQ(after.diagnostics, (std::vector<std::string>{"Attempting to open " + dir_ + "/bridge0"}));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/bridge0"));
}

// A line of devsim models attached from the command line answers on its channel, and a "dev"
// command on the simulator's input steers its devices while it runs.
TEST_F(SerbridgeTest, SimulatorProgramServesAModelLineOnAChannel) {
    const std::string script = dir_ + "/line3.devsim";
    {
        std::ofstream(script) << "kavo 1  # on channel 3\ndev 1 5 reply 22 31 12 80 01\n";
    }
    ChildProcess bad;
    ASSERT_TRUE(bad.start(DEVSIM_BRIDGE_PATH, {"--dir", dir_, "--line", "0:5=" + script}, {}));
    EXPECT_EQ(bad.wait(), 2);  // there is no channel 5

    ChildProcess sim;
    ASSERT_TRUE(sim.start(DEVSIM_BRIDGE_PATH, {"--dir", dir_, "--line", "0:3=" + script}, {}));
    ASSERT_EQ(sim.readLine(), std::optional<std::string>("ready"));
    const std::vector<std::string> poll = {"SetUartMasterTimeout:0:3:100", "SendPacket:0:3:5:B505002227",
                                           "GetShortInputBuffer:0:3"};
    std::vector<uint8_t> answer(64, 0);
    const uint8_t sensor[] = {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xCA};
    std::copy(std::begin(sensor), std::end(sensor), answer.begin());
    answer[63] = sizeof sensor;
    const ProbeRun run = runProbe(poll);
    ASSERT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.calls[2].out, hex(answer) + "EE");

    ASSERT_TRUE(sim.writeLine("dev 0 3 5 silent"));
    ASSERT_TRUE(sim.writeLine("dev 0 2 5 silent"));  // no model on channel 2
    EXPECT_EQ(sim.readLine(), std::optional<std::string>("ok"));
    EXPECT_EQ(sim.readLine(), std::optional<std::string>("error"));
    const ProbeRun silent = runProbe(poll);
    ASSERT_EQ(silent.calls.size(), 3u);
    EXPECT_EQ(silent.calls[2].out, std::string(128, '0') + "EE");
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
}

// A block bus on a channel sends its frames unasked: they gather in the channel's input buffer.
TEST_F(SerbridgeTest, SimulatorProgramPassesFramesSentUnaskedOnAChannel) {
    const std::string script = dir_ + "/bus.devsim";
    {
        std::ofstream(script) << "ulmen1 1 period 50\ndev 1 1 3 inputs 21\n";
    }
    ChildProcess sim;
    ASSERT_TRUE(sim.start(DEVSIM_BRIDGE_PATH, {"--dir", dir_, "--line", "0:2=" + script}, {}));
    ASSERT_EQ(sim.readLine(), std::optional<std::string>("ready"));
    // The first short read that finds bytes holds the start of a state frame.
    std::vector<uint8_t> want(64, 0);
    want[6] = 0x81;
    want[7] = 0x82;
    want[63] = 63;
    std::string got;
    for (int i = 0; i < 100 && (got.empty() || got == std::string(128, '0') + "EE"); ++i) {
        const ProbeRun run = runProbe({"GetShortInputBuffer:0:2"});
        ASSERT_EQ(run.calls.size(), 1u);
        got = run.calls[0].out;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, hex(want) + "EE");
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
}

// The socket request framing and a byte-level check of the simulator's whole-request rule.
TEST(BridgeWire, SocketRequestFramingAndWholeRequests) {
    uint8_t msg[8 + 9];
    kavox::serbridge::encodeSocketRequestHeader(msg, kavox::serbridge::kIoctlBridgeWrite, 0);
    const uint8_t record[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0x42};
    std::memcpy(msg + 8, record, sizeof record);
    EXPECT_EQ(hex(msg, 8), "5020220000000000");
    kavox::serbridge::SocketRequest req;
    ASSERT_TRUE(kavox::serbridge::decodeSocketRequest(msg, sizeof msg, req));
    EXPECT_EQ(req.code, 0x222050u);
    EXPECT_EQ(req.inSize, 9u);
    EXPECT_FALSE(kavox::serbridge::decodeSocketRequest(msg, 7, req));

    // Records the bridge must refuse whole: Length disagreeing with the bytes, Length 1 or 65,
    // a read record on the write code, a short bulk record.
    BridgeDevice dev;
    const struct {
        uint32_t code;
        std::vector<uint8_t> in;
        bool accepted;
    } rows[] = {
        {kavox::serbridge::kIoctlBridgeWrite, {0, 0, 0, 0, 3, 0, 0, 0, 1, 0x8C, 9}, true},
        {kavox::serbridge::kIoctlBridgeWrite, {0, 0, 0, 0, 4, 0, 0, 0, 1, 0x8C, 9}, false},
        {kavox::serbridge::kIoctlBridgeWrite, {0, 0, 0, 0, 1, 0, 0, 0, 0x8C}, false},
        {kavox::serbridge::kIoctlBridgeWrite, {1, 0, 0, 0, 3, 0, 0, 0, 1, 0x8C, 9}, false},
        {kavox::serbridge::kIoctlBridgeWrite, {0, 0, 0, 0, 3, 0, 0, 0, 5, 0x8C, 9}, false},  // channel 5
        {kavox::serbridge::kIoctlBridgeWrite, {0, 0, 0, 0, 2, 0, 0, 0, 0, 0x42}, false},     // unknown command
        {kavox::serbridge::kIoctlBridgeBulkRead, {3, 0, 0, 0}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(dev.handle(r.code, r.in, 0).accepted, r.accepted) << hex(r.in);
    EXPECT_EQ(dev.settings(1).rate, 9);
    std::vector<uint8_t> big(8 + 65, 0);
    big[4] = 65;
    big[9] = 0xC0;
    EXPECT_FALSE(dev.handle(kavox::serbridge::kIoctlBridgeWrite, big, 0).accepted);
}

}  // namespace
