/*
 * Turns the pending level into a looped wave or a beep on each Play call, and works out when the
 * daily shift falls due.
 */
#include "server/shift/alarmsound.h"

#include "common/sound.h"

#include <cmath>

namespace kavox::shift {

namespace {
constexpr double kMinutesPerDay = 24.0 * 60.0;
}  // namespace

void AlarmSound::Play(int soundType, const SoundFiles& files) {
    if (SoundLevel < kSoundAlarm || SoundLevel > kSoundFault) return;
    Sound& sound = GetSound();
    if (soundType == kSoundTypeWave) {
        // With loopLevel_ at none, as after Reset, there is no earlier loop to stop.
        if (loopLevel_ != kSoundNone && loopLevel_ != SoundLevel) sound.stopAll();
        loopLevel_ = SoundLevel;
        const std::string& file = SoundLevel == kSoundAlarm     ? files.AlarmWavePath
                                  : SoundLevel == kSoundSpecial ? files.RingWavePath
                                                                : files.Alarm2WavePath;
        sound.playLooped(file);
    } else if (soundType == kSoundTypeSpeaker) {
        sound.beep(SoundLevel == kSoundAlarm ? kAlarmBeepHz : kOtherBeepHz, kBeepMs);
    }
}

void AlarmSound::Reset() {
    SoundLevel = kSoundNone;
    loopLevel_ = kSoundNone;
    GetSound().stopAll();
}

bool AutoNewShiftDue(double now, double& next, int hour, int minute) {
    if (!(now > next)) return false;
    // Counted from now, not from the old next, so several missed days give one shift: now 100.4
    // with 8:30 gives 101 + 510/1440, about 101.354.
    next = std::floor(now) + 1.0 + (hour * 60 + minute) / kMinutesPerDay;
    return true;
}

}  // namespace kavox::shift
