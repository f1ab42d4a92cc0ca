/*
 * A plain sensor of one of five kinds is modelled as state that requests and script settings both
 * change. SensorAnswer checks a request against the kind's row in kKinds, carries it out on the
 * Sensor, and for a poll lets stateOf pack the state into that kind's reply layout.
 * ApplySensorOption changes the same state from text. Alarms are held twice, as live and as
 * latched, and a remote test advances by counting polls. Nothing here locks, so the caller must
 * keep calls on one Sensor apart.
 */
#include "tools/devsim/kavo/sensor.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::kavo {
namespace {

// Command bytes a plain sensor knows.
constexpr uint8_t kWriteSettings = 0x20;  // mirta: one byte; mirtac: two bytes
constexpr uint8_t kRemoteTest = 0x21;
constexpr uint8_t kPollMirta = 0x22;
constexpr uint8_t kPanelEnd = 0x23;
constexpr uint8_t kAlarmRead = 0x24;  // the program has read the latched alarm
constexpr uint8_t kSwitchOff = 0x25;
constexpr uint8_t kSwitchOn = 0x26;
constexpr uint8_t kPanelStart = 0x27;
constexpr uint8_t kWriteFjorn = 0x2C;  // one byte
constexpr uint8_t kPollFjorn = 0x2D;
constexpr uint8_t kPollGulenPelta = 0x2E;
constexpr uint8_t kWriteTwoBytes = 0x2F;  // gulen and pelta: two bytes

constexpr uint8_t kStateCode1 = 0x31;  // mirta, fjorn, mirtac
constexpr uint8_t kStateCode3 = 0x33;  // gulen, pelta

constexpr uint8_t kZoneOffCode = 9;  // a Pelta zone with this code is switched off

// The flag is a bool, so a masked value can be passed directly: bit(live & 2, 4) gives 0x10 when
// beam 2 is live, not a shifted 2.
uint8_t bit(bool on, int n) {
    return on ? static_cast<uint8_t>(1u << n) : 0;
}

// A new kind needs a row here and a case in stateOf, and the small predicates below must suit it
// as well.
struct KindInfo {
    SensorKind kind;
    const char* name;
    uint8_t poll;
    uint8_t write;         // command that writes the settings
    size_t settingsBytes;  // data bytes of that command, and settings the reply carries
    int beams;             // beams or zones that can trigger on their own (1: the sensor as a whole)
    size_t levels;
    uint8_t settings[2];  // at the start
};

// The two Pelta start bytes hold zone codes: 0x55 and 0x05 give code 5 to all three zones.
constexpr KindInfo kKinds[] = {
    {SensorKind::Mirta, "mirta", kPollMirta, kWriteSettings, 1, 1, 1, {0x05, 0x00}},
    {SensorKind::Fjorn, "fjorn", kPollFjorn, kWriteFjorn, 1, 2, 1, {0x55, 0x00}},
    {SensorKind::MirtaC, "mirtac", kPollMirta, kWriteSettings, 2, 1, 1, {0x25, 0x01}},
    {SensorKind::Gulen, "gulen", kPollGulenPelta, kWriteTwoBytes, 2, 2, 2, {0x05, 0x05}},
    {SensorKind::Pelta, "pelta", kPollGulenPelta, kWriteTwoBytes, 2, 3, 3, {0x55, 0x05}},
};

const KindInfo& info(SensorKind kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind) return k;
    // A kind without a row is treated as a mirta.
    return kKinds[0];
}

// Pelta zone codes: zone 1 in bits 0-3 of setting 2, zone 2 in bits 4-7 and zone 3 in bits 0-3 of
// setting 1.
uint8_t zoneCode(const Sensor& s, int zone) {
    // Zones count from 0 here but from 1 in the script. Settings 0x93 and 0x05 give zone 1 code 5,
    // zone 2 code 9 (off) and zone 3 code 3.
    switch (zone) {
        case 0:
            return s.settings[1] & 0x0F;
        case 1:
            return s.settings[0] >> 4;
        default:
            return s.settings[0] & 0x0F;
    }
}

