// The plain sensor models, byte for byte: each kind's state reply and acknowledgements as the
// requests of the line poll and the `dev` settings of the script change them. The frames were
// written from the wire layout: requests B5 addr n cmd data sum, replies B5 FE addr n code
// payload sum, sums modulo 256 over every byte after B5.
#include "tools/devsim/core/line.h"
#include "tools/devsim/core/words.h"
#include "tools/devsim/kavo/kavoline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kavox::devsim;
using namespace kavox::devsim::kavo;
using Bytes = std::vector<uint8_t>;

namespace {

// Requests to address 3 without data, and its acknowledgement.
const Bytes kPoll22 = {0xB5, 0x03, 0x00, 0x22, 0x25};
// This poll is a fjorn's; the gulen table sends it to check that another kind leaves it
// unanswered. The last byte is the low byte of 03 + 00 + 2D = 30.
const Bytes kPoll2D = {0xB5, 0x03, 0x00, 0x2D, 0x30};
// The state poll of gulen, pelta and brisa. The mirta and concentrator tables send it to check
// that it gets no answer there.
const Bytes kPoll2E = {0xB5, 0x03, 0x00, 0x2E, 0x31};
// Besides being acknowledged, this clears what the device has latched: an alarm, a tamper or a
// remote test result. An alarm that is still live latches again, as the mirtac rows show.
const Bytes kAlarmRead = {0xB5, 0x03, 0x00, 0x24, 0x27};
// Starts the remote test. The acknowledgement comes at once, while the outcome shows in a later
// state reply, so each test takes at least two steps.
const Bytes kTest = {0xB5, 0x03, 0x00, 0x21, 0x24};
const Bytes kOff = {0xB5, 0x03, 0x00, 0x25, 0x28};
const Bytes kOn = {0xB5, 0x03, 0x00, 0x26, 0x29};
// The effect depends on the kind: mirta and mirtac stop answering state polls, gulen sets a status
// bit and goes on answering, fjorn and pelta acknowledge it and report no change.
const Bytes kPanelStart = {0xB5, 0x03, 0x00, 0x27, 0x2A};
const Bytes kPanelEnd = {0xB5, 0x03, 0x00, 0x23, 0x26};
// Code 30 with no payload; the sum is FE + 03 + 00 + 30 = 131, of which the low byte 31 is sent.
const Bytes kAck = {0xB5, 0xFE, 0x03, 0x00, 0x30, 0x31};

// Collects what the line sends.
struct Recorder : LineOutput {
    // Everything sent, joined in order, so a reply handed over in several pieces would look the
    // same here as one sent whole.
    Bytes sent;
    // The delay is dropped because these tables check bytes and not timing.
    void send(std::span<const uint8_t> bytes, int) override { sent.insert(sent.end(), bytes.begin(), bytes.end()); }
};

// One step: `dev` settings of device 3 applied first (';' between them), then a request to the
// line and the exact bytes that come back (nothing: no answer).
struct Step {
    const char* what;
    // May be empty, in which case the device keeps the state the earlier steps left it in.
    const char* settings;
    Bytes request;
    Bytes reply;
};

// Returns void because gtest's ASSERT macros need that. A refused setting ends this function
// alone: run() still sends the step's request and goes on, so one bad setting can bring further
// mismatches after it. An empty string applies nothing.
void applySettings(KavoLine& line, const std::string& settings) {
    size_t start = 0;
    while (start < settings.size()) {
        // find gives npos when no ';' is left, and min turns that into the end of the string. For
        // "clock int;fault on" the first pass takes 0 to 9 and the second 10 to 18.
        const size_t end = std::min(settings.find(';', start), settings.size());
        const std::string one = "3 " + settings.substr(start, end - start);
        // An empty result means the setting was accepted; otherwise it holds the error text.
        // Reading *err is fine here because gtest evaluates the streamed values just when the
        // assertion fails.
        const auto err = line.device(Words(one));
        ASSERT_FALSE(err) << one << ": " << *err;
        // Steps over the ';'. After the last setting this lands one past the size, which ends the
        // loop.
        start = end + 1;
    }
}

// Device 3 made a sensor of the kind, then the steps in order.
void run(const char* kind, const std::vector<Step>& steps) {
    // One line serves the whole table, so latches, settings and a running test carry over from
    // step to step. Moving, adding or removing a row can change what the rows after it must
    // expect.
    KavoLine line;
    applySettings(line, std::string("kind ") + kind);
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(kind) + ": " + s.what);
        // Settings go in before the request, so the reply of the same step already shows them.
        applySettings(line, s.settings);
        // A new recorder for each step keeps earlier answers out of the comparison.
        Recorder out;
        // The request is a whole frame and the answer is compared right after this call, so the
        // model has to send from within onBytes.
        line.onBytes(s.request, out);
        // Both sides are compared as hex text, which makes a mismatch readable byte by byte. A
        // step without an answer compares two empty byte lists.
        EXPECT_EQ(wire::Hex(out.sent), wire::Hex(s.reply));
    }
}

}  // namespace

