/*
 * Turns commands into wire bytes and wire bytes back into commands and replies, for each device
 * family on the serial ports. Encoders fill a Frame and add the family's checksum or terminator.
 * Request decoders walk a ByteCursor and answer Ok with the bytes used, Incomplete or Bad, writing
 * their output only on Ok. Kavo replies are instead searched for at every start byte, because
 * noise may precede them. Only KavoReplyReceiver keeps state between calls: append adds what was
 * read, then take extracts a frame or keeps the unfinished tail for the next round.
 */
#include "server/serial/frames.h"

#include "server/serial/bytecursor.h"

#include <algorithm>
#include <cstring>

namespace kavox::serial {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kBoardStart = 0xE0;
constexpr uint8_t kBoardDataLen = 0x1B;  // 27 data bytes
constexpr uint8_t kDarvoFirstChannelByte = 0x80;

// Keeps bits 0-7 and drops the rest without an error: 256 becomes 0 and -1 becomes 0xFF.
uint8_t lowByte(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}

// High byte first: 0x1234 goes out as 12 34. Bits above the 16th are lost.
void pushBe16(Frame& f, int v) {
    f.push(lowByte(v >> 8));
    f.push(lowByte(v));
}

// Appends the checksum of bytes 1 .. size-1 (everything after the 0xB5).
void pushKavoSum(Frame& f) {
    f.push(Sum8(f.view().subspan(1)));
}

// 0xB5, address, [extended marker,] length, command, data, checksum.
Frame encodeKavoRequest(uint8_t addr, uint8_t command, std::span<const uint8_t> data, bool extended) {
    // Data beyond the limit below is cut, and the length byte then states the shortened count, so
    // the frame stays consistent. The 6 taken off for an extended frame are start, address,
    // marker, length, command and checksum.
    Frame f;
    // A short length of 0xFE would read as the extended marker.
    const size_t n = std::min<size_t>(data.size(), extended ? kMaxFrameBytes - 6 : 0xFD);
    f.push(kKavoStart);
    f.push(addr);
    if (extended) f.push(kKavoExtMarker);
    f.push(static_cast<uint8_t>(n));
    f.push(command);
    for (size_t i = 0; i < n; ++i)
        f.push(data[i]);
    pushKavoSum(f);
    return f;
}

// Values from .. to-1 of v, a byte each.
void pushBytes(Frame& f, std::span<const int> v, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        f.push(lowByte(v[i]));
}

// The head of both extended configurations: 2 bytes, then 2 x 16 bits.
void pushConfigHead(Frame& f, std::span<const int> v) {
    pushBytes(f, v, 0, 2);
    pushBe16(f, v[2]);
    pushBe16(f, v[3]);
}

// Masks to the low four bits, so a caller can pass a whole number shifted right without masking it
// first.
char upperHexDigit(int v) {
    return "0123456789ABCDEF"[v & 0x0F];
}

// Strict hex digit value; -1 for anything else.
int hexDigit(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

DecodeResult ok(size_t used) {
    return {DecodeStatus::Ok, used};
}
// Zero bytes used: the caller keeps what it has and tries again once more has arrived.
DecodeResult incomplete() {
    return {DecodeStatus::Incomplete, 0};
}
// One byte used, not the whole frame: dropping just the first byte lets the caller look for a real
// start among those that follow it.
DecodeResult bad() {
    return {DecodeStatus::Bad, 1};
}

}  // namespace

// The sum wraps modulo 256: FE + 05 + 00 + 30 is 0x133 and gives 0x33. An empty span gives 0.
uint8_t Sum8(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(sum & 0xFF);
}

// ---- Kavo requests -----------------------------------------------------------------------------

Frame EncodeShortRequest(uint8_t addr, uint8_t command, std::span<const uint8_t> data) {
    return encodeKavoRequest(addr, command, data, false);
}

Frame EncodeExtRequest(uint8_t addr, uint8_t command, std::span<const uint8_t> data) {
    return encodeKavoRequest(addr, command, data, true);
}

bool RequestCarriesValue(uint8_t command) {
    return command == cmd::kWrite || command == cmd::kSettings || command == cmd::kF2;
}

// The value is left out, and the length byte is 0, for a command that RequestCarriesValue does not
// list.
Frame EncodeRequest(uint8_t addr, uint8_t command, uint8_t value) {
    if (RequestCarriesValue(command)) return EncodeShortRequest(addr, command, std::span(&value, 1));
    return EncodeShortRequest(addr, command, {});
}

// Only the high argument is cut to four bits: (3, 5) gives 0x53, while a low above 15 spills into
// the upper nibble. Callers must keep low within 0-15.
uint8_t NibblePair(int low, int high) {
    return lowByte(low | (high << 4));
}

// The flags are ORed over the upper nibble, which b also fills, so b has bits 5 and 6 in common
// with them. For a = 2, b = 1, flags = 1 the result is 0x12 | 0x40 = 0x52.
uint8_t Command20Value(int a, int b, int flags) {
    uint8_t v = NibblePair(a, b);
    if (flags & 1) v |= 0x40;
    if (flags & 2) v |= 0x20;
    return v;
}

// Zone i sets bit 4 + i, and the low nibble stays 0. Any nonzero value counts as set: {1, 0, 0, 5}
// gives 0x10 | 0x80 = 0x90.
uint8_t ZoneMaskValue(std::span<const int, 4> zones) {
    uint8_t v = 0;
    for (int i = 0; i < 4; ++i)
        if (zones[i] != 0) v |= static_cast<uint8_t>(1 << (4 + i));
    return v;
}

Frame EncodeCommand20(uint8_t addr, int a, int b, int flags) {
    return EncodeRequest(addr, cmd::kWrite, Command20Value(a, b, flags));
}

Frame EncodeZoneMask(uint8_t addr, std::span<const int, 4> zones) {
    return EncodeRequest(addr, cmd::kWrite, ZoneMaskValue(zones));
}

Frame EncodeCommand2C(uint8_t addr, int a, int b) {
    return EncodeRequest(addr, cmd::kSettings, NibblePair(a, b));
}

// Pairs a with c and b with d, the first of each in the low nibble: 1, 2, 3, 4 gives 31 42.
// EncodeCommand2Fb sends the same command with another pairing, so the two are not
// interchangeable.
Frame EncodeCommand2F(uint8_t addr, int a, int b, int c, int d) {
    const uint8_t data[2] = {NibblePair(a, c), NibblePair(b, d)};
    return EncodeShortRequest(addr, cmd::kTwoByte, data);
}

// The arguments 1, 2, 3, 4 give 23 41 here, against 31 42 from EncodeCommand2F.
Frame EncodeCommand2Fb(uint8_t addr, int a, int b, int c, int d) {
    const uint8_t data[2] = {NibblePair(c, b), NibblePair(a, d)};
    return EncodeShortRequest(addr, cmd::kTwoByte, data);
}

Frame EncodeOutputMask(uint8_t addr, uint8_t value) {
    return EncodeShortRequest(addr, cmd::kWrite, {&value, 1});
}

// Goes straight to the short form because RequestCarriesValue does not list kPultEnd;
// EncodeRequest would drop the value.
Frame EncodeOutputSwitch(uint8_t addr, uint8_t value) {
    return EncodeShortRequest(addr, cmd::kPultEnd, {&value, 1});
}

Frame EncodeConfig7(uint8_t addr, const TFilterSetup& setup) {
    Frame f;
    f.push(kKavoStart);
    f.push(addr);
    // The length counts data bytes only, not the command: one flags byte plus three 16-bit values
    // is 7. It is written by hand, so it must change together with the pushes below.
    f.push(7);
    f.push(cmd::kWrite);
    f.push(setup.flags);
    pushBe16(f, setup.t1);
    pushBe16(f, setup.t2);
    pushBe16(f, setup.t3);
    pushKavoSum(f);
    return f;
}

// Shares the kWrite command with the one-value requests; the length byte of 2 tells them apart.
Frame EncodeSettings2(uint8_t addr, int a, int value, int b) {
    const uint8_t data[2] = {NibblePair(a, b), lowByte(value)};
    return EncodeShortRequest(addr, cmd::kWrite, data);
}

// The 19 values become 23 data bytes, as four of them take two bytes each: 2 + 4 + 7 + 4 + 6. The
// index ranges must stay adjacent, or a value is skipped or sent twice.
Frame EncodeExtConfig23(uint8_t addr, std::span<const int, 19> v) {
    Frame d;  // data bytes: 2 bytes, 2 x 16 bits, 7 bytes, 2 x 16 bits, 6 bytes
    pushConfigHead(d, v);
    pushBytes(d, v, 4, 11);
    pushBe16(d, v[11]);
    pushBe16(d, v[12]);
    pushBytes(d, v, 13, 19);
    return EncodeExtRequest(addr, cmd::kWrite, d.view());
}

// Ten values become 12 data bytes, as v[2] and v[3] take two bytes each.
Frame EncodeExtConfig12(uint8_t addr, std::span<const int, 10> v) {
    Frame d;  // data bytes: 2 bytes, 2 x 16 bits, 6 bytes
    pushConfigHead(d, v);
    pushBytes(d, v, 4, 10);
    return EncodeExtRequest(addr, cmd::kWrite, d.view());
}

Frame EncodeBodSetup(uint8_t addr, int kind, std::span<const uint8_t> unitMap, uint8_t p1, uint8_t p2) {
    size_t mapBytes = 0;
    if (kind == 0) mapBytes = 8;
    if (kind == 1) mapBytes = 26;
    // An unknown kind or a map that is too short gives an empty frame, so nothing is read past the
    // end of the map. Extra map bytes are ignored.
    if (mapBytes == 0 || unitMap.size() < mapBytes) return {};
    Frame d;
    d.push(static_cast<uint8_t>(kind));
    for (size_t i = 0; i < mapBytes; ++i)
        d.push(unitMap[i]);
    d.push(p1);
    d.push(p2);
    return EncodeExtRequest(addr, cmd::kWrite, d.view());
}

// The marker is followed directly by the command, with no length byte, so the frame is always six
// bytes. The parameter slot is sent as 0 for every command but kF2.
Frame EncodeBlockCmd(uint8_t addr, int command, int param) {
    Frame f;
    f.push(kKavoStart);
    f.push(addr);
    f.push(kKavoExtMarker);
    f.push(lowByte(command));
    f.push(lowByte(command) == cmd::kF2 ? lowByte(param) : 0);
    pushKavoSum(f);
    return f;
}

// Checks that enough bytes are there before each read, so a frame cut anywhere gives Incomplete
// and can be decoded again from its start when more arrives.
DecodeResult DecodeKavoRequest(std::span<const uint8_t> bytes, KavoRequest& out) {
    ByteCursor c(bytes);
    if (!c.has(1)) return incomplete();
    if (c.u8() != kKavoStart) return bad();
    if (!c.has(2)) return incomplete();
    KavoRequest r;
    r.addr = c.u8();
    const uint8_t lenOrMarker = c.u8();
    // The third byte decides the form: the marker means the length follows it, any other value is
    // the length itself.
    r.extended = lenOrMarker == kKavoExtMarker;
    if (r.extended) {
        if (!c.has(1)) return incomplete();
        r.dataLen = c.u8();
    } else {
        r.dataLen = lenOrMarker;
    }
    if (!c.has(size_t{r.dataLen} + 2)) return incomplete();  // command, data, checksum
    r.command = c.u8();
    auto data = c.take(r.dataLen);
    std::copy(data.begin(), data.end(), r.data.begin());
    // The checksum's own index, so the sum below runs from the address up to the last data byte.
    // For a short frame without data it is 4, and bytes 1-3 are summed.
    const size_t sumPos = c.pos();
    const uint8_t sum = c.u8();
    if (!c.ok() || sum != Sum8(bytes.subspan(1, sumPos - 1))) return bad();
    out = r;
    return ok(c.pos());
}

DecodeResult DecodeBlockCmd(std::span<const uint8_t> bytes, BlockRequest& out) {
    ByteCursor c(bytes);
    if (!c.has(1)) return incomplete();
    if (c.u8() != kKavoStart) return bad();
    // Waits for all six bytes before looking at the marker, so a wrong marker is reported only
    // once the whole length is there.
    if (!c.has(5)) return incomplete();
    BlockRequest r;
    r.addr = c.u8();
    if (c.u8() != kKavoExtMarker) return bad();
    r.command = c.u8();
    r.param = c.u8();
    const uint8_t sum = c.u8();
    if (sum != Sum8(bytes.subspan(1, 4))) return bad();
    out = r;
    return ok(c.pos());
}

// ---- Kavo reply --------------------------------------------------------------------------------

bool IsReplyCode(uint8_t code) {
    // A code outside this list makes CheckKavoReplyAt refuse the frame, even when the rest of it
    // has not arrived yet.
    switch (code) {
        case 0x02:
        case 0x04:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x34:
        case 0x41:
            return true;
        default:
            return false;
    }
}

size_t EncodeKavoReplyInto(std::span<uint8_t, kMaxReplyBytes> out, uint8_t addr, uint8_t code,
                           std::span<const uint8_t> payload, ReplySum form) {
    // The length field is a single byte, so a longer payload is cut to 255.
    const size_t n = std::min<size_t>(payload.size(), 255);
    size_t i = 0;
    out[i++] = kKavoStart;
    out[i++] = kKavoExtMarker;
    out[i++] = addr;
    out[i++] = static_cast<uint8_t>(n);
    out[i++] = code;
    for (size_t k = 0; k < n; ++k)
        out[i++] = payload[k];
    uint8_t sum = Sum8(std::span<const uint8_t>(out.data() + 1, i - 1));
    // Replaces the address in the sum with 1. For address 5, code 0x30 and no payload the full sum
    // is 0x33, and this form gives 0x33 - 5 + 1 = 0x2F. At address 1 both forms are equal.
    if (form == ReplySum::WithoutAddress) sum = static_cast<uint8_t>(sum - addr + 1);
    out[i++] = sum;
    return i;
}

Frame EncodeKavoReply(uint8_t addr, uint8_t code, std::span<const uint8_t> payload, ReplySum form) {
    std::array<uint8_t, kMaxReplyBytes> buf{};
    const size_t len =
        EncodeKavoReplyInto(buf, addr, code, payload.first(std::min(payload.size(), kMaxFrameBytes - 6)), form);
    Frame f;
    for (size_t i = 0; i < len; ++i)
        f.push(buf[i]);
    return f;
}

ReplyCheck CheckKavoReplyAt(std::span<const uint8_t> bytes, size_t pos, int addr) {
    ReplyCheck r;
    // The code moves on as more of the frame is accepted. When the bytes run out after the start
    // byte, the code stays kReplyNoMarker, and truncated tells this apart from a marker that is
    // really wrong.
    ByteCursor c(bytes, pos);
    if (!c.has(1) || c.u8() != kKavoStart) return r;  // -2
    r.code = kReplyNoMarker;
    if (!c.has(1)) {
        r.truncated = true;
        return r;
    }
    if (c.u8() != kKavoExtMarker) return r;  // -3
    if (!c.has(1)) {
        r.truncated = true;
        return r;
    }
    const uint8_t from = c.u8();
    if (from != addr && addr != kKavoAnyAddr) {
        r.code = kReplyForeign;
        return r;
    }
    if (!c.has(1)) {
        r.truncated = true;
        return r;
    }
    const uint8_t n = c.u8();
    // Set before the completeness check, so it is the length the frame claims and not proof that
    // the bytes are there. Only kReplyOk means that all of them can be copied.
    r.length = size_t{n} + kReplyOverheadBytes;
    if (!c.has(size_t{n} + 2)) {  // code, payload, checksum
        // A frame with a wrong code never becomes acceptable, so only one whose code is still
        // unknown or valid is worth waiting for.
        r.truncated = !c.has(1) || IsReplyCode(c.peek());
        return r;
    }
    if (!IsReplyCode(c.u8())) {
        r.code = kReplyForeign;
        return r;
    }
    c.skip(n);
    const uint8_t got = c.u8();
    // Covers marker, address, length, code and payload: n + 4 bytes after the start byte.
    const uint8_t full = Sum8(bytes.subspan(pos + 1, size_t{n} + 4));
    const uint8_t withoutAddr = static_cast<uint8_t>(full - addr + 1);
    if (got != full && got != withoutAddr) {
        r.code = kReplyBadSum;
        return r;
    }
    r.code = kReplyOk;
    return r;
}

// Searches one block and keeps nothing for later, unlike KavoReplyReceiver::take. The first good
// frame wins: in 00 B5 FE 05 00 30 33, read for address 5, it is found at position 1.
int DecodeKavoReply(std::span<const uint8_t> bytes, int addr, TKavoReply& out, size_t* framePos) {
    out.fill(0);
    if (bytes.empty()) return kReplyNone;
    int last = kReplyNoStart;
    for (size_t p = 0; p < bytes.size(); ++p) {
        if (bytes[p] != kKavoStart) continue;
        const ReplyCheck r = CheckKavoReplyAt(bytes, p, addr);
        if (r.code == kReplyOk) {
            for (size_t i = 0; i < r.length; ++i)
                out[i] = bytes[p + i];
            if (framePos) *framePos = p;
            return kReplyOk;
        }
        // A 0xB5 may be noise or payload, so a failed candidate does not end the search. If none
        // is good, the result describes the last one tried.
        last = r.code;
    }
    return last;
}

void KavoReplyReceiver::append(std::span<const uint8_t> bytes) {
    // A block that fills the buffer alone replaces all that was held, and only its newest bytes
    // are kept.
    if (bytes.size() >= kCapacityBytes) {
        bytes = bytes.last(kCapacityBytes);
        size_ = 0;
    }
    if (size_ + bytes.size() > kCapacityBytes) {
        // The oldest bytes give way, by just as many as the new ones need. The ranges can overlap,
        // hence memmove.
        const size_t drop = size_ + bytes.size() - kCapacityBytes;
        std::memmove(buf_.data(), buf_.data() + drop, size_ - drop);
        size_ -= drop;
    }
    std::copy(bytes.begin(), bytes.end(), buf_.begin() + size_);
    size_ += bytes.size();
}

int KavoReplyReceiver::take(int addr, TKavoReply& out) {
    out.fill(0);
    if (size_ == 0) return kReplyNone;
    const std::span<const uint8_t> held(buf_.data(), size_);
    int last = kReplyNoStart;
    // Equal to size_ as long as no unfinished frame was found; in that case the move at the end
    // discards everything.
    size_t keepFrom = size_;
    for (size_t p = 0; p < size_; ++p) {
        if (held[p] != kKavoStart) continue;
        const ReplyCheck r = CheckKavoReplyAt(held, p, addr);
        if (r.code == kReplyOk) {
            for (size_t i = 0; i < r.length; ++i)
                out[i] = held[p + i];
            size_ = 0;  // the rest of what was read is spent with the frame
            return kReplyOk;
        }
        // Only the first unfinished candidate is recorded, since keeping from there also keeps any
        // later one. A complete frame further on still wins and clears the buffer.
        if (r.truncated && keepFrom == size_) keepFrom = p;
        last = r.code;
    }
    // Drops the bytes that can no longer become a frame and moves the rest to the front, where
    // append continues it. Holding 00 B5 FE 05 for address 5, the leading 00 goes and three bytes
    // stay.
    std::memmove(buf_.data(), buf_.data() + keepFrom, size_ - keepFrom);
    size_ -= keepFrom;
    return last;
}

// ---- Ulmen version-1 block commands ------------------------------------------------------------

std::array<uint8_t, 2> EncodeBlockOutputs(int channel, int block, int out1, int out2, int out3) {
    // Only the value 2 sets an output's bit; any other leaves it clear. Channel 1, block 3 with
    // out1 and out3 at 2 gives 80 53. The block number needs to stay below 16 to keep clear of
    // these bits.
    uint8_t v = lowByte(block);
    if (out1 == 2) v |= 0x10;
    if (out2 == 2) v |= 0x20;
    if (out3 == 2) v |= 0x40;
    return {lowByte(channel + 127), v};
}

std::array<uint8_t, 2> EncodeBlockDk(int channel, bool start) {
    return {lowByte(channel + 127), static_cast<uint8_t>(start ? 0x10 : 0x00)};
}

DecodeResult DecodeDarvoCommand(std::span<const uint8_t> bytes, DarvoCommand& out) {
    ByteCursor c(bytes);
    if (!c.has(1)) return incomplete();
    const uint8_t first = c.u8();
    // Accepts 0x80 to 0x83, which are channels 1 to 4 after subtracting 127. The value byte is
    // passed on unchecked.
    if (first < kDarvoFirstChannelByte || first > kDarvoFirstChannelByte + 3) return bad();
    if (!c.has(1)) return incomplete();
    out.channel = first - 127;
    out.value = c.u8();
    return ok(c.pos());
}

// ---- video matrix --------------------------------------------------------------------------------

uint8_t VideoByte(int monitor, int code) {
    // Monitor in the top two bits, code in the lower six: (2, 5) gives 0x85. A code above 63 would
    // change the monitor bits, and a monitor above 3 loses its higher bits.
    return lowByte((monitor << 6) | code);
}

VideoCommand DecodeVideoByte(uint8_t byte) {
    return {byte >> 6, byte & 0x3F};
}

// ---- ADAM-4000 -------------------------------------------------------------------------------------

Frame EncodeAdamRequest(int module, int kind, std::span<const int, 8> values) {
    Frame f;
    const char hi = upperHexDigit(module >> 4);
    const char lo = upperHexDigit(module);
    auto text = [&f](std::string_view s) {
        for (char ch : s)
            f.push(static_cast<uint8_t>(ch));
    };
    switch (kind) {
        case 2:
            text("$"), f.push(hi), f.push(lo), text("M");
            break;
        case 3: {
            uint8_t mask = 0;
            // Only the value 101 switches a bit on. With 101 at indexes 0 and 3 the mask is 0x09,
            // and module 26 gets the text #1A0009 and a CR.
            for (int i = 0; i < 8; ++i)
                if (values[i] == 101) mask |= static_cast<uint8_t>(1 << i);
            text("#"), f.push(hi), f.push(lo), text("00");
            f.push(upperHexDigit(mask >> 4));
            f.push(upperHexDigit(mask));
            break;
        }
        case 4:
            text("$"), f.push(hi), f.push(lo), text("5");
            break;
        case 5:
            text("#**");
            // This is the one request without a CR, so DecodeAdamRequest ends it at the second
            // asterisk.
            return f;  // no CR
        default:
            text("$"), f.push(hi), f.push(lo), text("6");
            break;
    }
    f.push(kCr);
    return f;
}

// The lead character and the one after it decide how many bytes to wait for. Hex digits are
// accepted in either case, though the encoder writes capitals.
DecodeResult DecodeAdamRequest(std::span<const uint8_t> bytes, AdamRequest& out) {
    ByteCursor c(bytes);
    if (!c.has(1)) return incomplete();
    const uint8_t lead = c.u8();
    if (lead != '$' && lead != '#') return bad();
    if (!c.has(2)) return incomplete();
    if (lead == '#' && c.peek() == '*') {
        c.u8();
        if (c.u8() != '*') return bad();
        // This form names no module, so -1 stands in its place.
        out = AdamRequest{-1, 5, 0};
        return ok(c.pos());
    }
    const int hi = hexDigit(c.u8());
    const int lo = hexDigit(c.u8());
    if (hi < 0 || lo < 0) return bad();
    AdamRequest r;
    r.module = hi * 16 + lo;
    if (lead == '#') {
        if (!c.has(5)) return incomplete();
        if (c.u8() != '0' || c.u8() != '0') return bad();
        const int mh = hexDigit(c.u8());
        const int ml = hexDigit(c.u8());
        if (mh < 0 || ml < 0 || c.u8() != kCr) return bad();
        r.kind = 3;
        r.mask = static_cast<uint8_t>(mh * 16 + ml);
    } else {
        if (!c.has(2)) return incomplete();
        const uint8_t what = c.u8();
        if (c.u8() != kCr) return bad();
        if (what == 'M') {
            r.kind = 2;
        } else if (what == '5') {
            r.kind = 4;
        } else if (what == '6') {
            r.kind = 6;
        } else {
            return bad();
        }
    }
    out = r;
    return ok(c.pos());
}

int DecodeAdamReply(std::span<const uint8_t> bytes, std::span<char, kAdamReplyOutBytes> out) {
    std::fill(out.begin(), out.end(), '\0');
    if (bytes.empty()) return kReplyNone;
    // Adding to p instead of subtracting from the size keeps the unsigned arithmetic from wrapping
    // when fewer bytes than a reply are present.
    for (size_t p = 0; p + kAdamReplyBytes <= bytes.size(); ++p) {
        if (bytes[p] == '!' && bytes[p + kAdamReplyBytes - 1] == kCr) {
            for (size_t i = 0; i < kAdamReplyBytes; ++i)
                out[i] = static_cast<char>(bytes[p + i]);
            return 1;
        }
    }
    // Without a reply the byte count is returned, but a count of 1 would read as success and is
    // given as 0.
    return bytes.size() == 1 ? 0 : static_cast<int>(bytes.size());
}

// ---- display boards ----------------------------------------------------------------------------

Frame EncodeBoardFrame(int addr, std::span<const int, kBoardDataBytes> data) {
    Frame f;
    f.push(kBoardStart);
    f.push(0x00);
    f.push(lowByte(addr));
    f.push(0x00);
    f.push(0x00);
    f.push(kBoardDataLen);
    unsigned headerSum = 0;  // plain 16-bit sum of bytes 0-5
    for (size_t i = 0; i < 6; ++i)
        headerSum += f.bytes[i];
    // The header sum goes out as high plus low, then low. For address 5 it is E0 + 05 + 1B =
    // 0x100, sent as 01 00; for address 4 it is 0xFF, sent as FF FF.
    const uint8_t low = lowByte(headerSum);
    f.push(lowByte((headerSum >> 8) + low));
    f.push(low);
    for (int v : data)
        f.push(lowByte(v));
    // The data has its own sum, starting at byte 8, after six header bytes and the two header sum
    // bytes.
    f.push(Sum8(f.view().subspan(8, kBoardDataBytes)));
    f.push(0x00);
    return f;
}

DecodeResult DecodeBoardFrame(std::span<const uint8_t> bytes, BoardFrame& out) {
    ByteCursor c(bytes);
    if (!c.has(1)) return incomplete();
    if (c.u8() != kBoardStart) return bad();
    if (!c.has(kBoardFrameBytes - 1)) return incomplete();
    const uint8_t zero1 = c.u8();
    const uint8_t addr = c.u8();
    const uint8_t zero3 = c.u8();
    const uint8_t zero4 = c.u8();
    const uint8_t len = c.u8();
    const uint8_t hsum = c.u8();
    const uint8_t low = c.u8();
    if (zero1 != 0 || zero3 != 0 || zero4 != 0 || len != kBoardDataLen) return bad();
    // The three zero bytes were checked just above, so leaving them out gives the same sum as the
    // encoder's.
    const unsigned headerSum = kBoardStart + addr + len;
    if (low != lowByte(headerSum) || hsum != lowByte((headerSum >> 8) + lowByte(headerSum))) return bad();
    auto data = c.take(kBoardDataBytes);
    const uint8_t dsum = c.u8();
    const uint8_t tail = c.u8();
    if (!c.ok() || dsum != Sum8(data) || tail != 0) return bad();
    out.addr = addr;
    std::copy(data.begin(), data.end(), out.data.begin());
    return ok(c.pos());
}

bool BoardAckIn(std::span<const uint8_t> bytes, int addr) {
    // The address is expected right after the start byte here, not third as in a sent frame. At
    // least one more byte must follow it, so a block ending with the address is not yet an
    // acknowledgement.
    for (size_t p = 0; p + 2 < bytes.size(); ++p)
        if (bytes[p] == kBoardStart && bytes[p + 1] == lowByte(addr)) return true;
    return false;
}

}  // namespace kavox::serial
