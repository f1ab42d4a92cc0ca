// The scriptable Kavo line: what each device script answers (pure), how options read, and how the
// frame layer cuts requests out of a noisy byte stream.
#include "tools/devsim/kavo/kavoline.h"
#include "tools/devsim/core/line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace kavox::devsim;
using namespace kavox::devsim::kavo;
using Bytes = std::vector<uint8_t>;

namespace {

wire::KavoRequest request(uint8_t addr, uint8_t command) {
    wire::KavoRequest r;
    r.addr = addr;
    r.command = command;
    return r;
}

DeviceScript script(std::initializer_list<const char*> options) {
    DeviceScript s;
    for (const char* o : options)
        EXPECT_FALSE(ApplyOption(o, s)) << o;
    return s;
}

// Collects what a handler sends.
struct Recorder : LineOutput {
    struct Sent {
        Bytes bytes;
        int delayMs;
    };
    std::vector<Sent> sent;
    void send(std::span<const uint8_t> bytes, int delayMs) override {
        sent.push_back({Bytes(bytes.begin(), bytes.end()), delayMs});
    }
};

const Bytes kSensor = {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xCA};
const Bytes kAck = {0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33};

}  // namespace

TEST(KavoDeviceScript, AnswersByScript) {
    struct Row {
        const char* what;
        std::vector<const char*> options;
        uint8_t command;
        std::vector<Piece> want;
    };
    const std::vector<Row> rows = {
        {"scripted reply", {"reply 22 31 12 80 01"}, 0x22, {{kSensor, 0}}},
        {"other commands acknowledged", {"reply 22 31 12 80 01"}, 0x24, {{kAck, 0}}},
        {"no acknowledgement", {"ack none"}, 0x24, {}},
        {"silent", {"reply 22 31 12 80 01", "silent"}, 0x22, {}},
        {"late", {"reply 22 31 12 80 01", "late 300"}, 0x22, {{kSensor, 300}}},
        {"split",
         {"reply 22 31 12 80 01", "late 5", "split 3 40"},
         0x22,
         {{Bytes(kSensor.begin(), kSensor.begin() + 3), 5}, {Bytes(kSensor.begin() + 3, kSensor.end()), 45}}},
        {"noise first", {"noise 00 FF", "ack all"}, 0x24, {{Bytes{0x00, 0xFF, 0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33}, 0}}},
        {"bad checksum", {"badsum"}, 0x24, {{Bytes{0xB5, 0xFE, 0x05, 0x00, 0x30, 0x34}, 0}}},
        {"wrong address", {"wrongaddr 6"}, 0x24, {{Bytes{0xB5, 0xFE, 0x06, 0x00, 0x30, 0x34}, 0}}},
        {"sum without address",
         {"reply 22 31 12 80 01", "sumform noaddr"},
         0x22,
         {{Bytes{0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xC6}, 0}}},
    };
    for (const Row& r : rows) {
        DeviceScript s;
        for (const char* o : r.options)
            ASSERT_FALSE(ApplyOption(o, s)) << r.what << ": " << o;
        const std::vector<Piece> got = Answer(s, 5, request(5, r.command));
        ASSERT_EQ(got.size(), r.want.size()) << r.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].bytes, r.want[i].bytes) << r.what << " piece " << i;
            EXPECT_EQ(got[i].delayMs, r.want[i].delayMs) << r.what << " piece " << i;
        }
    }
}

TEST(KavoDeviceScript, RejectsMalformedOptions) {
    for (const char* bad : {"", "reply", "reply 22", "reply 22 3G", "reply 22 31 100", "late", "late -5", "late x",
                            "split 3", "noise ZZ", "wrongaddr 256", "sumform odd", "ack some", "explode"}) {
        DeviceScript s;
        EXPECT_TRUE(ApplyOption(bad, s).has_value()) << '"' << bad << '"';
    }
}

// Requests arrive in arbitrary pieces, after a preamble and rubbish; each is answered once, by the
// device it addresses, and broadcasts only by devices that answer them.
TEST(KavoLineHandler, CutsRequestsOutOfTheStream) {
    const Bytes stream = {0x00, 0xB5, 0x05, 0x00, 0x22, 0x28,              // bad checksum: rubbish
                          0xFF, 0xFF, 0xFF, 0xB5, 0x05, 0x00, 0x22, 0x27,  // poll of 5 after the preamble
                          0xB5, 0x07, 0x00, 0x22, 0x29,                    // nobody at 7
                          0xB5, 0xFF, 0x00, 0x24, 0x23};                   // broadcast 0x24
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        KavoLine fresh;
        fresh.setDevice(5, script({"reply 22 31 12 80 01"}));
        fresh.setDevice(101, script({"broadcast"}));
        Recorder out;
        fresh.onBytes({stream.data(), cut}, out);
        fresh.onBytes({stream.data() + cut, stream.size() - cut}, out);
        ASSERT_EQ(out.sent.size(), 2u);
        EXPECT_EQ(out.sent[0].bytes, kSensor);
        EXPECT_EQ(out.sent[1].bytes, (Bytes{0xB5, 0xFE, 0x65, 0x00, 0x30, 0x93}));
        const auto reqs = fresh.requests();
        ASSERT_EQ(reqs.size(), 3u);
        EXPECT_EQ(reqs[0].addr, 5);
        EXPECT_EQ(reqs[1].addr, 7);
        EXPECT_EQ(reqs[2].addr, 255);
        EXPECT_EQ(reqs[2].command, 0x24);
    }
}

TEST(FrameStreamLayer, PausedPartialFrameIsDropped) {
    KavoLine line;
    line.setDevice(5, script({}));
    Recorder out;
    // A frame start that claims 0x40 data bytes would hold the line forever; after a pause in the
    // line it is dropped and the next request is answered.
    line.onBytes(Bytes{0xB5, 0x05, 0x40, 0x22}, out);
    std::this_thread::sleep_for(std::chrono::milliseconds(FrameStream::kResyncGapMs + 20));
    line.onBytes(Bytes{0xB5, 0x05, 0x00, 0x24, 0x29}, out);
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(out.sent[0].bytes, (Bytes{0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33}));
}