// clang-format off
TEST(SensorModel, MirtaAnswersItsPollAndCommands) {
    // The status is the last payload byte. An alarm gives 0F; when it ends, 04 drops and 0B stays
    // until the alarm read brings back 01. Tamper goes the same way: C9, then 89 once its input
    // bit 40 is gone. A passed test gives 2B, without the live bit 04. Under "ack none" the alarm
    // read is not carried out, so 0B is still there afterwards. With "dk delay 1" the first poll
    // after the test shows 01 and the second 2B.
    run("mirta", {
        {"norm: switched on, settings 05, level 80", "", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xBB}},
        {"alarm: triggered, alarm output, latched", "alarm on", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x0F, 0xC9}},
        {"alarm gone, still latched", "alarm off", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x0B, 0xC5}},
        {"the program reads the latched alarm", "", kAlarmRead, kAck},
        {"norm again", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xBB}},
        {"tamper: latched, tamper input and tamper", "tamper on", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0xC9, 0x83}},
        {"tamper gone, still latched", "tamper off", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x89, 0x43}},
        {"the latched tamper is read", "", kAlarmRead, kAck},
        {"fault: latched bit alone", "fault on", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x09, 0xC3}},
        {"remote test asked", "fault off", kTest, kAck},
        {"remote test passed: triggered, remote test, latched", "", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x2B, 0xE5}},
        {"the test result is read", "", kAlarmRead, kAck},
        {"settings written", "", {0xB5, 0x03, 0x01, 0x20, 0x31, 0x55}, kAck},
        {"the new settings", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x31, 0x80, 0x01, 0xE7}},
        {"settings changed on the sensor itself, level too", "setting 1 45;level 4C", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x01, 0xC7}},
        {"switched off", "", kOff, kAck},
        {"off", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x00, 0xC6}},
        {"switched on", "", kOn, kAck},
        {"on", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x01, 0xC7}},
        {"work with the panel starts", "", kPanelStart, kAck},
        {"no answer during panel work", "", kPoll22, {}},
        {"panel disconnected", "panel off", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x01, 0xC7}},
        {"commands are not acknowledged nor carried out", "ack none;alarm on;alarm off", kAlarmRead, {}},
        {"the alarm stays latched", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x0B, 0xD1}},
        {"acknowledged again", "ack all", kAlarmRead, kAck},
        {"a test that fails shows nothing", "dk fail", kTest, kAck},
        {"nothing shown", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x01, 0xC7}},
        {"the result comes one poll late", "dk pass;dk delay 1", kAlarmRead, kAck},
        {"test asked", "", kTest, kAck},
        {"not yet", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x01, 0xC7}},
        {"passed", "", kPoll22, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x45, 0x4C, 0x2B, 0xF1}},
        {"another kind's state poll is not answered", "", kPoll2E, {}},
        {"a settings write of another form is not answered", "", {0xB5, 0x03, 0x02, 0x20, 0x01, 0x02, 0x28}, {}},
    });
}

