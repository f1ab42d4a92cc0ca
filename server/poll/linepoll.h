// The poll of the serial Kavo lines and the state engine of their devices.
//
// Every line has a timer of its own; each tick serves one device of the line's poll order: it
// reads the reply to the request the previous tick sent, hands it to the decoder of the device's
// kind, lets the state engine turn the outcome into tree pictures, journal events, the alarm,
// alarm reactions and state-image entries, then sends the next device's pending command or state
// poll. A reply thus always has one line interval to arrive, and no read waits for bytes that
// have not come. The window's timer handler calls KavoPollTick(line) and re-arms its timer with
// the interval returned; tests call it directly over a scripted line and a fake clock.
//
// Main thread only; no lock. The waits inside a tick (command tries, the second after a sensor's
// remote test) block the caller through Delay, as the devices expect.
#pragma once

#include "common/areas/areas.h"
#include "common/eventcodes.h"
#include "common/sound.h"
#include "server/config/loadconfig.h"
#include "server/config/objecttree.h"
#include "server/journal/links.h"
#include "server/poll/pollhost.h"
#include "server/serial/cserial.h"
#include "server/tables/tables.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kavox::poll {

using kavox::serial::TKavoReply;
using kavox::tables::TKavo_KoncentratorDev;

inline constexpr int kViewerSlots = 200;     // camera viewers, camera n in slot n - 1
inline constexpr int kOutputFlags = 8;       // output flags a decoder hands to the state engine
inline constexpr int kFailedWriteIntervalMs = 1000;  // line interval after a state poll not written
inline constexpr unsigned kBlockAckWaitMs = 300;     // wait after an alarm ack to a processing unit
inline constexpr unsigned kDkDoneWaitMs = 1000;      // wait after a sensor reported its remote test
inline constexpr int kNotControlledImageValue = 136;  // state image value of an element out of control
inline constexpr int kViewerWidthPx = 640;            // camera window when its right edge is not set
inline constexpr int kViewerHeightPx = 480;
using kavox::kSoundAlarm;  // SoundLevel values
using kavox::kSoundFault;

// Reply codes of the Kavo line devices.
namespace reply {
inline constexpr int kAck = 0x30;       // a command was taken
inline constexpr int kState31 = 0x31;   // sensors (kinds 0, 2, 111), block devices
inline constexpr int kState32 = 0x32;   // Brisa/Tavel units, block devices
inline constexpr int kState33 = 0x33;   // Gulen, Pelta, Brisa/Tavel units
inline constexpr int kState41 = 0x41;   // concentrators, Hodan units, Pemo-IP blocks
}  // namespace reply

// Pending commands (TKavo_KoncentratorDev::Command): the wire command byte in decimal.
namespace command {
inline constexpr int kWrite = kavox::serial::cmd::kWrite;          // 32: settings, zone or input mask
inline constexpr int kRemoteTest = kavox::serial::cmd::kDk;        // 33
inline constexpr int kNone = kavox::serial::cmd::kPoll;            // 34: nothing pending
inline constexpr int kPultEnd = kavox::serial::cmd::kPultEnd;      // 35: panel-work end, Pemo-IP output switch
inline constexpr int kAlarmAck = kavox::serial::cmd::kCommand24;   // 36
inline constexpr int kOff = kavox::serial::cmd::kOff;              // 37
inline constexpr int kOn = kavox::serial::cmd::kOn;                // 38
inline constexpr int kPultStart = kavox::serial::cmd::kPultStart;  // 39
inline constexpr int kTwoByte = kavox::serial::cmd::kTwoByte;      // 47: two-byte settings, unit parameters
// Commands that stay pending are sent again at the device's passes; this many repeats are
// allowed before the command is given up.
inline constexpr int kRepeatLimit = 3;
}  // namespace command

// Tree pictures (image index of the object tree's image list) of the element states.
namespace picture {
inline constexpr int kNorm = 7, kNormOff = 12;        // under control / not
inline constexpr int kNoLink = 8, kNoLinkOff = 13;
inline constexpr int kFault = 10, kFaultOff = 32;
inline constexpr int kAlarm = 9, kAlarmOff = 14;
inline constexpr int kSwitchedOff = 11;
inline constexpr int kOther = 6;
}  // namespace picture

// The tree picture of a single-state element in state, under control or not.
int StatePicture(int state, bool controlled);

// A link loss, a fault or an alarm: the states that raise the alarm flag and its sound.
inline bool isAlarmOrFault(int state) { return state >= EventCode::NoLink && state <= EventCode::AlarmLast; }
// Bit n of a reply byte.
inline bool bit(int byte, int n) { return ((byte >> n) & 1) != 0; }

