/*
 * Simulates a controller that reports the state of its blocks unasked and takes short commands in
 * between. onTick builds a frame from the block table and sends it when the period is up. onBytes
 * cuts the incoming bytes into commands that change outputs or a channel's remote test; they get
 * no reply of their own and show up in the next frame. device edits the same table. One mutex
 * guards the shared state, and frameLocked relies on its caller holding it.
 */
#include "tools/devsim/ulmen1/ulmen1line.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::ulmen1 {
namespace {

constexpr uint8_t kPresenceStart = 0xC0;
constexpr size_t kPresenceBytes = 9;
constexpr uint8_t kFirstChannelByte = 0x80;  // 0x7F + channel 1
constexpr uint8_t kDkStart = 0x10;

}  // namespace

std::unique_ptr<Ulmen1Line> Ulmen1Line::make(const std::vector<std::string_view>& settings, std::string& error) {
    int period = kDefaultPeriodMs;
    // ReadNumber fills period as part of the test; with no settings at all the default stays.
    if (!settings.empty() && !(settings.size() == 2 && settings[0] == "period" && ReadNumber(settings[1], period, 10) &&
                               period >= LineHandler::kTickMs)) {
        error = "ulmen1 <port> [period <ms, at least 10>]";
        return nullptr;
    }
    return std::make_unique<Ulmen1Line>(period);
}

std::array<uint8_t, kFrameBytes> Ulmen1Line::frameLocked() const {
    std::array<uint8_t, kFrameBytes> f{};
    for (int c = 1; c <= kChannels; ++c) {
        for (int b = 1; b <= kBlocks; ++b) {
            const Block& blk = blocks_[c][b];
            if (!blk.present || blk.silent) continue;
            const uint8_t inputs = dk_[c] ? blk.dkAnswer : blk.inputs;
            // Channel 2, block 3 lands at 32 + 6 = 38 and 39. Channel 4, block 15 lands at 96 + 30
            // = 126 and 127, the last two bytes, so more channels or blocks need a larger frame.
            const size_t at = static_cast<size_t>(32 * (c - 1) + 2 * b);
            // Inputs 0xA5 and outputs 5 without tamper give the pair 0xD5, 0x8A.
            f[at] = static_cast<uint8_t>(0x80 | (blk.outputs & 0x07) << 4 | (inputs & 0x0F));
            f[at + 1] = static_cast<uint8_t>(0x80 | (blk.tamper ? 0x10 : 0) | (inputs >> 4));
        }
    }
    return f;
}

std::array<uint8_t, kFrameBytes> Ulmen1Line::frame() const {
    std::lock_guard lock(mu_);
    return frameLocked();
}

Block Ulmen1Line::block(int channel, int number) const {
    std::lock_guard lock(mu_);
    if (channel < 1 || channel > kChannels || number < 1 || number > kBlocks) return {};
    return blocks_[channel][number];
}

bool Ulmen1Line::dkRunning(int channel) const {
    std::lock_guard lock(mu_);
    return channel >= 1 && channel <= kChannels && dk_[channel];
}

void Ulmen1Line::onTick(std::chrono::steady_clock::time_point now, LineOutput& out) {
    std::lock_guard lock(mu_);
    if (now < nextFrame_) return;
    // Keep the rhythm; after a stall start again from now rather than sending a burst.
    nextFrame_ = nextFrame_ + std::chrono::milliseconds(periodMs_) > now
                     ? nextFrame_ + std::chrono::milliseconds(periodMs_)
                     : now + std::chrono::milliseconds(periodMs_);
    // The schedule above moves on even while the line is quiet, so frames resume in rhythm.
    if (quiet_) return;
    const auto f = frameLocked();
    out.send(f, 0);
}

