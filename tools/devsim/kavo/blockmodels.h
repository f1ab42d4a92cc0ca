// Block devices on a Kavo serial line, as models that keep their own state and answer from it.
//
// Pemo-IP block: eight inputs and four outputs; it sits at address 101 and takes the requests to
// all devices (address 255):
//   22        state poll -> 41, n 4: inputs in alarm now; outputs 1-4 (bits 0-3), a remote test
//                           has taken place (bit 6), one runs (bit 7); inputs that have been in
//                           alarm (an input latches when its alarm begins, until 24); inputs on
//   20 m      inputs on (bit j: input j + 1)   -> 30
//   21        remote test: every input on is latched, "taken place" set   -> 30
//   23 m      outputs (bit j: output j + 1 on) -> 30
//   24        latched alarms and the test result cleared                  -> 30
// A barrier on input n (1-4) follows output n: open (input in alarm) while the output is off,
// closed while it is on, moving at the state poll after the output changed; a stuck barrier
// stays where it is.
//
// Processing unit (Brisa-M/Tavel-M or Ombra), extended requests to its own address:
//   2E        state poll -> 31: section bits (0-3 alarm outputs, 4-7 alarms latched), device bits
//                           (0 ready, 5 a remote test has taken place, 6 tamper, 7 tamper
//                           latched), then the units: Brisa-M one byte per unit (52, n 36),
//                           Ombra one nibble per unit (200, n 66). After a 2F request the next
//                           state reply is the long one (n 3D or 6A) with that unit's address and
//                           parameters.
//   20 k map p1 p2  set-up frame at start -> 30
//   21        remote test: every section latched, "taken place" set    -> 30
//   24        latched bits cleared                                     -> 30
//   2F a      parameters of unit address a (bit 7: sections 3-4)       -> 30
// Unit conditions present (Brisa-M byte): 0, 1 sensing element 1, 2 triggered; 2, 3 their faults;
// 4 link broken; 6 opened. The unit latches 0 and 1 as they are, 4 as bit 5 and 6 as bit 7.
// Ombra nibble: 0 triggered; 1 link broken (latched as 2); 3 fault.
#pragma once

#include "tools/devsim/core/wire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim::kavo {

struct PemoBlock {
    uint8_t live = 0;  // inputs in alarm now (barrier inputs: open)
    uint8_t latched = 0;
    uint8_t enabled = 0xFF;
    uint8_t outputs = 0;
    bool dkTaken = false;
    uint8_t barriers = 0;  // inputs 1-4 that follow their output
    uint8_t stuck = 0;     // barriers that do not move
};

struct ProcessingUnit {
    bool ombra = false;
    bool ready = true;
    bool tamper = false;
    bool tamperLatched = false;
    bool dkTaken = false;
    uint8_t sectionsLatched = 0;         // bits 4-7 of the section byte
    std::array<uint8_t, 200> present{};  // conditions present, per unit
    std::array<uint8_t, 200> latched{};  // latched bits, per unit
    int paramUnit = -1;                  // address asked for by 2F, answered at the next poll
    int setupFrames = 0;                 // set-up frames taken
};

// The answer of the model to a request for it (code and payload), or nothing.
struct ModelReply {
    uint8_t code = wire::kAckCode;
    std::vector<uint8_t> payload;
};
std::optional<ModelReply> PemoAnswer(PemoBlock& b, const wire::KavoRequest& request);
std::optional<ModelReply> ProcessingUnitAnswer(ProcessingUnit& p, const wire::KavoRequest& request);

// Settings of a `dev` line; nothing when key is not one of them (so the caller can try its own),
// else the error text or "" on success.
//   pemo:  input <1-8> on|off, barrier <1-4> [stuck], output <1-4> on|off, enabled <hex>
//   unit:  unit <0-199> <conditions in hex>, ready on|off, tamper on|off
std::optional<std::string> ApplyPemoOption(std::string_view key, std::span<const std::string_view> args, PemoBlock& b);
std::optional<std::string> ApplyProcessingUnitOption(std::string_view key,
                                                     std::span<const std::string_view> args, ProcessingUnit& p);

}  // namespace kavox::devsim::kavo