// The neighbouring nibble is kept, as it may belong to another zone: code 9 for zone index 1 turns
// 0x55 into 0x95.
void setZoneCode(Sensor& s, int zone, uint8_t code) {
    code &= 0x0F;
    switch (zone) {
        case 0:
            s.settings[1] = static_cast<uint8_t>((s.settings[1] & 0xF0) | code);
            break;
        case 1:
            s.settings[0] = static_cast<uint8_t>((s.settings[0] & 0x0F) | (code << 4));
            break;
        default:
            s.settings[0] = static_cast<uint8_t>((s.settings[0] & 0xF0) | code);
            break;
    }
}

// Zones that can trigger: those whose code is not the switched-off code.
uint8_t peltaZonesOn(const Sensor& s) {
    // Bit z stands for zone index z, the same layout as the alarm masks, so the result can be
    // ANDed with them. With only zone 2 off it is 0x05.
    uint8_t on = 0;
    for (int z = 0; z < 3; ++z)
        if (zoneCode(s, z) != kZoneOffCode) on |= static_cast<uint8_t>(1u << z);
    return on;
}

// Remembers the last code of each zone that was not the off code, so that "zone n on" can bring it
// back. It has to run after each change of the Pelta settings, or an older code would return.
void keepZoneCodes(Sensor& s) {
    for (int z = 0; z < 3; ++z)
        if (zoneCode(s, z) != kZoneOffCode) s.peltaZoneKept[z] = zoneCode(s, z);
}

// Reads the state without changing it; SensorAnswer must raise the latches before the call and
// count the test down after it.
SensorReply stateOf(const Sensor& s) {
    // A test stays invisible until its poll countdown reaches zero, then shows until an alarm read
    // ends it.
    const bool dkShown = s.dkRunning && s.dkPollsLeft == 0;
    const bool dkPass = dkShown && s.dkResult == Sensor::DkResult::Pass;
    uint8_t live = s.liveAlarm;
    uint8_t latched = s.latchedAlarm;
    // Switched-off zones are masked in the reply only. Their bits stay in the Sensor and show
    // again if the zone is switched on before an alarm read.
    if (s.kind == SensorKind::Pelta) {
        live &= peltaZonesOn(s);
        latched &= peltaZonesOn(s);
    }
    const uint8_t triggered = live | latched;
    // A passed test looks like a latched alarm, so it also raises the alarm and latch bits.
    const bool alarmLatch = latched != 0 || dkPass;
    SensorReply r;
    switch (s.kind) {
        case SensorKind::Mirta: {
            // A switched-on mirta with a passed test and nothing else gives bits 0, 1, 3 and 5,
            // which is 0x2B; with a live, latched alarm and no test it gives 0x0F.
            const uint8_t status = bit(s.switchedOn, 0) | bit(triggered != 0 || dkPass, 1) | bit(live != 0, 2) |
                                   bit(alarmLatch || s.latchedTamper || s.fault, 3) | bit(dkPass, 5) |
                                   bit(s.liveTamper, 6) | bit(s.liveTamper || s.latchedTamper, 7);
            r = {kStateCode1, {s.settings[0], s.levels[0], status}};
            break;
        }
        case SensorKind::Fjorn: {
            // Bits 2 and 4 follow the beams as they are now, bits 6 and 7 also remember them. With
            // beam 2 live and latched on a switched-on sensor the status is 0x9B.
            const uint8_t status = bit(s.switchedOn, 0) | bit(triggered != 0 || dkPass, 1) | bit(live & 1, 2) |
                                   bit(alarmLatch || s.fault, 3) | bit(live & 2, 4) | bit(dkPass, 5) |
                                   bit((triggered & 1) || dkPass, 6) | bit((triggered & 2) || dkPass, 7);
            r = {kStateCode1, {s.settings[0], s.levels[0], status}};
            break;
        }
        case SensorKind::MirtaC: {
            // A fault has bit 7 to itself and leaves bit 3 alone, unlike on the mirta. The level
            // and status also come before the settings in this payload.
            const uint8_t status = bit(s.switchedOn, 0) | bit(triggered != 0 || dkPass, 1) | bit(live != 0, 2) |
                                   bit(alarmLatch, 3) | bit(dkPass, 5) | bit(s.externalClock, 6) | bit(s.fault, 7);
            r = {kStateCode1, {s.levels[0], status, s.settings[0], s.settings[1]}};
            break;
        }
        case SensorKind::Gulen: {
            // Bit 0 tells of panel work, not of a switch. With beam 1 latched but no longer live,
            // and the sensor synchronised, the status is 0xCA.
            const uint8_t status = bit(s.panelWork, 0) | bit(triggered != 0 || dkPass, 1) | bit(live != 0, 2) |
                                   bit(alarmLatch || s.fault, 3) | bit((triggered & 2) || dkPass, 4) | bit(dkPass, 5) |
                                   bit((triggered & 1) || dkPass, 6) | bit(s.synchronised, 7);
            r = {kStateCode3, {s.settings[0], s.settings[1], s.levels[0], s.levels[1], status}};
            break;
        }
        case SensorKind::Pelta: {
            // While a test runs the sensor says so; a passed test shows every switched-on zone.
            const uint8_t zones = dkPass ? static_cast<uint8_t>(triggered | peltaZonesOn(s)) : triggered;
            // Bit 5 is set for a failed test too, while the other kinds set it for a pass. Zones
            // 1, 2 and 3 map to bits 7, 4 and 6, so zone 2 alone, live and latched, gives 0x1E.
            const uint8_t status = bit(triggered != 0 || dkPass, 1) | bit(live != 0, 2) | bit(alarmLatch, 3) |
                                   bit(zones & 2, 4) | bit(dkShown, 5) | bit(zones & 4, 6) | bit(zones & 1, 7);
            // The outputs use the same zone bits but follow the live alarm, so they drop while the
            // status still shows the latch. The levels below go out with zone 3 first.
            const uint8_t outputs = bit(live & 1, 7) | bit(live & 2, 4) | bit(live & 4, 6);
            r = {kStateCode3, {s.settings[0], s.settings[1], s.levels[2], s.levels[1], s.levels[0], status, outputs}};
            break;
        }
    }
    return r;
}

