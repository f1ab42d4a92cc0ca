// The sound seam over Qt Multimedia: looped wave files through QSoundEffect, tones generated into
// an audio sink. A machine without an audio output is not an error: the player says so once on
// standard error when it is made, and stays silent. Made after the application object.
#pragma once

#include "common/sound.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <string>

class QAudioSink;
class QBuffer;
class QSoundEffect;

namespace kavox::server {

class QtSound : public kavox::Sound {
public:
    QtSound();
    ~QtSound() override;
    void playLooped(const std::string& wavePath) override;
    void beep(int frequencyHz, int durationMs) override;
    void stopAll() override;

private:
    // True when an audio output exists; the first call without one writes the notice.
    bool haveOutput();

    bool checked_ = false;
    bool output_ = false;
    bool looping_ = false;  // a looped wave was started and not stopped since
    std::string source_;    // the wave file the effect holds
    std::unique_ptr<QSoundEffect> effect_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<QBuffer> tone_;
    QByteArray toneData_;
};

}  // namespace kavox::server
