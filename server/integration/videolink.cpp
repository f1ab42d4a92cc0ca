/*
 * Keeps the cameras and monitor queue that callers fill between ticks and sends them from the
 * tick, while event lines and camera-group texts go out at once. A tick prefers the camera packet
 * and falls back to the queue. Cameras stay in their slots until the packet is echoed or they are
 * cleared.
 */
#include "server/integration/videolink.h"

#include <QHostInfo>

#include <algorithm>

#include "common/packet/packet.h"

namespace kavox::integration {

VideoLinkServer::VideoLinkServer(QObject* parent) : SlotServer(parent), hostName_(QHostInfo::localHostName()) {
    queue_.fill(-1);
}

void VideoLinkServer::setKeepAliveInterval(int ticks) { keepAlive_ = std::max(ticks, kMinVideoLinkKeepAliveTicks); }

void VideoLinkServer::sendEventLine(const std::string& line) {
    if (!eventLinesApply() || connectionCount() == 0) return;
    sendToAll(packet::toWire(line));
}

void VideoLinkServer::sendCameraGroup(const std::string& name, bool on) {
    if (!hasCamGroups_) return;
    sendToAll(packet::toWire(journal::cameraGroupText(name, on)));
}

void VideoLinkServer::sendCameraGroupOffAtReset(const std::string& name) {
    sendToAll(packet::toWire(journal::cameraGroupText(name, false)));
}

void VideoLinkServer::addCamera(int num1, int num2, int num3, const std::string& name) {
    for (auto& c : cameras_) {
        if (c.empty()) {
            c = {num1, num2, num3, name};
            return;
        }
    }
}

void VideoLinkServer::clearCameras() {
    cameras_ = {};
    // Forgetting the packet too keeps a late echo of it from emptying slots filled after this
    // call.
    lastPacket_.clear();
}

QString VideoLinkServer::tick(double now) {
    const bool anyCamera = std::any_of(cameras_.begin(), cameras_.end(), [](const auto& c) { return !c.empty(); });
    const bool up = keepAliveTick(keepAlive_, [&](int32_t h, net::TNetClient&) {
        if (hasCams_ && anyCamera) {
            lastPacket_ = packet::toWire(journal::cameraPacket(now, cameras_));
            sendTo(h, lastPacket_);
        } else if (hasQueues_) {
            sendTo(h, packet::toWire(journal::monitorQueueText(queue_)));
        }
    });
    if (!up) return QStringLiteral("LOMAR-M-TV(LOMAR): -");
    // Queue entries last for one completed tick; the early return above leaves them for a later
    // one.
    queue_.fill(-1);
    return statusText(QStringLiteral("LOMAR-M-TV(LOMAR)"), hostName_);
}

void VideoLinkServer::onData(int32_t h, const std::string& bytes) {
    // Only data equal to the latest packet, byte for byte, acknowledges it; anything else leaves
    // the cameras to be sent again.
    if (!lastPacket_.empty() && bytes == lastPacket_) {
        cameras_ = {};
        lastPacket_.clear();
    }
    if (net::TNetClient* slot = clients().slotOf(h)) slot->Counter = 0;
}

}  // namespace kavox::integration
