// The Kavo exchange of one UDP step without a socket: the request a device's pending command
// gives, the replies that are taken or passed over, and the 20 s no-answer rule.
#include "server/udp/udpframes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kavox::udp;
using kavox::tables::TKavo2Dev;
using Bytes = std::vector<uint8_t>;

// Every input and output is marked present and nothing is pending, so Command is 0 and a request
// built from it is the plain state poll. Values read through Cur stay at -1 until a reply is
// decoded, which lets the tests tell "decoded as 0" from "never touched".
TKavo2Dev pemoBlock() {
    TKavo2Dev d;
    d.Present = true;
    d.Kind = kKindPemo;
    d.Inputs.resize(8);
    d.Outputs.resize(8);
    for (auto& u : d.Inputs) u.Present = true;
    for (auto& u : d.Outputs) u.Present = true;
    return d;
}

// The four units are left without Present, and the decoding test below still expects all of them
// to be filled.
TKavo2Dev brisa() {
    TKavo2Dev d;
    d.Present = true;
    d.Kind = kKindBrisa;
    d.Inputs.resize(4);
    return d;
}

// Building a request also changes the record: it counts sends and stamps times, so each call here
// stands for one send. A length of 0 means nothing is to be sent and comes back as an empty
// vector.
Bytes request(TKavo2Dev& d, int device, double now = 46000.0) {
    RequestBuffer req;
    const int n = BuildRequest(d, device, now, req);
    return Bytes(req.begin(), req.begin() + n);
}

