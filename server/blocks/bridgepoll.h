// The version-3 Ulmen block line: the four UART channels of one USB bridge (Nuvik-U485), each a
// bus of small blocks (inputs 1..4, a tamper input 5, output 1), reached through the bridge
// library. The request/reply exchange (B5 addr FE cmd 00 sum; reply B5|FF FE addr 9E x d0 d1 sum
// inside the channel's 64-byte input buffer) and the per-channel poll tick with its six-step
// cycle, remote-test broadcasts, output commands and bridge loss. Widget-free: the window
// forwards its four bridge timers here.
//
// Field use in the TDarvoSys records for version 3:
//   input  TDarvoSd: Counter = state at the previous processing, DkDone = answered the remote
//          test, DK = may be remote-tested, Value = level last taken over (-1: take the next one
//          anew), LastAlarm (input 1) = ticks of a running output command (-1 idle).
//   output TDarvoIu (output 1): Last[1] = state at the previous processing, Flag = repeat a
//          timed-out command once, Counter = command (1 off by 145, 2 on by 144, 3 sent).
//   channel TDarvoKanal: DkPhase = remote test step (0 idle, 1 asked, 3 start sent, 4 stop sent,
//          5 results taken).
#pragma once

#include "server/blocks/ulmen1line.h"
#include "server/config/objecttree.h"
#include "server/poll/pollhost.h"
#include "server/startup/bridgesetup.h"
#include "server/tables/darvosys.h"

#include <array>
#include <cstdint>
#include <string>

namespace kavox::blocks {

inline constexpr int kBridgeChannels = 4;
inline constexpr int kBridgeBufferBytes = 64;
inline constexpr uint8_t kBridgePoll = 149, kBridgeAck = 148, kBridgeOutputOff = 145, kBridgeOutputOn = 144,
                         kBridgeCycleStart = 150, kBridgeDkStart = 146, kBridgeDkStop = 147, kBridgeDkEnd = 148,
                         kBridgeReply = 158, kBridgeAll = 255;
inline constexpr int kBridgeNoReply = 102, kBridgeBadSum = 103;
inline constexpr int kBridgeLinkLost = 200;
inline constexpr unsigned kBridgeSearchPauseMs = 100;

// Sends the 6-byte request; the result of SendPacket (0 sent).
int SendBridgeRequest(kavox::startup::BridgeCalls& calls, int device, int channel, uint8_t address, uint8_t command);

// Reads the channel's input buffer into buffer and looks for the reply of address and command:
// 0 with data = its two data bytes; the library's code (1..5) when the read failed; 102 no reply
// in the buffer (fewer than 8 bytes, or no frame of that address and command); 103 only frames
// with a wrong checksum.
int ReadBridgeReply(kavox::startup::BridgeCalls& calls, int device, uint8_t channel, uint8_t address, uint8_t command,
                    std::array<uint8_t, 2>& data, std::array<uint8_t, kBridgeBufferBytes>& buffer);

// The diagnostics grid of the selected block: rows 1..7, columns 1 and 3.
using BridgeDiagCells = std::array<std::array<std::string, 2>, 7>;

class BridgeHost : public Ulmen1Host {
public:
    // The bridge status (panel 3 of the status bar).
    virtual void bridgeStatus(const std::string& text) {}
    virtual bool diagVisible() const { return false; }
    virtual void ShowBridgeDiag(const BridgeDiagCells& cells) {}
};

struct BridgeSettings {
    std::string serNum;  // "%02X %02X %02X %02X %02X"
    int speed = 0;       // rate divider - 2
    int timeoutMs = 50;  // timer interval and pause after a broadcast
    int gaugeMax = 470;  // ticks an output command may take
    std::string opFn, opN1, opN2;
};

class BridgeLine {
public:
    BridgeLine(kavox::tables::TDarvoSys& darvo, kavox::startup::BridgeCalls& calls, int device,
               kavox::config::ObjectTreeModel& tree, kavox::poll::PollEvents& events, BridgeHost& host,
               BridgeSettings settings);

    BridgeSettings& settings() { return s_; }

    // The tick of channel c (0..3).
    void BridgeTimerTimer(int channel);
    // Decodes the result of one exchange with block b (0-based) of channel c; the command of the
    // next request: 149, or 148 when an alarm or the tamper was seen.
    int PollBridgeChannel(int channel, int block, int result, const std::array<uint8_t, 2>& data);

    int BridgeDevice = -1;
    std::array<int, kBridgeChannels> BridgePollPos{-1, -1, -1, -1};
    std::array<int, kBridgeChannels> BridgeStep{};
    double UlmenRxTime = 0;

private:
    void search();
    void linkUp();
    void bridgeLost(int c);
    void dkResults(int c, double now);
    void processInput(int c, int b, int i, const std::array<uint8_t, 2>& data);
    void processOutput(int c, int b);
    void runReactions(int node);
    void showGauge(int c, int b);
    void showDiag(int c, int b, const std::array<uint8_t, 2>& data);
    void record(int type, int c, int b, int num3, int node, int code);
    void setOutputPictures(int c, int b, int picture, std::string* name);

    kavox::tables::TDarvoSys& d_;
    kavox::startup::BridgeCalls& calls_;
    kavox::config::ObjectTreeModel& tree_;
    kavox::poll::PollEvents& events_;
    BridgeHost& host_;
    BridgeSettings s_;
};

}  // namespace kavox::blocks
