/*
 * Plays the device side of two kinds of block equipment on plain state structs: the answer
 * functions apply a request to the state and build the reply, and the option functions change the
 * same state from script words. An answer of nothing means the request gets no reply. An option
 * function returns nothing for a key it does not know, an empty text when the setting was applied,
 * and the usage text when the words are wrong. Present conditions and latched bits are kept apart,
 * so an event stays reported after its cause has ended, until kAlarmRead clears it.
 */
#include "tools/devsim/kavo/blockmodels.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::kavo {
namespace {

constexpr uint8_t kPoll = 0x22, kInputs = 0x20, kDk = 0x21, kOutputs = 0x23, kAlarmRead = 0x24;
// kSetup has the same value as kInputs. The two belong to different switches, so the kind of
// device decides which one 0x20 means.
constexpr uint8_t kExtPoll = 0x2E, kSetup = 0x20, kParams = 0x2F;
constexpr int kBrisaUnits = 52, kOmbraUnits = 200;

// Maps present conditions to latched bits: bits 0 and 1 keep their places, bit 4 moves to 5 and
// bit 6 to 7. Present 0x53 gives 0xA3.
uint8_t brisaLatch(uint8_t present) {
    return static_cast<uint8_t>((present & 0x03) | ((present & 0x10) << 1) | ((present & 0x40) << 1));
}
// Bit 0 stays and bit 1 moves to bit 2, so 0x03 gives 0x05.
uint8_t ombraLatch(uint8_t present) {
    return static_cast<uint8_t>((present & 0x01) | ((present & 0x02) << 1));
}

// What a unit reports: its present conditions that do not latch, and its latched bits.
uint8_t unitBits(const ProcessingUnit& p, int u) {
    const auto i = static_cast<std::size_t>(u);
    // The masks leave out the places the latch functions fill (0x05 and 0xA3), so live and latched
    // bits do not collide. A non-ombra unit with 0x53 present and 0xA3 latched reports 0x50 | 0xA3
    // = 0xF3.
    const uint8_t live =
        p.ombra ? static_cast<uint8_t>(p.present[i] & 0x0A) : static_cast<uint8_t>(p.present[i] & 0x5C);
    return static_cast<uint8_t>(live | p.latched[i]);
}

bool onOff(std::span<const std::string_view> args, bool& v) {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
    v = args[0] == "on";
    return true;
}

}  // namespace

std::optional<ModelReply> PemoAnswer(PemoBlock& b, const wire::KavoRequest& req) {
    if (req.extended) return std::nullopt;
    const ModelReply ack{};
    switch (req.command) {
        case kPoll: {
            if (!req.data.empty()) return std::nullopt;
            // Barriers move toward their outputs: open while the output is off.
            for (int i = 0; i < 4; ++i) {
                const uint8_t bit = static_cast<uint8_t>(1u << i);
                // A stuck barrier keeps its last live bit whatever its output does.
                if (!(b.barriers & bit) || (b.stuck & bit)) continue;
                const bool open = (b.outputs & bit) == 0;
                // Only the change from closed to open latches. After kAlarmRead a barrier that is
                // still open stays unlatched until it has closed and opened again.
                if (open && !(b.live & bit)) b.latched |= bit;  // an input latches when its alarm begins
                b.live = open ? static_cast<uint8_t>(b.live | bit) : static_cast<uint8_t>(b.live & ~bit);
            }
            const uint8_t p6 = static_cast<uint8_t>((b.outputs & 0x0F) | (b.dkTaken ? 0x40 : 0));
            return ModelReply{0x41, {b.live, p6, b.latched, b.enabled}};
        }
        case kInputs:
            if (req.data.size() != 1) return std::nullopt;
            b.enabled = req.data[0];
            return ack;
        case kDk:
            b.dkTaken = true;
            // Latches every enabled input, whether live or not.
            b.latched |= b.enabled;
            return ack;
        case kOutputs:
            if (req.data.size() != 1) return std::nullopt;
            b.outputs = req.data[0] & 0x0F;
            return ack;
        case kAlarmRead:
            b.latched = 0;
            b.dkTaken = false;
            return ack;
        default:
            return std::nullopt;
    }
}

