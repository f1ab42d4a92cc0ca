// The tick of a Kavo line, the plain-sensor decoders and the send step, over a scripted line and
// a fake clock. Every reply is built from the wire description (polltestbed.h), never by the
// server's codec.
#include "polltestbed.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"

#include <algorithm>

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;

namespace {

int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

struct PollLine : PollTestbed {
    // One device, its first (quiet) reply decoded, then reply decoded: returns nothing; the
    // caller looks at the record, the events and the wire.
    // A reply is queued when its request is written, so on a line of one device a new reply is
    // read at the second tick after it is set.
    void quietThen(int addr, const Bytes& quiet, const Bytes& reply) {
        devices.state[addr] = quiet;
        tick();  // sends the first poll
        devices.state[addr] = reply;
        tick();  // reads the quiet reply
        devices.seen.clear();
        tick();  // reads reply
    }
    // A Kavo-Mirta alone on the line at addr, polled into norm.
    void quietSensor(int addr);
    // The next reply of a device alone on the line, read once (the one before is read once more).
    void next(int addr, const Bytes& reply) {
        devices.state[addr] = reply;
        tick();
        tick();
    }
};

// Reply bytes of the plain sensors, by kind: kinds 0 and 2 and 111 answer 0x31, Gulen and Pelta
// 0x33; the payload layouts are in the decoders' file heads.
Bytes Mirta(uint8_t addr, uint8_t settings, uint8_t status) { return Reply(addr, 0x31, {settings, 0x80, status}); }
Bytes MirtaC(uint8_t addr, uint8_t status, uint8_t b7 = 0x12, uint8_t b8 = 0x01) {
    return Reply(addr, 0x31, {0x40, status, b7, b8});
}
Bytes Gulen(uint8_t addr, uint8_t status, uint8_t b5 = 0x05, uint8_t b6 = 0x06) {
    return Reply(addr, 0x33, {b5, b6, 0x20, 0x30, status});
}
Bytes Pelta(uint8_t addr, uint8_t status, uint8_t b5 = 0x55, uint8_t b6 = 0x05) {
    return Reply(addr, 0x33, {b5, b6, 0x10, 0x20, 0x30, status, 0x00});
}

void PollLine::quietSensor(int addr) {
    addDevice(addr, 0, ObjectType::KavoMirta);
    start();
    devices.state[addr] = Mirta(static_cast<uint8_t>(addr), 0x12, 0x01);
    tick();
    tick();
}

}  // namespace

