// Device families' models served by the simulator and talked to by real clients: a Pemo-IP block
// and the Kavo devices polled over UDP (Brisa/Tavel and processing units) answer a UDP client on
// a loopback address, and an Ulmen version-1 controller sends its state frame on its own to
// whoever opens its port and takes the commands it is sent.
// Devices are steered with the same control commands the control socket takes.
#include "tools/devsim/pemoip/pemoipline.h"
#include "tools/devsim/script/script.h"
#include "tools/devsim/core/simulator.h"
#include "tests/support/tempfolder.h"
#include "tests/support/udpport.h"
#include "tools/devsim/ulmen1/ulmen1line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

using kavox::testsupport::FreeUdpPort;

// A UDP client that sends one datagram to a loopback address (127.0.0.2 unless told) and waits
// for one answer.
class UdpClient {
public:
    explicit UdpClient(int port, const char* host = "127.0.0.2") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &to_.sin_addr);
        to_.sin_port = htons(static_cast<uint16_t>(port));
    }
    ~UdpClient() { ::close(fd_); }
    // The answer to request, or nothing within wait.
    Bytes ask(const Bytes& request, std::chrono::milliseconds wait = 1000ms) {
        ::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to_), sizeof to_);
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
        uint8_t buf[512];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? Bytes(buf, buf + n) : Bytes{};
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

void control(kavox::devsim::Script& script, const std::string& command) {
    const auto r = script.control(command);
    ASSERT_TRUE(r.ok) << command << ": " << r.text;
}

// A Kavo frame with its checksum appended: the sum of every byte after the leading B5, modulo
// 256 (the same rule for requests and replies).
Bytes withSum(Bytes frame) {
    unsigned sum = 0;
    for (size_t i = 1; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<uint8_t>(sum & 0xFF));
    return frame;
}

// A simulator serving one UDP line of a family on a loopback address, with the devices the
// script lines make, and a client of the line.
struct UdpLineSim {
    UdpLineSim(const char* host, const std::string& family, const std::vector<std::string>& devices)
        : port(FreeUdpPort(host)), line(std::string(host) + ":" + std::to_string(port)), client(port, host) {
        ok = port > 0 && !script.apply(family + " " + line);
        for (const auto& d : devices)
            ok = ok && !script.apply("dev " + line + " " + d);
        if (ok) sim.start();
    }
    kavox::testsupport::TempFolder home{"kavox-devsim-udp"};
    const int port;
    const std::string line;
    kavox::devsim::Simulator sim{home.path};
    kavox::devsim::Script script{sim};
    UdpClient client;
    bool ok = false;
};

// One exchange: a request as the program sends it and the answer expected byte for byte.
struct Step {
    const char* what;
    std::string before;  // control command run first ("" none)
    Bytes request;
    Bytes answer;  // empty: no answer within 300 ms
};

void runSteps(UdpLineSim& s, std::span<const Step> steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.before.empty()) control(s.script, step.before);
        EXPECT_EQ(s.client.ask(step.request, step.answer.empty() ? 300ms : 1000ms), step.answer);
    }
}

}  // namespace

TEST(PemoIpOverUdp, AnswersAClientOnLoopbackAsItsStateIsSteered) {
    UdpLineSim s("127.0.0.2", "pemoip", {"255 inputs 05"});
    ASSERT_TRUE(s.ok);
    const std::string& line = s.line;
    auto& script = s.script;
    auto& client = s.client;

    const Step steps[] = {
        {"state: inputs 1 and 3 in alarm and latched, all switched on",
         "",
         {0xB5, 0xFF, 0x00, 0x22, 0x21},
         {0xB5, 0xFE, 0xFF, 0x04, 0x41, 0x05, 0x00, 0x05, 0xFF, 0x4B}},
        {"switch inputs 0-3 on only", "", {0xB5, 0xFF, 0x01, 0x20, 0x0F, 0x2F}, {0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}},
        {"outputs 1 and 2 on", "", {0xB5, 0xFF, 0x01, 0x23, 0x06, 0x29}, {0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}},
        {"input 1 back to norm; latched reset keeps none",
         "dev " + line + " 255 inputs 00",
         {0xB5, 0xFF, 0x00, 0x24, 0x23},
         {0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}},
        {"state after the commands",
         "",
         {0xB5, 0xFF, 0x00, 0x22, 0x21},
         {0xB5, 0xFE, 0xFF, 0x04, 0x41, 0x00, 0x06, 0x00, 0x0F, 0x57}},
        {"diagnostic read",
         "dev " + line + " 255 inputs 80",
         {0xB5, 0xFF, 0x00, 0x25, 0x24},
         {0xB5, 0xFE, 0xFF, 0x02, 0x42, 0x80, 0x00, 0xC1}},
        {"a request with a bad checksum is not answered", "", {0xB5, 0xFF, 0x00, 0x22, 0x22}, {}},
        {"a silent block answers nothing", "dev " + line + " 255 silent", {0xB5, 0xFF, 0x00, 0x22, 0x21}, {}},
    };
    runSteps(s, steps);
    control(script, "dev " + line + " 255 silent off");

    // A remote test runs for a while, then its result stays latched until the reset.
    EXPECT_EQ(client.ask({0xB5, 0xFF, 0x00, 0x21, 0x20}), (Bytes{0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}));
    EXPECT_TRUE(s.sim.received(line).size() > 0);
    Bytes state = client.ask({0xB5, 0xFF, 0x00, 0x22, 0x21});
    ASSERT_EQ(state.size(), 10u);
    EXPECT_EQ(state[6] & 0xC0, 0x80);  // running, nothing latched yet
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((state.size() < 10 || (state[6] & 0xC0) != 0x40) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
        state = client.ask({0xB5, 0xFF, 0x00, 0x22, 0x21});
    }
    ASSERT_EQ(state.size(), 10u);
    EXPECT_EQ(state[6] & 0xC0, 0x40);  // done and latched

    // What the block heard, as the control socket reports it.
    const auto heard = script.control("received " + line + " 255");
    ASSERT_TRUE(heard.ok);
    EXPECT_EQ(heard.text.rfind("B5 FF 00 22 21\nB5 FF 01 20 0F 2F\n", 0), 0u) << heard.text;
}

