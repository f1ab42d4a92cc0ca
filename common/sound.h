// The sound seam: alarm sounds of the server go through it. The program installs a player over
// the machine's audio output; without one installed nothing is heard (logic tests, tools). Tests
// install a recording fake.
#pragma once

#include <string>

namespace kavox {

// Values of the server's one pending alarm sound (SoundLevel), raised by the lines' state engines.
inline constexpr int kSoundNone = 0;
inline constexpr int kSoundAlarm = 1;    // an alarm
inline constexpr int kSoundSpecial = 2;  // special block-line input mode (guard-tour mark, call)
inline constexpr int kSoundFault = 3;    // loss of link or fault

class Sound {
public:
    virtual ~Sound() = default;
    // Starts the wave file asynchronously and loops it. While a looped sound plays, the call
    // returns at once and that sound goes on (a new sound never cuts into a playing one). A file
    // that cannot be played gives the default sound instead.
    virtual void playLooped(const std::string& wavePath) = 0;
    // A tone of frequencyHz for durationMs, started asynchronously.
    virtual void beep(int frequencyHz, int durationMs) = 0;
    // Stops every sound that plays.
    virtual void stopAll() = 0;
};

// The player in use; SetSound(nullptr) restores the silent one. Not owned.
Sound& GetSound();
void SetSound(Sound* sound);

}  // namespace kavox