// The example of the wire description: a plain sensor, on, settings 0x12, level 0x80, status 1.
TEST_F(PollLine, WireExampleOfAQuietSensorGivesNormWithEvent1) {
    addDevice(5, 0, ObjectType::KavoMirta);
    start(4800);
    devices.state[5] = {0xB5, 0xFE, 0x05, 0x03, 0x31, 0x12, 0x80, 0x01, 0xCA};
    EXPECT_EQ(tick(), 50);
    tick();
    EXPECT_EQ(dev(5).State[0], EventCode::Norm);
    EXPECT_EQ(dev(5).LevelRaw, 0x80);
    ASSERT_EQ(events.codes(), std::vector<int>{EventCode::Norm});
    EXPECT_TRUE(events.events[0].pushed);
    EXPECT_EQ(events.events[0].args.devType, ObjectType::KavoMirta);
    EXPECT_EQ(events.events[0].args.num1, 5);
    EXPECT_EQ(events.events[0].args.opFn, "Петров");
    EXPECT_EQ(imageState(5), EventCode::Norm);
    EXPECT_EQ(console.pictures[dev(5).NodeIndex[0]], kavox::poll::picture::kNorm);
    // At 4800 Bd every addressed request is woken: FF FF FF, then B5 05 00 22 27.
    ASSERT_GE(script.writes.size(), 2u);
    EXPECT_EQ(script.writes[0].bytes, (Bytes{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(script.writes[1].bytes, (Bytes{0xB5, 0x05, 0x00, 0x22, 0x27}));
}

TEST_F(PollLine, FirstReplyRaisesNo22AndTwoChangedSettingsGiveTwo22Events) {
    addDevice(3, 0, ObjectType::KavoMirta);
    start();
    // Settings 0x12: threshold 2, the one-bit setting 1. Then 0x03: threshold 3, one-bit 0.
    quietThen(3, Mirta(3, 0x12, 0x01), Mirta(3, 0x03, 0x01));
    EXPECT_EQ(events.codes(),
              (std::vector<int>{EventCode::Norm, EventCode::AlarmConfigChanged, EventCode::AlarmConfigChanged}));
    EXPECT_FALSE(events.events[1].pushed);  // recorded by the decoder, not pushed
    EXPECT_EQ(dev(3).LastStatus[1], 3);
    EXPECT_EQ(dev(3).LastStatus[0], 0);
    // The state rules of the same reply replace 22 by norm: the engine sees no change.
    EXPECT_EQ(dev(3).State[0], EventCode::Norm);
    EXPECT_EQ(imageState(3), EventCode::Norm);
}

TEST_F(PollLine, SettingChangeOutOfControlRaisesNothing) {
    addDevice(3, 0, ObjectType::KavoMirta);
    dev(3).Controlled[0] = false;
    start();
    quietThen(3, Mirta(3, 0x12, 0x01), Mirta(3, 0x13, 0x01));
    EXPECT_EQ(events.codes(), std::vector<int>{});
    EXPECT_EQ(imageState(3), kavox::poll::kNotControlledImageValue);
    EXPECT_EQ(console.pictures[dev(3).NodeIndex[0]], kavox::poll::picture::kNormOff);
}

// Decoding of every plain-sensor kind: the state after a quiet reply and one further reply, and
// whether the latched alarm was acknowledged (0x24 to the sensor).
TEST_F(PollLine, StateRulesOfThePlainSensors) {
    struct Case {
        const char* what;
        int kind, type;
        Bytes quiet, reply;
        int state;
        bool acked;
    };
    const uint8_t a = 7;
    const Case cases[] = {
        {"Mirta alarm", 0, ObjectType::KavoMirta, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x0B), 20, true},
        {"Mirta tamper", 0, ObjectType::KavoMirta, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x89), 21, true},
        {"Mirta fault", 0, ObjectType::KavoMirta, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x09), 12, true},
        {"Mirta off", 0, ObjectType::KavoMirta, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x00), 100, false},
        {"Fjorn both beams", 2, ObjectType::Fjorn, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0xCB), 20, true},
        {"Fjorn beam 1", 2, ObjectType::Fjorn, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x4B), 23, true},
        {"Fjorn beam 2", 2, ObjectType::Fjorn, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x8B), 24, true},
        {"Fjorn no beam", 2, ObjectType::Fjorn, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x0B), 1, true},
        {"Fjorn bit 7 untriggered", 2, ObjectType::Fjorn, Mirta(a, 0x12, 0x01), Mirta(a, 0x12, 0x89), 1, true},
        {"Mirta-C low level", 111, ObjectType::KavoMirtaC, MirtaC(a, 0x01), MirtaC(a, 0x81), 12, false},
        {"Mirta-C alarm", 111, ObjectType::KavoMirtaC, MirtaC(a, 0x01), MirtaC(a, 0x0B), 20, true},
        {"Gulen both beams", 3, ObjectType::Gulen, Gulen(a, 0x80), Gulen(a, 0xDA), 20, true},
        {"Gulen foreign beam", 3, ObjectType::Gulen, Gulen(a, 0x80), Gulen(a, 0xCA), 23, true},
        {"Gulen own beam", 3, ObjectType::Gulen, Gulen(a, 0x80), Gulen(a, 0x9A), 24, true},
        {"Gulen alarm output", 3, ObjectType::Gulen, Gulen(a, 0x80), Gulen(a, 0x84), 20, false},
        {"Gulen fault", 3, ObjectType::Gulen, Gulen(a, 0x80), Gulen(a, 0x88), 12, true},
        {"Pelta zones 1 and 2", 5, ObjectType::Pelta, Pelta(a, 0x00), Pelta(a, 0x98), 20, true},
        {"Pelta zone 1", 5, ObjectType::Pelta, Pelta(a, 0x00), Pelta(a, 0x88), 23, true},
        {"Pelta zone 2", 5, ObjectType::Pelta, Pelta(a, 0x00), Pelta(a, 0x18), 24, true},
        {"Pelta zone 3", 5, ObjectType::Pelta, Pelta(a, 0x00), Pelta(a, 0x48), 27, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        addDevice(a, c.kind, c.type);
        if (c.kind == 3 || c.kind == 5) devices.statePoll[a] = 0x2E;
        if (c.kind == 2) devices.statePoll[a] = 0x2D;
        start();
        quietThen(a, c.quiet, c.reply);
        EXPECT_EQ(dev(a).State[0], c.state);
        EXPECT_EQ(count(devices.commandsTo(a), 0x24) > 0, c.acked);
        EXPECT_EQ(dev(a).Command, kavox::poll::command::kNone);
        EXPECT_EQ(imageState(a), c.state);
        if (c.state >= 20 && c.state < 30) {
            EXPECT_TRUE(alarmFlag);
            EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundAlarm);
            EXPECT_EQ(events.codes().back(), c.state);
        }
        alarmFlag = false;
    }
}

