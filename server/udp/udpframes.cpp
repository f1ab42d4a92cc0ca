/*
 * Builds the request frames and applies the replies to the device records. BuildRequest chooses
 * the frame by device kind and, for the Pemo block, by pending command, counting sends as it goes.
 * ScanReply accepts only a reply that fits that same command, so the command must not change
 * between the two calls. A decoded reply fills current values only, leaving the comparison with
 * previous ones to the main-thread step, and ApplyNoAnswerRule then turns silence into the
 * NoAnswer flag that step reads.
 */
#include "server/udp/udpframes.h"

#include <algorithm>

namespace kavox::udp {

namespace {

constexpr uint8_t kStart = 0xB5;
constexpr uint8_t kReplyMark = 0xFE;
constexpr uint8_t kPemoAddress = 0xFF;

int bit(uint8_t byte, int j) { return (byte >> j) & 1; }

// Sets the checksum of a request of len bytes: the sum of bytes 1 .. len-2.
int finish(RequestBuffer& req, int len) {
    // The start byte is left out and only the low byte is kept. The Pemo state poll B5 FF 00 22
    // sums to FF + 00 + 22 = 121 hex, so its last byte is 21.
    unsigned sum = 0;
    for (int i = 1; i < len - 1; ++i) sum += req[static_cast<size_t>(i)];
    req[static_cast<size_t>(len - 1)] = static_cast<uint8_t>(sum);
    return len;
}

int shortRequest(RequestBuffer& req, uint8_t address, uint8_t code) {
    req[1] = address;
    req[2] = 0x00;
    req[3] = code;
    return finish(req, 5);
}

int maskRequest(RequestBuffer& req, uint8_t code, uint8_t mask) {
    req[1] = kPemoAddress;
    req[2] = 0x01;
    req[3] = code;
    req[4] = mask;
    return finish(req, 6);
}

// Counts one send of a command 1-4; false when its five sends are used up.
bool countSend(TKavo2Dev& dev) {
    // Refusing leaves CommandRepeat at five, which is how the main-thread step recognises a failed
    // command.
    if (dev.CommandRepeat >= kCommandSendsMax) return false;
    ++dev.CommandRepeat;
    return true;
}

size_t unitCount(const std::vector<TAlarmUnit>& units, int wanted) {
    return std::min(units.size(), static_cast<size_t>(wanted));
}

int pemoRequest(TKavo2Dev& dev, double stepTime, RequestBuffer& req) {
    switch (dev.Command) {
        case 0:
            dev.CommandRepeat = 0;
            return shortRequest(req, kPemoAddress, 0x22);
        case 1: {
            if (!countSend(dev)) return 0;
            // A clear bit means off. With only input 2 at Wanted 1 the mask is FB hex; inputs
            // without a record keep their bit set.
            uint8_t mask = 0;
            for (size_t j = 0; j < 8; ++j)
                if (j >= dev.Inputs.size() || dev.Inputs[j].Wanted != 1) mask |= static_cast<uint8_t>(1u << j);
            return maskRequest(req, 0x20, mask);
        }
        case 2:
            if (!countSend(dev)) return 0;
            return shortRequest(req, kPemoAddress, 0x24);
        case 3:
            if (!countSend(dev)) return 0;
            // Clears the results of an earlier test before this one can report, so an old pass
            // cannot count for it.
            for (size_t j = 0; j < unitCount(dev.Inputs, kPemoInputs); ++j) Cur(dev.Inputs[j], kDkDone) = 0;
            dev.CommandTime = stepTime;
            return shortRequest(req, kPemoAddress, 0x21);
        case 4: {
            if (!countSend(dev)) return 0;
            // Here a set bit means on: outputs 0 and 3 at Wanted 2 give 09 hex, and every other
            // output's bit stays 0.
            uint8_t mask = 0;
            for (size_t j = 0; j < unitCount(dev.Outputs, kPemoOutputs); ++j)
                if (dev.Outputs[j].Wanted == 2) mask |= static_cast<uint8_t>(1u << j);
            return maskRequest(req, 0x23, mask);
        }
        case 5:
            // Like the state poll, a diagnostics read has no send limit, and the main-thread step
            // handles it only with the count at 0.
            dev.CommandRepeat = 0;
            return shortRequest(req, kPemoAddress, 0x25);
        default:
            return 0;
    }
}

// The second byte carries both outputs and test flags: 82 hex means output 1 on, the others off,
// Flag1 false and Flag2 true.
void decodePemoStatus(TKavo2Dev& dev, const uint8_t* p) {
    for (size_t j = 0; j < unitCount(dev.Inputs, kPemoInputs); ++j) {
        const int b = static_cast<int>(j);
        Cur(dev.Inputs[j], kState) = bit(p[0], b);
        Cur(dev.Inputs[j], kWas) = bit(p[2], b);
        Cur(dev.Inputs[j], kEnabled) = bit(p[3], b);
    }
    for (size_t j = 0; j < unitCount(dev.Outputs, kPemoOutputs); ++j)
        Cur(dev.Outputs[j], kOutState) = bit(p[1], static_cast<int>(j));
    dev.Flag1 = bit(p[1], 6) != 0;  // remote-test result latched
    dev.Flag2 = bit(p[1], 7) != 0;  // remote test running
}

// Updates input levels only; latched alarms, enabled bits and outputs keep the values of the last
// full status.
void decodePemoRead(TKavo2Dev& dev, const uint8_t* p) {
    for (size_t j = 0; j < unitCount(dev.Inputs, kPemoInputs); ++j)
        Cur(dev.Inputs[j], kState) = bit(p[0], static_cast<int>(j));
}

void decodeBrisaStatus(TKavo2Dev& dev, const uint8_t* p) {
    // Units 0 to 3 are all written below, so a shorter record is left untouched.
    if (dev.Inputs.size() < 4) return;
    auto& u = dev.Inputs;
    Cur(u[0], kState) = bit(p[0], 0);
    Cur(u[0], kWas) = bit(p[0], 1);
    Cur(u[1], kState) = bit(p[0], 2);
    Cur(u[1], kWas) = bit(p[0], 3);
    dev.Flag2 = bit(p[0], 4) != 0;
    dev.Flag1 = bit(p[0], 5) != 0;
    Cur(u[0], kTamperBit6) = bit(p[0], 6);
    Cur(u[0], kTamperBit7) = bit(p[0], 7);
    for (int j = 0; j < 4; ++j) Cur(u[static_cast<size_t>(j)], kElemBit) = bit(p[1], j);
    Cur(u[2], kState) = bit(p[1], 4);
    Cur(u[2], kWas) = bit(p[1], 5);
    Cur(u[3], kState) = bit(p[1], 6);
    Cur(u[3], kWas) = bit(p[1], 7);
}

}  // namespace

int BuildPemoStatePoll(RequestBuffer& req) {
    req.fill(0);
    req[0] = kStart;
    return shortRequest(req, kPemoAddress, 0x22);
}

int BuildRequest(TKavo2Dev& dev, int device, double stepTime, RequestBuffer& req) {
    req.fill(0);
    req[0] = kStart;
    // The address is one above the index, so device 0 answers to 1. The Pemo block does not use
    // it.
    const auto address = static_cast<uint8_t>(device + 1);
    switch (dev.Kind) {
        case kKindPemo: return pemoRequest(dev, stepTime, req);
        case kKindBlock:
            req[1] = address;
            req[2] = 0xFE;
            req[3] = 0x00;
            req[4] = 0x2E;
            return finish(req, 6);
        case kKindBrisa: return shortRequest(req, address, 0x2E);
        default: return 0;
    }
}

ReplyResult ScanReply(TKavo2Dev& dev, int device, const uint8_t* rx, int n) {
    // A datagram of 200 bytes or more may have been cut to the buffer, so it is refused whole.
    if (n <= 0 || n >= static_cast<int>(kReceiveBytes)) return ReplyResult::None;
    const uint8_t address = dev.Kind == kKindPemo ? kPemoAddress : static_cast<uint8_t>(device + 1);
    // Six bytes is the shortest frame: start, mark, address, length, code and checksum. A failed
    // check moves on by one byte, so a stray start byte cannot hide a real frame behind it. The
    // acknowledgement B5 FE FF 00 30 sums to 22D hex and must end in 2D.
    for (int k = 0; k + 6 <= n; ++k) {
        if (rx[k] != kStart || rx[k + 1] != kReplyMark || rx[k + 2] != address) continue;
        const int len = rx[k + 3];
        // Must come before the sum, which would otherwise read past the received bytes.
        if (k + 6 + len > n) continue;
        unsigned sum = 0;
        for (int i = k + 1; i <= k + 4 + len; ++i) sum += rx[i];
        if (static_cast<uint8_t>(sum) != rx[k + 5 + len]) continue;
        const uint8_t code = rx[k + 4];
        const uint8_t* payload = rx + k + 5;
        if (dev.Kind == kKindPemo) {
            if (len == 4 && code == 0x41 && dev.Command == 0) {
                decodePemoStatus(dev, payload);
                return ReplyResult::Decoded;
            }
            if (len == 0 && code == 0x30 && dev.Command >= 1 && dev.Command <= 4) {
                for (size_t j = 0; j < unitCount(dev.Inputs, kPemoInputs); ++j) dev.Inputs[j].Wanted = 0;
                dev.Command = 0;
                dev.CommandRepeat = 0;
                return ReplyResult::Ack;
            }
            if (len == 2 && code == 0x42 && dev.Command == 5) {
                decodePemoRead(dev, payload);
                return ReplyResult::Decoded;
            }
        } else if (dev.Kind == kKindBrisa && len == 3 && code == 0x33 && dev.Command == 0) {
            decodeBrisaStatus(dev, payload);
            return ReplyResult::Decoded;
        }
    }
    return ReplyResult::None;
}

// A single missed reply leaves NoAnswer as it was, so short gaps cause no lost-link event.
void ApplyNoAnswerRule(TKavo2Dev& dev, bool answered, double stepTime) {
    if (answered) {
        dev.LastAnswer = stepTime;
        dev.NoAnswer = false;
    } else if (dev.LastAnswer + kNoAnswerDays < stepTime) {
        dev.NoAnswer = true;
    }
}

}  // namespace kavox::udp