// A reply frame as a device sends it: B5 FE address L code payload, then the sum of the bytes from
// the FE through the last payload byte.
Bytes reply(uint8_t address, uint8_t code, Bytes payload) {
    // The length byte counts the payload alone, not the code or the checksum, so an
    // acknowledgement carries 0.
    Bytes f{0xB5, 0xFE, address, static_cast<uint8_t>(payload.size()), code};
    f.insert(f.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    // Starts at 1 because the leading B5 is outside the sum; only the low byte is kept. For FE FF
    // 00 30 the sum is 0x22D, sent as 2D.
    for (size_t i = 1; i < f.size(); ++i) sum += f[i];
    f.push_back(static_cast<uint8_t>(sum));
    return f;
}

ReplyResult scan(TKavo2Dev& d, int device, const Bytes& rx) {
    return ScanReply(d, device, rx.data(), static_cast<int>(rx.size()));
}

TEST(UdpRequests, EachKindAndCommandGivesItsDatagram) {
    TKavo2Dev block = pemoBlock();
    // With no command pending the block gets code 22 at address FF: FF + 00 + 22 = 0x121, so the
    // last byte is 21.
    EXPECT_EQ(request(block, kPemoDevice), (Bytes{0xB5, 0xFF, 0x00, 0x22, 0x21}));

    TKavo2Dev unitDevice;
    unitDevice.Present = true;
    unitDevice.Kind = kKindBlock;
    // Device index 4 is address 5 on the wire. This kind has an extra FE after the address, which
    // counts in the sum: 05 + FE + 00 + 2E = 0x131.
    EXPECT_EQ(request(unitDevice, 4), (Bytes{0xB5, 0x05, 0xFE, 0x00, 0x2E, 0x31}));
    TKavo2Dev b = brisa();
    EXPECT_EQ(request(b, 4), (Bytes{0xB5, 0x05, 0x00, 0x2E, 0x33}));

    block.Command = 1;
    block.Inputs[2].Wanted = 1;
    block.Inputs[5].Wanted = 2;
    // The mask starts from all ones and Wanted 1 clears a bit: input 2 gives FB, while Wanted 2 on
    // input 5 and the inputs without a request stay set.
    EXPECT_EQ(request(block, kPemoDevice), (Bytes{0xB5, 0xFF, 0x01, 0x20, 0xFB, 0x1B}));

    block = pemoBlock();
    block.Command = 4;
    block.Outputs[0].Wanted = 2;
    block.Outputs[3].Wanted = 2;
    block.Outputs[1].Wanted = 1;
    // For outputs the mask holds just those with Wanted 2: bits 0 and 3 make 09, and Wanted 1 on
    // output 1 leaves its bit clear.
    EXPECT_EQ(request(block, kPemoDevice), (Bytes{0xB5, 0xFF, 0x01, 0x23, 0x09, 0x2C}));

    struct Case {
        int command;
        uint8_t code;
    };
    // These commands carry no payload, so the frame is five bytes and its sum is FF plus the code,
    // for example FF + 24 = 0x123, sent as 23.
    for (const Case c : {Case{2, 0x24}, Case{3, 0x21}, Case{5, 0x25}}) {
        block = pemoBlock();
        block.Command = c.command;
        const Bytes r = request(block, kPemoDevice);
        ASSERT_EQ(r.size(), 5u) << c.command;
        EXPECT_EQ(r[3], c.code) << c.command;
        EXPECT_EQ(r[4], static_cast<uint8_t>(0xFF + c.code)) << c.command;
    }
}

TEST(UdpRequests, CommandsOneToFourAreSentFiveTimesAndTheReadWithoutLimit) {
    for (int command : {1, 2, 3, 4}) {
        TKavo2Dev block = pemoBlock();
        block.Command = command;
        for (int send = 0; send < kCommandSendsMax; ++send) EXPECT_FALSE(request(block, kPemoDevice).empty()) << command;
        // The call after the last allowed send gives nothing and leaves the counter at the limit
        // instead of raising it further.
        EXPECT_TRUE(request(block, kPemoDevice).empty()) << command;
        EXPECT_EQ(block.CommandRepeat, kCommandSendsMax);
        EXPECT_EQ(block.Command, command);  // the failure is reported and cleared on the main thread
    }
    TKavo2Dev block = pemoBlock();
    block.Command = 5;
    // A leftover count shows that the read resets it to 0 rather than merely not raising it; eight
    // sends also go past the limit of the other commands.
    block.CommandRepeat = 3;
    for (int send = 0; send < 8; ++send) EXPECT_FALSE(request(block, kPemoDevice).empty());
    EXPECT_EQ(block.CommandRepeat, 0);
}

TEST(UdpRequests, TheRemoteTestStampsItsTimeAndClearsTheInputsResults) {
    TKavo2Dev block = pemoBlock();
    // Set to 1 first, so that the zeros checked below can come only from building the request.
    for (auto& u : block.Inputs) Cur(u, kDkDone) = 1;
    block.Command = 3;
    request(block, kPemoDevice, 46001.25);
    EXPECT_DOUBLE_EQ(block.CommandTime, 46001.25);
    for (auto& u : block.Inputs) EXPECT_EQ(Cur(u, kDkDone), 0);
}

TEST(UdpReplies, StatusOfTheBlockFillsEveryInputAndOutput) {
    TKavo2Dev block = pemoBlock();
    // p0: inputs 0 and 7 in alarm; p1: outputs 1 and 2 on, remote test latched and running;
    // p2: input 7 latched; p3: all on except input 4.
    const Bytes frame = reply(0xFF, 0x41, {0x81, 0xC6, 0x80, 0xEF});
    ASSERT_EQ(scan(block, kPemoDevice, frame), ReplyResult::Decoded);
    for (int j = 0; j < 8; ++j) {
        EXPECT_EQ(Cur(block.Inputs[j], kState), j == 0 || j == 7 ? 1 : 0) << j;
        EXPECT_EQ(Cur(block.Inputs[j], kWas), j == 7 ? 1 : 0) << j;
        EXPECT_EQ(Cur(block.Inputs[j], kEnabled), j == 4 ? 0 : 1) << j;
    }
    // The low four bits of p1 are the outputs, here 0110 from C6; its two top bits give the flags
    // checked next.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(Cur(block.Outputs[j], kOutState), j == 1 || j == 2 ? 1 : 0) << j;
    EXPECT_TRUE(block.Flag1);
    EXPECT_TRUE(block.Flag2);

    // The simulator's quiet block, byte for byte.
    block = pemoBlock();
    ASSERT_EQ(scan(block, kPemoDevice, {0xB5, 0xFE, 0xFF, 0x04, 0x41, 0x00, 0x00, 0x00, 0xFF, 0x41}),
              ReplyResult::Decoded);
    EXPECT_EQ(Cur(block.Inputs[3], kEnabled), 1);
    EXPECT_EQ(Cur(block.Inputs[3], kState), 0);
}

TEST(UdpReplies, FramesThatDoNotFitArePassedOver) {
    const Bytes status = reply(0xFF, 0x41, {0x01, 0x00, 0x01, 0xFF});
    struct Case {
        const char* what;
        int command;
        Bytes rx;
        ReplyResult want;
    };
    Bytes badSum = status;
    badSum.back() ^= 0x01;
    Bytes shortened(status.begin(), status.end() - 1);
    // The second rubbish byte is itself a B5, so the scan must drop a false start and try again at
    // the real B5 that follows it.
    Bytes rubbishFirst{0x13, 0xB5};
    rubbishFirst.insert(rubbishFirst.end(), status.begin(), status.end());
    const Case cases[] = {
        {"status while command 4 is pending", 4, status, ReplyResult::None},
        {"wrong checksum", 0, badSum, ReplyResult::None},
        {"length beyond the datagram", 0, shortened, ReplyResult::None},
        {"two bytes of rubbish first", 0, rubbishFirst, ReplyResult::Decoded},
        {"another address", 0, reply(0x05, 0x41, {0x01, 0x00, 0x01, 0xFF}), ReplyResult::None},
        {"read while no read is pending", 0, reply(0xFF, 0x42, {0x01, 0x00}), ReplyResult::None},
        {"read while the read is pending", 5, reply(0xFF, 0x42, {0x01, 0x00}), ReplyResult::Decoded},
        {"acknowledgement without a command", 0, reply(0xFF, 0x30, {}), ReplyResult::None},
        {"acknowledgement of the read", 5, reply(0xFF, 0x30, {}), ReplyResult::None},
        {"nothing", 0, {}, ReplyResult::None},
    };
    for (const auto& c : cases) {
        TKavo2Dev block = pemoBlock();
        block.Command = c.command;
        EXPECT_EQ(scan(block, kPemoDevice, c.rx), c.want) << c.what;
        // A frame passed over must leave the record untouched: input 0 is still -1, although most
        // of these frames carry its alarm bit.
        if (c.want == ReplyResult::Decoded) EXPECT_EQ(Cur(block.Inputs[0], kState), 1) << c.what;
        else EXPECT_EQ(Cur(block.Inputs[0], kState), -1) << c.what;
    }
    // A valid frame at the front is not enough: a datagram that fills the whole receive buffer is
    // passed over.
    Bytes huge(kReceiveBytes, 0);
    std::copy(status.begin(), status.end(), huge.begin());
    TKavo2Dev block = pemoBlock();
    EXPECT_EQ(scan(block, kPemoDevice, huge), ReplyResult::None);
}

TEST(UdpReplies, AcknowledgementClearsTheCommandAndTheInputsRequestsOnly) {
    TKavo2Dev block = pemoBlock();
    block.Command = 4;
    block.CommandRepeat = 2;
    // Command 4 concerns outputs, yet its acknowledgement clears this input request and keeps the
    // output request below.
    block.Inputs[1].Wanted = 1;
    block.Outputs[2].Wanted = 2;
    ASSERT_EQ(scan(block, kPemoDevice, {0xB5, 0xFE, 0xFF, 0x00, 0x30, 0x2D}), ReplyResult::Ack);
    EXPECT_EQ(block.Command, 0);
    EXPECT_EQ(block.CommandRepeat, 0);
    EXPECT_EQ(block.Inputs[1].Wanted, 0);
    EXPECT_EQ(block.Outputs[2].Wanted, 2);
    RequestBuffer req;
    // The state poll is built without a device record, and its bytes equal the request of a block
    // with no command pending.
    ASSERT_EQ(BuildPemoStatePoll(req), 5);
    EXPECT_EQ(Bytes(req.begin(), req.begin() + 5), (Bytes{0xB5, 0xFF, 0x00, 0x22, 0x21}));
}

TEST(UdpReplies, BrisaStatusBitsGoToItsFourUnits) {
    TKavo2Dev d = brisa();
    // p0: u0 state, u1 was, remote test latched, tamper bit 7; p1: elements 1 and 3, u2 was, u3 state.
    ASSERT_EQ(scan(d, 4, reply(0x05, 0x33, {0xA9, 0x6A, 0x00})), ReplyResult::Decoded);
    // In A9, bit 0 is the state of unit 0 and bit 3 the latch of unit 1. In 6A, bits 1 and 3 are
    // the elements, bit 5 the latch of unit 2 and bit 6 the state of unit 3.
    const int state[] = {1, 0, 0, 1}, was[] = {0, 1, 1, 0}, elem[] = {0, 1, 0, 1};
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(Cur(d.Inputs[u], kState), state[u]) << u;
        EXPECT_EQ(Cur(d.Inputs[u], kWas), was[u]) << u;
        EXPECT_EQ(Cur(d.Inputs[u], kElemBit), elem[u]) << u;
    }
    EXPECT_TRUE(d.Flag1);
    EXPECT_FALSE(d.Flag2);
    EXPECT_EQ(Cur(d.Inputs[0], kTamperBit6), 0);
    EXPECT_EQ(Cur(d.Inputs[0], kTamperBit7), 1);
    EXPECT_EQ(scan(d, 5, reply(0x05, 0x33, {0xA9, 0x6A, 0x00})), ReplyResult::None);  // asked address 6

    TKavo2Dev blockDevice;
    blockDevice.Present = true;
    blockDevice.Kind = kKindBlock;
    blockDevice.Inputs.resize(1);
    // The frame is valid and the address matches, so it is the device's kind alone that makes the
    // scan pass it over.
    EXPECT_EQ(scan(blockDevice, 4, reply(0x05, 0x33, {0xA9, 0x6A, 0x00})), ReplyResult::None);
}

TEST(UdpNoAnswer, TheDeviceIsLostAfterTwentySecondsWithoutAnAnswer) {
    // Dates are counted in days, so a second is 1/86400.
    const double second = 1.0 / 86400.0;
    TKavo2Dev d = pemoBlock();
    d.LastAnswer = 46000.0;
    ApplyNoAnswerRule(d, false, 46000.0 + 19.9 * second);
    EXPECT_FALSE(d.NoAnswer);
    // Still measured from 46000.0: had the unanswered call at 19.9 s moved LastAnswer, only 0.2 s
    // would have passed here.
    ApplyNoAnswerRule(d, false, 46000.0 + 20.1 * second);
    EXPECT_TRUE(d.NoAnswer);
    // An answer counts at once, even 30 s after the previous one: it clears the loss and restarts
    // the wait from its own time.
    ApplyNoAnswerRule(d, true, 46000.0 + 30 * second);
    EXPECT_FALSE(d.NoAnswer);
    EXPECT_DOUBLE_EQ(d.LastAnswer, 46000.0 + 30 * second);
}

}  // namespace