std::optional<ModelReply> ProcessingUnitAnswer(ProcessingUnit& p, const wire::KavoRequest& req) {
    if (!req.extended) return std::nullopt;
    const ModelReply ack{};
    const int units = p.ombra ? kOmbraUnits : kBrisaUnits;
    switch (req.command) {
        case kExtPoll: {
            ModelReply r{0x31, {}};
            uint8_t sectionsNow = 0;
            for (int u = 0; u < units; ++u) {
                const auto i = static_cast<std::size_t>(u);
                const bool secondPair = u >= units / 2;
                const uint8_t trig = p.ombra ? (p.present[i] & 0x01) : (p.present[i] & 0x03);
                // The low half of the byte shows what is present now, the high half what is
                // latched. Of 52 units, unit 25 sets 0x01 and unit 26 sets 0x04.
                if (trig) sectionsNow |= secondPair ? 0x04 : 0x01;
            }
            const uint8_t deviceBits = static_cast<uint8_t>((p.ready ? 0x01 : 0) | (p.dkTaken ? 0x20 : 0) |
                                                            (p.tamper ? 0x40 : 0) | (p.tamperLatched ? 0x80 : 0));
            r.payload = {static_cast<uint8_t>(sectionsNow | p.sectionsLatched), deviceBits};
            if (p.ombra) {
                // Two units share a byte, the even one in the low four bits, so 200 units take 100
                // bytes.
                for (int u = 0; u < units; u += 2)
                    r.payload.push_back(static_cast<uint8_t>(unitBits(p, u) | (unitBits(p, u + 1) << 4)));
            } else {
                for (int u = 0; u < units; ++u)
                    r.payload.push_back(unitBits(p, u));
            }
            if (p.paramUnit >= 0) {
                // The long form: the unit's address and its parameters.
                r.payload.push_back(static_cast<uint8_t>(p.paramUnit));
                const std::size_t params = p.ombra ? 3 : 6;
                for (std::size_t k = 0; k < params; ++k)
                    r.payload.push_back(static_cast<uint8_t>(0x10 + k));
                // The parameters go out once: kParams asks for them, the next poll carries them,
                // and -1 returns later polls to the short form.
                p.paramUnit = -1;
            }
            return r;
        }
        case kSetup:
            ++p.setupFrames;
            return ack;
        case kDk:
            p.dkTaken = true;
            p.sectionsLatched = 0xF0;
            return ack;
        case kAlarmRead:
            // Cleared even for units whose condition is still present; those bits return when the
            // script sets the unit again or, for the sections, also on kDk.
            p.latched.fill(0);
            p.sectionsLatched = 0;
            // Unlike the unit latches, this one stays set while the tamper condition lasts.
            p.tamperLatched = p.tamper;
            p.dkTaken = false;
            return ack;
        case kParams:
            if (req.data.size() != 1) return std::nullopt;
            p.paramUnit = req.data[0];
            return ack;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> ApplyPemoOption(std::string_view key, std::span<const std::string_view> args, PemoBlock& b) {
    int n = 0;
    const bool numbered = !args.empty() && ReadNumber(args[0], n);
    if (key == "input") {
        bool on = false;
        // The order of the tests matters: numbered is false for empty args, so subspan(1) is
        // reached only when there is a first word.
        if (!numbered || n < 1 || n > 8 || !onOff(args.subspan(1), on)) return "input <1-8> on|off";
        const uint8_t bit = static_cast<uint8_t>(1u << (n - 1));
        // Latches on every "on", even if the input was live already; "off" ends the live state and
        // leaves the latch.
        if (on) b.latched |= bit;
        b.live = on ? static_cast<uint8_t>(b.live | bit) : static_cast<uint8_t>(b.live & ~bit);
        return "";
    }
    if (key == "barrier") {
        if (!numbered || n < 1 || n > 4 || args.size() > 2 || (args.size() == 2 && args[1] != "stuck"))
            return "barrier <1-4> [stuck]";
        const uint8_t bit = static_cast<uint8_t>(1u << (n - 1));
        b.barriers |= bit;
        // Naming the barrier again without "stuck" frees it, and the next poll moves it to match
        // its output.
        b.stuck = args.size() == 2 ? static_cast<uint8_t>(b.stuck | bit) : static_cast<uint8_t>(b.stuck & ~bit);
        return "";
    }
    if (key == "output") {
        bool on = false;
        if (!numbered || n < 1 || n > 4 || !onOff(args.subspan(1), on)) return "output <1-4> on|off";
        const uint8_t bit = static_cast<uint8_t>(1u << (n - 1));
        b.outputs = on ? static_cast<uint8_t>(b.outputs | bit) : static_cast<uint8_t>(b.outputs & ~bit);
        return "";
    }
    if (key == "enabled") {
        unsigned v = 0;
        // The digits come without a prefix: "1F" is read, while "0x1F" is refused because the
        // number ends at the x.
        if (args.size() != 1 || !ReadNumber(args[0], v, 16) || v > 0xFF) return "enabled <hex>";
        b.enabled = static_cast<uint8_t>(v);
        return "";
    }
    return std::nullopt;
}

std::optional<std::string> ApplyProcessingUnitOption(std::string_view key,
                                                     std::span<const std::string_view> args, ProcessingUnit& p) {
    if (key == "unit") {
        int u = 0;
        unsigned v = 0;
        const int units = p.ombra ? kOmbraUnits : kBrisaUnits;
        if (args.size() != 2 || !ReadNumber(args[0], u) || u < 0 || u >= units || !ReadNumber(args[1], v, 16) ||
            v > (p.ombra ? 0x0Fu : 0xFFu))
            return "unit <index> <conditions in hex>";
        const auto i = static_cast<std::size_t>(u);
        p.present[i] = static_cast<uint8_t>(v);
        // Latches only add up: setting a unit to 0 ends its present conditions but keeps what it
        // has latched.
        p.latched[i] |= p.ombra ? ombraLatch(p.present[i]) : brisaLatch(p.present[i]);
        // Uses the same halves as the poll, four bits higher: 0x10 for the first half of the
        // units, 0x40 for the second.
        if (p.ombra ? (v & 0x01) : (v & 0x03)) p.sectionsLatched |= u >= units / 2 ? 0x40 : 0x10;
        return "";
    }
    if (key == "ready") return onOff(args, p.ready) ? "" : "ready on|off";
    if (key == "tamper") {
        if (!onOff(args, p.tamper)) return "tamper on|off";
        // "tamper off" does not clear the latch; kAlarmRead does, once tamper is off.
        p.tamperLatched = p.tamperLatched || p.tamper;
        return "";
    }
    return std::nullopt;
}

}  // namespace kavox::devsim::kavo
