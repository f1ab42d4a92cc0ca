// Multi-input line devices as models: a concentrator with four sensor inputs, a Hodan processing
// unit with four inputs and a Brisa/Tavel unit with four sensitive elements keep their own state
// and answer their state poll and their commands from it, as the devices do on the wire. The
// control socket and the script steer each input with `dev` settings.
//
// State replies (B5 FE addr n code payload sum), payload bytes 5, 6, 7 of the frame:
//   concentrator (state poll 22): 41, n 3
//     5: bits 0-3 inputs 1-4 triggered, bit 5 fault
//     6: bits 4-7 inputs 1-4 switched on
//     7: remote-test report until command 24: bit 5 report, bits 4 and 6 answered, bits 0-3 the
//        inputs that answered
//   hodan (state poll 22): 41, n 3
//     5: bit 5 fault, bit 7 direction-detection mode on
//     6: bits 4-7 inputs 1-4 alarm-fault
//     7: bits 0-3 inputs named, bit 4 alarm report, bit 5 event report, bit 6 remote test running,
//        bit 7 fault report; an alarm report stays until command 24
//   brisa (state poll 2E): 33, n 3; (state poll 2A): 32, n 28, the same three bytes, then the
//     unit's cable measurements
//     5: bit 1 element 1 triggered, bit 3 element 2, bit 5 remote-test report, bit 6 fault of the
//        unit's supply, bit 7 fault of the unit
//     6: bits 0-3 elements 1-4 faulty, bit 5 element 3 triggered, bit 7 element 4
//     7: bits 0-3 direction bit of elements 1-4
// Triggered inputs of a concentrator follow the live alarm; a Hodan's and a Brisa/Tavel's stay
// until command 24. Commands: 20 with one byte (concentrator: the zone mask, bit 4+i switches
// input i+1 on), 21 remote test, 24 the alarm was read; each is acknowledged with
// B5 FE addr 00 30 sum.
#pragma once

#include "tools/devsim/core/wire.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim::kavo {

enum class UnitKind { Concentrator, Hodan, Brisa };

// The kind by its script name (concentrator, hodan, brisa); nothing for another word.
std::optional<UnitKind> UnitKindNamed(std::string_view name);

// What one unit is doing now. Inputs are bit masks: bit 0 input or element 1 ... bit 3 input 4.
struct Unit {
    // What the unit does with a zone mask (concentrator): take it, ignore it, or answer it with
    // its state reply instead of an acknowledgement.
    enum class MaskAnswer { Take, Ignore, StateReply };

    UnitKind kind = UnitKind::Concentrator;
    uint8_t switchedOn = 0x0F;   // concentrator: inputs switched on
    uint8_t liveAlarm = 0;       // inputs triggered now
    uint8_t latchedAlarm = 0;    // hodan, brisa: triggered since the last command 24
    bool fault = false;          // the unit's (common) fault
    bool supplyFault = false;    // brisa: fault of the supply (byte 5 bit 6)
    bool faultReport = false;    // hodan: a fault event report
    uint8_t alarmFault = 0;      // hodan: inputs reporting an alarm-fault
    uint8_t elementFault = 0;    // brisa: faulty sensitive elements
    uint8_t direction = 0;       // brisa: direction bits reported
    bool directionMode = false;  // hodan: direction detection on
    uint8_t dkPass = 0x0F;       // inputs that answer a remote test
    int dkPolls = 2;             // state replies a remote test runs before its report
    bool dkRunning = false;
    int dkPollsLeft = 0;
    bool dkReport = false;  // the report is shown until command 24
    MaskAnswer maskAnswer = MaskAnswer::Take;
};

// A reply to send: its code and payload.
struct UnitReply {
    uint8_t code = wire::kAckCode;
    std::vector<uint8_t> payload;
};

// The unit's answer to a request addressed to it, its state changed by the command. Commands are
// carried out and acknowledged only when `acks` is set; the state poll is answered either way.
std::optional<UnitReply> UnitAnswer(Unit& unit, const wire::KavoRequest& request, bool acks);

// Applies one unit setting of a `dev` line: key and its words ("alarm", {"2"}). Returns nothing
// when key is not a setting of the unit's kind, else the error text or "" on success.
std::optional<std::string> ApplyUnitOption(std::string_view key, std::span<const std::string_view> args, Unit& unit);

}  // namespace kavox::devsim::kavo
