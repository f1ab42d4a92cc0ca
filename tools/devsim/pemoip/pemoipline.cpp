/*
 * Answers requests to one block from a BlockState that three paths share: datagrams in onBytes,
 * the clock in onTick and "dev" settings in device. A remote test crosses them: command 21 sets it
 * running with a deadline, onTick ends it and latches the result, and command 24 clears that
 * result. Each of these methods holds mu_ while it works on the state, and state and heard hand
 * out copies taken under the same lock.
 */
#include "tools/devsim/pemoip/pemoipline.h"

#include "tools/devsim/core/wire.h"
#include "tools/devsim/core/words.h"

namespace kavox::devsim::pemoip {
namespace {

bool byteArg(std::string_view s, uint8_t& v) {
    unsigned x = 0;
    if (!ReadNumber(s, x, 16) || x > 0xFF) return false;
    v = static_cast<uint8_t>(x);
    return true;
}

}  // namespace

void PemoIpLine::onBytes(std::span<const uint8_t> bytes, LineOutput& out) {
    // One request per datagram: a datagram that is not one whole request is not answered.
    wire::KavoRequest req;
    const wire::Parsed r = wire::ParseKavoRequest(bytes, req);
    if (r.status != wire::Parse::Frame || r.used != bytes.size() || req.extended) return;
    std::lock_guard lock(mu_);
    // Kept before the address and silent checks, so "received" also shows frames the block leaves
    // unanswered. Once kHeardMax frames are held, later ones are dropped until clearHeard.
    if (heard_.size() < kHeardMax) heard_.push_back(req.frame);
    if (req.addr != kAddress || state_.silent) return;
    const std::vector<uint8_t> ack = wire::KavoReply(kAddress, wire::kAckCode, {});
    // A command that needs a value but has no data, or more than one byte, changes nothing and
    // leaves reply empty, so nothing is sent.
    auto valueArg = [&]() -> std::optional<uint8_t> {
        if (req.data.size() != 1) return std::nullopt;
        return req.data[0];
    };
    std::vector<uint8_t> reply;
    switch (req.command) {
        case 0x22: {
            // With outputs 05 this is 45 once a test has finished and 85 while a first one runs.
            const uint8_t p1 = static_cast<uint8_t>((state_.outputs & 0x0F) | (state_.dkLatched ? 0x40 : 0) |
                                                    (state_.dkActive ? 0x80 : 0));
            const uint8_t payload[4] = {state_.inputs, p1, state_.latched, state_.enabled};
            reply = wire::KavoReply(kAddress, 0x41, payload);
            break;
        }
        case 0x20:
            if (auto v = valueArg()) {
                state_.enabled = *v;
                reply = ack;
            }
            break;
        case 0x24:
            state_.latched = state_.inputs;  // an alarm still present stays latched
            state_.dkLatched = false;
            reply = ack;
            break;
        case 0x21:
            state_.dkActive = true;
            // A repeated command 21 moves the deadline, so the test runs kDkMs from the last one.
            dkEnd_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDkMs);
            reply = ack;
            break;
        case 0x23:
            if (auto v = valueArg()) {
                state_.outputs = *v & 0x0F;
                reply = ack;
            }
            break;
        case 0x25: {
            const uint8_t payload[2] = {state_.inputs, 0};
            reply = wire::KavoReply(kAddress, 0x42, payload);
            break;
        }
        default:
            break;
    }
    if (!reply.empty()) out.send(reply, state_.lateMs);
}

void PemoIpLine::onTick(std::chrono::steady_clock::time_point now, LineOutput&) {
    std::lock_guard lock(mu_);
    if (state_.dkActive && now >= dkEnd_) {
        state_.dkActive = false;
        state_.dkLatched = true;
    }
}

std::optional<std::string> PemoIpLine::device(const std::vector<std::string_view>& w) {
    if (w.empty() || w[0] != "255") return "dev <line> 255 [setting]";
    if (w.size() == 1) return std::nullopt;
    const std::string_view key = w[1];
    std::lock_guard lock(mu_);
    BlockState& s = state_;
    uint8_t v = 0;
    if (w.size() == 3 && byteArg(w[2], v) &&
        (key == "inputs" || key == "latched" || key == "enabled" || key == "outputs")) {
        if (key == "inputs") {
            s.inputs = v;
            // Alarms add up: inputs 05 followed by inputs 01 leaves latched at 05 until a reset or
            // a "latched" setting.
            s.latched |= v;
        } else if (key == "latched") {
            s.latched = v;
        } else if (key == "enabled") {
            s.enabled = v;
        } else {
            s.outputs = v & 0x0F;
        }
        return std::nullopt;
    }
    if (key == "dk" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
        s.dkActive = w[2] == "on";
        // No tick reaches this deadline, so the test runs until "dk off", which ends it without
        // latching a result, or until command 21 sets a real deadline.
        if (s.dkActive) dkEnd_ = std::chrono::steady_clock::time_point::max();
        return std::nullopt;
    }
    if (key == "silent" && (w.size() == 2 || (w.size() == 3 && (w[2] == "on" || w[2] == "off")))) {
        s.silent = w.size() == 2 || w[2] == "on";
        return std::nullopt;
    }
    if (int ms = 0; key == "late" && w.size() == 3 && ReadNumber(w[2], ms, 10) && ms >= 0) {
        s.lateMs = ms;
        return std::nullopt;
    }
    return "pemoip setting: inputs|latched|enabled|outputs <hex>, dk on|off, silent [on|off], late <ms>";
}

std::vector<Heard> PemoIpLine::heard() const {
    std::lock_guard lock(mu_);
    std::vector<Heard> out;
    // The second frame byte, in decimal, is the device name that "received" compares with its
    // words.
    for (const auto& f : heard_)
        out.push_back({std::to_string(f[1]), f});
    return out;
}

void PemoIpLine::clearHeard() {
    std::lock_guard lock(mu_);
    heard_.clear();
}

BlockState PemoIpLine::state() const {
    std::lock_guard lock(mu_);
    return state_;
}

}  // namespace kavox::devsim::pemoip