// A Pemo-IP input that is the position input of a barrier driven by the output of the same
// number (inputs 1-4 only: the block has four outputs).
bool PemoPaired(const TKavo_KoncentratorDev& d, int input);

// One started camera viewer per camera; the alarm reset ends them.
struct ViewerSlots {
    std::array<bool, kViewerSlots> ViewerUsed{};  // a viewer for camera slot + 1 was started
    std::array<pid_t, kViewerSlots> ViewerPid{};  // its process id (-1 when the start failed)
};

// Whose alarm the reactions answer. The action for a child type is the same for every engine;
// which types act differs: a Kavo line's alarm also switches Pemo-IP outputs and starts camera
// viewers, a block line's alarm never does either, acts on the matrix cameras and TV outputs only
// while their ports are in use, and also puts numbers on the display boards.
enum class ReactionSource { KavoLine, BlockLine };

// One run of the reactions over the children of a node: what its children share.
struct ReactionRun {
    double now = 0;  // time of the run, days
    ReactionSource source = ReactionSource::KavoLine;
    std::array<int, kavox::tables::kLomarMonitors> tourCount{};  // matrix cameras taken per monitor so far
};

// What the poll reads and writes of the server; every reference outlives the poll.
struct PollEnv {
    kavox::tables::DeviceTables& tables;
    kavox::config::CoreSettings& settings;                   // ports, intervals, limits of the lines
    kavox::config::ObjectTreeModel& tree;                    // objects of the events and reactions
    std::array<kavox::serial::CSerial, kavox::tables::kKavoLines>& ports;  // KavoCom
    kavox::areas::TOprosImage* image = nullptr;              // the state image; null: none
    PollEvents& events;
    PollConsole& console;
    DiagnosticsView& diag;
    const std::string& operatorFn;  // logged-in operator, passed with every event
    const std::string& operatorN1;
    const std::string& operatorN2;
    bool& alarmFlag;                // an alarm occurred since the last alarm reset
    // Video-link targets of the alarm reactions; null or empty when the link is not in use.
    kavox::journal::MonitorQueue* lomarQueue = nullptr;
    std::function<void(int num1, int num2, int num3, const std::string& name)> addMtvCamera;
    // The server's one pending alarm sound, shared with the other lines; null: the poll's own.
    int* soundLevel = nullptr;
};

// Values of one tick; nothing of them survives it.
struct TickData {
    int line = 0;
    int result = 0;  // read result: 1 accepted frame, 0 no read made, negative otherwise
    TKavoReply reply{};
    uint8_t blockAlarm = 0;
    std::array<char, kOutputFlags> outputFlags{};
    int code() const { return reply[4]; }
    int length() const { return reply[3]; }
};

class LinePoll {
public:
    explicit LinePoll(PollEnv env);

    // ---- per-line poll state (index: line 0..255) ----
    std::array<int, kavox::tables::kKavoLines> KavoPollPos{};         // poll-order position last sent to; -1 at start
    std::array<double, kavox::tables::kKavoLines> KavoAutoDkTime{};   // last periodic remote test, days
    int PollTimerCount = 0;  // poll timers started at start (all families)
    int& SoundLevel;         // pending alarm sound: 0 none, 1 alarm, 3 loss of link or fault
    ViewerSlots Viewers;

    // Start of the lines: every poll position -1, every periodic remote test dated now.
    void StartLines(double now);

    // One tick of line (0-based). Returns the timer's next interval in ms, or -1 when the
    // interval stays as it is (a line without devices).
    int KavoPollTick(int line);

    // The state engine of one line device (dev = address - 1).
    void ProcessDeviceState(int result, int dev, int line, uint8_t blockAlarm, const char* outputFlags,
                            const TKavoReply& reply);
    // Runs ProcessDeviceState with a cleared tick (start-up: a line whose port failed, a
    // processing unit that never answered its set-up frame).
    void ProcessDeviceStateCleared(int result, int dev, int line);

    // The alarm reactions over the children of tree node.
    void RunAlarmReactions(int node);
    // The reaction of one child object within run (a block line's engine walks the children
    // itself and hands over the types it does not handle).
    void RunChildReaction(const kavox::tables::SCfgObj& child, ReactionRun& run);
    // The reactions of an alarm of a UDP Pemo-IP input (node): outputs of UDP blocks (line
    // Num3 - 1) are switched on through their line, cameras, video-link slots and relays as above.
    void RunUdpAlarmReactions(int node);
    // The alarm reset's part: every started camera viewer ended, its slot freed.
    void EndViewers();
    // The alarm reset's part for the processing units: the next change of a unit's own state is
    // shown without an event or a sound, and its sections and summary are shown again.
    void ResetBlockDevices();

private:
    using Dev = TKavo_KoncentratorDev;