TEST_F(PollLine, SwitchedOffThenOnThenDecodedInFull) {
    addDevice(4, 0, ObjectType::KavoMirta);
    start();
    quietThen(4, Mirta(4, 0x12, 0x01), Mirta(4, 0x12, 0x00));
    EXPECT_EQ(dev(4).State[0], EventCode::Off);
    next(4, Mirta(4, 0x12, 0x0B));  // on, with the alarm bits
    EXPECT_EQ(dev(4).State[0], EventCode::On);  // the alarm bits are not looked at yet
    tick();
    EXPECT_EQ(dev(4).State[0], EventCode::AlarmTriggered);
    EXPECT_EQ(events.codes(), (std::vector<int>{1, 100, 101, 20}));
}

TEST_F(PollLine, MirtaCExternalClockChangeRaises25WithItsImageEntry) {
    addDevice(6, 111, ObjectType::KavoMirtaC);
    start();
    quietThen(6, MirtaC(6, 0x01), MirtaC(6, 0x41));
    const auto codes = events.codes();
    ASSERT_EQ(count(codes, EventCode::AlarmTamperOrSync), 1);
    EXPECT_EQ(dev(6).LastExtra, 1);
    EXPECT_EQ(dev(6).State[0], EventCode::Norm);  // replaced by the state rules
}

TEST_F(PollLine, GulenPanelWorkAndSynchronisation) {
    addDevice(2, 3, ObjectType::Gulen);
    devices.statePoll[2] = 0x2E;
    start();
    // Panel work rises while a threshold changes: event 30, no 22.
    quietThen(2, Gulen(2, 0x80), Gulen(2, 0x81, 0x07));
    EXPECT_EQ(events.codes(), (std::vector<int>{1, 30, 30}));  // the decoder's and the engine's record
    EXPECT_EQ(dev(2).State[0], EventCode::PanelWork);
    // Panel work ends, then the synchronisation is lost and comes back.
    // (A lost synchronisation shows 16 only until the state rules of the same reply decide.)
    events.events.clear();
    next(2, Gulen(2, 0x80, 0x07));
    next(2, Gulen(2, 0x00, 0x07));
    next(2, Gulen(2, 0x80, 0x07));
    EXPECT_EQ(events.codes(), (std::vector<int>{31, 1, 16, 142}));
}

TEST_F(PollLine, GulenForeignBeamModeTwoNeverPassesItsRemoteTest) {
    addDevice(2, 3, ObjectType::Gulen);
    devices.statePoll[2] = 0x2E;
    start();
    // Mode 2 (byte 5 bits 4-5), remote-test answer with every beam triggered.
    quietThen(2, Gulen(2, 0x80, 0x25), Gulen(2, 0x80, 0x25));
    dev(2).DkRequested = true;
    dev(2).DkTries = 2;
    dev(2).DkStage = 1;  // its one repeat is used up
    devices.state[2] = Gulen(2, 0xFA, 0x25);
    bool passed = false;
    for (int i = 0; i < 6 && dev(2).State[0] != EventCode::RemoteTestFailed; ++i) {
        tick();
        passed = passed || dev(2).State[0] == EventCode::RemoteTestDone;
    }
    EXPECT_FALSE(passed);
    EXPECT_EQ(dev(2).State[0], EventCode::RemoteTestFailed);
    EXPECT_EQ(events.codes().back(), EventCode::RemoteTestFailed);
}

