/*
 * Plays alarm sounds: a wave file looped until stopAll(), or a sine tone computed in memory and
 * played once. Both first ask haveOutput() and do nothing without a device. The loop and the tone
 * have separate players, so a beep leaves a running loop alone, while stopAll() stops both.
 */
#include "server/ui/qtsound.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace kavox::server {

namespace {
constexpr int kToneRateHz = 22050;      // samples per second of a generated tone
constexpr double kToneAmplitude = 0.4;  // of full scale
constexpr int kDefaultSoundHz = 1000;   // a wave file that cannot be played gives this tone
constexpr int kDefaultSoundMs = 200;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

QtSound::QtSound() {
    haveOutput();  // the notice, when there is no output, at start rather than at the first alarm
}
// Defined here, where the Qt classes are complete: the header only forward-declares them, and
// unique_ptr needs the full type to delete its object.
QtSound::~QtSound() = default;

bool QtSound::haveOutput() {
    if (!checked_) {
        checked_ = true;
        output_ = !QMediaDevices::audioOutputs().isEmpty();
        if (!output_) std::fprintf(stderr, "wardcore: no audio output device; alarm sounds are not heard\n");
    }
    return output_;
}

void QtSound::playLooped(const std::string& wavePath) {
    if (!haveOutput()) return;
    if (looping_) return;  // the sound that plays goes on
    const QString file = QString::fromStdString(wavePath);
    // looping_ stays false on this path, so the next call tries the file again.
    if (!QFileInfo(file).isReadable()) {
        beep(kDefaultSoundHz, kDefaultSoundMs);
        return;
    }
    if (!effect_) effect_ = std::make_unique<QSoundEffect>();
    if (source_ != wavePath) {
        effect_->setSource(QUrl::fromLocalFile(file));
        source_ = wavePath;
    }
    effect_->setLoopCount(QSoundEffect::Infinite);
    effect_->play();
    looping_ = true;
}

void QtSound::beep(int frequencyHz, int durationMs) {
    if (!haveOutput() || frequencyHz <= 0 || durationMs <= 0) return;
    QAudioFormat format;
    format.setSampleRate(kToneRateHz);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // For example, 200 ms gives 22050 * 200 / 1000 = 4410 samples, or 8820 bytes.
    const int samples = kToneRateHz * durationMs / 1000;
    toneData_.resize(samples * static_cast<int>(sizeof(int16_t)));
    auto* out = reinterpret_cast<int16_t*>(toneData_.data());
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(32767 * kToneAmplitude * std::sin(2 * kPi * frequencyHz * i / kToneRateHz));
    if (sink_) sink_->stop();
    sink_ = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
    // The sink goes on reading after start() has returned, so the buffer and its bytes are
    // members, not locals.
    tone_ = std::make_unique<QBuffer>(&toneData_);
    tone_->open(QIODevice::ReadOnly);
    sink_->start(tone_.get());
}

void QtSound::stopAll() {
    // effect_ and source_ are kept, so looping the same file again needs no new setSource().
    if (effect_) effect_->stop();
    if (sink_) sink_->stop();
    looping_ = false;
}

}  // namespace kavox::server