// "alarm 2" replaces the set of live beams instead of adding to it. Beam 1 gives 4F, where 40 is
// its latched bit and 04 its live output. With beam 2 the status is DB: 04 is gone, 40 remains,
// and 80 and 10 are beam 2's pair. The fault bit 08 is not held: it disappears with "fault off"
// although no alarm read was sent.
TEST(SensorModel, FjornReportsItsTwoBeams) {
    run("fjorn", {
        {"norm, settings 55", "", kPoll2D, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x55, 0x80, 0x01, 0x0B}},
        {"beam 1: output 1, beam 1 triggered", "alarm 1", kPoll2D,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x55, 0x80, 0x4F, 0x59}},
        {"beam 2 now, beam 1 still latched", "alarm 2", kPoll2D,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x55, 0x80, 0xDB, 0xE5}},
        {"the alarm is read", "alarm off", kAlarmRead, kAck},
        {"norm", "", kPoll2D, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x55, 0x80, 0x01, 0x0B}},
        {"remote test asked", "", kTest, kAck},
        {"passed: both beams, triggered, remote test", "", kPoll2D,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x55, 0x80, 0xEB, 0xF5}},
        {"read", "", kAlarmRead, kAck},
        {"settings written", "", {0xB5, 0x03, 0x01, 0x2C, 0x73, 0xA3}, kAck},
        {"fault with the new settings", "fault on", kPoll2D, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x73, 0x80, 0x09, 0x31}},
        {"panel work: a fjorn keeps answering", "", kPanelStart, kAck},
        {"still answers", "fault off", kPoll2D, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x73, 0x80, 0x01, 0x29}},
        {"the mirta's state poll is not a fjorn's", "", kPoll22, {}},
    });
}

// Here the level comes before the status, and two settings bytes follow. The external clock adds
// 40 and the low level 80 to the status, the same values that mean tamper on a mirta. Reading the
// alarm while it is live has no lasting effect: the next poll shows 0F again, and the latch is
// gone for good after "alarm off" and a second read. During panel work the state poll gets no
// answer, but the command that ends the work is still acknowledged.
TEST(SensorModel, MirtaCReportsClockAndLowLevel) {
    run("mirtac", {
        {"norm: level, status, settings 25 01", "", kPoll22,
         {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x01, 0x25, 0x01, 0xDD}},
        {"external clock", "clock ext", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x41, 0x25, 0x01, 0x1D}},
        {"low level", "clock int;fault on", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x81, 0x25, 0x01, 0x5D}},
        {"alarm with low level", "alarm on", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x8F, 0x25, 0x01, 0x6B}},
        {"read while still triggered", "fault off", kAlarmRead, kAck},
        {"latched again", "", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x0F, 0x25, 0x01, 0xEB}},
        {"alarm gone", "alarm off", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x0B, 0x25, 0x01, 0xE7}},
        {"read", "", kAlarmRead, kAck},
        {"norm", "", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x01, 0x25, 0x01, 0xDD}},
        {"settings written: threshold and clock, mode", "", {0xB5, 0x03, 0x02, 0x20, 0x3A, 0x02, 0x61}, kAck},
        {"new settings", "", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x01, 0x3A, 0x02, 0xF3}},
        {"mode changed on the sensor", "setting 2 03", kPoll22,
         {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x01, 0x3A, 0x03, 0xF4}},
        {"panel work", "", kPanelStart, kAck},
        {"silent meanwhile", "", kPoll22, {}},
        {"panel work ended by command", "", kPanelEnd, kAck},
        {"answers again", "", kPoll22, {0xB5, 0xFE, 0x03, 0x04, 0x31, 0x80, 0x01, 0x3A, 0x03, 0xF4}},
        {"a one-byte settings write is a mirta's", "", {0xB5, 0x03, 0x01, 0x20, 0x31, 0x55}, {}},
    });
}

