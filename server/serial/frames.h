// Byte layouts of every frame that travels over the server's serial ports, as pure functions:
// encoders build a frame in a fixed array, decoders read received bytes through a ByteCursor.
// No I/O here; CSerial writes and reads. The simulators in tools/devsim speak the same wire with a
// device side of their own, so a fault here cannot hide behind the same fault there.
//
// Wire facts shared by all frames: multi-byte values are big-endian (high byte first); every
// checksum is an 8-bit sum (modulo 256).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavox::serial {

// One received Kavo reply frame, one byte per entry (0-255); entry 0 holds the 0xB5, entry 3 the
// payload length, entry 4 the reply code, entries past the frame are 0.
using TKavoReply = std::array<int, 1000>;

// Settings of one sensing element sent by CSerial::SendConfig7.
struct TFilterSetup {
    uint8_t flags = 0;  // bits 0-1 element index 0-3, bits 2-4 filters 1-3 on
    int t1 = 0;         // threshold of filter 1 (sent as 16 bits)
    int t2 = 0;         // threshold of filter 2
    int t3 = 0;         // threshold of filter 3
};


// ---- common ------------------------------------------------------------------------------------

// Largest frame any encoder builds: the 128-byte Voskel image.
constexpr size_t kMaxFrameBytes = 128;

// One frame built by an encoder; size 0 means "nothing to write".
struct Frame {
    std::array<uint8_t, kMaxFrameBytes> bytes{};
    size_t size = 0;

    std::span<const uint8_t> view() const { return {bytes.data(), size}; }
    void push(uint8_t b) {
        if (size < bytes.size()) bytes[size++] = b;
    }
};

// Sum of the bytes modulo 256.
uint8_t Sum8(std::span<const uint8_t> bytes);

// ---- Kavo line frames --------------------------------------------------------------------------

constexpr uint8_t kKavoStart = 0xB5;      // first byte of every Kavo frame
constexpr uint8_t kKavoExtMarker = 0xFE;  // extended request marker; second byte of a reply
constexpr uint8_t kKavoBroadcast = 255;   // request address "all devices of the line"
constexpr int kKavoAnyAddr = 101;         // ReadReply address that accepts a reply from any device
constexpr int kWakeupBaud = 4800;         // the only line speed that gets the wake-up preamble
constexpr std::array<uint8_t, 3> kWakeup{0xFF, 0xFF, 0xFF};

// Kavo command bytes (the pending-command codes of a line are these values in decimal).
namespace cmd {
constexpr uint8_t kWrite = 0x20;      // outputs, zone mask or settings (with data)
constexpr uint8_t kDk = 0x21;         // remote test
constexpr uint8_t kPoll = 0x22;       // state poll
constexpr uint8_t kPultEnd = 0x23;    // end of work with the panel; with data: output switch
constexpr uint8_t kCommand24 = 0x24;  // follow-up after a reported alarm
constexpr uint8_t kOff = 0x25;
constexpr uint8_t kOn = 0x26;
constexpr uint8_t kPultStart = 0x27;
constexpr uint8_t kSettings = 0x2C;
constexpr uint8_t kPoll2D = 0x2D;
constexpr uint8_t kPoll2E = 0x2E;
constexpr uint8_t kTwoByte = 0x2F;
constexpr uint8_t kF2 = 0xF2;
}  // namespace cmd

// Short request: B5 addr n cmd data[n] sum; sum of bytes 1 .. 3+n (the B5 is not summed).
Frame EncodeShortRequest(uint8_t addr, uint8_t command, std::span<const uint8_t> data);
// Extended request: B5 addr FE n cmd data[n] sum; sum of bytes 1 .. 4+n (the FE is summed).
Frame EncodeExtRequest(uint8_t addr, uint8_t command, std::span<const uint8_t> data);