    // ---- the tick (linetick.cpp) ----
    void periodicRemoteTest(int line, double now);
    bool dispatch(TickData& t, Dev& d);
    void noAnswer(TickData& t, Dev& d);
    void showLinkLoss(int line, Dev& d, const TickData& t);
    void postDecoding(TickData& t, Dev& d);

    // ---- the send step (sendstep.cpp) ----
    // Sends E's pending command or its state poll; the state poll's write result, or nullopt
    // when a command was sent.
    std::optional<bool> sendForDevice(int line, Dev& e);
    void applyRepeatLimit(Dev& e);
    bool trySend(int line, int readAddr, unsigned waitMs, const std::function<void()>& send);
    void remoteTest(int line, Dev& e);
    void pemoRemoteTest(int line, Dev& e);
    void pemoOutputSwitch(int line, Dev& e);
    void sendBlockUnitRequest(int line, Dev& e);
    std::optional<bool> sendStatePoll(int line, Dev& e);
    void acknowledged(int line, Dev& d);
    void pemoCounters(int line, Dev& d);
    void repeatFailedRemoteTest(Dev& d);
    int lineInterval(int line) const;
    int sensorDkTries(int line) const;  // polls of a sensor's remote-test window

    // ---- decoders (decode_*.cpp, decodesteps.cpp) ----
    void decodeMirta(TickData& t, Dev& d);   // kinds 0 and 2
    void decodeMirtaC(TickData& t, Dev& d);  // kind 111
    void decodeGulen(TickData& t, Dev& d);   // kind 3
    void decodePelta(TickData& t, Dev& d);   // kind 5
    void endPanelWork(Dev& d);
    void settingCheck(int line, Dev& d, int value, int stored, int raise = kavox::EventCode::AlarmConfigChanged);
    bool diagShows(int line, const Dev& d) const;
    void remoteTestDone(Dev& d);
    void remoteTestCountdown(Dev& d);
    // Off and on of kinds 0, 2 and 111 (bit 0 of the status: switched on); true when the
    // decoding ends here.
    bool switchedOffRules(Dev& d, bool on);
    void decodeConcentrator(TickData& t, Dev& d);  // kind 1
    void decodeHodan(TickData& t, Dev& d);         // kind 6
    void decodeBrisa(TickData& t, Dev& d);         // kind 7
    // The diagnostics view of multi-input devices shows d (DiagFirstShow and BodDiagSnapshot).
    bool unitDiagShows(int line, const Dev& d) const;
    // Command 0x24 written at once, without waiting for an acknowledgement.
    void alarmAckNow(int line, const Dev& d);

    void decodePemo(TickData& t, Dev& d);         // kind 11
    void decodeBlockDevice(TickData& t, Dev& d);  // kinds 26 and 29
    void blockDeviceDiagnostics(int line, Dev& d, const TickData& t);

    // ---- state engine (engine.cpp) ----
    void singleState(Dev& d, int line, const char* outputFlags);
    void multiInput(Dev& d, int line, bool alarmBit, const char* outputFlags);  // kinds 1, 6, 7
    void setPicture(int node, int picture);
    void storeImage(int line, int dev, int element, int code);
    // An event of element el of d, with the object of its tree node.
    void recordEvent(const Dev& d, int el, int code, bool popup = false, bool push = false);
    EventArgs eventArgs(int node, int code, bool popup) const;
    const kavox::tables::SCfgObj* object(int node) const;

    // ---- Pemo-IP blocks and processing units (engine_pemo.cpp, engine_block.cpp) ----
    void pemoBlock(Dev& d, int line, int result, const char* flags, const TKavoReply& reply);
    void pemoOutputPictures(const Dev& d, int output, int picture);
    void blockDevice(Dev& d, int line, uint8_t alarmBit, const TKavoReply& reply);
    void blockUnit(Dev& d, kavox::tables::TDd& u, bool ready);
    void blockSections(Dev& d, int line, bool ready);
    void blockDeviceState(Dev& d, uint8_t alarmBit);
    // The events of one pass go to the journal one by one and to MySQL together at its end.
    void passEvent(int node, int code, bool popup = false);
    void endPass();
    void newAlarmCondition();  // ResetFlag of the state image back to 0
    std::string passTuples_;
    int passEvents_ = 0;

    // ---- reactions (reactions.cpp) ----
    void startViewer(const kavox::tables::SCfgObj& o);
    // Reactions the serial and UDP alarms share: viewer, video-link slot, relay.
    void sharedReaction(const kavox::tables::SCfgObj& o, double now);

    PollEnv env_;
    int ownSoundLevel_ = 0;  // SoundLevel when the environment gives none
};

}  // namespace kavox::poll