bool hasPanelWork(SensorKind k) {
    return k != SensorKind::Pelta;
}
bool hasSwitch(SensorKind k) {
    return k == SensorKind::Mirta || k == SensorKind::Fjorn || k == SensorKind::MirtaC;
}
// Kinds that do not answer their state poll while the panel is connected.
bool silentInPanelWork(SensorKind k) {
    return k == SensorKind::Mirta || k == SensorKind::MirtaC;
}

// Unlike switchArg on the line, a word is required here; on failure the flag is untouched.
bool onOff(std::span<const std::string_view> args, bool& flag) {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return false;
    flag = args[0] == "on";
    return true;
}

}  // namespace

std::optional<SensorKind> SensorKindNamed(std::string_view name) {
    for (const KindInfo& k : kKinds)
        if (name == k.name) return k.kind;
    return std::nullopt;
}

Sensor Sensor::Make(SensorKind kind) {
    Sensor s;
    s.kind = kind;
    s.settings[0] = info(kind).settings[0];
    s.settings[1] = info(kind).settings[1];
    return s;
}

// With acks false a command is neither carried out nor acknowledged, while state polls are still
// answered.
std::optional<SensorReply> SensorAnswer(Sensor& s, const wire::KavoRequest& req, bool acks) {
    const KindInfo& k = info(s.kind);
    if (req.extended) return std::nullopt;
    // Only the kind's own poll command counts; another kind's poll falls through to the end and
    // gets no answer.
    if (req.command == k.poll && req.data.empty()) {
        // This comes before the latches and the countdown, so a test makes no progress while the
        // panel is connected.
        if (s.panelWork && silentInPanelWork(s.kind)) return std::nullopt;
        // A sensor still triggered raises its latch again after each acknowledgement.
        s.latchedAlarm |= s.liveAlarm;
        s.latchedTamper = s.latchedTamper || s.liveTamper;
        SensorReply r = stateOf(s);
        // Counting after the reply is built makes a delay of 2 hide the result in two polls and
        // show it in the third; a delay of 0 shows it in the first.
        if (s.dkRunning && s.dkPollsLeft > 0) --s.dkPollsLeft;
        return r;
    }
    const bool noData = req.data.empty();
    const SensorReply ack{wire::kAckCode, {}};
    // The length must match as well, since mirta and mirtac share the write command but take one
    // and two bytes. A wrong length gets no answer and changes nothing.
    if (req.command == k.write && req.data.size() == k.settingsBytes) {
        if (!acks) return std::nullopt;
        for (size_t i = 0; i < k.settingsBytes; ++i)
            s.settings[i] = req.data[i];
        if (s.kind == SensorKind::Pelta) keepZoneCodes(s);
        return ack;
    }
    if (!noData) return std::nullopt;
    switch (req.command) {
        case kRemoteTest:
            if (!acks) return std::nullopt;
            s.dkRunning = true;
            // A repeated test command starts the countdown again.
            s.dkPollsLeft = s.dkDelayPolls;
            return ack;
        case kAlarmRead:
            if (!acks) return std::nullopt;
            // The live conditions stay, so a sensor still in alarm latches again at the next poll.
            // Ending the test here also takes its result out of the state.
            s.latchedAlarm = 0;
            s.latchedTamper = false;
            s.dkRunning = false;
            return ack;
        case kSwitchOff:
        case kSwitchOn:
            if (!acks) return std::nullopt;
            // Kinds without a switch acknowledge the command but keep their state.
            if (hasSwitch(s.kind)) s.switchedOn = req.command == kSwitchOn;
            return ack;
        case kPanelStart:
        case kPanelEnd:
            if (!acks) return std::nullopt;
            // A mirta or mirtac acknowledges the start and then stops answering polls until the
            // panel end command.
            if (hasPanelWork(s.kind)) s.panelWork = req.command == kPanelStart;
            return ack;
        default:
            return std::nullopt;
    }
}