// True for the commands whose short request carries the one value byte (0x20, 0x2C, 0xF2).
bool RequestCarriesValue(uint8_t command);
// The short request of SendRequest: the value is sent only for the commands above.
Frame EncodeRequest(uint8_t addr, uint8_t command, uint8_t value);

// Value bytes of the composed one-byte commands.
uint8_t NibblePair(int low, int high);                 // low OR high << 4 (low byte)
uint8_t Command20Value(int a, int b, int flags);       // a|b<<4, bit 6 = flags bit 0, bit 5 = flags bit 1
uint8_t ZoneMaskValue(std::span<const int, 4> zones);  // bit 4+i for each non-zero zone flag i

// The composed one-value and two-value short requests.
Frame EncodeCommand20(uint8_t addr, int a, int b, int flags);       // SendRequest(0x20, Command20Value)
Frame EncodeZoneMask(uint8_t addr, std::span<const int, 4> zones);  // SendRequest(0x20, ZoneMaskValue)
Frame EncodeCommand2C(uint8_t addr, int a, int b);                  // SendRequest(0x2C, a|b<<4)
Frame EncodeCommand2F(uint8_t addr, int a, int b, int c, int d);    // 0x2F with a|c<<4, b|d<<4
Frame EncodeCommand2Fb(uint8_t addr, int a, int b, int c, int d);   // 0x2F with c|b<<4, a|d<<4
Frame EncodeOutputMask(uint8_t addr, uint8_t value);                // B5 a 01 20 value sum
Frame EncodeOutputSwitch(uint8_t addr, uint8_t value);              // B5 a 01 23 value sum

Frame EncodeConfig7(uint8_t addr, const TFilterSetup& setup);  // B5 a 07 20 flags t1 t2 t3 sum
Frame EncodeSettings2(uint8_t addr, int a, int value, int b);  // B5 a 02 20 (a|b<<4) value sum
// 19 values: two bytes, two 16-bit values, seven bytes, two 16-bit values, six bytes (23 data bytes).
Frame EncodeExtConfig23(uint8_t addr, std::span<const int, 19> values);
// 10 values: two bytes, two 16-bit values, six bytes (12 data bytes).
Frame EncodeExtConfig12(uint8_t addr, std::span<const int, 10> values);
// Processing-unit set-up: kind 0 carries 8 bytes of the unit map, kind 1 carries 26; any other
// kind gives an empty frame. unitMap must hold at least that many bytes (else empty frame).
Frame EncodeBodSetup(uint8_t addr, int kind, std::span<const uint8_t> unitMap, uint8_t p1, uint8_t p2);

// Block-line request: B5 addr FE cmd p sum (6 bytes), p = param for 0xF2, else 0; sum of bytes 1-4.
Frame EncodeBlockCmd(uint8_t addr, int command, int param);

// A request as a simulated device sees it.
struct KavoRequest {
    uint8_t addr = 0;
    uint8_t command = 0;
    bool extended = false;
    uint8_t dataLen = 0;
    std::array<uint8_t, 255> data{};

    std::span<const uint8_t> payload() const { return {data.data(), dataLen}; }
};

enum class DecodeStatus { Ok, Incomplete, Bad };

// What a stream decoder did with the bytes at the front of its buffer: Ok used `consumed` bytes
// for one frame; Incomplete needs more bytes (consumed 0); Bad means no frame starts at byte 0
// (drop `consumed` bytes and try again).
struct DecodeResult {
    DecodeStatus status = DecodeStatus::Incomplete;
    size_t consumed = 0;
};

// Decodes a short or extended Kavo request that starts at bytes[0] (a short request never has
// 0xFE as its length byte). Bytes after the frame are left alone.
DecodeResult DecodeKavoRequest(std::span<const uint8_t> bytes, KavoRequest& out);

// Block-line request that starts at bytes[0].
struct BlockRequest {
    uint8_t addr = 0;
    uint8_t command = 0;
    uint8_t param = 0;
};
DecodeResult DecodeBlockCmd(std::span<const uint8_t> bytes, BlockRequest& out);

