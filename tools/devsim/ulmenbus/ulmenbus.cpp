/*
 * Simulates blocks that speak only when asked, for two versions of one request format. onBytes
 * finds, checks and records requests, then hands an addressed one to answerV2 or answerV3, which
 * apply the command first and build the reply from the new state. A version 2 remote test belongs
 * to one block and ends by time; in version 3 it covers the whole bus through dk_ and ends by
 * broadcast. The answer methods expect the mutex to be held already.
 */
#include "tools/devsim/ulmenbus/ulmenbus.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::ulmenbus {
namespace {

constexpr uint8_t kStart = 0xB5, kMark = 0xFE;
constexpr size_t kRequestBytes = 6;
constexpr uint8_t kBroadcast = 0xFF;
// Version 2 commands.
constexpr uint8_t kSetOutputs = 0xF2, kDkStart = 0xF3;
// Version 3 commands and the reply's command byte.
constexpr uint8_t kPoll3 = 0x95, kRead3 = 0x94, kOff3 = 0x91, kOn3 = 0x90, kDkStart3 = 0x92, kDkStop3 = 0x93,
                  kReply3 = 0x9E;

uint8_t sum(std::span<const uint8_t> bytes) {
    unsigned s = 0;
    for (uint8_t b : bytes)
        s += b;
    // Only the low byte is kept: a version 3 poll of block 5 sums 05 + FE + 95 + 00 = 0x198, so
    // the request ends in 98.
    return static_cast<uint8_t>(s);
}

}  // namespace

std::unique_ptr<UlmenBus> UlmenBus::make(Version v, const std::vector<std::string_view>& settings, std::string& error) {
    if (!settings.empty()) {
        error = v == Version::V2 ? "ulmen2 <port> takes no settings" : "ulmen3 <line> takes no settings";
        return nullptr;
    }
    return std::make_unique<UlmenBus>(v);
}

void UlmenBus::send(const Block& b, std::span<const uint8_t> frame, LineOutput& out) {
    // A split that leaves nothing for the second piece sends the frame whole: 8 cuts the 9-byte
    // version 2 reply but not the 8-byte version 3 one.
    if (b.split > 0 && static_cast<size_t>(b.split) < frame.size()) {
        out.send(frame.first(static_cast<size_t>(b.split)), 0);
        out.send(frame.subspan(static_cast<size_t>(b.split)), b.gapMs);
        return;
    }
    out.send(frame, 0);
}

void UlmenBus::answerV2(Block& b, int addr, uint8_t cmd, uint8_t param, LineOutput& out) {
    const auto now = std::chrono::steady_clock::now();
    // The stored form closes the gap at bit 3: 0x25 becomes 5 | 2 << 3 = 0x15, and goes back out
    // as 5 in d1 and 2 in d3.
    if (cmd == kSetOutputs) b.outputs = static_cast<uint8_t>((param & 0x07) | ((param >> 4) & 0x07) << 3);
    // A repeated start counts the full time again. No timer ends the test; each request compares
    // the clock with dkUntil.
    if (cmd == kDkStart) b.dkUntil = now + std::chrono::milliseconds(kDkMs);
    const bool dk = now < b.dkUntil;
    const uint8_t trig = dk ? b.dkAnswer : b.inputs;
    const bool alarm = trig != 0 || b.tamper || dk;
    const uint8_t d1 = static_cast<uint8_t>((b.outputs & 0x07) | (b.tamper ? 0x10 | 0x40 : 0) | (alarm ? 0x20 : 0) |
                                            (dk ? 0x80 : 0));
    std::array<uint8_t, 9> f{kStart, kMark, kMark, static_cast<uint8_t>(addr), trig, d1, trig,
                             static_cast<uint8_t>((b.outputs >> 3) & 0x07), 0};
    f[8] = sum(std::span<const uint8_t>(f).subspan(1, 7));
    send(b, f, out);
}

void UlmenBus::answerV3(Block& b, int addr, uint8_t cmd, LineOutput& out) {
    // Output commands act before the levels are taken, so with barrier set the reply to "on"
    // already shows input 1 active.
    if (cmd == kOn3) b.outputs |= 0x01;
    if (cmd == kOff3) b.outputs &= static_cast<uint8_t>(~0x01);
    uint8_t levels = b.inputs & 0x0F;
    if (b.barrier) levels = static_cast<uint8_t>((levels & ~0x01) | (b.outputs & 0x01));
    if (b.tamper) levels |= 0x10;  // the tamper latches like an input (bit 4 here, d1 bit 7 on the wire)
    // An input that comes on raises its alarm; the alarm stays until the block is told it was
    // read.
    b.latched |= levels & static_cast<uint8_t>(~b.lastLevels);
    // Changes are found between answers: with 0x01 last time and 0x03 now, only 0x02 is latched.
    // An input that came and went between two requests leaves no alarm, and one held on must be
    // seen off in an answer before it can raise another.
    b.lastLevels = levels;
    // The test's inputs are only laid over the reply and never enter latched, so they vanish when
    // the test stops.
    const uint8_t alarms = static_cast<uint8_t>((b.latched | (dk_ ? b.dkAnswer : 0)) & 0x0F);
    const uint8_t d0 = static_cast<uint8_t>((levels & 0x0F) | (dk_ ? 0x10 : 0) | (b.tamper ? 0x20 : 0) | (b.outputs & 1) << 6);
    const uint8_t d1 = static_cast<uint8_t>(alarms | (dk_ ? 0x40 : 0) | (b.latched & 0x10 ? 0x80 : 0));
    std::array<uint8_t, 8> f{kStart, kMark, static_cast<uint8_t>(addr), kReply3, 0, d0, d1, 0};
    f[7] = sum(std::span<const uint8_t>(f).subspan(1, 6));
    // Clear only after the frame is built, so that this reply still carries the alarms.
    if (cmd == kRead3) b.latched = 0;
    send(b, f, out);
}

