// The version-1 Ulmen block line: one COM port, a controller with 4 channels that sends the
// state of its blocks on its own as a 128-byte frame (about every 300 ms). The server answers
// with 2-byte commands only: remote test (DK) start and stop per channel, and output values per
// block. This class holds the poll tick, the state processing of the block elements, the
// channel-by-channel remote test, the guard-tour mark editing and the camera-group tour. It is
// widget-free: the window forwards its timers here and shows what the host interface is told.
//
// Field use in the TDarvoSys records for version 1:
//   input  TDarvoSd: PrevState / Counter = second and third debounce stages, Value = last
//          announced state, Last[0] = latched alarm state, DkDone = answered during the remote
//          test, DK = may be remote-tested, Flag4 = expected to answer (periodic test),
//          Flag3 = first announcement after a remote test, Flag5 = first announcement after
//          start or the control command, LastAlarm = barrier command countdown (250 ms ticks).
//   output TDarvoIu: Value / Last[0] = second and third debounce stages, Last[1] = last
//          announced state, Counter = pending command (1 off, 2 on), Flag = repeat the barrier
//          command once, AutoOff = switch-off delay code, IsCamGroup = camera group.
//   block  TDarvoBl: Flag = tamper bit of the last frame.
//   channel TDarvoKanal: DkPhase = 0 idle, 1 requested, 3 test signal on, 4 answers counted,
//          NextDk = next periodic remote test.
//   line   TDarvoSys: NoFrameCount = ticks without a complete frame, CamSlots = camera-group
//          queue (oldest first), CamSlotsNext = its copy that refills it.
#pragma once

#include "server/blocks/channeldkrun.h"
#include "server/config/objecttree.h"
#include "server/journal/recorder.h"
#include "server/poll/linepoll.h"
#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/darvosys.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavox::blocks {

inline constexpr int kUlmen1FrameBytes = 128;
inline constexpr int kUlmen1FrameBlocks = 15;  // blocks 1..15 of each channel are in the frame
inline constexpr int kUlmen1LinkLost = 200;
inline constexpr int kUlmen1BarrierTicks = 280;  // ticks a barrier command may take
inline constexpr int kUlmen1NotControlledImage = 136;
// The block lines' automatic remote test comes round every four hours (in days).
inline constexpr double kAutoDkIntervalDays = 4.0 / 24.0;

// What the block line tells the window and the rest of the server.
class Ulmen1Host {
public:
    virtual ~Ulmen1Host() = default;
    // The tree node's picture changed (the tree model already holds it).
    virtual void showPicture(int node, int picture) {}
    // The barrier command gauge (0..280) and its box.
    virtual void commandProgress(int value, bool visible) {}
    // Alarm flag set, the state image's reset flag cleared, and the alarm sound level.
    virtual int soundLevel() const { return 0; }
    virtual void raiseAlarm(int soundLevel) {}
    virtual void setSoundLevel(int soundLevel) {}
    virtual void clearImageResetFlag() {}
    // State image entries (0-based channel, block, input or output).
    virtual void writeInputImage(int channel, int block, int input, int value) {}
    virtual void writeOutputImage(int channel, int block, int output, int value) {}
    // Alarm reactions on child objects other than block outputs and camera groups (video
    // matrix cameras and queues, TV outputs, relays, display boards): the line poll's reaction of
    // that child type, within run (one run per alarmed input, shared by its children).
    virtual void otherReaction(const kavox::tables::SCfgObj& child, kavox::poll::ReactionRun& run) {}
    // The video link: connected clients, and the camera-group text ("start <name> on finish")
    // to every one of them.
    virtual int videoClients() const { return 0; }
    virtual void sendCameraGroup(const std::string& name, bool on) {}
};

struct Ulmen1Settings {
    bool autoDk = false;                     // periodic remote test every 4 h
    int fixNewWarning = 0;                   // 1: alarms stay shown until the alarm reset
    bool hasCamGroups = false;               // the tree holds camera groups
    std::string linkName = "Система Ulmen";  // name of the link-loss event
    std::string channelWord = "Канал";       // name of the remote-test event: word + " %d"
    std::string opFn, opN1, opN2;            // logged-in operator
};