// Bit 80 of the status means synchronised, so a quiet gulen reports 80 and one that lost
// synchronisation 00. Bit 01 is panel work here, not "switched on" as on a mirta. The beams add up
// through their latches: CE for beam 1, DE once beam 2 has followed, then DA when the live bit 04
// drops. The settings write has its own command, 2F, and carries two bytes.
TEST(SensorModel, GulenReportsBeamsSynchronisationAndPanelWork) {
    run("gulen", {
        {"norm: synchronised", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x80, 0xC3}},
        {"foreign beam (1)", "alarm 1", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xCE, 0x11}},
        {"own beam (2) now, beam 1 latched", "alarm 2", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xDE, 0x21}},
        {"gone, still latched", "alarm off", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xDA, 0x1D}},
        {"read", "", kAlarmRead, kAck},
        {"norm", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x80, 0xC3}},
        {"synchronisation lost", "sync off", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x00, 0x43}},
        {"fault", "sync on;fault on", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x88, 0xCB}},
        {"panel work starts", "fault off", kPanelStart, kAck},
        {"panel work bit", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x81, 0xC4}},
        {"panel work ends", "", kPanelEnd, kAck},
        {"panel work over", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0x80, 0xC3}},
        {"remote test", "", kTest, kAck},
        {"passed: both beams, triggered, test, latched", "", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x05, 0x05, 0x80, 0x80, 0xFA, 0x3D}},
        {"read", "", kAlarmRead, kAck},
        {"settings written", "", {0xB5, 0x03, 0x02, 0x2F, 0x16, 0x07, 0x51}, kAck},
        {"new settings and levels", "level 40 C0", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x05, 0x33, 0x16, 0x07, 0x40, 0xC0, 0x80, 0xD6}},
        {"the fjorn's poll is not a gulen's", "", kPoll2D, {}},
    });
}

// Two status bytes end the payload: the first keeps latched zones, the second shows live ones.
// Zone 3 gives 4E 40; when zones 1 and 2 take over, the first byte collects all three as DE while
// the second changes to 90. Each zone code is half a byte, so switching zone 2 off turns 55 into
// 95, and switching it on restores its 5. Levels are set in the order 1 2 3 but sent as 3 2 1:
// "level 10 20 30" comes back as 30 20 10.
TEST(SensorModel, PeltaReportsZonesAndItsRemoteTest) {
    run("pelta", {
        {"norm: zone codes 5, levels of zones 3 2 1", "", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x00, 0x00, 0x15}},
        {"zone 3", "alarm 3", kPoll2E, {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x4E, 0x40, 0xA3}},
        {"zones 1 and 2 now, zone 3 latched", "alarm 1 2", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0xDE, 0x90, 0x83}},
        {"read", "alarm off", kAlarmRead, kAck},
        {"norm", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x00, 0x00, 0x15}},
        {"zones 1 and 2 alone", "alarm 1 2", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x9E, 0x90, 0x43}},
        {"read", "alarm off", kAlarmRead, kAck},
        {"zone 2 switched off", "zone 2 off", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x95, 0x05, 0x80, 0x80, 0x80, 0x00, 0x00, 0x55}},
        {"a switched-off zone does not trigger", "alarm on", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x95, 0x05, 0x80, 0x80, 0x80, 0xCE, 0xC0, 0xE3}},
        {"read", "alarm off", kAlarmRead, kAck},
        {"zone 2 on again with its code", "zone 2 on", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x00, 0x00, 0x15}},
        {"remote test", "", kTest, kAck},
        {"test in progress, every zone, triggered, latched", "", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0xFA, 0x00, 0x0F}},
        {"read", "", kAlarmRead, kAck},
        {"a test the sensor runs itself, failing: in progress only", "dk fail;dk now", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x55, 0x05, 0x80, 0x80, 0x80, 0x20, 0x00, 0x35}},
        {"read", "", kAlarmRead, kAck},
        {"zones written: 3 and 2, then 1 and the further setting", "",
         {0xB5, 0x03, 0x02, 0x2F, 0x16, 0x07, 0x51}, kAck},
        {"new codes and levels", "level 10 20 30", kPoll2E,
         {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x16, 0x07, 0x30, 0x20, 0x10, 0x00, 0x00, 0xB8}},
        {"panel work is no pelta's: acknowledged, nothing changes", "", kPanelStart, kAck},
        {"answers", "", kPoll2E, {0xB5, 0xFE, 0x03, 0x07, 0x33, 0x16, 0x07, 0x30, 0x20, 0x10, 0x00, 0x00, 0xB8}},
    });
}

