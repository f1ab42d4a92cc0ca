// The Lomar video matrix as a recorder: every byte the program sends is one command, kept with
// the time it arrived. Byte layout: bits 7..6 the monitor 0..3; bits 5..0 a camera 0..31 to show
// on it (this also stops a movement) or a movement code: 20 pan right, 21 pan left, 22 tilt up,
// 23 tilt down, 24 focus far, 25 focus near, 26 zoom out, 27 zoom in. The matrix never answers.
#pragma once

#include "tools/devsim/core/model.h"

#include <array>
#include <chrono>
#include <mutex>

namespace kavox::devsim::auxdev {

struct MatrixCommand {
    std::chrono::steady_clock::time_point at;
    int monitor = 0;  // 0..3
    int code = 0;     // camera 0..31 or a movement code 0x20..0x27
    uint8_t byte = 0;
    bool isCamera() const { return code < 0x20; }
};

class MatrixLine : public LineModel {
public:
    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    // The matrix has no settings; heard devices are the monitors "0".."3".
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    std::vector<MatrixCommand> commands() const;
    // The camera each monitor shows now (-1: none selected yet).
    std::array<int, 4> shown() const;

private:
    mutable std::mutex mu_;
    std::vector<MatrixCommand> commands_;
    std::array<int, 4> shown_{-1, -1, -1, -1};
};

}  // namespace kavox::devsim::auxdev
