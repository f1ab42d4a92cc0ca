// Display boards (addresses 1..4) on one line. A frame is 37 bytes:
//   E0 00 addr 00 00 1B hsum L data[27] dsum 00
// L = low byte of the 16-bit sum of bytes 0..5, hsum = (that sum's high byte + L) mod 256,
// dsum = sum of the 27 data bytes mod 256. Data byte 3r + p is row r (0..8) of position p
// (0 hundreds, 1 tens, 2 units); bits 5..1 light the five columns from the left, bit 7 a dot.
// Address 255 reaches every board and is not acknowledged; a board acknowledges a valid frame of
// its own address with E0 addr 00 unless its acknowledgement is switched off. A frame with a
// wrong sum is dropped.
#pragma once

#include "tools/devsim/core/model.h"

#include <array>
#include <mutex>

namespace kavox::devsim::auxdev {

constexpr size_t kBoardFrameBytes = 37;
constexpr size_t kBoardDataBytes = 27;
using BoardPicture = std::array<uint8_t, kBoardDataBytes>;

struct BoardFrameSeen {
    int addr = 0;
    BoardPicture data{};
};

// What a picture shows, read with the board's font: the three positions as digits, ' ' for a
// dark position and '?' for a pattern that is no digit (dots ignored).
std::string BoardShows(const BoardPicture& data);

class BoardLine : public LineModel {
public:
    static constexpr int kAckDelayMs = 3;

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    // "<addr 1-4> ack on|off"; heard devices: the address in decimal ("255" for all boards).
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    std::vector<BoardFrameSeen> frames() const;
    BoardPicture picture(int addr) const;  // what board addr (1..4) shows now
    int badFrames() const;
    void setAck(int addr, bool on);

private:
    mutable std::mutex mu_;
    FrameStream stream_;
    std::array<bool, 5> ack_{true, true, true, true, true};
    std::array<BoardPicture, 5> shown_{};
    std::vector<BoardFrameSeen> frames_;
    int bad_ = 0;
};

}  // namespace kavox::devsim::auxdev