void UlmenBus::onBytes(std::span<const uint8_t> bytes, LineOutput& out) {
    std::lock_guard lock(mu_);
    stream_.append(bytes, std::chrono::steady_clock::now());
    stream_.drain([&](std::span<const uint8_t> held) -> wire::Parsed {
        if (held[0] != kStart) return {wire::Parse::Rubbish, 1};
        if (held.size() < kRequestBytes) return {wire::Parse::NeedMore, 0};
        // Drop one byte, not six: in B5 B5 05 FE 95 00 98 the first B5 is stray, and the real
        // request starts at the second.
        if (held[2] != kMark || held[5] != sum(held.subspan(1, 4))) return {wire::Parse::Rubbish, 1};
        const int addr = held[1];
        const uint8_t cmd = held[3];
        const bool broadcast = version_ == Version::V3 && addr == kBroadcast;
        if (heard_.size() < kHeardMax)
            heard_.push_back({broadcast ? "all" : std::to_string(addr), {held.begin(), held.begin() + kRequestBytes}});
        if (broadcast) {
            if (cmd == kDkStart3) dk_ = true;
            // A read sent to all ends the test but keeps the latched alarms; only an addressed
            // read clears a block's.
            if (cmd == kDkStop3 || cmd == kRead3) dk_ = false;
            return {wire::Parse::Frame, kRequestBytes};
        }
        if (addr < 1 || addr > kBlocks) return {wire::Parse::Frame, kRequestBytes};
        Block& b = blocks_[static_cast<size_t>(addr)];
        // The request is used up and already recorded, but its command does not reach the block.
        if (!b.present || b.silent) return {wire::Parse::Frame, kRequestBytes};
        // Version 2 answers any command byte, an unknown one like a poll; version 3 answers only
        // the four listed here.
        if (version_ == Version::V2)
            answerV2(b, addr, cmd, held[4], out);
        else if (cmd == kPoll3 || cmd == kRead3 || cmd == kOn3 || cmd == kOff3)
            answerV3(b, addr, cmd, out);
        return {wire::Parse::Frame, kRequestBytes};
    });
}

std::optional<std::string> UlmenBus::device(const std::vector<std::string_view>& w) {
    int number = 0;
    if (w.empty() || !ReadNumber(w[0], number, 10) || number < 1 || number > kBlocks)
        return "dev <line> <block 1-128> [setting]";
    std::lock_guard lock(mu_);
    // A copy, so a refused setting changes nothing. It carries latched, lastLevels and dkUntil
    // along, which keeps pending alarms and a running test.
    Block next = blocks_[static_cast<size_t>(number)];
    next.present = true;
    if (w.size() > 1) {
        const std::string_view key = w[1];
        int v = 0, gap = 0;
        const bool hexArg = w.size() == 3 && ReadNumber(w[2], v, 16) && v >= 0 && v <= 0xFF;
        const bool onOff = w.size() == 3 && (w[2] == "on" || w[2] == "off");
        if (key == "inputs" && hexArg) {
            next.inputs = static_cast<uint8_t>(v);
        } else if (key == "outputs" && hexArg && v <= 0x3F) {
            next.outputs = static_cast<uint8_t>(v);
        } else if (key == "dk" && hexArg) {
            next.dkAnswer = static_cast<uint8_t>(v);
        } else if (key == "tamper" && onOff) {
            next.tamper = w[2] == "on";
        } else if (key == "barrier" && onOff) {
            next.barrier = w[2] == "on";
        } else if (key == "silent" && (w.size() == 2 || onOff)) {
            next.silent = w.size() == 2 || w[2] == "on";
        } else if (key == "split" && w.size() == 4 && ReadNumber(w[2], v, 10) && ReadNumber(w[3], gap, 10) && v >= 0 &&
                   gap >= 0) {
            next.split = v;
            next.gapMs = gap;
        } else {
            return "block setting: inputs <hex>, outputs <hex>, dk <hex>, tamper on|off, barrier on|off, "
                   "silent [on|off], split <n> <gap ms>";
        }
    }
    blocks_[static_cast<size_t>(number)] = next;
    return std::nullopt;
}

std::vector<Heard> UlmenBus::heard() const {
    std::lock_guard lock(mu_);
    return heard_;
}

void UlmenBus::clearHeard() {
    std::lock_guard lock(mu_);
    heard_.clear();
}

Block UlmenBus::block(int number) const {
    std::lock_guard lock(mu_);
    if (number < 1 || number > kBlocks) return {};
    return blocks_[static_cast<size_t>(number)];
}

bool UlmenBus::dkRunning() const {
    std::lock_guard lock(mu_);
    return dk_;
}

}  // namespace kavox::devsim::ulmenbus