// Returns nothing for a key that is not a sensor's, an empty text when the setting was applied,
// and otherwise the error or usage text.
std::optional<std::string> ApplySensorOption(std::string_view key, std::span<const std::string_view> args,
                                             std::optional<Sensor>& sensor) {
    // Each key handled below must be listed here, or it goes back to the caller as foreign. A
    // listed key without a branch of its own would end up in the dk part.
    static constexpr std::string_view kKeys[] = {"kind", "switched", "alarm",   "tamper", "fault", "panel",
                                                 "sync", "clock",    "setting", "level",  "zone",  "dk"};
    bool known = false;
    for (auto k : kKeys)
        known = known || k == key;
    if (!known) return std::nullopt;

    if (key == "kind") {
        if (args.size() == 1 && args[0] == "none") {
            sensor.reset();
            return "";
        }
        const auto kind = args.size() == 1 ? SensorKindNamed(args[0]) : std::nullopt;
        if (!kind) return "kind mirta|fjorn|mirtac|gulen|pelta|none";
        // Choosing a kind builds a new sensor, so earlier settings, alarms and a running test are
        // lost even when the kind is the same.
        sensor = Sensor::Make(*kind);
        return "";
    }
    if (!sensor) return "a sensor setting needs a kind first (kind mirta|fjorn|mirtac|gulen|pelta)";
    Sensor& s = *sensor;
    const KindInfo& k = info(s.kind);
    const std::string kindName = k.name;

    if (key == "switched") {
        if (!hasSwitch(s.kind)) return "a " + kindName + " cannot be switched off";
        return onOff(args, s.switchedOn) ? "" : "switched on|off";
    }
    if (key == "alarm") {
        const std::string usage = k.beams > 1
                                      ? "alarm on|off|<" + std::string(s.kind == SensorKind::Pelta ? "zone" : "beam") +
                                            " 1-" + std::to_string(k.beams) + ">..."
                                      : "alarm on|off";
        // One bit per beam or zone: three zones give 0x07.
        const uint8_t all = static_cast<uint8_t>((1u << k.beams) - 1);
        uint8_t mask = 0;
        if (args.size() == 1 && (args[0] == "on" || args[0] == "off")) {
            mask = args[0] == "on" ? all : 0;
        } else {
            // A sensor that triggers as a whole takes on or off, not numbers.
            if (args.empty() || k.beams == 1) return usage;
            for (auto w : args) {
                int n = 0;
                if (!ReadNumber(w, n) || n < 1 || n > k.beams) return usage;
                // "alarm 1 3" on a pelta gives 0x05; a number given twice has no further effect.
                mask |= static_cast<uint8_t>(1u << (n - 1));
            }
        }
        // The mask replaces the live alarm but is only added to the latch, so "alarm off" leaves
        // the alarm latched until it is read.
        s.liveAlarm = mask;
        s.latchedAlarm |= mask;
        return "";
    }
    if (key == "tamper") {
        if (s.kind != SensorKind::Mirta) return "only a mirta reports tamper";
        if (!onOff(args, s.liveTamper)) return "tamper on|off";
        // Latched at once, so a tamper switched on and off between two polls is still reported.
        s.latchedTamper = s.latchedTamper || s.liveTamper;
        return "";
    }
    if (key == "fault") {
        if (s.kind == SensorKind::Pelta) return "a pelta reports no fault";
        return onOff(args, s.fault) ? "" : "fault on|off";
    }
    if (key == "panel") {
        if (!hasPanelWork(s.kind)) return "a pelta has no panel work";
        return onOff(args, s.panelWork) ? "" : "panel on|off";
    }
    if (key == "sync") {
        if (s.kind != SensorKind::Gulen) return "only a gulen reports synchronisation";
        return onOff(args, s.synchronised) ? "" : "sync on|off";
    }
    if (key == "clock") {
        if (s.kind != SensorKind::MirtaC) return "only a mirtac has an external clock";
        if (args.size() != 1 || (args[0] != "ext" && args[0] != "int")) return "clock ext|int";
        s.externalClock = args[0] == "ext";
        return "";
    }
    if (key == "setting") {
        const std::string usage = "setting <1-" + std::to_string(k.settingsBytes) + "> <byte in hex>";
        size_t n = 0;
        unsigned v = 0;
        // The value is read into a wider type so that one above FF is refused instead of being cut
        // to a byte.
        if (args.size() != 2 || !ReadNumber(args[0], n) || n < 1 || n > k.settingsBytes ||
            !ReadNumber(args[1], v, 16) || v > 0xFF)
            return usage;
        s.settings[n - 1] = static_cast<uint8_t>(v);
        if (s.kind == SensorKind::Pelta) keepZoneCodes(s);
        return "";
    }
    if (key == "level") {
        const std::string usage = "level " + std::string(k.levels == 1   ? "<byte in hex>"
                                                         : k.levels == 2 ? "<beam 1> <beam 2> (bytes in hex)"
                                                                         : "<zone 1> <zone 2> <zone 3> (bytes in hex)");
        if (args.size() != k.levels) return usage;
        // All words are checked before the levels are written, so a bad one leaves the old levels
        // whole.
        uint8_t got[3] = {};
        for (size_t i = 0; i < args.size(); ++i) {
            unsigned v = 0;
            if (!ReadNumber(args[i], v, 16) || v > 0xFF) return usage;
            got[i] = static_cast<uint8_t>(v);
        }
        for (size_t i = 0; i < args.size(); ++i)
            s.levels[i] = got[i];
        return "";
    }
    if (key == "zone") {
        if (s.kind != SensorKind::Pelta) return "only a pelta has zones";
        int z = 0;
        unsigned code = 0;
        if (args.size() != 2 || !ReadNumber(args[0], z) || z < 1 || z > 3) return "zone <1-3> off|on|<code 0-F>";
        if (args[1] == "off") {
            code = kZoneOffCode;
        } else if (args[1] == "on") {
            // A zone already on keeps its code. With code 3 set, "off" stores 9 while 3 stays
            // remembered, and "on" writes 3 again.
            code = zoneCode(s, z - 1) == kZoneOffCode ? s.peltaZoneKept[z - 1] : zoneCode(s, z - 1);
        } else if (!ReadNumber(args[1], code, 16) || code > 0x0F) {
            return "zone <1-3> off|on|<code 0-F>";
        }
        setZoneCode(s, z - 1, static_cast<uint8_t>(code));
        keepZoneCodes(s);
        return "";
    }
    // dk
    const char* usage = "dk pass|fail|now|delay <polls>";
    if (args.size() == 1 && (args[0] == "pass" || args[0] == "fail")) {
        // The result is looked up when the state is built, so changing it also changes a test
        // already showing.
        s.dkResult = args[0] == "pass" ? Sensor::DkResult::Pass : Sensor::DkResult::Fail;
    } else if (args.size() == 1 && args[0] == "now") {
        // Starts the test as the remote test command does, but without a request on the line.
        s.dkRunning = true;
        s.dkPollsLeft = s.dkDelayPolls;
    } else if (args.size() == 2 && args[0] == "delay") {
        int n = 0;
        if (!ReadNumber(args[1], n) || n < 0 || n > 100000) return usage;
        // Takes effect at the next start; a running test keeps its countdown.
        s.dkDelayPolls = n;
    } else {
        return usage;
    }
    return "";
}

}  // namespace kavox::devsim::kavo