// A Pelta on a line of three polled devices opens its own remote-test window of 6400 / (50 x 3)
// = 42 polls when it reports a test in progress without a request: its 43rd such reply fails it.
TEST_F(PollLine, PeltaWithThreeDevicesCountsFortyTwoPolls) {
    addDevice(1, 0, ObjectType::KavoMirta);
    addDevice(2, 0, ObjectType::KavoMirta);
    addDevice(9, 5, ObjectType::Pelta);
    devices.statePoll[9] = 0x2E;
    devices.state[1] = Mirta(1, 0x12, 0x01);
    devices.state[2] = Mirta(2, 0x12, 0x01);
    devices.state[9] = Pelta(9, 0x00);
    start();
    passes(2);  // the last tick sent to the Pelta
    devices.state[9] = Pelta(9, 0x20);  // remote test in progress, nothing triggered
    passes(1);  // its next request gets the test reply
    tick();     // which is read here
    EXPECT_TRUE(dev(9).DkRequested);
    EXPECT_EQ(dev(9).DkTries, 41);  // 42, this reply counted
    for (int i = 2; i <= 42; ++i)
        passes(1);  // one Pelta reply per pass
    EXPECT_EQ(dev(9).DkTries, 0);
    EXPECT_TRUE(dev(9).DkRequested);
    EXPECT_EQ(dev(9).DkStage, 0);
    passes(1);  // the 43rd: not done; the one repeat of a failed test is asked for
    EXPECT_FALSE(dev(9).DkRequested);
    EXPECT_EQ(dev(9).DkStage, 1);
    EXPECT_EQ(dev(9).Command, kavox::poll::command::kRemoteTest);
}

TEST_F(PollLine, PeltaZonesSwitchedOffAndOn) {
    addDevice(9, 5, ObjectType::Pelta);
    devices.statePoll[9] = 0x2E;
    start();
    // Zone 2 code 5 -> 9 (off), zone 3 code 5 -> 6 (no event).
    quietThen(9, Pelta(9, 0x00), Pelta(9, 0x00, 0x96));
    EXPECT_EQ(events.codes(), (std::vector<int>{1, EventCode::Zone2Off}));
    next(9, Pelta(9, 0x00, 0x56));
    EXPECT_EQ(events.codes().back(), EventCode::Zone2On);
    // Every zone off and a remote-test answer: norm at once and event 160.
    next(9, Pelta(9, 0x20, 0x99, 0x09));
    EXPECT_EQ(dev(9).State[0], EventCode::Norm);
    EXPECT_FALSE(dev(9).DkRequested);
    EXPECT_EQ(count(events.codes(), EventCode::RemoteTestAllZonesOff), 1);
}

TEST_F(PollLine, PollOrderWithGapsAndWrap) {
    for (int a : {2, 5, 9}) {
        addDevice(a, 0, ObjectType::KavoMirta);
        devices.state[a] = Mirta(static_cast<uint8_t>(a), 0x12, 0x01);
    }
    start();
    tick();
    ASSERT_EQ(devices.seen.size(), 1u);  // the first tick only sends, to address 2
    EXPECT_EQ(devices.seen[0].addr, 2);
    for (int i = 0; i < 6; ++i)
        tick();
    std::vector<int> order;
    for (const auto& r : devices.seen)
        order.push_back(r.addr);
    EXPECT_EQ(order, (std::vector<int>{2, 5, 9, 2, 5, 9, 2}));
    for (int a : {2, 5, 9})
        EXPECT_EQ(dev(a).State[0], EventCode::Norm);
}