// ---- Kavo reply --------------------------------------------------------------------------------

// Reply frame: B5 FE addr n code payload[n] sum, n + 6 bytes.
constexpr size_t kReplyOverheadBytes = 6;
constexpr size_t kMaxReplyBytes = 255 + kReplyOverheadBytes;

// Results of reading a reply (only 1 counts as a reply for every caller).
constexpr int kReplyOk = 1;
constexpr int kReplyNone = -1;      // nothing was read
constexpr int kReplyNoStart = -2;   // no 0xB5 frame start
constexpr int kReplyNoMarker = -3;  // no 0xFE after the start, or the frame runs past the bytes read
constexpr int kReplyForeign = -4;   // another device's address, or an unknown reply code
constexpr int kReplyBadSum = -6;    // checksum fails both forms

// The eight reply codes: 0x02, 0x04, 0x30, 0x31, 0x32, 0x33, 0x34, 0x41.
bool IsReplyCode(uint8_t code);

// The two checksum forms a reply may carry: S = sum of bytes 1 .. 4+n, or S - addr + 1.
enum class ReplySum { Full, WithoutAddress };

// Builds a reply frame; the payload is at most 255 bytes (longer payloads are cut).
Frame EncodeKavoReply(uint8_t addr, uint8_t code, std::span<const uint8_t> payload, ReplySum form = ReplySum::Full);
// Like EncodeKavoReply but into a buffer of kMaxReplyBytes (a payload longer than a Frame holds).
size_t EncodeKavoReplyInto(std::span<uint8_t, kMaxReplyBytes> out, uint8_t addr, uint8_t code,
                           std::span<const uint8_t> payload, ReplySum form = ReplySum::Full);

// The verdict on one candidate position of a reply scan.
struct ReplyCheck {
    int code = kReplyNoStart;  // kReplyOk or a negative code
    bool truncated = false;    // the bytes end inside what may still become an acceptable frame
    size_t length = 0;         // frame length (n + 6) when the header was read
};
// Checks the frame that would start at bytes[pos] for the expected address (101: any).
ReplyCheck CheckKavoReplyAt(std::span<const uint8_t> bytes, size_t pos, int addr);

// Scans the bytes for the first acceptable reply, from the first position on. On success copies
// the frame into out[0 .. n+5] (out is zero-filled first) and returns 1 with *framePos set.
// Otherwise returns the code of the last 0xB5 position looked at (-2 when there is none, -1 for
// no bytes) and leaves out zeroed.
int DecodeKavoReply(std::span<const uint8_t> bytes, int addr, TKavoReply& out, size_t* framePos = nullptr);

// Collects the bytes of replies read from one port. take() scans what it holds like
// DecodeKavoReply; a frame is handed out once and everything held is then dropped; when no frame
// was accepted, only the tail that may still grow into an acceptable frame is kept for the next
// take(). clear() drops everything (done before each request goes out, so a late reply never
// counts for the next device).
class KavoReplyReceiver {
public:
    // Most bytes examined per read plus the longest frame tail that may be kept.
    static constexpr size_t kReadChunkBytes = 999;
    static constexpr size_t kCapacityBytes = kReadChunkBytes + kMaxReplyBytes;

    // Appends received bytes; bytes beyond the capacity drop the oldest ones.
    void append(std::span<const uint8_t> bytes);
    // 1 and the frame in out, or a negative code (see DecodeKavoReply); -1 when nothing is held.
    int take(int addr, TKavoReply& out);
    void clear() { size_ = 0; }
    size_t held() const { return size_; }

private:
    std::array<uint8_t, kCapacityBytes> buf_{};
    size_t size_ = 0;
};

// ---- Ulmen version-1 block commands (two bytes) -------------------------------------------------

