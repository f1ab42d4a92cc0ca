// The alarm sound and the daily new shift, the two things the one-second sound timer does for the
// console.
//
// SoundLevel is the one pending alarm sound of the server: the state engines of every line raise
// it, the button "Звук \"Тревога\"" sets it to 1, and only the sound reset clears it. While it is
// not 0, every tick asks for its sound again; a looped wave that still plays goes on, so the loop
// is continuous. When the level changes, the loop of the old level stops and the new level's
// sound starts (otherwise a fault heard first would keep covering a later alarm).
#pragma once

#include "common/sound.h"

#include <string>

namespace kavox::shift {

// SoundLevel values.
using kavox::kSoundAlarm;
using kavox::kSoundFault;
using kavox::kSoundNone;
using kavox::kSoundSpecial;

// [PARAMS] SoundType values; any other value is silent.
inline constexpr int kSoundTypeWave = 0;
inline constexpr int kSoundTypeSpeaker = 1;

// Tones of the speaker.
inline constexpr int kAlarmBeepHz = 1000;
inline constexpr int kOtherBeepHz = 100;
inline constexpr int kBeepMs = 200;

// The sound files next to the program.
struct SoundFiles {
    std::string AlarmWavePath;   // Icons/alarm.wav, level 1
    std::string RingWavePath;    // Icons/ringin.wav, level 2
    std::string Alarm2WavePath;  // Icons/alarm2.wav, level 3
};

class AlarmSound {
public:
    int SoundLevel = kSoundNone;  // pending alarm sound, 0..3

    // The sound timer's step: the sound of SoundLevel by soundType, through the sound seam.
    void Play(int soundType, const SoundFiles& files);
    // The sound reset: SoundLevel 0 and every sound stopped.
    void Reset();

private:
    int loopLevel_ = kSoundNone;  // level whose looped wave was started last; 0 none
};

// The daily new shift: true when now is past next; next then moves to the day after now at
// hour:minute. now and next are days since 1899-12-30.
bool AutoNewShiftDue(double now, double& next, int hour, int minute);

}  // namespace kavox::shift
