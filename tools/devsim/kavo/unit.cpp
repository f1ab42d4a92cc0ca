/*
 * Plays three kinds of multi-input device from one Unit: requests and "dev" settings change its
 * fields, and a state poll turns them into reply bytes. UnitAnswer picks the state function of the
 * unit's kind or carries out a command, while ApplyUnitOption changes the same fields from script
 * words. Polls change the unit too, since they can latch alarms and count a remote test down, so
 * the number of polls decides when a test ends. Nothing here locks, so calls on one unit must not
 * overlap.
 */
#include "tools/devsim/kavo/unit.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::kavo {
namespace {

constexpr uint8_t kWrite = 0x20;  // concentrator: zone mask (one byte)
constexpr uint8_t kRemoteTest = 0x21;
constexpr uint8_t kPoll = 0x22;          // concentrator, hodan
constexpr uint8_t kAlarmRead = 0x24;     // the program has read the alarm or report
constexpr uint8_t kPollBrisa = 0x2E;     // reply 33
constexpr uint8_t kPollBrisaExt = 0x2A;  // reply 32 with the cable measurements
constexpr uint8_t kState41 = 0x41;
constexpr uint8_t kState32 = 0x32;
constexpr uint8_t kState33 = 0x33;
constexpr size_t kExtendedPayload = 28;
constexpr uint8_t kAllInputs = 0x0F;

uint8_t bit(bool on, int n) {
    return on ? static_cast<uint8_t>(1u << n) : 0;
}
bool has(uint8_t mask, int i) {
    return ((mask >> i) & 1) != 0;
}

struct KindName {
    UnitKind kind;
    const char* name;
};
constexpr KindName kNames[] = {
    {UnitKind::Concentrator, "concentrator"}, {UnitKind::Hodan, "hodan"}, {UnitKind::Brisa, "brisa"}};

uint8_t pollOf(UnitKind k) {
    return k == UnitKind::Brisa ? kPollBrisa : kPoll;
}

// One state poll: the test runs on, the report shows when it ends.
void advanceTest(Unit& u) {
    if (!u.dkRunning) return;
    if (u.dkPollsLeft > 0) --u.dkPollsLeft;
    // The callers build their bytes before they call this, so the report shows one reply after the
    // count reaches 0: with dkPolls 2, polls 1 and 2 show no report and poll 3 does.
    if (u.dkPollsLeft == 0) {
        u.dkRunning = false;
        u.dkReport = true;
    }
}

UnitReply concentratorState(Unit& u) {
    // Only inputs switched on can show an alarm or a test answer. With switchedOn 05, liveAlarm 03
    // and no fault, byte 5 is 01 and byte 6 is 50; a report with dkPass 0F makes byte 7 75.
    const uint8_t on = u.switchedOn & kAllInputs;
    const uint8_t b5 = static_cast<uint8_t>((u.liveAlarm & on) | bit(u.fault, 5));
    const uint8_t b6 = static_cast<uint8_t>(on << 4);
    uint8_t b7 = 0;
    if (u.dkReport) b7 = static_cast<uint8_t>(0x20 | 0x10 | 0x40 | (u.dkPass & on));
    advanceTest(u);
    return {kState41, {b5, b6, b7}};
}

UnitReply hodanState(Unit& u) {
    // Latching at each poll brings an alarm that is still live back after command 24 has cleared
    // it.
    u.latchedAlarm |= u.liveAlarm;
    const uint8_t b5 = static_cast<uint8_t>(bit(u.fault, 5) | bit(u.directionMode, 7));
    const uint8_t b6 = static_cast<uint8_t>((u.alarmFault & kAllInputs) << 4);
    uint8_t b7 = bit(u.dkRunning, 6);
    // A fault report takes byte 7 over: it sends A0, plus 40 while a test runs, without input
    // bits, and the test's answer is not latched at this poll.
    if (u.faultReport) {
        b7 |= 0x20 | 0x80;
    } else if (u.dkRunning && !u.dkReport) {
        // The inputs answer the test at its first reply; the report stays until command 24.
        u.dkReport = true;
        u.latchedAlarm |= u.dkPass;
    }
    if (!u.faultReport && u.latchedAlarm != 0) b7 |= static_cast<uint8_t>(0x20 | 0x10 | (u.latchedAlarm & kAllInputs));
    // Counted after bit 6 was set, so with dkPolls 2 exactly two replies show the test running.
    if (u.dkRunning && u.dkPollsLeft > 0 && --u.dkPollsLeft == 0) u.dkRunning = false;
    return {kState41, {b5, b6, b7}};
}

UnitReply brisaState(Unit& u, bool extended) {
    u.latchedAlarm |= u.liveAlarm;
    // While a test report is shown, the elements that answered take the place of the latched
    // alarms, which stay stored. With shown 05, elements 1 and 3 set bit 1 of byte 5 and bit 5 of
    // byte 6.
    const uint8_t shown = u.dkReport ? u.dkPass : u.latchedAlarm;
    const uint8_t b5 = static_cast<uint8_t>(bit(has(shown, 0), 1) | bit(has(shown, 1), 3) | bit(u.dkReport, 5) |
                                            bit(u.supplyFault, 6) | bit(u.fault, 7));
    const uint8_t b6 =
        static_cast<uint8_t>((u.elementFault & kAllInputs) | bit(has(shown, 2), 5) | bit(has(shown, 3), 7));
    const uint8_t b7 = u.direction & kAllInputs;
    advanceTest(u);
    UnitReply r{extended ? kState32 : kState33, {b5, b6, b7}};
    // Three payload bytes are there already, so the loop fills positions 3 to 27 with 43 to 5B,
    // which makes 28 in all.
    if (extended) {
        // Cable measurements: a level and a count per element, steady.
        for (size_t i = r.payload.size(); i < kExtendedPayload; ++i)
            r.payload.push_back(static_cast<uint8_t>(0x40 + i));
    }
    return r;
}

// "on" (all four), "off" or "none", or input numbers 1-4.
bool inputList(std::span<const std::string_view> args, uint8_t& mask) {
    // The mask is written only when the whole list fits, so a refused setting leaves it as it was.
    // The words 2 4 give 0A; a number given twice counts once.
    if (args.size() == 1 && args[0] == "on") {
        mask = kAllInputs;
        return true;
    }
    if (args.size() == 1 && (args[0] == "off" || args[0] == "none")) {
        mask = 0;
        return true;
    }
    if (args.empty()) return false;
    uint8_t m = 0;
    for (auto w : args) {
        int n = 0;
        if (!ReadNumber(w, n) || n < 1 || n > 4) return false;
        m |= static_cast<uint8_t>(1u << (n - 1));
    }
    mask = m;
    return true;
}

bool onOff(std::span<const std::string_view> args, bool& flag) {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
    flag = args[0] == "on";
    return true;
}

}  // namespace