// Byte 0 = channel + 127; byte 1 = block | 0x10/0x20/0x40 for each output wanted on (value 2).
std::array<uint8_t, 2> EncodeBlockOutputs(int channel, int block, int out1, int out2, int out3);
// Byte 0 = channel + 127; byte 1 = 0x10 to start the channel's remote test, 0x00 to stop it.
std::array<uint8_t, 2> EncodeBlockDk(int channel, bool start);

struct DarvoCommand {
    int channel = 0;    // 1-4
    uint8_t value = 0;  // second byte as sent
};
// A two-byte command at bytes[0]; Bad when byte 0 is not 0x80-0x83.
DecodeResult DecodeDarvoCommand(std::span<const uint8_t> bytes, DarvoCommand& out);

// ---- video matrix (one byte) -------------------------------------------------------------------

// PTZ movement codes, in the order right, left, up, down, focus far, focus near, zoom out, zoom in.
constexpr uint8_t kPtzRight = 0x20;
constexpr uint8_t kPtzLeft = 0x21;
constexpr uint8_t kPtzUp = 0x22;
constexpr uint8_t kPtzDown = 0x23;
constexpr uint8_t kFocusFar = 0x24;
constexpr uint8_t kFocusNear = 0x25;
constexpr uint8_t kZoomOut = 0x26;
constexpr uint8_t kZoomIn = 0x27;

// (monitor << 6, bits above 7 dropped) OR code.
uint8_t VideoByte(int monitor, int code);
struct VideoCommand {
    int monitor = 0;  // 0-3
    int code = 0;     // camera 0-31 or a movement code 0x20-0x27
};
VideoCommand DecodeVideoByte(uint8_t byte);

// ---- Voskel output image -----------------------------------------------------------------------

constexpr size_t kVoskelImageBytes = 128;

// ---- ADAM-4000 ASCII -----------------------------------------------------------------------------

constexpr size_t kAdamReplyBytes = 8;       // "!" + six characters + CR
constexpr size_t kAdamReplyOutBytes = 100;  // size of the caller's answer buffer

// Request of kind 2 ($AAM), 3 (#AA00DD, DD = mask of values equal to 101), 4 ($AA5), 5 (#**),
// anything else ($AA6); AA = module as two upper-case hex digits; CR = 0x0D.
Frame EncodeAdamRequest(int module, int kind, std::span<const int, 8> values);

struct AdamRequest {
    int module = -1;   // -1 for the synchronised sampling "#**"
    int kind = 0;      // 2, 3, 4, 5 or 6 (read of the data)
    uint8_t mask = 0;  // output mask of kind 3
};
DecodeResult DecodeAdamRequest(std::span<const uint8_t> bytes, AdamRequest& out);

// Looks for "!" with a CR seven bytes later; copies those eight bytes into out (zero-filled first)
// and returns 1; -1 for no bytes; otherwise the number of bytes given, except that a single byte
// gives 0 (1 is the answer code, so a lone stray byte must not read as an answer).
int DecodeAdamReply(std::span<const uint8_t> bytes, std::span<char, kAdamReplyOutBytes> out);

// ---- display boards ------------------------------------------------------------------------------

constexpr size_t kBoardDataBytes = 27;
constexpr size_t kBoardFrameBytes = 37;

// E0 00 addr 00 00 1B hsum L data[27] dsum 00: L = low byte of the 16-bit sum of bytes 0-5,
// hsum = (high + low) mod 256, dsum = sum of the data bytes mod 256; data = low byte of each int.
Frame EncodeBoardFrame(int addr, std::span<const int, kBoardDataBytes> data);

struct BoardFrame {
    uint8_t addr = 0;
    std::array<uint8_t, kBoardDataBytes> data{};
};
DecodeResult DecodeBoardFrame(std::span<const uint8_t> bytes, BoardFrame& out);

// True when some position p other than the last two holds E0 followed by the board address.
bool BoardAckIn(std::span<const uint8_t> bytes, int addr);

}  // namespace kavox::serial