// A scripted reply still comes first, the line's faults apply to the model's answers, a broadcast
// is answered only when the device answers broadcasts, and "kind none" leaves the script alone.
TEST(SensorModel, KeepsTheScriptedBehaviour) {
    // Address FF reaches the devices that answer broadcasts. The sum wraps: FF + 00 + 22 = 121,
    // sent as 21.
    const Bytes broadcastPoll = {0xB5, 0xFF, 0x00, 0x22, 0x21};
    // The reply to a broadcast is this same frame: the device answers with its own address 03, not
    // with FF.
    const Bytes norm = {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xBB};
    // The scripted reply to command 21 takes the place of the test, so the next poll shows a plain
    // 01 status. "noise" without bytes clears the noise set before it; this shows once the device
    // is no longer silent, as that reply starts straight with B5.
    run("mirta", {
        {"a script reply wins", "reply 21 31 12 80 0B", kTest, {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x12, 0x80, 0x0B, 0xD2}},
        {"so the model started no test", "", kPoll22, norm},
        {"no broadcast", "", broadcastPoll, {}},
        {"broadcasts on", "broadcast on", broadcastPoll, norm},
        {"the second sum form", "broadcast off;sumform noaddr", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xB9}},
        {"noise before the frame", "sumform full;noise 00", kPoll22,
         {0x00, 0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xBB}},
        {"silent", "noise;silent", kPoll22, {}},
        {"a silent sensor does not hear the alarm read either", "alarm on;alarm off", kAlarmRead, {}},
        {"back: the alarm is still latched", "silent off", kPoll22,
         {0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x0B, 0xC5}},
        {"no kind: only the script and acknowledgements", "kind none", kPoll22, kAck},
    });
}
// clang-format on

TEST(SensorModel, RefusesSettingsTheKindDoesNotHave) {
    // A refusal is expected for a missing or unknown word, a number out of range, a wrong count of
    // values, or a setting that belongs to another kind. "alarm 1 4" is refused on a pelta
    // although zone 1 exists.
    struct Row {
        const char* kind;  // "" : no kind yet
        const char* setting;
    };
    const Row rows[] = {
        {"", "alarm on"},          {"", "kind"},
        {"", "kind sonar"},        {"mirta", "alarm 1"},
        {"mirta", "alarm"},        {"mirta", "alarm maybe"},
        {"mirta", "setting 2 10"}, {"mirta", "setting 1 100"},
        {"mirta", "level 10 20"},  {"mirta", "level G0"},
        {"mirta", "clock ext"},    {"mirta", "sync off"},
        {"mirta", "zone 1 off"},   {"mirta", "dk maybe"},
        {"mirta", "dk delay -1"},  {"mirta", "switched"},
        {"fjorn", "alarm 3"},      {"fjorn", "tamper on"},
        {"gulen", "alarm 0"},      {"gulen", "switched off"},
        {"gulen", "level 10"},     {"pelta", "fault on"},
        {"pelta", "panel on"},     {"pelta", "zone 4 off"},
        {"pelta", "zone 1 10"},    {"pelta", "alarm 1 4"},
        {"mirtac", "clock slow"},  {"mirtac", "tamper on"},
    };
    for (const Row& r : rows) {
        // A new line for each row, so no kind or setting from an earlier row decides the result.
        KavoLine line;
        if (*r.kind) {
            // The kind itself must be accepted first; otherwise the setting could be refused for
            // want of a kind and the row would prove nothing.
            ASSERT_FALSE(line.device(Words(std::string("3 kind ") + r.kind)));
        }
        // Checks that there is an error, not how it is worded.
        EXPECT_TRUE(line.device(Words(std::string("3 ") + r.setting)).has_value()) << r.kind << ": " << r.setting;
    }
}

// ---- the multi-input units (unit.h) -------------------------------------------------------------