// The guard-tour panel's save: mark hours as list indexes (0 unused, h + 1 hour h) and minutes
// for marks 1..4, tolerance hours and minutes, for the tree node's object. A mark whose hour or
// minute changed has its done flag of today cleared; its input in the table (when the object's
// address is one) gets the new times of day.
void SaveMarkEdit(kavox::config::ObjectTreeModel& tree, kavox::tables::TDarvoSys& darvo, int node,
                  const std::array<int32_t, 8>& marks, const std::array<int32_t, 2>& tolerance);

// The remote test of channel c (0..3) of a version 1 or 3 block line, asked locally (event 133) or
// by a client (1133): the channel's test is marked asked, and its event names the channel
// (channelWord + " N"). Refused while the block line has no link or the channel's test runs.
struct OperatorNames {
    std::string fn, n1, n2;
};
bool RequestChannelDk(kavox::tables::TDarvoSys& d, int channel, bool remote, kavox::poll::PollEvents& events,
                      const std::string& channelWord, const OperatorNames& op);

class Ulmen1Line {
public:
    Ulmen1Line(kavox::tables::TDarvoSys& darvo, kavox::serial::CSerial& port, kavox::config::ObjectTreeModel& tree,
               kavox::poll::PollEvents& events, Ulmen1Host& host, Ulmen1Settings settings);

    Ulmen1Settings& settings() { return s_; }
    kavox::tables::TDarvoSys& darvo() { return d_; }

    // The 250 ms tick: barrier countdowns, frame read and decoding, remote tests, output
    // commands, link supervision, then the state processing.
    void OprosDarvoTimerTimer();
    // Turns element states into pictures, events, alarms, reactions and the state image.
    void ProcessUlmenStates();

    // The remote test of channel c (0..3), asked locally (event 133) or by a client (1133).
    // Refused while the link is lost or the channel's test runs.
    bool DkUlmenChannel(int channel, bool remote);
    // Starts the channel-by-channel remote test; false when one already runs.
    bool DkAllUlmenChannels();
    bool dkRunActive() const { return dkRun_.active(); }
    // The 1500 ms tick of the channel-by-channel test; returns false when the run is over.
    bool DarvoDkTimerTimer();

    // The 1000 ms tick of the camera-group tour.
    void DarvoCamTimerTimer();
    // Alarm reset: the camera-group queue and its copy emptied (the reset itself sends the
    // "off" text).
    void ResetCamTour();
    // Alarm reset, with alarms kept shown (fixNewWarning 1): every input whose latched state is
    // not the norm forgets it and is announced again from its current state.
    void ResetLatches();

    // The guard-tour panel's save (see SaveMarkEdit below) on this line's table.
    void SaveMarkEdit(int node, const std::array<int32_t, 8>& marks, const std::array<int32_t, 2>& tolerance);

    // Run-time members of the window this logic owns.
    double MarkDay = 0;                                // whole day number of the last day change
    double UlmenRxTime = 0;                            // start time of the running remote test
    std::array<int, 4> UlmenCamSlots{-1, -1, -1, -1};  // channel, block, output, wanted value
    bool UlmenCamPhase = false;
    std::string UlmenCamName;  // object name of the input announced last

private:
    void countdowns();
    void decodeChannels(std::span<const uint8_t, kUlmen1FrameBytes> frame, double now);
    void decodeBlock(int c, int b, uint8_t a, uint8_t bByte, bool dkRunning, double now);
    void endDk(int c);
    void periodicDk(double now);
    void processInput(int c, int b, int i, double now);
    void processOutput(int c, int b, int k);
    void inputEvents(int c, int b, int i, double now);
    void runReactions(int node, double now);
    kavox::journal::EventArgs eventFor(int node) const;
    bool selectedIs(int c, int b, int i) const;
    void setPicture(int node, int picture);
    void alarm(int soundLevel);

    kavox::tables::TDarvoSys& d_;
    kavox::serial::CSerial& port_;
    kavox::config::ObjectTreeModel& tree_;
    kavox::poll::PollEvents& events_;
    Ulmen1Host& host_;
    Ulmen1Settings s_;
    ChannelDkRun dkRun_;
};

// The warnings of the start about configured blocks the version-1 frame does not carry (numbers
// above kUlmen1FrameBlocks): "Ulmen channel C, block B: the controller's frame carries blocks 1 to
// 15 only; this block is not polled", one per present block, channels and blocks counted from 1.
std::vector<std::string> BlocksBeyondFrame(const kavox::tables::TDarvoSys& d);

}  // namespace kavox::blocks