TEST(KavoDevicesOverUdp, BrisaTavelAndProcessingUnitsAnswerTheirStatePollsOnALoopbackLine) {
    UdpLineSim s("127.0.0.3", "kavo", {"5 kind brisa", "3 kind brisam", "4 kind ombra"});
    ASSERT_TRUE(s.ok);
    const std::string& line = s.line;

    // The Brisa/Tavel unit at 5: short state poll 2E, reply 33 with three bytes (byte 5 bit 1
    // element 1 triggered, kept until 24).
    const Bytes unitPoll = withSum({0xB5, 0x05, 0x00, 0x2E});
    ASSERT_EQ(unitPoll, (Bytes{0xB5, 0x05, 0x00, 0x2E, 0x33}));
    const Step steps[] = {
        {"quiet", "", unitPoll, withSum({0xB5, 0xFE, 0x05, 0x03, 0x33, 0x00, 0x00, 0x00})},
        {"element 1 triggered", "dev " + line + " 5 alarm 1", unitPoll,
         withSum({0xB5, 0xFE, 0x05, 0x03, 0x33, 0x02, 0x00, 0x00})},
        {"still latched after the alarm ends", "dev " + line + " 5 alarm off", unitPoll,
         withSum({0xB5, 0xFE, 0x05, 0x03, 0x33, 0x02, 0x00, 0x00})},
        {"the alarm read is acknowledged", "", withSum({0xB5, 0x05, 0x00, 0x24}),
         withSum({0xB5, 0xFE, 0x05, 0x00, 0x30})},
        {"quiet again", "", unitPoll, withSum({0xB5, 0xFE, 0x05, 0x03, 0x33, 0x00, 0x00, 0x00})},
        {"another address's request is not answered by it", "", withSum({0xB5, 0x06, 0x00, 0x2E}), {}},
    };
    runSteps(s, steps);

    // The processing units: extended state poll 2E, reply 31 with the section byte, the device
    // byte (bit 0 ready) and the units (Brisa-M: one byte each for 52 units; Ombra: one nibble
    // each for 200, the odd unit in the high nibble).
    struct Unit {
        const char* what;
        uint8_t addr;
        uint8_t length;
        std::string unit;  // the unit steered: index and conditions
        size_t unitByte;   // payload byte that carries it
        uint8_t unitBits;
    };
    const Unit units[] = {
        {"Brisa-M/Tavel-M", 3, 0x36, "2 01", 2 + 2, 0x01},
        {"Ombra", 4, 0x66, "3 01", 2 + 3 / 2, 0x10},
    };
    for (const Unit& u : units) {
        SCOPED_TRACE(u.what);
        const Bytes poll = withSum({0xB5, u.addr, 0xFE, 0x00, 0x2E});
        Bytes quiet{0xB5, 0xFE, u.addr, u.length, 0x31, 0x00, 0x01};
        quiet.resize(5 + u.length, 0x00);
        EXPECT_EQ(s.client.ask(poll), withSum(quiet));

        control(s.script, "dev " + line + " " + std::to_string(u.addr) + " unit " + u.unit);
        const Bytes got = s.client.ask(poll);
        ASSERT_EQ(got.size(), 6u + u.length);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), (Bytes{0xB5, 0xFE, u.addr, u.length, 0x31}));
        EXPECT_EQ(withSum(Bytes(got.begin(), got.end() - 1)), got);
        EXPECT_EQ(got[6] & 0x01, 0x01);  // ready
        for (size_t k = 2; k < u.length; ++k)
            EXPECT_EQ(got[5 + k], k == u.unitByte ? u.unitBits : 0x00) << "payload byte " << k;
    }
    const auto heard = s.script.control("received " + line + " 3");
    ASSERT_TRUE(heard.ok);
    EXPECT_EQ(heard.text, "B5 03 FE 00 2E 2F\nB5 03 FE 00 2E 2F\n");
}