namespace {

// A reply of device 3: B5 FE 03 n code payload sum.
Bytes FromUnit(uint8_t code, Bytes payload) {
    // The length byte counts the payload alone, without the code or the sum. Because the frame is
    // built here, the unit tables can list just code and payload.
    Bytes b{0xB5, 0xFE, 0x03, static_cast<uint8_t>(payload.size()), code};
    for (const uint8_t x : payload)
        b.push_back(x);
    unsigned sum = 0;
    // Starts at 1 because B5 is not part of the sum. For code 41 with payload 00 F0 00 the total
    // is FE + 03 + 03 + 41 + F0 = 235, so the frame ends in 35.
    for (std::size_t i = 1; i < b.size(); ++i)
        sum += b[i];
    b.push_back(static_cast<uint8_t>(sum));
    return b;
}
// Asks a brisa for its extended reply, which has code 32 instead of the 33 of its normal state
// reply.
const Bytes kPoll2A = {0xB5, 0x03, 0x00, 0x2A, 0x2D};
// Switches a concentrator's inputs: the high half of m has one bit for each, from 10 for input 1
// to 80 for input 4, so 30 leaves inputs 1 and 2 on. The cast keeps the low byte of the sum: F0
// gives 114, sent as 14.
Bytes Mask(uint8_t m) {
    return {0xB5, 0x03, 0x01, 0x20, m, static_cast<uint8_t>(0x03 + 0x01 + 0x20 + m)};
}

}  // namespace

// clang-format off
TEST(UnitModel, ConcentratorInputsMaskAndRemoteTest) {
    // Alarms are not latched here: the first payload byte follows the live inputs, and its bits
    // for inputs that are off stay clear, so "alarm 1 3" under mask 30 shows 01. The second byte
    // is the mask. A remote test passes two polls as running, and the third carries the report 71
    // for input 1. The reply to the second Mask(0xF0) still shows 30, the mask from before that
    // write.
    run("concentrator", {
        {"four inputs on, quiet", "", kPoll22, FromUnit(0x41, {0x00, 0xF0, 0x00})},
        {"input 2 triggered, fault", "alarm 2;fault on", kPoll22, FromUnit(0x41, {0x22, 0xF0, 0x00})},
        {"the alarm follows the live input", "alarm off;fault off", kPoll22, FromUnit(0x41, {0x00, 0xF0, 0x00})},
        {"mask: inputs 1 and 2 on", "", Mask(0x30), kAck},
        {"inputs 3 and 4 off; an alarm of an input off is not shown", "alarm 1 3", kPoll22,
         FromUnit(0x41, {0x01, 0x30, 0x00})},
        {"remote test asked", "alarm off;dk pass 1", kTest, kAck},
        {"running", "", kPoll22, FromUnit(0x41, {0x00, 0x30, 0x00})},
        {"running", "", kPoll22, FromUnit(0x41, {0x00, 0x30, 0x00})},
        {"report: input 1 answered", "", kPoll22, FromUnit(0x41, {0x00, 0x30, 0x71})},
        {"the report is read", "", kAlarmRead, kAck},
        {"quiet again", "", kPoll22, FromUnit(0x41, {0x00, 0x30, 0x00})},
        {"a mask ignored", "mask ignore", Mask(0xF0), {}},
        {"a mask answered with the state reply", "mask state", Mask(0xF0), FromUnit(0x41, {0x00, 0x30, 0x00})},
        {"inputs switched at the unit", "switched 4", kPoll22, FromUnit(0x41, {0x00, 0x80, 0x00})},
        {"another kind's poll", "", kPoll2E, {}},
    });
}

// The third payload byte holds the report. Alarm 3 gives 34, where 04 stands for input 3, and it
// outlasts "alarm off" until it is read. With "dk polls 2" the test covers two polls: the first
// shows 72 as input 2 answers, the second 40 because the answer has been read, and the third is
// quiet again.
TEST(UnitModel, HodanReportsAlarmsModeAndItsRemoteTest) {
    run("hodan", {
        {"quiet", "", kPoll22, FromUnit(0x41, {0x00, 0x00, 0x00})},
        {"mode on, fault", "mode on;fault on", kPoll22, FromUnit(0x41, {0xA0, 0x00, 0x00})},
        {"alarm report of input 3, kept until read", "mode off;fault off;alarm 3;alarm off", kPoll22,
         FromUnit(0x41, {0x00, 0x00, 0x34})},
        {"the alarm is read", "", kAlarmRead, kAck},
        {"quiet", "", kPoll22, FromUnit(0x41, {0x00, 0x00, 0x00})},
        {"alarm-fault of inputs 1 and 4", "alarmfault 1 4", kPoll22, FromUnit(0x41, {0x00, 0x90, 0x00})},
        {"fault report", "alarmfault off;faultreport on", kPoll22, FromUnit(0x41, {0x00, 0x00, 0xA0})},
        {"read", "", kAlarmRead, kAck},
        {"remote test asked", "dk pass 2;dk polls 2", kTest, kAck},
        {"running, input 2 answers", "", kPoll22, FromUnit(0x41, {0x00, 0x00, 0x72})},
        {"the answer is read", "", kAlarmRead, kAck},
        {"still running, answered once", "", kPoll22, FromUnit(0x41, {0x00, 0x00, 0x40})},
        {"over", "", kPoll22, FromUnit(0x41, {0x00, 0x00, 0x00})},
    });
}

