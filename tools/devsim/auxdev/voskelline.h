// The Voskel TV-output unit as an image sink. The program sends its whole output image, 128 bytes
// with no header and no checksum, again and again; the unit takes 128 bytes in a row as one image
// and drops a partial image after a pause of kGapMs (the next byte then starts a new image).
// Image layout: four blocks of 32 bytes; bytes 0 and 1 of a block are 0; point n (1..480) is bit
// (n - 1) mod 4 of byte 2 + ((n - 1) mod 120) / 4 of block (n - 1) / 120; bit 7 of a byte is set
// when any of its bits 0..3 is.
#pragma once

#include "tools/devsim/core/model.h"

#include <array>
#include <chrono>
#include <mutex>

namespace kavox::devsim::auxdev {

constexpr size_t kVoskelBytes = 128;
using VoskelImage = std::array<uint8_t, kVoskelBytes>;

// Point n of an image (1..480); false outside.
bool VoskelPoint(const VoskelImage& image, int n);
// Points set in an image, ascending.
std::vector<int> VoskelPoints(const VoskelImage& image);
// True when bytes 0 and 1 of each block are 0 and every bit 7 matches bits 0..3 of its byte.
bool VoskelImageWellFormed(const VoskelImage& image);

class VoskelLine : public LineModel {
public:
    static constexpr int kGapMs = 100;

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    // Every image received, as device "image".
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    std::vector<VoskelImage> images() const;

private:
    mutable std::mutex mu_;
    std::vector<uint8_t> partial_;
    std::chrono::steady_clock::time_point last_{};
    std::vector<VoskelImage> images_;
};

}  // namespace kavox::devsim::auxdev
