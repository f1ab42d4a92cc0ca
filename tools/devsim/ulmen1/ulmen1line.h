// The line controller of an Ulmen version-1 block line: four channels of blocks (1-15 in the
// frame), each with eight sensor inputs, a tamper switch and three outputs. It sends the state of
// all blocks on its own, every period, as one 128-byte frame, and takes two-byte commands.
//
// State frame: one 32-byte section per channel (channel c at byte 32c); bytes 0-1 of a section
// are 0; block b (1-15) has byte A at 2b and byte B at 2b + 1 of its section:
//   A: bit 7 block answers, bits 4-6 outputs 1-3 on, bits 0-3 inputs 1-4 active
//   B: bit 7 block answers, bit 4 tamper, bits 0-3 inputs 5-8 active
// A block that is absent or silent has both bytes 0. While a channel's remote test runs, its
// blocks' inputs show the test answer (the inputs given by "dk", all by default) instead.
//
// Commands it takes:
//   0x7F + channel, block | 0x10/0x20/0x40 per output 1/2/3 on   outputs of block 1-15
//   0x7F + channel, 0x10 | 0x00                                  remote test start | stop
//   C0 and 8 bytes: per channel two bytes with bit n for each present block n (1-7, 8-15)
// A command byte that fits none of these is dropped.
#pragma once

#include "tools/devsim/core/model.h"

#include <array>
#include <memory>
#include <mutex>

namespace kavox::devsim::ulmen1 {

constexpr int kChannels = 4;
constexpr int kBlocks = 15;          // blocks 1-15 have room in the frame
constexpr size_t kFrameBytes = 128;  // 4 sections of 32 bytes
constexpr int kDefaultPeriodMs = 250;

struct Block {
    bool present = false;
    bool silent = false;
    uint8_t inputs = 0;   // bit i: input i + 1 active
    uint8_t outputs = 0;  // bit k: output k + 1 on
    bool tamper = false;
    uint8_t dkAnswer = 0xFF;  // inputs that answer the remote test
};

class Ulmen1Line : public LineModel {
public:
    explicit Ulmen1Line(int periodMs = kDefaultPeriodMs) : periodMs_(periodMs) {}
    // From the settings of the line declaration ("period <ms>"); nullptr and *error on a bad one.
    static std::unique_ptr<Ulmen1Line> make(const std::vector<std::string_view>& settings, std::string& error);

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    void onTick(std::chrono::steady_clock::time_point now, LineOutput& out) override;
    // "<channel> <block> [setting]": inputs <hex>, outputs <hex>, tamper on|off, dk <hex>,
    // silent [on|off]; "line silent on|off" stops and restarts all frames. Heard devices: "<channel> <block>" for
    // outputs, "<channel>" for remote tests, "presence" for the presence frame.
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    // The state frame as it would go out now.
    std::array<uint8_t, kFrameBytes> frame() const;
    Block block(int channel, int number) const;
    bool dkRunning(int channel) const;

private:
    std::array<uint8_t, kFrameBytes> frameLocked() const;

    const int periodMs_;
    mutable std::mutex mu_;
    std::array<std::array<Block, kBlocks + 1>, kChannels + 1> blocks_{};  // [channel 1-4][block 1-15]
    std::array<bool, kChannels + 1> dk_{};
    bool quiet_ = false;  // "line silent on": no frames at all (the controller is off the line)
    std::chrono::steady_clock::time_point nextFrame_{};
    FrameStream stream_;
    std::vector<Heard> heard_;
};

}  // namespace kavox::devsim::ulmen1
