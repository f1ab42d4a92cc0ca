// The pending-command writes that the operator's console commands and the integration clients'
// remote commands share: each leaves in a device record what the poll of that record sends at the
// device's next turn. Callers test their own preconditions and record their own events; these
// functions only write the fields, so a console command and the remote command for the same
// device always leave the same request.
//
// Block-line output words (the block-line polls read them):
//   versions 1 and 3 (TDarvoSys): output Counter 1 switch off, 2 switch on;
//   version 2 (TDarvoSys2): output Counter 1 switch on, 2 switch off, with the block's Mode kUlmen2SetPoint.
#pragma once

#include "server/blocks/ulmen2line.h"
#include "server/tables/tables.h"

namespace kavox::console {

inline constexpr int kBlockOutputOff = 1;    // versions 1 and 3
inline constexpr int kBlockOutputOn = 2;
inline constexpr int kBlock2OutputOn = 1;    // version 2
inline constexpr int kBlock2OutputOff = 2;
inline constexpr int kPemoOutputCommand = 35;   // serial Pemo-IP block: send the output states
inline constexpr int kPemoCommandRepeat = 3;    // tries the line poll gives a Pemo-IP command
// How long a barrier command may take, as the block line counts it down.
inline constexpr int kBarrierTicksV1 = kavox::blocks::kUlmen1BarrierTicks;  // 250 ms ticks
inline constexpr int kBarrierTicksV2 = kavox::blocks::kUlmen2BarrierTicks;  // 50 ms ticks

// Output of a version 1 or 3 block switched on or off; with offTimer and a switch-off code, an
// output switched on gets its switch-off time (now in days).
void SwitchBlockOutput(kavox::tables::TDarvoIu& out, bool on, double now, bool offTimer);
// Output of a version 2 block (either group); the block sends its output byte next.
void SwitchBlockOutput2(kavox::tables::TDarvoBl& bl, kavox::tables::TDarvoIu& out, bool on, double now,
                        bool offTimer);
// Output k (0..3) of a serial Pemo-IP block; the block is sent its output states next.
void SwitchPemoOutput(kavox::tables::TKavo_KoncentratorDev& pemo, int k, bool on, double now, bool offTimer);

// Barrier (protection device) of a version 1 block, driven by output out and watched by input
// in: opening asks for the output's change only while the input is in the norm (1), closing only
// while it is active (21); Flag makes the poll repeat the pulse once. The countdown starts either
// way.
void BarrierV1(kavox::tables::TDarvoSd& in, kavox::tables::TDarvoIu& out, bool open);
// Barrier of a serial Pemo-IP block, input k (0..3) and its output k: the output is driven in the
// opposite sense (open switches it off); the countdown is the line's quota of poll passes.
void PemoBarrier(kavox::tables::TKavo_KoncentratorDev& pemo, int k, bool open, int quota);

// Outgoing call on a version 2 block through the call input's paired output.
void CallV2(kavox::tables::TDarvoBl& bl, kavox::tables::TDarvoSd& callInput, kavox::tables::TDarvoIu& out,
            bool start);

}  // namespace kavox::console