// Elements 1 and 2 report in the first payload byte as 02 and 08, elements 3 and 4 in the second
// as 20 and 80; element faults use the low bits of the second, 04 for element 3. An alarm read
// clears latched elements but not faults. The latch of element 1 set before the extended reply
// survives into the running test, and the test report 28 80 then replaces it without a read.
TEST(UnitModel, BrisaElementsDirectionsAndTheExtendedReply) {
    // The state bytes for element 1: triggered, faulty, and with its direction bit set.
    Bytes extended{0x02, 0x01, 0x01};
    // The other 25 bytes run from 43 to 5B, each being 40 plus its index, so a shifted or missing
    // byte shows up at once.
    for (uint8_t i = 3; i < 28; ++i)
        extended.push_back(static_cast<uint8_t>(0x40 + i));
    run("brisa", {
        {"quiet", "", kPoll2E, FromUnit(0x33, {0x00, 0x00, 0x00})},
        {"elements 1 and 4 triggered, kept until read", "alarm 1 4;alarm off", kPoll2E,
         FromUnit(0x33, {0x02, 0x80, 0x00})},
        {"read", "", kAlarmRead, kAck},
        {"element 2 and 3 with direction bits", "alarm 2 3;direction 2", kPoll2E, FromUnit(0x33, {0x08, 0x20, 0x02})},
        {"faults: unit, supply, element 3", "alarm off;direction off;fault on;supply on;elementfault 3", kAlarmRead,
         kAck},
        {"shown", "", kPoll2E, FromUnit(0x33, {0xC0, 0x04, 0x00})},
        {"extended reply: 28 bytes", "fault off;supply off;elementfault 1;alarm 1;direction 1", kPoll2A,
         FromUnit(0x32, extended)},
        {"remote test asked", "alarm off;elementfault off;direction off;dk pass 2 4;dk polls 1", kTest, kAck},
        {"the element 1 latch is kept", "", kPoll2E, FromUnit(0x33, {0x02, 0x00, 0x00})},
        {"report: elements 2 and 4 answered", "", kPoll2E, FromUnit(0x33, {0x28, 0x80, 0x00})},
        {"read", "", kAlarmRead, kAck},
        {"quiet", "", kPoll2E, FromUnit(0x33, {0x00, 0x00, 0x00})},
    });
}
// clang-format on

TEST(UnitModel, SettingsOfAnotherKindAreRefused) {
    // The same device changes from a unit to a sensor, which checks that the newer kind takes over
    // both the choice of settings and the answers.
    KavoLine line;
    ASSERT_FALSE(line.device(Words("3 kind hodan")));
    EXPECT_TRUE(line.device(Words("3 mask take")));
    // Refused because the inputs of a hodan end at 4.
    EXPECT_TRUE(line.device(Words("3 alarm 5")));
    ASSERT_FALSE(line.device(Words("3 kind mirta")));  // a sensor again
    EXPECT_TRUE(line.device(Words("3 mode on")));
    Recorder out;
    line.onBytes(kPoll22, out);
    // Code 31 and the untouched mirta payload show that the sensor model answers, with nothing
    // left over from the hodan or the refused settings.
    EXPECT_EQ(wire::Hex(out.sent), wire::Hex(Bytes{0xB5, 0xFE, 0x03, 0x03, 0x31, 0x05, 0x80, 0x01, 0xBB}));
}
