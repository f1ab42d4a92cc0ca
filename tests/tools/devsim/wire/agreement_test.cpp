// The program's Kavo codec and the simulators' own device side agree on the bytes of every frame
// example of the Kavo line: what the program's encoders write, the device's parser reads as the
// same request; what the device's writer answers, the program's reader accepts or refuses as the
// line's rules say. Each side is also held to the literal bytes, so a fault on either side fails
// here instead of being mirrored by the other.
#include "server/serial/frames.h"
#include "tools/devsim/core/line.h"
#include "tools/devsim/core/wire.h"
#include "tools/devsim/core/words.h"
#include "tools/devsim/kavo/kavoline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const kavox::serial::Frame& f) {
    return Bytes(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(f.size));
}

}  // namespace

// Program encoder -> literal bytes -> device parser.
TEST(KavoWireAgreement, RequestsTheProgramWritesAreReadAsTheSameRequests) {
    const Bytes unitMap26 = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x11, 0x22, 0x33, 0x44, 0x55,
                             0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F, 0x5A, 0xA5};
    struct Row {
        const char* what;
        kavox::serial::Frame frame;
        Bytes literal;  // empty: only the layout is checked
        uint8_t addr, command;
        bool extended;
        Bytes data;
    };
    const Row rows[] = {
        {"state poll", kavox::serial::EncodeRequest(5, 0x22, 0x31), {0xB5, 0x05, 0x00, 0x22, 0x27}, 5, 0x22, false, {}},
        {"0x20 carries its value",
         kavox::serial::EncodeRequest(5, 0x20, 0x31),
         {0xB5, 0x05, 0x01, 0x20, 0x31, 0x57},
         5,
         0x20,
         false,
         {0x31}},
        {"0x21 drops the value",
         kavox::serial::EncodeRequest(5, 0x21, 0x31),
         {0xB5, 0x05, 0x00, 0x21, 0x26},
         5,
         0x21,
         false,
         {}},
        {"extended poll, FE summed",
         kavox::serial::EncodeExtRequest(3, 0x2E, {}),
         {0xB5, 0x03, 0xFE, 0x00, 0x2E, 0x2F},
         3,
         0x2E,
         true,
         {}},
        {"broadcast 0x24",
         kavox::serial::EncodeRequest(255, 0x24, 0),
         {0xB5, 0xFF, 0x00, 0x24, 0x23},
         255,
         0x24,
         false,
         {}},
        {"two-byte command",
         kavox::serial::EncodeCommand2F(7, 1, 2, 3, 4),
         {0xB5, 0x07, 0x02, 0x2F, 0x31, 0x42, 0xAB},
         7,
         0x2F,
         false,
         {0x31, 0x42}},
        // The same frames in datagrams of a UDP line.
        {"Pemo-IP state poll",
         kavox::serial::EncodeRequest(255, 0x22, 0),
         {0xB5, 0xFF, 0x00, 0x22, 0x21},
         255,
         0x22,
         false,
         {}},
        {"block device extended poll",
         kavox::serial::EncodeExtRequest(5, 0x2E, {}),
         {0xB5, 0x05, 0xFE, 0x00, 0x2E, 0x31},
         5,
         0x2E,
         true,
         {}},
        {"Brisa/Tavel poll",
         kavox::serial::EncodeRequest(5, 0x2E, 0),
         {0xB5, 0x05, 0x00, 0x2E, 0x33},
         5,
         0x2E,
         false,
         {}},
        {"Pemo-IP inputs on",
         kavox::serial::EncodeRequest(255, 0x20, 0xFB),
         {0xB5, 0xFF, 0x01, 0x20, 0xFB, 0x1B},
         255,
         0x20,
         false,
         {0xFB}},
        {"Pemo-IP outputs",
         kavox::serial::EncodeOutputSwitch(255, 0x09),
         {0xB5, 0xFF, 0x01, 0x23, 0x09, 0x2C},
         255,
         0x23,
         false,
         {0x09}},
        {"processing-unit set-up, kind 0",
         kavox::serial::EncodeBodSetup(5, 0, unitMap26, 3, 9),
         {},
         5,
         0x20,
         true,
         {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x03, 0x09}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Bytes written = bytesOf(r.frame);
        if (!r.literal.empty()) EXPECT_EQ(written, r.literal);
        kavox::devsim::wire::KavoRequest got;
        const auto parsed = kavox::devsim::wire::ParseKavoRequest(written, got);
        ASSERT_EQ(parsed.status, kavox::devsim::wire::Parse::Frame);
        EXPECT_EQ(parsed.used, written.size());
        EXPECT_EQ(got.addr, r.addr);
        EXPECT_EQ(got.command, r.command);
        EXPECT_EQ(got.extended, r.extended);
        EXPECT_EQ(got.data, r.data);
        EXPECT_EQ(got.frame, written);
    }

    // Kind 1 carries all 26 bytes of the map: 35 bytes in all, read back whole.
    const Bytes kind1 = bytesOf(kavox::serial::EncodeBodSetup(6, 1, unitMap26, 1, 2));
    ASSERT_EQ(kind1.size(), 35u);
    kavox::devsim::wire::KavoRequest got;
    ASSERT_EQ(kavox::devsim::wire::ParseKavoRequest(kind1, got).status, kavox::devsim::wire::Parse::Frame);
    Bytes want = {0x01};
    want.insert(want.end(), unitMap26.begin(), unitMap26.end());
    want.insert(want.end(), {0x01, 0x02});
    EXPECT_EQ(got.data, want);
}