TEST_F(PollLine, FullLineWrapsAfterAddress101) {
    for (int a = 1; a <= 101; ++a)
        addDevice(a, 0, ObjectType::KavoMirta);
    start();
    for (int i = 0; i < 103; ++i)
        tick();
    ASSERT_EQ(devices.seen.size(), 103u);
    EXPECT_EQ(devices.seen[100].addr, 101);
    EXPECT_EQ(devices.seen[101].addr, 1);
    EXPECT_EQ(devices.seen[102].addr, 2);
}

// Link loss at the 22nd failed poll in a row with KavoNoAnswerTicks 20, and the link's return.
TEST_F(PollLine, LinkLostAtThe22ndSilentPollAndBack) {
    quietSensor(3);
    ASSERT_EQ(dev(3).State[0], EventCode::Norm);
    devices.silent.insert(3);
    tick();  // reads the reply already on its way
    for (int i = 1; i <= 21; ++i)
        tick();
    EXPECT_EQ(dev(3).State[0], EventCode::Norm);
    EXPECT_EQ(dev(3).MissCount, 21);
    tick();  // the 22nd
    EXPECT_EQ(dev(3).State[0], EventCode::NoLink);
    EXPECT_EQ(events.codes().back(), EventCode::NoLink);
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundFault);
    EXPECT_EQ(console.pictures[dev(3).NodeIndex[0]], kavox::poll::picture::kNoLink);
    EXPECT_EQ(imageState(3), EventCode::NoLink);
    devices.silent.clear();
    tick();  // sends; the reply comes at the next tick
    tick();
    EXPECT_EQ(dev(3).State[0], EventCode::Norm);
    EXPECT_EQ(events.codes().back(), EventCode::Norm);
}

TEST_F(PollLine, SensorInPanelWorkIsNeverLost) {
    quietSensor(3);
    dev(3).Command = kavox::poll::command::kPultStart;
    tick();  // sends 0x27
    devices.silent.insert(3);
    tick();  // reads its acknowledgement: panel work
    EXPECT_EQ(dev(3).State[0], EventCode::PanelWork);
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_EQ(dev(3).State[0], EventCode::PanelWork);
    // The next decoded reply ends it: event 31, and the state from the status bits.
    devices.silent.clear();
    events.events.clear();
    tick();
    tick();
    EXPECT_EQ(events.codes(), (std::vector<int>{31, 1}));
}

TEST_F(PollLine, AcknowledgementNeverCallsTheEngine) {
    addDevice(3, 0, ObjectType::KavoMirta);
    start();
    dev(3).State[0] = dev(3).PrevState[0] = EventCode::NoLink;
    dev(3).Command = kavox::poll::command::kOff;
    tick();  // sends 0x25
    tick();  // reads the acknowledgement
    EXPECT_EQ(dev(3).Command, kavox::poll::command::kNone);
    EXPECT_EQ(dev(3).MissCount, 0);
    EXPECT_EQ(imageState(3), 0);  // no engine pass wrote the image
    EXPECT_TRUE(events.events.empty());
}

TEST_F(PollLine, MirtaReplyOfTheMirtaCFormCountsAsFailedPoll) {
    addDevice(3, 0, ObjectType::KavoMirta);
    start();
    devices.state[3] = MirtaC(3, 0x01);
    tick();
    tick();
    tick();
    EXPECT_EQ(dev(3).MissCount, 2);
    EXPECT_EQ(dev(3).State[0], 0);
}

TEST_F(PollLine, FailedWriteSlowsTheLineToOneTickASecond) {
    addDevice(29, ObjectType::BodOmbra, ObjectType::BodOmbra);
    start();
    EXPECT_EQ(tick(), 300);
    (*ports)[kLine].Close();
    EXPECT_EQ(tick(), kavox::poll::kFailedWriteIntervalMs);
    (*ports)[kLine].Open(1, 9600);
    EXPECT_EQ(tick(), 300);  // nothing read, the state poll written again
}

