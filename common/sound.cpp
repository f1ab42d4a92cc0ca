/*
 * Holds the installed player in an atomic pointer, so it can be swapped while another thread
 * fetches it; null selects the static do-nothing player.
 */
#include "sound.h"

#include <atomic>

namespace kavox {

namespace {

class SilentSound : public Sound {
public:
    void playLooped(const std::string&) override {}
    void beep(int, int) override {}
    void stopAll() override {}
};

SilentSound g_silent;
std::atomic<Sound*> g_sound{nullptr};

}  // namespace

Sound& GetSound() {
    Sound* s = g_sound.load();
    return s ? *s : g_silent;
}

void SetSound(Sound* sound) { g_sound.store(sound); }

}  // namespace kavox
