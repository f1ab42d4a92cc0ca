// The block buses of the Ulmen lines whose blocks answer requests, each block by its bus address
// 1-128.
//
// Version 2 ("ulmen2", one bus per COM port): a request is B5 addr FE cmd p sum (sum of bytes
// 1..4); cmd F0 poll, F1 poll after an alarm, F2 set the outputs (p bits 0-2 outputs 1-3, bits
// 4-6 outputs 4-6), F3 start the block's remote test. The block answers every request with
//   B5 FE FE addr d0 d1 d2 d3 sum   (sum of bytes 1..7)
//   d0 alarm bits of inputs 1-8; d1 bits 0-2 outputs 1-3, 3 DK input, 4 tamper input, 5 alarm,
//   6 tamper, 7 remote test running; d2 trigger bits of inputs 1-8; d3 bits 0-2 outputs 4-6.
// A remote test runs dkMs (10 s); meanwhile the inputs given by "dk" show as triggered.
//
// Version 3 ("ulmen3", behind a bridge channel): a request is B5 addr FE cmd 00 sum (sum of
// bytes 1..4), addr 255 for all blocks. Addressed: 95 poll, 94 poll and the alarm was read,
// 91 output off, 90 output on; broadcasts (no answer): 96 cycle start, 92 remote test start,
// 93 remote test stop, 94 remote test end. An addressed block answers with
//   B5 FE addr 9E 00 d0 d1 sum   (sum of bytes 1..6)
//   d0 bits 0-3 levels of inputs 1-4, 4 DK output, 5 tamper level, 6 output on;
//   d1 bits 0-3 alarms of inputs 1-4, 6 DK, 7 tamper alarm.
// An input (or the tamper) that comes on raises its alarm, which stays until the block is told it
// was read (94). Between remote test start and stop the inputs given by "dk" show as alarms.
#pragma once

#include "tools/devsim/core/model.h"

#include <array>
#include <memory>
#include <mutex>

namespace kavox::devsim::ulmenbus {

constexpr int kBlocks = 128;

struct Block {
    bool present = false;
    bool silent = false;
    uint8_t inputs = 0;       // bit i: input i + 1 triggered (level) now
    uint8_t latched = 0;      // version 3: alarms not yet read (bit 4: the tamper)
    uint8_t lastLevels = 0;   // version 3: levels at the last answer
    uint8_t outputs = 0;      // bit k: output k + 1 on (version 2: 0-5, version 3: bit 0)
    bool tamper = false;
    uint8_t dkAnswer = 0xFF;  // inputs that answer the remote test
    bool barrier = false;     // version 3: input 1 follows output 1 (a barrier opened while on)
    int split = 0;            // > 0: the reply goes out in two pieces, this many bytes first
    int gapMs = 0;            // between the pieces
    std::chrono::steady_clock::time_point dkUntil{};  // version 2: remote test running
};

class UlmenBus : public LineModel {
public:
    enum class Version { V2, V3 };
    explicit UlmenBus(Version v) : version_(v) {}
    static std::unique_ptr<UlmenBus> make(Version v, const std::vector<std::string_view>& settings, std::string& error);

    void onBytes(std::span<const uint8_t> bytes, LineOutput& out) override;
    // "<block 1-128> [setting]": inputs <hex>, outputs <hex>, tamper on|off, dk <hex>,
    // silent [on|off], split <n> <gap ms>, barrier on|off (version 3). Heard devices: the block
    // number, "all" for broadcasts.
    std::optional<std::string> device(const std::vector<std::string_view>& words) override;
    std::vector<Heard> heard() const override;
    void clearHeard() override;

    Block block(int number) const;
    bool dkRunning() const;  // version 3: between remote test start and stop

    static constexpr int kDkMs = 10000;

private:
    void answerV2(Block& b, int addr, uint8_t cmd, uint8_t param, LineOutput& out);
    void answerV3(Block& b, int addr, uint8_t cmd, LineOutput& out);
    void send(const Block& b, std::span<const uint8_t> frame, LineOutput& out);

    const Version version_;
    mutable std::mutex mu_;
    std::array<Block, kBlocks + 1> blocks_{};
    bool dk_ = false;
    FrameStream stream_;
    std::vector<Heard> heard_;
};

}  // namespace kavox::devsim::ulmenbus