TEST_F(PollLine, PeriodicRemoteTestAfter24HoursStaysOutOfTheJournalWhenPassed) {
    addDevice(3, 0, ObjectType::KavoMirta);
    tables.KavoSys->AutoDk = true;
    tables.KavoSys->AutoDkPeriod = 1.0;
    start();
    devices.state[3] = Mirta(3, 0x12, 0x01);
    tick();
    tick();
    devices.seen.clear();
    tick();
    EXPECT_EQ(count(devices.commandsTo(3), 0x21), 0);
    clock.setNow(clock.now() + 1.0001);
    tick();  // position 0 a day later: the test is requested and sent at once
    EXPECT_EQ(count(devices.commandsTo(3), 0x21), 1);
    EXPECT_TRUE(dev(3).DkAuto);
    EXPECT_TRUE(dev(3).DkRequested);
    events.events.clear();
    devices.state[3] = Mirta(3, 0x12, 0x2B);  // alarm, triggered, remote test
    tick();
    tick();
    EXPECT_EQ(dev(3).State[0], EventCode::RemoteTestDone);
    EXPECT_TRUE(events.events.empty());
    EXPECT_FALSE(dev(3).DkAuto);
}

TEST_F(PollLine, FailedRemoteTestIsRepeatedOnce) {
    quietSensor(3);
    dev(3).DkRequested = true;
    dev(3).DkTries = 0;
    tick();  // the countdown fails the test; the repeat shows norm and asks again
    EXPECT_EQ(dev(3).State[0], EventCode::Norm);
    EXPECT_EQ(dev(3).DkStage, 1);
    EXPECT_GE(count(devices.commandsTo(3), 0x21), 1);
    EXPECT_TRUE(dev(3).DkRequested);  // acknowledged
    dev(3).DkTries = 0;
    tick();  // nothing to read after the test's own tries
    tick();
    EXPECT_EQ(dev(3).State[0], EventCode::RemoteTestFailed);
    EXPECT_EQ(events.codes().back(), EventCode::RemoteTestFailed);
}

// A kind 0 sensor that never acknowledges command 37: four passes send it, the fifth gives it up
// with state 13 and event 13 and sends the state poll in the same tick.
TEST_F(PollLine, CommandNeverAcknowledgedGivesUpWithState13) {
    quietSensor(3);
    devices.neverAck.insert(3);
    devices.seen.clear();
    dev(3).Command = kavox::poll::command::kOff;
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(devices.commandsTo(3), (std::vector<int>{0x25, 0x25, 0x25, 0x25}));
    tick();
    EXPECT_EQ(devices.commandsTo(3).back(), 0x22);
    EXPECT_EQ(dev(3).State[0], EventCode::CommandFailed);
    EXPECT_EQ(count(events.codes(), EventCode::CommandFailed), 1);
}

TEST_F(PollLine, AlarmAcknowledgementGoesOutTwiceBeforeTheFirstRead) {
    addDevice(3, 2, ObjectType::Fjorn);
    devices.statePoll[3] = 0x2D;
    start();
    dev(3).Command = kavox::poll::command::kAlarmAck;
    tick();
    EXPECT_EQ(devices.commandsTo(3), (std::vector<int>{0x24, 0x24}));
    EXPECT_EQ(dev(3).Command, kavox::poll::command::kNone);
    // Never acknowledged: the first send and five tries, then dropped silently.
    reset();
    addDevice(3, 2, ObjectType::Fjorn);
    devices.neverAck.insert(3);
    start();
    dev(3).Command = kavox::poll::command::kAlarmAck;
    tick();
    EXPECT_EQ(count(devices.commandsTo(3), 0x24), 6);
    EXPECT_TRUE(events.events.empty());
}

TEST_F(PollLine, SettingsWriteAcknowledgedStoresWhatTheKindKeeps) {
    addDevice(9, 5, ObjectType::Pelta);
    devices.statePoll[9] = 0x2E;
    start();
    dev(9).SetupValues = {1, 2, 3, 4, 5, 6};
    dev(9).Command = kavox::poll::command::kWrite;
    tick();
    ASSERT_EQ(devices.seen.size(), 1u);
    // 2F-b form: data (SetupValues[5] | [4] << 4), ([3] | [1] << 4).
    EXPECT_EQ(devices.seen[0].cmd, 0x2F);
    EXPECT_EQ(devices.seen[0].data, (std::vector<uint8_t>{0x56, 0x24}));
    tick();
    EXPECT_EQ(dev(9).LastStatus[0], 2);
    EXPECT_EQ(dev(9).LastStatus[1], 1);
    EXPECT_EQ(dev(9).LastStatus[2], 3);
    EXPECT_EQ(dev(9).LastStatus[3], -1);
    EXPECT_EQ(dev(9).LastStatus[4], -1);
}

