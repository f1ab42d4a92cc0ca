// The window's side of the Ulmen block lines (all versions): one host over TMainForm that each
// line's host interface derives from.
#pragma once

#include "server/ui/mainform.h"

#include "common/areas/serverareas.h"
#include "server/integration/videolink.h"

#include <string>

namespace kavox::server {

// What every block line asks of the window: tree pictures, the command gauge, the alarm and its
// sound, the state image, the reactions of other child types and the video link.
template <class Base>
class FormBlockHost : public Base {
public:
    explicit FormBlockHost(TMainForm& form) : f_(form) {}
    void showPicture(int node, int picture) override { f_.PollConsoleView.showPicture(node, picture); }
    int soundLevel() const override { return f_.AlarmSoundState.SoundLevel; }
    void raiseAlarm(int level) override {
        f_.journal_.AlarmFlag = true;
        clearImageResetFlag();
        f_.AlarmSoundState.SoundLevel = level;
    }
    void setSoundLevel(int level) override { f_.AlarmSoundState.SoundLevel = level; }
    void clearImageResetFlag() override {
        if (f_.Areas.OprosMap) kavox::areas::setResetFlag(*f_.Areas.OprosMap, false);
    }
    void writeInputImage(int c, int b, int i, int value) override {
        if (f_.Areas.OprosMap) kavox::areas::storeBlockInput(*f_.Areas.OprosMap, c, b, i, value);
    }
    void writeOutputImage(int c, int b, int k, int value) override {
        if (f_.Areas.OprosMap) kavox::areas::storeBlockOutput(*f_.Areas.OprosMap, c, b, k, value);
    }
    void otherReaction(const kavox::tables::SCfgObj& child, kavox::poll::ReactionRun& run) override {
        if (f_.LinePoll) f_.LinePoll->RunChildReaction(child, run);
    }
    void commandProgress(int value, bool visible) override {
        if (visible) {
            f_.ShowCommandGauge(value);
        } else {
            f_.SetGaugeProgress(value);
            f_.HideCommandGauge();
        }
    }
    int videoClients() const override { return f_.Server2 ? f_.Server2->connectionCount() : 0; }
    void sendCameraGroup(const std::string& name, bool on) override {
        if (f_.Server2) f_.Server2->sendCameraGroup(name, on);
    }

protected:
    TMainForm& f_;
};

}  // namespace kavox::server
