// Plain line sensors as models: a Kavo device of one of the single-state kinds keeps its own state
// (switched on, live and latched alarms, tamper, fault, settings, levels, panel work, remote test,
// Pelta zones) and answers its state poll and its commands from that state, as the sensor does on
// the wire. The control socket and the script change the state with `dev` settings.
//
// State replies (B5 FE addr n code payload sum), payload bytes in order:
//   mirta  (state poll 22): 31, n 3: setting 1, level, status
//   fjorn  (state poll 2D): 31, n 3: setting 1, level, status
//   mirtac (state poll 22): 31, n 4: level, status, setting 1, setting 2
//   gulen  (state poll 2E): 33, n 5: setting 1, setting 2, level beam 1, level beam 2, status
//   pelta  (state poll 2E): 33, n 7: setting 1, setting 2, levels of zones 3, 2, 1, status, outputs
// Every command the sensor carries out is acknowledged with B5 FE addr 00 30 sum.
#pragma once

#include "tools/devsim/core/wire.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim::kavo {

enum class SensorKind { Mirta, Fjorn, MirtaC, Gulen, Pelta };

// The kind by its script name (mirta, fjorn, mirtac, gulen, pelta); nothing for another word.
std::optional<SensorKind> SensorKindNamed(std::string_view name);

// What one sensor is doing now. Beams and zones are bit masks: bit 0 beam or zone 1, bit 1 beam or
// zone 2, bit 2 zone 3; kinds without beams use bit 0 alone.
struct Sensor {
    enum class DkResult { Pass, Fail };

    SensorKind kind = SensorKind::Mirta;
    bool switchedOn = true;
    uint8_t liveAlarm = 0;     // beams or zones triggered now
    uint8_t latchedAlarm = 0;  // beams or zones that triggered since the last alarm acknowledgement
    bool liveTamper = false;   // mirta only
    bool latchedTamper = false;
    bool fault = false;                      // reported while set; never latched
    bool panelWork = false;                  // mirta and mirtac do not answer their state poll meanwhile
    bool synchronised = true;                // gulen
    bool externalClock = false;              // mirtac
    uint8_t settings[2] = {};                // the settings bytes of the state reply
    uint8_t levels[3] = {0x80, 0x80, 0x80};  // raw level of the sensor, its beams 1-2 or zones 1-3
    uint8_t peltaZoneKept[3] = {5, 5, 5};    // a Pelta zone's code before it was switched off
    DkResult dkResult = DkResult::Pass;
    int dkDelayPolls = 0;  // state replies after a test starts before its result shows
    bool dkRunning = false;
    int dkPollsLeft = 0;

    // A sensor of the kind with its starting settings.
    static Sensor Make(SensorKind kind);
};

// A reply to send: its code and payload.
struct SensorReply {
    uint8_t code = wire::kAckCode;
    std::vector<uint8_t> payload;
};

// The sensor's answer to a request addressed to it, its state changed by the command. A command
// is carried out and acknowledged only when `acks` is set; the state poll of the sensor's kind is
// answered either way. Requests the sensor does not know get no answer.
std::optional<SensorReply> SensorAnswer(Sensor& sensor, const wire::KavoRequest& request, bool acks);

// Applies one sensor setting of a `dev` line: key and its words ("alarm", {"on"}). `sensor` is
// empty until a "kind" setting makes one. Returns nothing when key is not a sensor setting (so the
// caller can try its own), else the error text or "" on success.
std::optional<std::string> ApplySensorOption(std::string_view key, std::span<const std::string_view> args,
                                             std::optional<Sensor>& sensor);

}  // namespace kavox::devsim::kavo
