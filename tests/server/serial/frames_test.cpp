// Byte tables of every serial frame codec: exact bytes of valid frames per device kind, and the
// rows that catch real faults (truncated, bad checksum, wrong address, trailing byte, split reply).
#include "server/serial/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kavox::serial;
using Bytes = std::vector<uint8_t>;

namespace {

// Copies the frame into a vector so that gtest can compare it by value and print both byte rows on
// a mismatch. A frame an encoder declined to build becomes an empty vector, which the empty rows
// below rely on.
Bytes bytesOf(const Frame& f) {
    return Bytes(f.view().begin(), f.view().end());
}

// Turns each character into one byte and adds no terminating zero: "#**" gives exactly three
// bytes, and a "\r" in the literal arrives as 0x0D.
Bytes ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Takes the first len cells of the fixed-size reply buffer and keeps the low byte of each. len
// must not exceed the buffer size, as nothing here checks it; the cells after len are left to
// allZeroFrom.
Bytes frameOf(const kavox::serial::TKavoReply& out, size_t len) {
    Bytes b;
    for (size_t i = 0; i < len; ++i)
        b.push_back(static_cast<uint8_t>(out[i]));
    return b;
}

// True when each cell from the given index to the end of the buffer is zero. From index 0 it
// covers the whole buffer, which is how a rejected reply is checked.
bool allZeroFrom(const kavox::serial::TKavoReply& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i)
        if (out[i] != 0) return false;
    return true;
}

}  // namespace

// ---- Kavo requests ---------------------------------------------------------------------------------