// The wake-up preamble at 4800 Bd and a cut frame: the device skips the preamble and waits for the
// rest; a single changed byte makes the frame rubbish to it.
TEST(KavoWireAgreement, DeviceSkipsThePreambleAndRefusesACorruptedRequest) {
    Bytes stream(kavox::serial::kWakeup.begin(), kavox::serial::kWakeup.end());
    const Bytes poll = bytesOf(kavox::serial::EncodeRequest(5, 0x22, 0));
    stream.insert(stream.end(), poll.begin(), poll.end());
    kavox::devsim::FrameStream fs;
    fs.append(std::span<const uint8_t>(stream).first(stream.size() - 1), std::chrono::steady_clock::now());
    int frames = 0;
    auto parse = [&](std::span<const uint8_t> held) {
        kavox::devsim::wire::KavoRequest req;
        const auto r = kavox::devsim::wire::ParseKavoRequest(held, req);
        if (r.status == kavox::devsim::wire::Parse::Frame) {
            ++frames;
            EXPECT_EQ(req.frame, poll);
        }
        return r;
    };
    fs.drain(parse);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fs.held(), poll.size() - 1);  // the preamble is gone, the frame start waits
    fs.append(std::span<const uint8_t>(stream).last(1), std::chrono::steady_clock::now());
    fs.drain(parse);
    EXPECT_EQ(frames, 1);

    for (size_t i = 1; i < poll.size(); ++i) {
        Bytes bad = poll;
        bad[i] ^= 0x01;
        kavox::devsim::wire::KavoRequest req;
        const auto r = kavox::devsim::wire::ParseKavoRequest(bad, req);
        EXPECT_NE(r.status, kavox::devsim::wire::Parse::Frame) << "byte " << i;
    }
}

// Device writer -> literal bytes -> program reader.
TEST(KavoWireAgreement, RepliesTheDeviceWritesAreJudgedAsTheLineRulesSay) {
    using kavox::devsim::wire::KavoReply;
    using kavox::devsim::wire::ReplySum;
    const uint8_t payload[] = {0x07};
    const Bytes full = KavoReply(5, 0x31, payload, ReplySum::Full);
    const Bytes noAddr = KavoReply(5, 0x31, payload, ReplySum::WithoutAddress);
    EXPECT_EQ(full, (Bytes{0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x3C}));
    EXPECT_EQ(noAddr, (Bytes{0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x38}));
    EXPECT_EQ(KavoReply(5, kavox::devsim::wire::kAckCode, {}), (Bytes{0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33}));
    EXPECT_EQ(KavoReply(5, kavox::devsim::wire::kAckCode, {}), bytesOf(kavox::serial::EncodeKavoReply(5, 0x30, {})));
    const Bytes pemoAck = KavoReply(255, kavox::devsim::wire::kAckCode, {});
    EXPECT_EQ(pemoAck, (Bytes{0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}));

    Bytes badSum = full;
    badSum.back() = 0x3D;
    Bytes stray = {0x00};
    stray.insert(stray.end(), full.begin(), full.end());
    const Bytes cut(full.begin(), full.end() - 1);
    const Bytes fromSix = KavoReply(6, 0x31, payload);

    struct Row {
        const char* what;
        Bytes bytes;
        int addr;
        int result;
        Bytes frame;  // what lands in the reply buffer when accepted
    };
    const Row rows[] = {
        {"plain sum", full, 5, kavox::serial::kReplyOk, full},
        {"sum without the address", noAddr, 5, kavox::serial::kReplyOk, noAddr},
        {"wrong sum", badSum, 5, kavox::serial::kReplyBadSum, {}},
        {"one stray byte first", stray, 5, kavox::serial::kReplyOk, full},
        {"length claims more than was read", cut, 5, kavox::serial::kReplyNoMarker, {}},
        {"another device", fromSix, 5, kavox::serial::kReplyForeign, {}},
        {"any device", fromSix, kavox::serial::kKavoAnyAddr, kavox::serial::kReplyOk, fromSix},
        {"Pemo-IP acknowledgement", pemoAck, 255, kavox::serial::kReplyOk, pemoAck},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        kavox::serial::TKavoReply out;
        out.fill(0x55);
        EXPECT_EQ(kavox::serial::DecodeKavoReply(r.bytes, r.addr, out), r.result);
        for (size_t i = 0; i < out.size(); ++i) {
            const int want = i < r.frame.size() ? r.frame[i] : 0;
            ASSERT_EQ(out[i], want) << "entry " << i;
        }
    }
}