TEST_F(PollLine, PemoBlockInputMaskAndRemoteTestWindow) {
    for (int a : {1, 2, 3}) addDevice(a, 0, ObjectType::KavoMirta);
    addDevice(101, 11, ObjectType::PemoInput);
    start();
    auto& b = dev(101);
    b.State[0] = b.State[3] = EventCode::Off;
    b.SwitchRequest[3] = EventCode::On;
    b.Command = kavox::poll::command::kWrite;
    while (poll->KavoPollPos[kLine] != 2)
        tick();
    devices.seen.clear();
    tick();  // position 3: the block
    ASSERT_FALSE(devices.seen.empty());
    EXPECT_EQ(devices.seen[0].addr, 255);
    EXPECT_EQ(devices.seen[0].cmd, 0x20);
    EXPECT_EQ(devices.seen[0].data, (std::vector<uint8_t>{0xFE}));
    tick();  // reads the acknowledgement of the mask
    EXPECT_EQ(b.Command, kavox::poll::command::kNone);
    EXPECT_EQ(b.SwitchRequest[3], 0);
    // Remote test of a block on a line of 4 devices at 50 ms: 15000 / 200 = 75 polls.
    b.Command = kavox::poll::command::kRemoteTest;
    for (int i = 0; i < 3; ++i)
        tick();  // positions 1, 2, then 3: the block
    EXPECT_EQ(count(devices.commandsTo(255), 0x21), 1);
    EXPECT_EQ(b.DkTries, 75);
}

TEST_F(PollLine, UnitParameterRequestOfAProcessingUnit) {
    addDevice(4, ObjectType::BodBrisa, ObjectType::BodBrisa);
    kavox::tables::SCfgObj unit;
    unit.Type = ObjectType::UnitBrisa;
    unit.Num1 = 4;
    unit.Num2 = 305;
    tree.selected = addChild(dev(4).NodeIndex[0], unit);
    start();
    dev(4).Command = kavox::poll::command::kTwoByte;
    tick();
    ASSERT_EQ(devices.seen.size(), 1u);
    EXPECT_TRUE(devices.seen[0].extended);
    EXPECT_EQ(devices.seen[0].cmd, 0x2F);
    EXPECT_EQ(devices.seen[0].data, (std::vector<uint8_t>{0x86}));
    EXPECT_EQ(dev(4).Command, kavox::poll::command::kNone);
}

// Kinds other than 0 keep a command they never get acknowledged: from the fifth pass on their
// present elements show 13 at every pass and the command keeps going out. A remote test to a
// processing unit is not the poll's to send: it is cleared unsent.
TEST_F(PollLine, OtherKindsKeepSendingAnUnacknowledgedCommand) {
    addDevice(4, 6, ObjectType::HodanUnit);
    dev(4).ElemPresent[2] = true;
    addDevice(9, ObjectType::BodOmbra, ObjectType::BodOmbra);
    devices.state[4] = Reply(4, 0x41, {0x00, 0x00, 0x00});
    devices.stateForAck.insert(4);
    start();
    dev(4).Command = kavox::poll::command::kOff;
    dev(9).Command = kavox::poll::command::kRemoteTest;
    passes(7);
    tick();  // the eighth pass's send: the Hodan's decoder has put its state replies in meanwhile
    EXPECT_EQ(count(devices.commandsTo(4), 0x25), 8);
    EXPECT_EQ(dev(4).Command, kavox::poll::command::kOff);
    EXPECT_EQ(dev(4).State[0], EventCode::CommandFailed);
    EXPECT_EQ(dev(4).State[2], EventCode::CommandFailed);
    EXPECT_EQ(dev(4).State[1], 0);  // not present
    EXPECT_EQ(dev(4).MissCount, 0);  // its state replies are taken
    EXPECT_EQ(dev(9).Command, kavox::poll::command::kNone);
    EXPECT_EQ(count(devices.commandsTo(9), 0x21), 0);
}
