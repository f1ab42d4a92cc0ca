// The line poll over a real port: a simulated Kavo line on a pseudo-terminal whose sensors are the
// simulator's models (they answer from their own state and carry out the commands), the real
// clock, ticks one line interval apart. The main paths: the first state, an alarm, its latched
// alarm read back by the acknowledgement, the loss of link and its return, a command the sensor
// never takes.
#include "pollpty.h"

#include "common/eventcodes.h"
#include "common/objecttypes.h"

#include <algorithm>

using namespace kavox::polltest;
using kavox::EventCode;
using kavox::ObjectType;
using kavox::devsim::kavo::DeviceScript;

namespace {

int count(const std::vector<int>& v, int x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }

}  // namespace

TEST_F(PollPty, FirstStateAlarmAndItsAcknowledgement) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    sensor(8, "gulen", 3, ObjectType::Gulen);
    dev(5).AlarmMsgOn[0] = true;
    sim->start();
    start(4800);

    // First state: norm, recorded and pushed, in the image; the Gulen is asked with 0x2E.
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    ASSERT_GT(ticksUntil(8, EventCode::Norm), 0);
    EXPECT_EQ(count(events.codes(), EventCode::Norm), 2);
    EXPECT_TRUE(events.events.front().pushed);
    EXPECT_EQ(imageState(5), EventCode::Norm);
    EXPECT_GT(count(heardCommands(8), 0x2E), 0);

    // An alarm: event 20 with the pop-up asked, the alarm sound, the alarm flag, the image.
    option(5, "alarm on");
    ASSERT_GT(ticksUntil(5, EventCode::AlarmTriggered), 0);
    const auto& alarm = events.events.back();
    EXPECT_EQ(alarm.args.code, EventCode::AlarmTriggered);
    EXPECT_TRUE(alarm.args.popup);
    EXPECT_TRUE(alarm.pushed);
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundAlarm);
    EXPECT_TRUE(alarmFlag);
    EXPECT_EQ(imageState(5), EventCode::AlarmTriggered);
    EXPECT_EQ(image->ResetFlag, 0);

    // The live alarm ends; the sensor keeps it latched until the program reads it with 0x24,
    // which the poll sends as soon as it decodes the latched alarm, repeating until the sensor
    // acknowledges.
    option(5, "alarm off");
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    EXPECT_GE(count(heardCommands(5), 0x24), 2);  // twice before the first read
    bool latched = true;
    line->editDevice(5, [&](DeviceScript& s) { latched = s.sensor->latchedAlarm != 0; });
    EXPECT_FALSE(latched);
    EXPECT_EQ(events.codes().back(), EventCode::Norm);
}

TEST_F(PollPty, LinkLostAfterTheConfiguredSilentPollsAndBack) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    settings.KavoNoAnswerTicks[kLine] = 20;
    sim->start();
    start();
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    option(5, "silent on");
    const int ticks = ticksUntil(5, EventCode::NoLink);
    // 22 silent polls; the reply to the request already out when the line went silent may
    // still come.
    EXPECT_GE(ticks, 22);
    EXPECT_LE(ticks, 23);
    EXPECT_EQ(events.codes().back(), EventCode::NoLink);
    EXPECT_EQ(poll->SoundLevel, kavox::poll::kSoundFault);
    EXPECT_EQ(imageState(5), EventCode::NoLink);
    option(5, "silent off");
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    EXPECT_EQ(events.codes().back(), EventCode::Norm);
    EXPECT_EQ(imageState(5), EventCode::Norm);
}

TEST_F(PollPty, CommandNeverAcknowledgedEndsInState13) {
    sensor(5, "mirta", 0, ObjectType::KavoMirta);
    sim->start();
    start();
    ASSERT_GT(ticksUntil(5, EventCode::Norm), 0);
    option(5, "ack none");
    line->clearRequests();
    dev(5).Command = kavox::poll::command::kOff;
    bool gaveUp = false;
    for (int i = 0; i < 8 && !gaveUp; ++i) {
        tick();
        gaveUp = dev(5).State[0] == EventCode::CommandFailed;
    }
    EXPECT_TRUE(gaveUp);
    EXPECT_EQ(count(heardCommands(5), 0x25), 4);
    EXPECT_EQ(dev(5).Command, kavox::poll::command::kNone);
    EXPECT_EQ(events.codes().back(), EventCode::CommandFailed);
    bool on = false;
    line->editDevice(5, [&](DeviceScript& s) { on = s.sensor->switchedOn; });
    EXPECT_TRUE(on);  // never carried out
}