void Ulmen1Line::onBytes(std::span<const uint8_t> bytes, LineOutput&) {
    std::lock_guard lock(mu_);
    stream_.append(bytes, std::chrono::steady_clock::now());
    stream_.drain([&](std::span<const uint8_t> held) -> wire::Parsed {
        const uint8_t first = held[0];
        if (first == kPresenceStart) {
            if (held.size() < kPresenceBytes) return {wire::Parse::NeedMore, 0};
            if (heard_.size() < kHeardMax)
                heard_.push_back({"presence", {held.begin(), held.begin() + kPresenceBytes}});
            return {wire::Parse::Frame, kPresenceBytes};
        }
        // Only 0x80 to 0x83 name a channel. Anything else costs one byte, and the search goes on
        // at the next.
        if (first < kFirstChannelByte || first >= kFirstChannelByte + kChannels) return {wire::Parse::Rubbish, 1};
        if (held.size() < 2) return {wire::Parse::NeedMore, 0};
        const int channel = first - kFirstChannelByte + 1;
        const uint8_t value = held[1];
        const int number = value & 0x0F;
        std::string device = std::to_string(channel);
        if (number == 0) {
            // Only the channel byte is dropped, because the second may start a command itself:
            // after 80 C0 the C0 is read again as the start of a presence frame.
            if (value != kDkStart && value != 0) return {wire::Parse::Rubbish, 1};
            dk_[channel] = value == kDkStart;
        } else {
            device += " " + std::to_string(number);
            // 80 35 turns on outputs 1 and 2 of channel 1, block 5. The block need not be present;
            // the value is stored all the same.
            blocks_[channel][number].outputs = static_cast<uint8_t>((value >> 4) & 0x07);
        }
        // A full record only stops the recording; the command has already taken effect.
        if (heard_.size() < kHeardMax) heard_.push_back({device, {held.begin(), held.begin() + 2}});
        return {wire::Parse::Frame, 2};
    });
}

std::optional<std::string> Ulmen1Line::device(const std::vector<std::string_view>& w) {
    if (w.size() == 3 && w[0] == "line" && w[1] == "silent" && (w[2] == "on" || w[2] == "off")) {
        std::lock_guard lock(mu_);
        quiet_ = w[2] == "on";
        return std::nullopt;
    }
    int channel = 0, number = 0;
    if (w.size() < 2 || !ReadNumber(w[0], channel, 10) || !ReadNumber(w[1], number, 10) || channel < 1 ||
        channel > kChannels || number < 1 || number > kBlocks)
        return "dev <port> <channel 1-4> <block 1-15> [setting]";
    std::lock_guard lock(mu_);
    // Work on a copy: a bad setting returns early and leaves the block as it was, not even marked
    // present.
    Block next = blocks_[channel][number];
    next.present = true;
    if (w.size() > 2) {
        const std::string_view key = w[2];
        int v = 0;
        const bool hexArg = w.size() == 4 && ReadNumber(w[3], v, 16) && v >= 0 && v <= 0xFF;
        const bool onOff = w.size() == 4 && (w[3] == "on" || w[3] == "off");
        if (key == "inputs" && hexArg) {
            next.inputs = static_cast<uint8_t>(v);
        } else if (key == "outputs" && hexArg && v <= 0x07) {
            next.outputs = static_cast<uint8_t>(v);
        } else if (key == "dk" && hexArg) {
            next.dkAnswer = static_cast<uint8_t>(v);
        } else if (key == "tamper" && onOff) {
            next.tamper = w[3] == "on";
        } else if (key == "silent" && (w.size() == 3 || onOff)) {
            next.silent = w.size() == 3 || w[3] == "on";
        } else {
            return "ulmen1 setting: inputs <hex>, outputs <hex 0-7>, dk <hex>, tamper on|off, silent [on|off]";
        }
    }
    blocks_[channel][number] = next;
    return std::nullopt;
}

std::vector<Heard> Ulmen1Line::heard() const {
    std::lock_guard lock(mu_);
    return heard_;
}

void Ulmen1Line::clearHeard() {
    std::lock_guard lock(mu_);
    heard_.clear();
}

}  // namespace kavox::devsim::ulmen1