// Block-line requests: the program's encoder and the block controller's parser.
TEST(BlockWireAgreement, RequestsTheProgramWritesAreReadAsTheSameRequests) {
    struct Row {
        const char* what;
        kavox::serial::Frame frame;
        Bytes literal;
        kavox::devsim::wire::BlockRequest want;
    };
    const Row rows[] = {
        {"broadcast 150",
         kavox::serial::EncodeBlockCmd(255, 150, 7),
         {0xB5, 0xFF, 0xFE, 0x96, 0x00, 0x93},
         {255, 150, 0}},
        {"0xF2 carries its parameter",
         kavox::serial::EncodeBlockCmd(3, 0xF2, 7),
         {0xB5, 0x03, 0xFE, 0xF2, 0x07, 0xFA},
         {3, 0xF2, 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Bytes written = bytesOf(r.frame);
        EXPECT_EQ(written, r.literal);
        kavox::devsim::wire::BlockRequest got;
        const auto parsed = kavox::devsim::wire::ParseBlockRequest(written, got);
        ASSERT_EQ(parsed.status, kavox::devsim::wire::Parse::Frame);
        EXPECT_EQ(parsed.used, kavox::devsim::wire::kBlockRequestBytes);
        EXPECT_EQ(got.addr, r.want.addr);
        EXPECT_EQ(got.command, r.want.command);
        EXPECT_EQ(got.param, r.want.param);
        Bytes bad = written;
        bad[5] ^= 0x01;
        EXPECT_EQ(kavox::devsim::wire::ParseBlockRequest(bad, got).status, kavox::devsim::wire::Parse::Rubbish);
        EXPECT_EQ(kavox::devsim::wire::ParseBlockRequest(std::span<const uint8_t>(written).first(5), got).status,
                  kavox::devsim::wire::Parse::NeedMore);
    }
}

// The settings writes the program encodes reach a sensor model, which acknowledges them and then
// carries the values in its state reply where the program's decoders read them; the program's
// reader accepts that reply.
TEST(KavoWireAgreement, SettingsTheProgramWritesComeBackInTheSensorsStateReply) {
    struct Collect : kavox::devsim::LineOutput {
        Bytes sent;
        void send(std::span<const uint8_t> bytes, int) override { sent.assign(bytes.begin(), bytes.end()); }
    };
    struct Row {
        const char* kind;
        kavox::serial::Frame write;
        uint8_t poll;
        size_t at;       // frame position of the first settings byte in the state reply
        Bytes settings;  // what the reply carries there
    };
    const Row rows[] = {
        {"mirta", kavox::serial::EncodeCommand20(3, 7, 1, 2), 0x22, 5, {0x37}},
        {"fjorn", kavox::serial::EncodeCommand2C(3, 4, 6), 0x2D, 5, {0x64}},
        {"mirtac", kavox::serial::EncodeSettings2(3, 0x0A, 3, 3), 0x22, 7, {0x3A, 0x03}},
        {"gulen", kavox::serial::EncodeCommand2F(3, 6, 7, 1, 0), 0x2E, 5, {0x16, 0x07}},
        {"pelta", kavox::serial::EncodeCommand2Fb(3, 7, 1, 6, 2), 0x2E, 5, {0x16, 0x27}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        kavox::devsim::kavo::KavoLine line;
        ASSERT_FALSE(line.device(kavox::devsim::Words(std::string("3 kind ") + r.kind)));
        Collect out;
        line.onBytes(bytesOf(r.write), out);
        EXPECT_EQ(out.sent, (Bytes{0xB5, 0xFE, 0x03, 0x00, 0x30, 0x31}));
        line.onBytes(bytesOf(kavox::serial::EncodeRequest(3, r.poll, 0)), out);
        ASSERT_GE(out.sent.size(), r.at + r.settings.size());
        EXPECT_EQ(Bytes(out.sent.begin() + static_cast<std::ptrdiff_t>(r.at),
                        out.sent.begin() + static_cast<std::ptrdiff_t>(r.at + r.settings.size())),
                  r.settings);
        kavox::serial::TKavoReply reply;
        EXPECT_EQ(kavox::serial::DecodeKavoReply(out.sent, 3, reply), kavox::serial::kReplyOk);
    }
}
