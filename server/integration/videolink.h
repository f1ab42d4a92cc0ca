// The video link `Server2`: an outside video system connects as a client and receives event
// lines, camera packets (acknowledged by echoing them back), monitor-queue texts and camera-group
// texts. Any received data keeps the client alive; a client silent for KeepAliveInterval ticks
// (at least 20) is closed by the tick. Texts go out in Windows-1251, one send each, without a
// line end.
#pragma once

#include <QString>

#include <string>

#include "common/net/slotserver.h"
#include "server/journal/links.h"

namespace kavox::integration {

inline constexpr int kDefaultVideoLinkPort = 1971;
inline constexpr int kMinVideoLinkKeepAliveTicks = 20;

class VideoLinkServer : public net::SlotServer {
    Q_OBJECT
public:
    explicit VideoLinkServer(QObject* parent = nullptr);

    // [LOMARMTV] KeepAliveInterval in ticks; never below 20.
    void setKeepAliveInterval(int ticks);
    int keepAliveInterval() const { return keepAlive_; }
    void setHostName(const QString& name) { hostName_ = name; }
    // Kinds of objects the tree holds: video-link cameras (42), monitor queues (51, 52), camera
    // groups on block-line outputs (41).
    void setTreeKinds(bool hasCams, bool hasQueues, bool hasCamGroups) {
        hasCams_ = hasCams;
        hasQueues_ = hasQueues;
        hasCamGroups_ = hasCamGroups;
    }

    // The recorder's event line: to every connection, at once, when event lines apply (neither
    // cameras nor queues configured) and a client is connected.
    bool eventLinesApply() const { return !hasCams_ && !hasQueues_; }
    void sendEventLine(const std::string& line);
    // Camera-group switching text, to every connection, when the tree holds camera groups.
    void sendCameraGroup(const std::string& name, bool on);
    // The alarm reset's "off" text goes to any connected client whatever the tree holds.
    void sendCameraGroupOffAtReset(const std::string& name);

    // Camera slots: the first empty slot takes the camera; a full table stays unchanged.
    void addCamera(int num1, int num2, int num3, const std::string& name);
    // Alarm reset and acknowledgement: slots emptied, no packet waits.
    void clearCameras();
    const journal::CameraSlots& cameras() const { return cameras_; }
    const std::string& lastPacket() const { return lastPacket_; }  // wire form
    journal::MonitorQueue& monitorQueue() { return queue_; }

    // The video-link half of the keep-alive tick; now is the current local date-time. Returns the
    // text of status panel 1.
    QString tick(double now);

protected:
    void onData(int32_t handle, const std::string& bytes) override;

private:
    int keepAlive_ = kMinVideoLinkKeepAliveTicks;
    QString hostName_;
    bool hasCams_ = false, hasQueues_ = false, hasCamGroups_ = false;
    journal::CameraSlots cameras_;
    std::string lastPacket_;
    journal::MonitorQueue queue_;
};

}  // namespace kavox::integration
