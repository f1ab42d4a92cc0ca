// Kavo frames of a UDP line: the request of one device step (state poll or pending command) and
// the scan of one received datagram for the reply that fits it.
//
// Every function here works on the records of one line and is called with that line's Lock held.
//
// Which value pair of a TAlarmUnit holds what on a UDP device: see UnitValue. The device's
// remote-test flags are Flag1 (result latched) and Flag2 (test running); CommandTime is the time
// the remote test (command 3) was last sent; Wanted is the unit's request (inputs: 1 off, 2 on;
// outputs: 1 off, 2 on).
#pragma once

#include "server/tables/kavo2sys.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavox::udp {

using tables::TAlarmUnit;
using tables::TKavo2Dev;

// Index into TAlarmUnit::Values; Values[v][0] is the current value, Values[v][1] the previous one.
enum UnitValue : int {
    kWas = 0,         // latched alarm (1), 0, -1 nothing yet
    kState = 1,       // alarm now / input level
    kNoLink = 2,      // the device's NoAnswer as seen by the last comparison
    kOutState = 3,    // output on (1) or off (0)
    kEnabled = 4,     // input switched on at the device
    kElemBit = 5,     // Brisa/Tavel units only
    kTamperBit6 = 6,  // Brisa/Tavel unit 0 only
    kTamperBit7 = 7,  // Brisa/Tavel unit 0 only
    kTordalWait = 8,  // 1 waiting for the device to move, 2 to be switched back; else none
    kDkDone = 9,      // remote test passed during the current test
};

inline int32_t& Cur(TAlarmUnit& u, UnitValue v) { return u.Values[static_cast<size_t>(v)][0]; }
inline int32_t Cur(const TAlarmUnit& u, UnitValue v) { return u.Values[static_cast<size_t>(v)][0]; }
inline int32_t& Prev(TAlarmUnit& u, UnitValue v) { return u.Values[static_cast<size_t>(v)][1]; }

// Device kinds on a UDP line (TKavo2Dev::Kind).
inline constexpr int kKindPemo = 1;   // Pemo-IP block, always device 100, address 0xFF
inline constexpr int kKindBlock = 2;  // Brisa-M/Tavel-M or Ombra block device
inline constexpr int kKindBrisa = 3;  // Brisa/Tavel unit

inline constexpr int kPemoDevice = 100;
inline constexpr int kPemoInputs = 8;
inline constexpr int kPemoOutputs = 4;
inline constexpr int kCommandSendsMax = 5;           // commands 1-4 are sent at most this often
inline constexpr double kNoAnswerDays = 20.0 / 86400.0;  // silence after which a device is lost

inline constexpr size_t kRequestBytes = 100;
inline constexpr size_t kReceiveBytes = 200;
using RequestBuffer = std::array<uint8_t, kRequestBytes>;

// Builds the request of device `device` (index in the line) by its kind and pending command into
// req and returns its length; 0 when nothing is to be sent (a command whose sends are used up).
// Counts the send in CommandRepeat; command 3 also stamps CommandTime and clears the inputs'
// kDkDone.
int BuildRequest(TKavo2Dev& dev, int device, double stepTime, RequestBuffer& req);

// The state poll of the Pemo-IP block (sent right after an acknowledgement).
int BuildPemoStatePoll(RequestBuffer& req);

enum class ReplyResult {
    None,     // nothing that fits: silence for the no-answer rule
    Decoded,  // a reply was decoded into the records: the device answered
    Ack,      // an acknowledgement of the pending command 1-4: command and requests cleared
};

// Scans the n received bytes for the first reply frame of the device that fits its pending
// command and applies it. Frames with a wrong checksum, another address, another code or a
// length beyond the datagram are passed over.
ReplyResult ScanReply(TKavo2Dev& dev, int device, const uint8_t* rx, int n);

// After the exchange of a step: an answer stamps LastAnswer and clears NoAnswer; otherwise the
// device is lost once its last answer is more than 20 s before stepTime.
void ApplyNoAnswerRule(TKavo2Dev& dev, bool answered, double stepTime);

}  // namespace kavox::udp