TEST(KavoRequestEncode, ExactBytes) {
    // The 16-bit fields go out high byte first: 300 is 0x012C and 1000 is 0x03E8, so the data
    // bytes are 1D, 01 2C, 03 E8, FF FF, seven in all.
    const kavox::serial::TFilterSetup filter{0x1D, 300, 1000, 0xFFFF};
    // The entries at index 2, 3, 11 and 12 take two bytes each, high byte first, and the other
    // fifteen take one: 15 + 4 * 2 = 23, the 0x17 in the length byte. The values differ so that a
    // swapped field shows up.
    const int ext23[19] = {1, 2, 0x1234, 0x0102, 5, 6, 7, 8, 9, 10, 11, 0xABCD, 300, 14, 15, 16, 17, 18, 19};
    // Here the entries at index 2 and 3 are the two-byte ones, so ten values make 8 + 2 * 2 = 12
    // data bytes.
    const int ext12[10] = {3, 4, 1000, 2000, 1, 2, 3, 4, 5, 6};
    const uint8_t map8[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
    // Set-up kind 1 needs 26 map bytes and kind 0 needs 8. Passing the 8-byte map with kind 1 must
    // give an empty frame, not one with a wrong length.
    uint8_t map26[26];
    for (int i = 0; i < 26; ++i)
        map26[i] = static_cast<uint8_t>(i + 1);
    // Zone i lands in bit 4 + i. Zones 0, 2 and 3 are set, so the mask is 0x10 + 0x40 + 0x80 =
    // 0xD0 and the low half stays clear.
    const int zones[4] = {1, 0, 1, 1};
    const uint8_t two[2] = {0x21, 0x43};
    const uint8_t one = 0x85;

    struct Row {
        const char* what;
        Frame frame;
        Bytes want;
    };
    // The last byte of a frame is the low byte of the sum of everything after 0xB5. The plain poll
    // gives 05 + 00 + 22 = 27; the extended poll gives 03 + FE + 00 + 2E = 0x12F, so 2F is sent,
    // with the FE marker counted in.
    const Row rows[] = {
        {"poll", EncodeRequest(5, cmd::kPoll, 0x31), {0xB5, 0x05, 0x00, 0x22, 0x27}},
        {"write carries its value", EncodeRequest(5, cmd::kWrite, 0x31), {0xB5, 0x05, 0x01, 0x20, 0x31, 0x57}},
        {"remote test drops the value", EncodeRequest(5, cmd::kDk, 0x31), {0xB5, 0x05, 0x00, 0x21, 0x26}},
        {"F2 carries its value", EncodeRequest(5, cmd::kF2, 0x07), {0xB5, 0x05, 0x01, 0xF2, 0x07, 0xFF}},
        {"two data bytes", EncodeShortRequest(9, cmd::kTwoByte, two), {0xB5, 0x09, 0x02, 0x2F, 0x21, 0x43, 0x9E}},
        {"extended, FE summed", EncodeExtRequest(3, cmd::kPoll2E, {}), {0xB5, 0x03, 0xFE, 0x00, 0x2E, 0x2F}},
        {"extended, one byte",
         EncodeExtRequest(7, cmd::kTwoByte, {&one, 1}),
         {0xB5, 0x07, 0xFE, 0x01, 0x2F, 0x85, 0xBA}},
        {"command 20 with flags", EncodeCommand20(5, 1, 0, 3), {0xB5, 0x05, 0x01, 0x20, 0x61, 0x87}},
        {"zone mask", EncodeZoneMask(5, zones), {0xB5, 0x05, 0x01, 0x20, 0xD0, 0xF6}},
        {"command 2C", EncodeCommand2C(8, 1, 2), {0xB5, 0x08, 0x01, 0x2C, 0x21, 0x56}},
        {"command 2F", EncodeCommand2F(8, 1, 2, 3, 4), {0xB5, 0x08, 0x02, 0x2F, 0x31, 0x42, 0xAC}},
        {"command 2F, other order", EncodeCommand2Fb(8, 1, 2, 3, 4), {0xB5, 0x08, 0x02, 0x2F, 0x23, 0x41, 0x9D}},
        {"output mask", EncodeOutputMask(101, 0x0F), {0xB5, 0x65, 0x01, 0x20, 0x0F, 0x95}},
        {"output switch broadcast", EncodeOutputSwitch(255, 0x81), {0xB5, 0xFF, 0x01, 0x23, 0x81, 0xA4}},
        {"filter settings",
         EncodeConfig7(4, filter),
         {0xB5, 0x04, 0x07, 0x20, 0x1D, 0x01, 0x2C, 0x03, 0xE8, 0xFF, 0xFF, 0x5E}},
        {"settings of kind 111", EncodeSettings2(6, 2, 0x55, 3), {0xB5, 0x06, 0x02, 0x20, 0x32, 0x55, 0xAF}},
        {"23 settings bytes", EncodeExtConfig23(9, ext23), {0xB5, 0x09, 0xFE, 0x17, 0x20, 0x01, 0x02, 0x12, 0x34, 0x01,
                                                            0x02, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xAB, 0xCD,
                                                            0x01, 0x2C, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0xCA}},
        {"12 settings bytes",
         EncodeExtConfig12(9, ext12),
         {0xB5, 0x09, 0xFE, 0x0C, 0x20, 0x03, 0x04, 0x03, 0xE8, 0x07, 0xD0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x11}},
        {"set-up kind 0",
         EncodeBodSetup(2, 0, map8, 3, 27),
         {0xB5, 0x02, 0xFE, 0x0B, 0x20, 0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x03, 0x1B, 0x48}},
        {"set-up kind 1",
         EncodeBodSetup(2, 1, map26, 5, 105),
         {0xB5, 0x02, 0xFE, 0x1D, 0x20, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
          0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x05, 0x69, 0x0B}},
        {"set-up of another kind is empty", EncodeBodSetup(2, 2, map26, 5, 105), {}},
        {"set-up with a short map is empty", EncodeBodSetup(2, 1, map8, 5, 105), {}},
        {"block-line poll", EncodeBlockCmd(1, 0xF0, 5), {0xB5, 0x01, 0xFE, 0xF0, 0x00, 0xEF}},
        {"block-line set-point", EncodeBlockCmd(2, 0xF2, 0x71), {0xB5, 0x02, 0xFE, 0xF2, 0x71, 0x63}},
    };
    // Several rows pass a value that must not reach the line: the poll and the remote test are
    // given 0x31 yet send length 0, and the block-line poll is given 5 yet sends 00. The packed
    // rows use different small numbers per argument, so exchanged half-bytes are caught: 1, 2, 3,
    // 4 become 31 42 in one order and 23 41 in the other.
    for (const Row& r : rows)
        EXPECT_EQ(bytesOf(r.frame), r.want) << r.what;
    // 23 data bytes plus six around them: start, address, FE, length, command and sum.
    EXPECT_EQ(bytesOf(EncodeExtConfig23(9, ext23)).size(), 29u);
    // The data are the kind, 26 map bytes and two trailing values, 29 in all; the same six bytes
    // around them make 35.
    EXPECT_EQ(bytesOf(EncodeBodSetup(2, 1, map26, 5, 105)).size(), 35u);
}

// Feeds the decoder the start of a byte stream and checks how far the caller may advance. The
// status and the consumed count belong together, since a caller drops that many bytes before
// trying again.
TEST(KavoRequestDecode, TableOfStreams) {
    struct Row {
        const char* what;
        Bytes in;
        DecodeStatus status;
        // Ok consumes exactly one frame, Incomplete consumes 0 so that the bytes stay until more
        // arrive, and Bad consumes 1 so that the search can go on at the next byte. With a
        // preamble byte FF in front, that one step reaches the real 0xB5.
        size_t consumed;
        uint8_t addr, command;
        bool extended;
        Bytes data;
    };
    const Row rows[] = {
        {"short poll", {0xB5, 0x05, 0x00, 0x22, 0x27}, DecodeStatus::Ok, 5, 5, 0x22, false, {}},
        {"short with value", {0xB5, 0x05, 0x01, 0x20, 0x31, 0x57}, DecodeStatus::Ok, 6, 5, 0x20, false, {0x31}},
        {"extended", {0xB5, 0x07, 0xFE, 0x01, 0x2F, 0x85, 0xBA}, DecodeStatus::Ok, 7, 7, 0x2F, true, {0x85}},
        {"trailing byte left alone", {0xB5, 0x05, 0x00, 0x22, 0x27, 0xB5}, DecodeStatus::Ok, 5, 5, 0x22, false, {}},
        {"truncated", {0xB5, 0x05, 0x01, 0x20, 0x31}, DecodeStatus::Incomplete, 0, 0, 0, false, {}},
        {"truncated extended header", {0xB5, 0x07, 0xFE}, DecodeStatus::Incomplete, 0, 0, 0, false, {}},
        {"bad checksum", {0xB5, 0x05, 0x00, 0x22, 0x28}, DecodeStatus::Bad, 1, 0, 0, false, {}},
        {"preamble is not a start", {0xFF, 0xB5, 0x05, 0x00, 0x22, 0x27}, DecodeStatus::Bad, 1, 0, 0, false, {}},
    };
    for (const Row& r : rows) {
        KavoRequest req;
        const DecodeResult got = DecodeKavoRequest(r.in, req);
        EXPECT_EQ(got.status, r.status) << r.what;
        EXPECT_EQ(got.consumed, r.consumed) << r.what;
        // The decoded fields have a meaning for accepted frames alone; the zeros in the other rows
        // are fillers and are not compared.
        if (r.status != DecodeStatus::Ok) continue;
        EXPECT_EQ(req.addr, r.addr) << r.what;
        EXPECT_EQ(req.command, r.command) << r.what;
        EXPECT_EQ(req.extended, r.extended) << r.what;
        EXPECT_EQ(Bytes(req.payload().begin(), req.payload().end()), r.data) << r.what;
    }
}

TEST(BlockLineRequest, DecodeTable) {
    BlockRequest req;
    // The sum follows the same rule as for other requests: 02 + FE + F2 + 71 = 0x263, so the last
    // byte is 63.
    EXPECT_EQ(DecodeBlockCmd(Bytes{0xB5, 0x02, 0xFE, 0xF2, 0x71, 0x63}, req).status, DecodeStatus::Ok);
    EXPECT_EQ(req.addr, 2);
    EXPECT_EQ(req.command, 0xF2);
    EXPECT_EQ(req.param, 0x71);
    EXPECT_EQ(DecodeBlockCmd(Bytes{0xB5, 0x02, 0xFE, 0xF2, 0x71}, req).status, DecodeStatus::Incomplete);
    EXPECT_EQ(DecodeBlockCmd(Bytes{0xB5, 0x02, 0xFE, 0xF2, 0x71, 0x64}, req).status, DecodeStatus::Bad);
    // The sum is right for these bytes (02 + 00 + F2 + 71 = 0x165, low byte 65), so the rejection
    // comes from the missing FE marker and not from the checksum.
    EXPECT_EQ(DecodeBlockCmd(Bytes{0xB5, 0x02, 0x00, 0xF2, 0x71, 0x65}, req).status, DecodeStatus::Bad);
}

// ---- Kavo replies ------------------------------------------------------------------------------------

// Valid replies of each device kind, with their exact bytes.
struct ValidReply {
    const char* kind;
    int addr;  // address the reader expects
    Bytes bytes;
};
// The length byte counts the payload after the reply code, so a frame is that length plus six: 03
// gives nine bytes. Two sums are accepted for the same content, CA or C6 and 3C or 38 in the rows
// for address 5. The encoder test picks rows 0, 1 and 2 by index, so keep those in place and add
// new rows after them.
const ValidReply kValidReplies[] = {
    {"acknowledgement", 5, {0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33}},
    {"plain sensor, full sum", 5, {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xCA}},
    {"plain sensor, sum without address", 5, {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xC6}},
    {"one payload byte, sum 3C", 5, {0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x3C}},
    {"one payload byte, sum 38", 5, {0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x38}},
    {"Kavo-Mirta-S", 7, {0xB5, 0xFE, 0x07, 0x04, 0x31, 0x80, 0xC1, 0x10, 0x02, 0x8D}},
    {"Gulen", 9, {0xB5, 0xFE, 0x09, 0x05, 0x33, 0x15, 0x26, 0x40, 0x50, 0x81, 0x8B}},
    {"Pelta", 10, {0xB5, 0xFE, 0x0A, 0x07, 0x33, 0x21, 0x03, 0x10, 0x20, 0x30, 0x01, 0x90, 0x57}},
    {"concentrator", 12, {0xB5, 0xFE, 0x0C, 0x03, 0x41, 0x01, 0x02, 0x03, 0x54}},
    {"Pemo-IP block from any address", 101, {0xB5, 0xFE, 0x03, 0x04, 0x41, 0x01, 0xC0, 0x01, 0xFF, 0x07}},
    {"settings read", 4, {0xB5, 0xFE, 0x04, 0x06, 0x34, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x51}},
    {"code 02", 4, {0xB5, 0xFE, 0x04, 0x00, 0x02, 0x04}},
    {"code 04", 4, {0xB5, 0xFE, 0x04, 0x01, 0x04, 0x11, 0x18}},
    {"Brisa/Tavel long", 20, {0xB5, 0xFE, 0x14, 0x1C, 0x32, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                              0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                              0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0xDA}},
};

TEST(KavoReplyDecode, ValidFramesPerDeviceKind) {
    for (const ValidReply& v : kValidReplies) {
        kavox::serial::TKavoReply out;
        // The buffer starts out full of sevens and the position at 99, so the checks below pass
        // only if the decoder writes the position and clears the cells behind the frame itself.
        out.fill(7);
        size_t pos = 99;
        ASSERT_EQ(DecodeKavoReply(v.bytes, v.addr, out, &pos), kReplyOk) << v.kind;
        EXPECT_EQ(pos, 0u) << v.kind;
        EXPECT_EQ(frameOf(out, v.bytes.size()), v.bytes) << v.kind;
        EXPECT_TRUE(allZeroFrom(out, v.bytes.size())) << v.kind;
    }
}

TEST(KavoReplyDecode, EncoderBuildsTheSameFrames) {
    const uint8_t sensor[3] = {0x12, 0x80, 0x01};
    // Without a fourth argument the encoder sums the address too: FE + 05 + 03 + 31 + 12 + 80 + 01
    // = 0x1CA, last byte CA. The next check asks for the other sum form and must end in C6.
    EXPECT_EQ(bytesOf(EncodeKavoReply(5, 0x31, sensor)), kValidReplies[1].bytes);
    EXPECT_EQ(bytesOf(EncodeKavoReply(5, 0x31, sensor, ReplySum::WithoutAddress)), kValidReplies[2].bytes);
    EXPECT_EQ(bytesOf(EncodeKavoReply(5, 0x30, {})), kValidReplies[0].bytes);
}

// The table also holds accepted frames, to show that the decoder searches past leading bytes and
// reports where the frame began.
TEST(KavoReplyDecode, RejectedFrames) {
    struct Row {
        const char* what;
        Bytes in;
        int addr;
        int want;
        size_t pos;  // where an accepted frame was found
    };
    // Each failing row breaks one thing. The frame for address 6 and the one with code 35 carry
    // correct sums, so kReplyForeign there comes from the address or the code; address 101 then
    // accepts the very same frame for 6. A length byte larger than what was read counts as
    // unfinished, not as a bad sum.
    const Row rows[] = {
        {"nothing read", {}, 5, kReplyNone, 0},
        {"stray byte first", {0x00, 0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x3C}, 5, kReplyOk, 1},
        {"trailing byte", {0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33, 0x77}, 5, kReplyOk, 0},
        {"bad checksum", {0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07, 0x3D}, 5, kReplyBadSum, 0},
        {"truncated", {0xB5, 0xFE, 0x05, 0x01, 0x31, 0x07}, 5, kReplyNoMarker, 0},
        {"length claims more than read", {0xB5, 0xFE, 0x05, 0x09, 0x31, 0x07, 0x3C}, 5, kReplyNoMarker, 0},
        {"header only", {0xB5, 0xFE}, 5, kReplyNoMarker, 0},
        {"wrong address", {0xB5, 0xFE, 0x06, 0x01, 0x31, 0x07, 0x3D}, 5, kReplyForeign, 0},
        {"any address accepts it", {0xB5, 0xFE, 0x06, 0x01, 0x31, 0x07, 0x3D}, 101, kReplyOk, 0},
        {"unknown reply code", {0xB5, 0xFE, 0x05, 0x00, 0x35, 0x38}, 5, kReplyForeign, 0},
        {"no extended marker", {0xB5, 0x05, 0x00, 0x22, 0x27}, 5, kReplyNoMarker, 0},
        {"no frame start", {0x01, 0x02, 0x03}, 5, kReplyNoStart, 0},
        {"rubbish then a good frame", {0xB5, 0xFE, 0x06, 0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33}, 5, kReplyOk, 3},
        {"request echo then the reply",
         {0xB5, 0x05, 0x00, 0x22, 0x27, 0xB5, 0xFE, 0x05, 0x00, 0x30, 0x33},
         5,
         kReplyOk,
         5},
    };
    for (const Row& r : rows) {
        kavox::serial::TKavoReply out;
        out.fill(7);
        size_t pos = 99;
        EXPECT_EQ(DecodeKavoReply(r.in, r.addr, out, &pos), r.want) << r.what;
        if (r.want == kReplyOk) {
            // In the row with rubbish first, B5 FE 06 is passed over and the frame is found at
            // offset 3; in the echo row the five request bytes are passed over, giving 5.
            EXPECT_EQ(pos, r.pos) << r.what;
            EXPECT_EQ(out[0], 0xB5) << r.what;
        } else {
            // A rejected reply must leave no old bytes behind: the sevens put in beforehand have
            // to be gone as well.
            EXPECT_TRUE(allZeroFrom(out, 0)) << r.what;
        }
    }
}

// Every valid reply split in two pieces at every offset decodes exactly once, also with rubbish
// in front of it and a stray byte after it.
TEST(KavoReplyReceiver, SplitAtEveryOffsetDecodesOnce) {
    for (const ValidReply& v : kValidReplies) {
        // The second prefix ends in 0xB5, right before the real start byte, so the receiver meets
        // a false start that it must give up without losing the true one.
        for (const Bytes& prefix : {Bytes{}, Bytes{0xFF, 0xFF, 0x00, 0xB5}}) {
            Bytes whole = prefix;
            whole.insert(whole.end(), v.bytes.begin(), v.bytes.end());
            whole.push_back(0x5A);
            // Both ends are included: cut 0 gives an empty first piece and the last cut gives
            // everything at once. For the six-byte acknowledgement without a prefix the stream is
            // seven bytes, so cuts 0 to 5 need the second piece, while 6 and 7 are accepted from
            // the first.
            for (size_t cut = 0; cut <= whole.size(); ++cut) {
                KavoReplyReceiver rx;
                kavox::serial::TKavoReply out;
                int accepted = 0;
                rx.append({whole.data(), cut});
                accepted += rx.take(v.addr, out) == kReplyOk;
                // The second piece is added only if the first was not enough; otherwise the later
                // kReplyNone check would be looking at newly arrived bytes instead of what was
                // left over.
                if (accepted == 0) {
                    rx.append({whole.data() + cut, whole.size() - cut});
                    accepted += rx.take(v.addr, out) == kReplyOk;
                }
                ASSERT_EQ(accepted, 1) << v.kind << " cut at " << cut;
                EXPECT_EQ(frameOf(out, v.bytes.size()), v.bytes) << v.kind << " cut at " << cut;
                // After an accepted frame neither the frame nor the stray 0x5A may remain, or a
                // later read would report something other than an empty queue.
                EXPECT_EQ(rx.take(v.addr, out), kReplyNone) << v.kind << " decoded twice, cut at " << cut;
            }
        }
    }
}

TEST(KavoReplyReceiver, KeepsOnlyATailThatMayStillBecomeAFrame) {
    KavoReplyReceiver rx;
    kavox::serial::TKavoReply out;
    // Another device's frame start is rubbish for address 5: nothing is kept.
    rx.append(Bytes{0x11, 0xB5, 0xFE, 0x06, 0x01});
    EXPECT_EQ(rx.take(5, out), kReplyForeign);
    EXPECT_EQ(rx.held(), 0u);
    // A start of a frame from address 5 is kept from its 0xB5 on.
    rx.append(Bytes{0x11, 0x22, 0xB5, 0xFE, 0x05});
    EXPECT_EQ(rx.take(5, out), kReplyNoMarker);
    EXPECT_EQ(rx.held(), 3u);
    // A bad checksum is never completed by more bytes.
    rx.append(Bytes{0x01, 0x31, 0x07, 0x3D});
    EXPECT_EQ(rx.take(5, out), kReplyBadSum);
    EXPECT_EQ(rx.held(), 0u);
    // clear() (a request going out) drops a held start, so the rest of a late reply is rubbish.
    rx.append(Bytes{0xB5, 0xFE, 0x05, 0x01});
    EXPECT_EQ(rx.take(5, out), kReplyNoMarker);
    rx.clear();
    // These bytes would have completed the held B5 FE 05 01 into a valid frame with sum 3C.
    // kReplyNoStart instead of kReplyOk shows that the start is really gone.
    rx.append(Bytes{0x31, 0x07, 0x3C});
    EXPECT_EQ(rx.take(5, out), kReplyNoStart);
}

// ---- Ulmen version-1 block commands, video matrix ---------------------------------------------------

TEST(DarvoCommand, EncodeAndDecode) {
    // The first byte is 0x80 plus the channel less one. The second has the mask in its low half,
    // and the last three arguments set bits 4, 5 and 6 when they are 2: 2, 0, 2 gives 0x50, and
    // with mask 5 the byte is 0x55. In the next check 2, 2, 1 gives 0x30, so 1 sets no bit.
    EXPECT_EQ(EncodeBlockOutputs(1, 5, 2, 0, 2), (std::array<uint8_t, 2>{0x80, 0x55}));
    EXPECT_EQ(EncodeBlockOutputs(4, 15, 2, 2, 1), (std::array<uint8_t, 2>{0x83, 0x3F}));
    EXPECT_EQ(EncodeBlockDk(1, true), (std::array<uint8_t, 2>{0x80, 0x10}));
    EXPECT_EQ(EncodeBlockDk(4, false), (std::array<uint8_t, 2>{0x83, 0x00}));

    DarvoCommand c;
    // The third byte is not part of the command and must be left for the next decode.
    EXPECT_EQ(DecodeDarvoCommand(Bytes{0x82, 0x55, 0x00}, c).consumed, 2u);
    EXPECT_EQ(c.channel, 3);
    EXPECT_EQ(c.value, 0x55);
    EXPECT_EQ(DecodeDarvoCommand(Bytes{0x82}, c).status, DecodeStatus::Incomplete);
    // 0x84 would be channel 5 and 0x7F lies below the first channel, so both are refused although
    // two bytes are there.
    EXPECT_EQ(DecodeDarvoCommand(Bytes{0x84, 0x10}, c).status, DecodeStatus::Bad);
    EXPECT_EQ(DecodeDarvoCommand(Bytes{0x7F, 0x10}, c).status, DecodeStatus::Bad);
}

TEST(VideoMatrix, OneByteCommands) {
    // The monitor takes the top two bits and the code the low six: 2 * 64 + 7 = 0x87. Monitor 4
    // needs a third bit, which is cut off.
    EXPECT_EQ(VideoByte(2, 7), 0x87);
    EXPECT_EQ(VideoByte(1, kPtzLeft), 0x61);
    EXPECT_EQ(VideoByte(4, 3), 0x03);  // monitor 4 wraps to monitor 0
    EXPECT_EQ(VideoByte(3, kZoomIn), 0xE7);
    const VideoCommand c = DecodeVideoByte(0x87);
    EXPECT_EQ(c.monitor, 2);
    EXPECT_EQ(c.code, 7);
}

// ---- ADAM-4000 ------------------------------------------------------------------------------------------

TEST(Adam, RequestsExactBytes) {
    // Entries 1 and 3 are on, so the mask is 0x02 + 0x08 = 0x0A, sent as the final two hex digits
    // of "#1A000A".
    const int relays[8] = {0, 101, 0, 101, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(EncodeAdamRequest(0x1A, 3, relays)), (Bytes{0x23, 0x31, 0x41, 0x30, 0x30, 0x30, 0x41, 0x0D}));
    EXPECT_EQ(bytesOf(EncodeAdamRequest(5, 2, relays)), ascii("$05M\r"));
    EXPECT_EQ(bytesOf(EncodeAdamRequest(0xAB, 4, relays)), ascii("$AB5\r"));
    // Kind 5 carries neither a module number nor a closing CR, whatever module is passed; the
    // decoder reports module -1 for it.
    EXPECT_EQ(bytesOf(EncodeAdamRequest(5, 5, relays)), ascii("#**"));
    // Kind 0 produces the same text as kind 6, so a decoded request cannot tell them apart and
    // comes back as 6.
    EXPECT_EQ(bytesOf(EncodeAdamRequest(5, 0, relays)), ascii("$056\r"));
    EXPECT_EQ(bytesOf(EncodeAdamRequest(5, 6, relays)), ascii("$056\r"));
}

TEST(Adam, RequestDecodeTable) {
    struct Row {
        Bytes in;
        DecodeStatus status;
        int module, kind, mask;
    };
    // The bad rows differ from valid text in one respect each: a digit that is not hex, an unknown
    // command 7, an X where the CR belongs, and an answer instead of a request. A missing CR at
    // the end of the data is Incomplete, since it may still arrive.
    const Row rows[] = {
        {ascii("#1A000A\r"), DecodeStatus::Ok, 0x1A, 3, 0x0A},
        {ascii("$05M\r"), DecodeStatus::Ok, 5, 2, 0},
        {ascii("$AB5\r"), DecodeStatus::Ok, 0xAB, 4, 0},
        {ascii("$056\r$"), DecodeStatus::Ok, 5, 6, 0},
        {ascii("#**"), DecodeStatus::Ok, -1, 5, 0},
        {ascii("#1A000"), DecodeStatus::Incomplete, 0, 0, 0},
        {ascii("#1A00G0\r"), DecodeStatus::Bad, 0, 0, 0},
        {ascii("$057\r"), DecodeStatus::Bad, 0, 0, 0},
        {ascii("$056X"), DecodeStatus::Bad, 0, 0, 0},
        {ascii("!050000\r"), DecodeStatus::Bad, 0, 0, 0},
    };
    for (const Row& r : rows) {
        AdamRequest req;
        const std::string text(r.in.begin(), r.in.end());
        EXPECT_EQ(DecodeAdamRequest(r.in, req).status, r.status) << text;
        if (r.status != DecodeStatus::Ok) continue;
        EXPECT_EQ(req.module, r.module) << text;
        EXPECT_EQ(req.kind, r.kind) << text;
        EXPECT_EQ(req.mask, r.mask) << text;
    }
}

TEST(Adam, ReplyDecodeTable) {
    struct Row {
        Bytes in;
        // 1 means an answer was found and -1 that nothing was read. Other failures return the
        // number of bytes read, such as 5 for "!0500", except that a single byte returns 0 so that
        // it cannot be taken for success.
        int want;
        std::string text;
    };
    const Row rows[] = {
        {ascii("!050000\r"), 1, "!050000\r"},
        {ascii("xx!0A0000\rzz"), 1, "!0A0000\r"},
        {ascii("!0500"), 5, ""},       // truncated
        {ascii("!0500000\r"), 9, ""},  // CR one place too late
        {ascii("?050000\r"), 8, ""},   // not an answer
        {ascii("!"), 0, ""},           // one stray byte: no answer, never the answer code 1
        {ascii("\r"), 0, ""},
        {{}, -1, ""},
    };
    for (const Row& r : rows) {
        std::array<char, kAdamReplyOutBytes> out;
        // Filled with x so that the text check shows the decoder ends the string itself, also on
        // failure, where it must be empty.
        out.fill('x');
        EXPECT_EQ(DecodeAdamReply(r.in, out), r.want) << r.text;
        EXPECT_EQ(std::string(out.data()), r.text);
    }
}

// ---- display boards -------------------------------------------------------------------------------------

TEST(Board, FrameExactBytes) {
    int data[27] = {};
    // The header sum is E0 + 02 + 1B = 0xFD with no high byte, so both check bytes are equal here;
    // 1B is the count of 27 data bytes.
    Bytes want = {0xE0, 0x00, 0x02, 0x00, 0x00, 0x1B, 0xFD, 0xFD};
    want.insert(want.end(), 27, 0x00);
    want.push_back(0x00);
    want.push_back(0x00);
    EXPECT_EQ(bytesOf(EncodeBoardFrame(2, data)), want);

    // Header sum above 0xFF: byte 6 adds the high byte to the low byte; data are low bytes.
    data[0] = 0x180;
    // Address 255 makes the header sum E0 + FF + 1B = 0x1FA, so byte 6 is 01 + FA = FB and byte 7
    // is FA. Only 0x80 of 0x180 is sent, and the data sum is 80 + 01 + 02 = 83.
    data[1] = 1;
    data[2] = 2;
    const Bytes f = bytesOf(EncodeBoardFrame(255, data));
    ASSERT_EQ(f.size(), kBoardFrameBytes);
    EXPECT_EQ(f[6], 0xFB);
    EXPECT_EQ(f[7], 0xFA);
    EXPECT_EQ(f[8], 0x80);
    EXPECT_EQ(f[35], 0x83);
    EXPECT_EQ(f[36], 0x00);
}

TEST(Board, FrameDecodeTable) {
    int data[27] = {};
    data[10] = 0x80;
    const Bytes good = bytesOf(EncodeBoardFrame(3, data));
    BoardFrame frame;
    ASSERT_EQ(DecodeBoardFrame(good, frame).status, DecodeStatus::Ok);
    EXPECT_EQ(frame.addr, 3);
    EXPECT_EQ(frame.data[10], 0x80);

    Bytes trailing = good;
    trailing.push_back(0xE0);
    EXPECT_EQ(DecodeBoardFrame(trailing, frame).consumed, kBoardFrameBytes);
    EXPECT_EQ(DecodeBoardFrame(Bytes(good.begin(), good.end() - 1), frame).status, DecodeStatus::Incomplete);
    // Bytes 6 and 7 check the header, 20 is a data byte, and 35 and 36 check the data. Flipping
    // one bit in any of these must be noticed.
    for (size_t at : {size_t{6}, size_t{7}, size_t{20}, size_t{35}, size_t{36}}) {
        Bytes broken = good;
        broken[at] ^= 0x01;
        EXPECT_EQ(DecodeBoardFrame(broken, frame).status, DecodeStatus::Bad) << "byte " << at;
    }
}

TEST(Board, Acknowledgement) {
    EXPECT_FALSE(BoardAckIn(Bytes{0xE0, 0x02}, 2));  // the last two positions do not count
    EXPECT_TRUE(BoardAckIn(Bytes{0xE0, 0x02, 0x00}, 2));
    EXPECT_FALSE(BoardAckIn(Bytes{0xE0, 0x03, 0x00}, 2));  // another board
    // A match has to begin before the last two positions. Here E0 is at index 1 of three bytes,
    // too late; in the next check it is at index 1 of five and counts.
    EXPECT_FALSE(BoardAckIn(Bytes{0x00, 0xE0, 0x02}, 2));
    EXPECT_TRUE(BoardAckIn(Bytes{0x00, 0xE0, 0x02, 0x00, 0x00}, 2));
    EXPECT_FALSE(BoardAckIn(Bytes{}, 2));
}
