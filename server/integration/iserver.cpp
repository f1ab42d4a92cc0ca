#include "server/integration/iserver.h"

#include <QHostInfo>

#include <algorithm>
#include <chrono>
#include <exception>

namespace kavox::integration {

IntegrationServer::IntegrationServer(QObject* parent)
    : SlotServer(parent), heldTimer_(new QTimer(this)), hostName_(QHostInfo::localHostName()) {
    heldTimer_->setSingleShot(true);
    connect(heldTimer_, &QTimer::timeout, this, &IntegrationServer::flushIdleHeld);
}

// The connections are closed here, while the scanners still exist; the handlers' owner may be
// going already, so commands still held are dropped with the server.
IntegrationServer::~IntegrationServer() {
    handlers_ = {};
    stopListening();
}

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
        deferred_.push_back({h, bytes, false});
        return;
    }
    scan(h, Scan::Bytes, bytes);
    drain();
}

void IntegrationServer::drain() {
    while (!deferred_.empty() && feeding_ == 0) {
        Deferred d = std::move(deferred_.front());
        deferred_.pop_front();
        scan(d.handle, d.closed ? Scan::Closed : Scan::Bytes, d.bytes);
    }
}

void IntegrationServer::scan(int32_t h, Scan what, const std::string& bytes) {
    const auto it = scanners_.find(h);
    if (what != Scan::Bytes && it == scanners_.end()) return;
    // Bytes of a connection that closed while they waited still act: the peer sent them.
    const bool gone = !hasConnection(h);
    if (gone && it == scanners_.end()) return;
    RequestScanner& scanner = it != scanners_.end() ? it->second : scanners_[h];
    feeding_ = h;
    closedWhileFeeding_ = false;
    closing_ = gone;
    const auto onRequest = [&](const Request& r) {
        if (!closedWhileFeeding_) handle(h, r);
    };
    if (what == Scan::Bytes) scanner.feed(bytes, onRequest);
    else scanner.flushHeld(what == Scan::Idle ? RequestScanner::End::Pause : RequestScanner::End::Closed, onRequest);
    closing_ = false;
    feeding_ = 0;
    if (scanner.overflowed() && !closedWhileFeeding_ && what != Scan::Closed) {
        // No request of the protocol is that long: the input is cut here, not the command's keys.
        scanners_.erase(h);
        heldUntil_.erase(h);
        log("iServer: client " + std::to_string(h) + ": a command's attributes run past " +
            std::to_string(kMaxCommandBytes) + " bytes; connection closed");
        closeConnection(h);
        return;
    }
    if (closedWhileFeeding_ || what == Scan::Closed) {
        // Closed by a command handler (the scanner could not go earlier), or its end is scanned.
        scanners_.erase(h);
        heldUntil_.erase(h);
        return;
    }
    if (!scanner.holdsCommand()) {
        heldUntil_.erase(h);
        return;
    }
    if (what == Scan::Idle) return;
    // Every arrival starts the quiet time anew.
    heldUntil_[h] = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeldCommandIdleMs);
    if (!heldTimer_->isActive()) heldTimer_->start(kHeldCommandIdleMs);
}

void IntegrationServer::flushIdleHeld() {
    // While a handler's nested event loop runs, held commands wait until it returns.
    if (feeding_ == 0) {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const auto due = std::find_if(heldUntil_.begin(), heldUntil_.end(),
                                          [&](const auto& held) { return held.second <= now; });
            if (due == heldUntil_.end()) break;
            const int32_t h = due->first;
            heldUntil_.erase(due);
            scan(h, Scan::Idle, {});
            drain();
        }
    }
    if (heldUntil_.empty()) return;
    auto next = heldUntil_.begin()->second;
    for (const auto& held : heldUntil_) next = std::min(next, held.second);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
    heldTimer_->start(static_cast<int>(std::clamp<int64_t>(wait, feeding_ ? 10 : 0, kHeldCommandIdleMs)));
}

void IntegrationServer::onClosed(int32_t h) {
    if (h == feeding_) {
        closedWhileFeeding_ = true;
        return;
    }
    // The peer's last request ends with the connection: a command it held still acts, after
    // the bytes that wait before it.
    if (feeding_ != 0) {
        deferred_.push_back({h, {}, true});
        return;
    }
    scan(h, Scan::Closed, {});
    drain();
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
    // A connection without a slot gives no commands; a closed one gives those it held.
    if (!closing_ && !clients().slotOf(h)) return;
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
