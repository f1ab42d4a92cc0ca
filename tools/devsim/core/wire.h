// The Kavo frames as a device on the line sees them, written from the wire layout alone: the
// request parser a device listens with and the reply writer it answers with. The simulators keep
// their own copy of the layout on purpose, so a fault in the program's codec shows up as a
// disagreement on the wire instead of being mirrored by the simulator.
//
// Request, short form:    B5 addr n cmd data[n] sum      sum of bytes 1 .. 3+n (B5 not summed)
// Request, extended form: B5 addr FE n cmd data[n] sum   sum of bytes 1 .. 4+n (FE summed)
// Block-line request:     B5 addr FE cmd p sum          sum of bytes 1 .. 4 (6 bytes; byte 3 is
//                                                       the command itself, not a length)
// Reply:                  B5 FE addr n code payload[n] sum
//   sum of bytes 1 .. 4+n (the FE through the last payload byte), or that sum minus the address
//   plus one (the second form a reader accepts too). All sums are modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavox::devsim::wire {

constexpr uint8_t kStart = 0xB5;
constexpr uint8_t kExtMarker = 0xFE;
constexpr uint8_t kBroadcast = 0xFF;
constexpr uint8_t kAckCode = 0x30;  // reply code of an acknowledgement (no payload)

// What a parser did with the bytes at the front of what it was given: Frame used `used` bytes for
// one frame; NeedMore wants more bytes; Rubbish means no frame starts at byte 0 (drop `used`).
enum class Parse { Frame, NeedMore, Rubbish };
struct Parsed {
    Parse status = Parse::NeedMore;
    size_t used = 0;
};

// Sum of the bytes modulo 256.
uint8_t Sum(std::span<const uint8_t> bytes);

// Bytes as upper-case hex pairs separated by spaces ("B5 05 00 22 27").
std::string Hex(std::span<const uint8_t> bytes);

// A request as the device received it.
struct KavoRequest {
    uint8_t addr = 0;
    uint8_t command = 0;
    bool extended = false;
    std::vector<uint8_t> data;   // the bytes after the command byte, checksum excluded
    std::vector<uint8_t> frame;  // the whole frame as it came
};

// A short or extended request starting at bytes[0]; bytes after the frame are left alone.
Parsed ParseKavoRequest(std::span<const uint8_t> bytes, KavoRequest& out);

// A block-line request as a block controller reads it.
struct BlockRequest {
    uint8_t addr = 0;
    uint8_t command = 0;
    uint8_t param = 0;
};
constexpr size_t kBlockRequestBytes = 6;

// A block-line request starting at bytes[0].
Parsed ParseBlockRequest(std::span<const uint8_t> bytes, BlockRequest& out);

enum class ReplySum { Full, WithoutAddress };

// A reply frame; a payload longer than 255 bytes is cut to 255.
std::vector<uint8_t> KavoReply(uint8_t addr, uint8_t code, std::span<const uint8_t> payload,
                               ReplySum form = ReplySum::Full);

}  // namespace kavox::devsim::wire