namespace {

// The client end of a pty line: the port as the program opens it.
class PortClient {
public:
    explicit PortClient(const std::string& link) {
        fd_ = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    }
    ~PortClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    void write(const Bytes& b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Reads until n bytes came or wait passed.
    Bytes read(size_t n, std::chrono::milliseconds wait) {
        Bytes got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (got.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            uint8_t buf[512];
            const ssize_t k = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
            if (k > 0) got.insert(got.end(), buf, buf + k);
        }
        return got;
    }
    // The next whole frame after dropping what is waiting now (frames are 128 bytes long and
    // arrive whole, so the bytes after a pause start a frame).
    Bytes nextFrame() {
        Bytes stale;
        while (!(stale = read(512, 30ms)).empty()) {
        }
        return read(kavox::devsim::ulmen1::kFrameBytes, 2000ms);
    }

private:
    int fd_ = -1;
};

}  // namespace

TEST(Ulmen1Controller, SendsItsStateFrameUnaskedAndTakesCommands) {
    kavox::testsupport::TempFolder home("kavox-devsim-ulmen");
    kavox::devsim::Simulator sim(home.path);
    kavox::devsim::Script script(sim);
    for (const char* l :
         {"ulmen1 4 period 100", "dev 4 1 3 inputs 21", "dev 4 2 15 tamper on", "dev 4 4 1 silent", "dev 4 1 5 dk 01"})
        ASSERT_FALSE(script.apply(l)) << l;
    sim.start();
    PortClient port(sim.linkPath(4));
    ASSERT_TRUE(port.open());

    Bytes want(kavox::devsim::ulmen1::kFrameBytes, 0x00);
    want[6] = 0x81;   // channel 1 block 3: answers, input 1 active
    want[7] = 0x82;   //                   answers, input 6 active
    want[10] = 0x80;  // channel 1 block 5: answers, nothing active
    want[11] = 0x80;
    want[62] = 0x80;  // channel 2 block 15: answers
    want[63] = 0x90;  //                    tamper
    // Frames keep coming with nothing sent to the controller.
    const Bytes three = port.read(3 * kavox::devsim::ulmen1::kFrameBytes, 3000ms);
    ASSERT_EQ(three.size(), 3 * kavox::devsim::ulmen1::kFrameBytes);
    EXPECT_EQ(Bytes(three.end() - static_cast<std::ptrdiff_t>(want.size()), three.end()), want);

    // Outputs 1 and 3 of block 3 on; channel 1's remote test shows each block's test answer.
    port.write({0xC0, 0x08, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00});  // presence frame
    port.write({0x80, 0x53});
    port.write({0x80, 0x10});
    const auto reached = [&](const Bytes& w) {
        for (int i = 0; i < 20; ++i)
            if (port.nextFrame() == w) return true;
        return false;
    };
    Bytes dk = want;
    dk[6] = 0xDF;  // outputs 1 and 3 on, all inputs answer the test
    dk[7] = 0x8F;
    dk[10] = 0x81;  // block 5 answers with input 1 only
    dk[11] = 0x80;
    EXPECT_TRUE(reached(dk));
    EXPECT_TRUE(sim.received(4).size() >= 13u);
    port.write({0x80, 0x00});
    Bytes after = want;
    after[6] = 0xD1;
    EXPECT_TRUE(reached(after));

    // A control command silences a block while the controller runs; rubbish bytes are dropped.
    port.write({0x55, 0x84, 0x99});
    control(script, "dev 4 1 3 silent");
    after[6] = after[7] = 0x00;
    EXPECT_TRUE(reached(after));

    const auto heard = script.control("received 4");
    ASSERT_TRUE(heard.ok);
    EXPECT_EQ(heard.text, "C0 08 00 00 80 00 00 00 00\n80 53\n80 10\n80 00\n");
    EXPECT_EQ(script.control("received 4 1 3").text, "80 53\n");
    EXPECT_EQ(script.control("received 4 1").text, "80 10\n80 00\n");
}

TEST(DevsimScript, RefusesWhatItCannotServe) {
    kavox::testsupport::TempFolder home("kavox-devsim-script");
    kavox::devsim::Simulator sim(home.path);
    kavox::devsim::Script script(sim);
    ASSERT_FALSE(script.apply("kavo 3"));
    ASSERT_FALSE(script.apply("ulmen1 5"));
    for (const char* bad : {"kavo 3", "pemoip 4", "pemoip 10.0.0.1:5000", "pemoip 127.0.0.2:0", "ulmen1 127.0.0.2:5000",
                            "ulmen1 6 period 2", "ulmen1 6 every 100", "dev 9 1", "dev 3 0", "dev 3 5 explode",
                            "dev 5 5 1", "dev 5 1 16", "dev 5 1 1 outputs 8", "received 3"}) {
        EXPECT_TRUE(script.apply(bad)) << bad;
    }
    for (const char* bad : {"", "kavo 4", "dev 4 1", "received 9", "clear", "clear 3 5", "frobnicate"}) {
        const auto r = script.control(bad);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.text.empty()) << bad;
    }
    EXPECT_TRUE(script.control("dev 3 5 late 40").ok);
    EXPECT_TRUE(script.control("received 3").ok);
}
