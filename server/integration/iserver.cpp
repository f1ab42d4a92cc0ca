#include "server/integration/iserver.h"

#include <QHostInfo>

#include <exception>

namespace kavox::integration {

IntegrationServer::IntegrationServer(QObject* parent) : SlotServer(parent), hostName_(QHostInfo::localHostName()) {}

void IntegrationServer::queueDeviceBlock(const packet::Lines& block) {
    if (queue_.empty() || queue_.back().eventBook) queue_.push_back({false, {}});
    auto& lines = queue_.back().lines;
    lines.insert(lines.end(), block.begin(), block.end());
}

void IntegrationServer::queueEventBook(const packet::Lines& eventBookPacket) {
    queue_.push_back({true, eventBookPacket});
}

std::string IntegrationServer::queuedText() const {
    std::string text;
    for (const auto& q : queue_)
        text += packet::joinLines(q.eventBook ? q.lines : packet::eventsAndStatesPacket(q.lines));
    return text;
}

std::string IntegrationServer::wireQueue() const { return packet::toWire(queuedText()); }

void IntegrationServer::pushNow(const packet::Lines& packetLines) {
    if (!isListening()) return;
    const std::string wire = packet::toWire(packet::joinLines(packetLines));
    for (int32_t h : connectionHandles()) {
        const net::TNetClient* slot = clients().slotOf(h);
        if (slot && slot->Subscribed && slot->Counter < keepAlive_ - 1) sendTo(h, wire);
    }
}

QString IntegrationServer::tick() {
    // The listener restarts with every slot free; the queue waits for the first tick at which
    // the listener is up.
    std::string wire;  // built once per tick, for the first subscribed client
    bool built = false;
    const bool up = keepAliveTick(keepAlive_, [&](int32_t h, net::TNetClient& slot) {
        if (!slot.Subscribed || queue_.empty()) return;
        if (!built) {
            wire = wireQueue();
            built = true;
        }
        sendTo(h, wire);
    });
    if (!up) return QStringLiteral("iServer: -");
    queue_.clear();
    return statusText(QStringLiteral("iServer"), hostName_);
}

void IntegrationServer::sendReply(int32_t h, const packet::Lines& lines) {
    sendTo(h, packet::toWire(packet::joinLines(lines)));
}

void IntegrationServer::onData(int32_t h, const std::string& bytes) {
    if (feeding_ != 0) {
        // A handler runs a nested event loop (a message box): bytes that arrive meanwhile wait
        // until it returns, so no scanner is fed inside its own feed.
        deferred_.emplace_back(h, bytes);
        return;
    }
    feed(h, bytes);
    while (!deferred_.empty() && feeding_ == 0) {
        auto [dh, db] = std::move(deferred_.front());
        deferred_.pop_front();
        if (hasConnection(dh)) feed(dh, db);
    }
}

void IntegrationServer::feed(int32_t h, const std::string& bytes) {
    auto& scanner = scanners_[h];
    feeding_ = h;
    closedWhileFeeding_ = false;
    scanner.feed(bytes, [&](const Request& r) {
        if (!closedWhileFeeding_) handle(h, r);
    });
    feeding_ = 0;
    if (closedWhileFeeding_) {
        scanners_.erase(h);  // closed by a command handler; the scanner could not go earlier
        return;
    }
}

void IntegrationServer::onClosed(int32_t h) {
    if (h == feeding_) {
        closedWhileFeeding_ = true;
        return;
    }
    scanners_.erase(h);
}

void IntegrationServer::handle(int32_t h, const Request& r) {
    switch (r.kind) {
        case Request::Kind::KeepAlive:
            if (net::TNetClient* slot = clients().slotOf(h)) slot->Counter = 0;
            break;
        case Request::Kind::AlarmsReset:
        case Request::Kind::DbStart:
            // Act without a slot. A failing handler abandons only this request: nothing may
            // escape into the event loop, which would end the server.
            if (handlers_.console) {
                try {
                    handlers_.console(r);
                } catch (const std::exception&) {
                }
            }
            break;
        case Request::Kind::Command: handleCommand(h, r); break;
    }
}

void IntegrationServer::handleCommand(int32_t h, const Request& r) {
    if (!clients().slotOf(h)) return;  // a connection without a slot gives no commands
    try {
        switch (r.commandId) {
            case 0:
            case 1301:
                if (handlers_.initialStatus) {
                    if (auto reply = handlers_.initialStatus(r)) sendPieces(h, std::move(reply));
                }
                break;
            case 2: sendReply(h, packet::protocolVersionInfoPacket()); break;
            case 100:
            case 101:
            case 143:
            case 146:
                if (handlers_.remoteCommand) handlers_.remoteCommand(r);
                break;
            case 1:
            case 133:
            case 136:
            case 137:
            case 1133:
                if (handlers_.console) handlers_.console(r);
                break;
            default: break;
        }
    } catch (const std::exception&) {
        return;  // the command is abandoned; its counter is not reset
    }
    // The handler may have closed the connection.
    net::TNetClient* slot = clients().slotOf(h);
    if (!slot) return;
    if (r.commandId == 10000) slot->Subscribed = true;
    if (r.commandId == 10001) slot->Subscribed = false;
    slot->Counter = 0;
}

}  // namespace kavox::integration
