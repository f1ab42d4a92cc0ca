// The alarm sound of the sound timer through a recording sound seam, and the due time of the
// daily new shift, across midnight.
#include "server/shift/alarmsound.h"

#include "common/datetime.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kavox::shift::AlarmSound;
using kavox::shift::AutoNewShiftDue;
using kavox::shift::SoundFiles;

namespace {

const SoundFiles kFiles{"/p/Icons/alarm.wav", "/p/Icons/ringin.wav", "/p/Icons/alarm2.wav"};

class AlarmSoundTest : public ::testing::Test {
protected:
    void SetUp() override { kavox::SetSound(&sound_); }
    void TearDown() override { kavox::SetSound(nullptr); }
    kavox::RecordingSound sound_;
};

double at(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return kavox::EncodeDateTime({y, mo, d, h, mi, s, ms});
}

}  // namespace

TEST_F(AlarmSoundTest, EachLevelAndSoundTypeGivesItsSound) {
    struct Case {
        int level, type;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {"loop /p/Icons/alarm.wav"}},
        {2, 0, {"loop /p/Icons/ringin.wav"}},
        {3, 0, {"loop /p/Icons/alarm2.wav"}},
        {1, 1, {"beep 1000 200"}},
        {2, 1, {"beep 100 200"}},
        {3, 1, {"beep 100 200"}},
        {2, 2, {}},  // any other sound type is silent
        {1, 7, {}},
        {4, 0, {}},  // not a level
    };
    for (const auto& c : cases) {
        sound_.calls.clear();
        AlarmSound s;
        s.SoundLevel = c.level;
        s.Play(c.type, kFiles);
        EXPECT_EQ(sound_.calls, c.calls) << "level " << c.level << " type " << c.type;
    }
}

TEST_F(AlarmSoundTest, ALoopGoesOnUntilTheLevelChangesAndOnlyTheSoundResetEndsIt) {
    AlarmSound s;
    s.SoundLevel = 3;
    s.Play(0, kFiles);
    s.Play(0, kFiles);  // the next tick asks again; the loop that plays goes on
    EXPECT_EQ(sound_.looping, kFiles.Alarm2WavePath);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"loop /p/Icons/alarm2.wav", "loop /p/Icons/alarm2.wav"}));

    // An alarm after the fault: the fault's loop stops and the alarm's starts.
    sound_.calls.clear();
    s.SoundLevel = 1;
    s.Play(0, kFiles);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"stop", "loop /p/Icons/alarm.wav"}));
    EXPECT_EQ(sound_.looping, kFiles.AlarmWavePath);

    // The sound reset: level 0, every sound stopped, the next tick silent.
    sound_.calls.clear();
    s.Reset();
    EXPECT_EQ(s.SoundLevel, 0);
    s.Play(0, kFiles);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(sound_.looping.empty());

    // A new alarm after the reset starts its loop without stopping anything first.
    sound_.calls.clear();
    s.SoundLevel = 1;
    s.Play(0, kFiles);
    EXPECT_EQ(sound_.calls, (std::vector<std::string>{"loop /p/Icons/alarm.wav"}));
}

TEST(AutoNewShift, IsDueOnceThePassedTimeIsBehindAndThenMovesToTheNextDay) {
    struct Case {
        const char* what;
        double now, next;
        int hour, minute;
        bool due;
        double nextAfter;
    };
    const double next0730 = at(2026, 12, 17, 7, 30, 0);
    const double next0005 = at(2026, 12, 18, 0, 5, 0);
    const Case cases[] = {
        {"before", at(2026, 12, 17, 7, 29, 59), next0730, 7, 30, false, next0730},
        {"at the time exactly", next0730, next0730, 7, 30, false, next0730},
        {"half a second after", at(2026, 12, 17, 7, 30, 0, 500), next0730, 7, 30, true, at(2026, 12, 18, 7, 30, 0)},
        {"before midnight", at(2026, 12, 17, 23, 59, 59), next0005, 0, 5, false, next0005},
        {"after midnight", at(2026, 12, 18, 0, 5, 1), next0005, 0, 5, true, at(2026, 12, 19, 0, 5, 0)},
        // A server stopped for days: the next one is due the day after now, not after next.
        {"days late", at(2026, 12, 21, 9, 0, 0), next0730, 7, 30, true, at(2026, 12, 22, 7, 30, 0)},
    };
    for (const auto& c : cases) {
        double next = c.next;
        EXPECT_EQ(AutoNewShiftDue(c.now, next, c.hour, c.minute), c.due) << c.what;
        EXPECT_NEAR(next, c.nextAfter, 1e-9) << c.what;
    }
}