std::optional<UnitKind> UnitKindNamed(std::string_view name) {
    for (const KindName& k : kNames)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

std::optional<UnitReply> UnitAnswer(Unit& u, const wire::KavoRequest& req, bool acks) {
    if (req.extended) return std::nullopt;
    const bool noData = req.data.empty();
    if (noData && req.command == pollOf(u.kind)) {
        switch (u.kind) {
            case UnitKind::Concentrator:
                return concentratorState(u);
            case UnitKind::Hodan:
                return hodanState(u);
            case UnitKind::Brisa:
                return brisaState(u, false);
        }
    }
    if (noData && u.kind == UnitKind::Brisa && req.command == kPollBrisaExt) return brisaState(u, true);
    const UnitReply ack{wire::kAckCode, {}};
    if (u.kind == UnitKind::Concentrator && req.command == kWrite && req.data.size() == 1) {
        // Tested before acks, so the state goes out even with acknowledgements off. The mask is
        // not taken, and a running test counts this reply as a poll.
        if (u.maskAnswer == Unit::MaskAnswer::StateReply) return concentratorState(u);
        if (!acks || u.maskAnswer == Unit::MaskAnswer::Ignore) return std::nullopt;
        // The zones are the high four bits: a mask byte of 50 gives switchedOn 05, inputs 1 and 3.
        u.switchedOn = static_cast<uint8_t>(req.data[0] >> 4);
        return ack;
    }
    if (!noData || !acks) return std::nullopt;
    switch (req.command) {
        case kRemoteTest:
            u.dkRunning = true;
            u.dkPollsLeft = u.dkPolls;
            u.dkReport = false;
            return ack;
        case kAlarmRead:
            u.latchedAlarm = 0;
            // For a Hodan dkReport marks that the inputs have answered; clearing it during a test
            // would make the next poll latch dkPass again.
            if (u.kind != UnitKind::Hodan) u.dkReport = false;  // a Hodan answers a test once
            u.faultReport = false;
            return ack;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> ApplyUnitOption(std::string_view key, std::span<const std::string_view> args, Unit& u) {
    const bool conc = u.kind == UnitKind::Concentrator, hodan = u.kind == UnitKind::Hodan,
               brisa = u.kind == UnitKind::Brisa;
    if (key == "alarm") {
        if (!inputList(args, u.liveAlarm)) return "alarm on|off|<input 1-4>..";
        // Latched at once, so an alarm set and switched off between two polls is still reported.
        if (!conc) u.latchedAlarm |= u.liveAlarm;
        return "";
    }
    if (key == "fault") return onOff(args, u.fault) ? "" : "fault on|off";
    if (key == "dk") {
        if (args.size() >= 2 && args[0] == "pass") {
            if (!inputList(args.subspan(1), u.dkPass)) return "dk pass <input 1-4>..|none";
            return "";
        }
        if (args.size() == 2 && args[0] == "polls") {
            int n = 0;
            // At least 1 is needed: hodanState ends a test only when the count drops from 1 to 0,
            // so a count of 0 would leave it running.
            if (!ReadNumber(args[1], n) || n < 1 || n > 100000) return "dk polls <n>";
            u.dkPolls = n;
            return "";
        }
        if (args.size() == 1 && args[0] == "now") {
            u.dkRunning = true;
            u.dkPollsLeft = u.dkPolls;
            u.dkReport = false;
            return "";
        }
        return "dk pass <input 1-4>..|none, dk polls <n>, dk now";
    }
    // The kind is checked together with the key, so another kind's setting falls through to the
    // final return as unknown.
    if (conc && key == "switched") return inputList(args, u.switchedOn) ? "" : "switched on|off|<input 1-4>..";
    if (conc && key == "mask") {
        if (args.size() != 1) return "mask take|ignore|state";
        if (args[0] == "take")
            u.maskAnswer = Unit::MaskAnswer::Take;
        else if (args[0] == "ignore")
            u.maskAnswer = Unit::MaskAnswer::Ignore;
        else if (args[0] == "state")
            u.maskAnswer = Unit::MaskAnswer::StateReply;
        else
            return "mask take|ignore|state";
        return "";
    }
    if (hodan && key == "alarmfault") return inputList(args, u.alarmFault) ? "" : "alarmfault on|off|<input 1-4>..";
    if (hodan && key == "faultreport") return onOff(args, u.faultReport) ? "" : "faultreport on|off";
    if (hodan && key == "mode") return onOff(args, u.directionMode) ? "" : "mode on|off";
    if (brisa && key == "supply") return onOff(args, u.supplyFault) ? "" : "supply on|off";
    if (brisa && key == "elementfault")
        return inputList(args, u.elementFault) ? "" : "elementfault on|off|<element 1-4>..";
    if (brisa && key == "direction") return inputList(args, u.direction) ? "" : "direction off|<element 1-4>..";
    return std::nullopt;
}

}  // namespace kavox::devsim::kavo
