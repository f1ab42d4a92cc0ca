// The version-2 Ulmen block line: one COM port per channel, up to 128 blocks on each port that
// answer the server's requests (B5 addr FE cmd p sum) with a 9-byte reply
// (B5 FE FE addr d0 d1 d2 d3 sum). Each port has its own 50 ms tick: barrier countdowns, the
// reply gathered across ticks, the block's link watched, the state processing, then the next
// block's request. Widget-free: the window forwards its four timers here.
//
// Field use in the TDarvoSys2 records:
//   input  TDarvoSd: Last[0] = state at the previous processing pass, DK = may be remote-tested,
//          DkDone = answered the block's remote test, Flag4 = periodic test (no pass events),
//          LastAlarm = barrier command countdown (50 ms ticks; 1 ran out, 0 idle, -1 never run),
//          Flag2 = the console's barrier command waits for the device (repeated once),
//          Flag3 = outgoing call asked by a client, Value = alarm bit last taken over (for a
//          barrier input its position bit), Flag = first pass after a remote test,
//          Flag5 = first pass after the control command.
//   output TDarvoIu: Last[0] = state at the previous processing pass, Counter = set-point
//          (1 on, 2 off; kept after sending), AutoOff = switch-off delay code, OffTime.
//   block  TDarvoBl: Mode = command byte of the next request (0xF0..0xF3), Flag = link lost,
//          Counter = remote test phase (0 idle, 1 asked, 2 started), Time1 = test start,
//          NextDk = next periodic remote test, NoAnswer = ticks without a reply.
//   line   TDarvoSys2: DkInterval = how long a block's remote test runs.
#pragma once

#include "server/blocks/ulmen1line.h"
#include "server/config/objecttree.h"
#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/darvosys.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kavox::blocks {

inline constexpr int kUlmen2Ports = 4;
inline constexpr int kUlmen2ReplyBytes = 9;
inline constexpr int kUlmen2RxBytes = 10000;  // received bytes kept per port between requests (a ReadAll is at most this)
inline constexpr int kUlmen2BarrierTicks = 1200;    // 50 ms ticks a barrier command may take (60 s)
inline constexpr unsigned kUlmen2FirstBlockWaitMs = 200;  // before reading a lost block 1
inline constexpr unsigned kUlmen2LateBytesWaitMs = 150;   // when a candidate reply sums to 0
inline constexpr uint8_t kUlmen2Poll = 0xF0, kUlmen2PollAfterAlarm = 0xF1, kUlmen2SetPoint = 0xF2,
                         kUlmen2DkStart = 0xF3;

// The decoded bits of one reply as the diagnostics view shows them.
struct UlmenMDiagBits {
    bool alarm = false, tamper = false, tamperInput = false, dkRunning = false, dkInput = false;
    uint8_t alarmBits = 0, triggerBits = 0;
    uint8_t outputs = 0, outputs2 = 0;  // bits 0..2
};

// What the version-2 line tells the window beyond the version-1 host: the second output area of
// the state image and the diagnostics panel.
class Ulmen2Host : public Ulmen1Host {
public:
    virtual void writeOutput2Image(int port, int block, int output, int value) {}
    virtual bool diagVisible() const { return false; }
    // The selected element's state and the bits of its block's last reply.
    virtual void ShowUlmenMDiag(int state, const UlmenMDiagBits& bits) {}
};

struct Ulmen2Settings {
    std::array<int, kUlmen2Ports> portNum{};   // 0: no port
    std::array<int, kUlmen2Ports> interval{};  // reply wait in ticks (at least 1)
    std::array<int, kUlmen2Ports> maxErr{};    // silent ticks before a block counts as lost
    std::array<int, kUlmen2Ports> objCount{};  // configured objects per port
    bool autoDk = false;                       // periodic remote test every 4 h
    std::string opFn, opN1, opN2;              // logged-in operator
};

// Asks a version-2 block's remote test, for the console (local or a client's) and for the periodic
// test alike: every input's answer is cleared first, and the test is asked (Counter 1) only when
// some input was in the norm at the previous processing pass. True when asked.
bool RequestBlockDk(kavox::tables::TDarvoBl& bl);

class Ulmen2Line {
public:
    // ports: one CSerial per channel (index p serves channel p + 1).
    Ulmen2Line(kavox::tables::TDarvoSys2& darvo, std::array<kavox::serial::CSerial*, kUlmen2Ports> ports,
               kavox::config::ObjectTreeModel& tree, kavox::poll::PollEvents& events, Ulmen2Host& host,
               Ulmen2Settings settings);

    Ulmen2Settings& settings() { return s_; }

    // The 50 ms tick of port p.
    void UlmenMTimerTimer(int port);
    // Turns the states of one block (0-based) into pictures, events, alarms, reactions and the
    // state image. bits[0..7]: alarm bits of inputs 1..8, bits[8] 0; tamperInput: d1 bit 4.
    void ProcessUlmen2States(int port, int block, const std::array<uint8_t, 9>& bits, bool tamperInput);

    // Run-time members per port.
    std::array<int, kUlmen2Ports> UlmenMTicks{};
    std::array<int, kUlmen2Ports> UlmenMRxCount{};
    std::array<int, kUlmen2Ports> UlmenMPollPos{};
    std::array<int, kUlmen2Ports> UlmenMRxDropped{};  // bytes dropped because the buffer was full

private:
    struct Reply;
    void countdowns(int p);
    void gather(int p, int readBytes);
    bool findReply(int p, int address, Reply& r);
    void decode(int p, int b, const Reply& r, double now);
    void showDiag(int p, int address, const Reply& r);
    void periodicDk(int p, double now);
    void sendRequest(int p);
    void processInput(int p, int b, int i, const std::array<uint8_t, 9>& bits, bool tamperInput, double now);
    void processOutput(int p, int b, int k, bool second);
    void runReactions(int p, int node, double now);
    int positionEvent(int p, int b, int i, int bit) const;
    void recordInput(int p, int b, int i, int code, bool popup, bool xmlOnly = false);

    kavox::tables::TDarvoSys2& d_;
    std::array<kavox::serial::CSerial*, kUlmen2Ports> ports_;
    kavox::config::ObjectTreeModel& tree_;
    kavox::poll::PollEvents& events_;
    Ulmen2Host& host_;
    Ulmen2Settings s_;
    std::array<std::vector<int>, kUlmen2Ports> rx_;
    std::vector<int> readBuf_;
};

}  // namespace kavox::blocks
