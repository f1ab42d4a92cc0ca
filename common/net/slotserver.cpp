#include "common/net/slotserver.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace kavox::net {

namespace {

constexpr int kEventsPerPass = 256;      // connections served per pass of the event loop

}  // namespace

// Hands every accepted descriptor to the slot server; no QTcpSocket is made for it.
class SlotServer::Listener : public QTcpServer {
public:
    Listener(SlotServer* owner) : QTcpServer(owner), owner_(owner) {}

protected:
    void incomingConnection(qintptr fd) override { owner_->accepted(static_cast<int>(fd)); }

private:
    SlotServer* owner_;
};

SlotServer::SlotServer(QObject* parent)
    : QObject(parent), epoll_(::epoll_create1(EPOLL_CLOEXEC)), readBuf_(new char[kReadBytes]) {
    events_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    connect(events_, &QSocketNotifier::activated, this, &SlotServer::serveEvents);
}

SlotServer::~SlotServer() {
    stopListening();
    delete events_;
    ::close(epoll_);
}

bool SlotServer::listen(uint16_t port) {
    stopListening();
    port_ = port;
    server_ = new Listener(this);
    server_->setListenBacklogSize(kListenBacklog);
    if (!server_->listen(QHostAddress::Any, port)) {
        listenError_ = server_->errorString().toStdString();
        server_->deleteLater();
        server_ = nullptr;
        return false;
    }
    return true;
}

void SlotServer::stopListening() {
    for (int32_t h : connectionHandles()) closeConnection(h);
    clients_.Clear();
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
}

bool SlotServer::isListening() const { return server_ && server_->isListening(); }

uint16_t SlotServer::serverPort() const { return isListening() ? server_->serverPort() : 0; }

std::vector<int32_t> SlotServer::connectionHandles() const { return order_; }

bool SlotServer::hasConnection(int32_t handle) const { return conns_.count(handle) != 0; }

SlotServer::Conn* SlotServer::find(int32_t handle) {
    const auto it = conns_.find(handle);
    return it == conns_.end() ? nullptr : &it->second;
}

const SlotServer::Conn* SlotServer::find(int32_t handle) const {
    const auto it = conns_.find(handle);
    return it == conns_.end() ? nullptr : &it->second;
}

void SlotServer::accepted(int fd) {
    const int32_t handle = nextHandle_++;
    if (nextHandle_ <= 0) nextHandle_ = 1;  // wrapped after 2^31 connections
    if (clients_.take(handle) < 0) {
        // No free slot: such a connection could never be served or timed out.
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint32_t>(handle);
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        clients_.release(handle);
        ::close(fd);
        return;
    }
    conns_[handle].fd = fd;
    order_.push_back(handle);
    // Data that arrived together with the connection is reported by the epoll set.
    onConnected(handle);
}

void SlotServer::serveEvents() {
    // Level-triggered: what is not served in this pass is reported again in the next one, so the
    // loop's timers and other sockets get their turn between passes.
    epoll_event evs[kEventsPerPass];
    const int n = ::epoll_wait(epoll_, evs, kEventsPerPass, 0);
    for (int k = 0; k < n; ++k) {
        const auto handle = static_cast<int32_t>(evs[k].data.u64);
        // Handlers run below may have closed any connection, this one included.
        if (evs[k].events & EPOLLOUT) {
            if (Conn* c = find(handle)) writeOut(*c, handle);
        }
        if (evs[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(handle);
    }
    // The replies of this pass go out together, each with one send where the kernel takes it.
    flushAll();
}

void SlotServer::readFrom(int32_t handle) {
    // Bytes that arrive while onData runs a nested event loop are read by that loop's passes and
    // handed to onData there.
    for (Conn* c = find(handle); c; c = find(handle)) {
        const ssize_t r = ::recv(c->fd, readBuf_.get(), kReadBytes, 0);
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {  // the peer closed, or a socket error: this connection only
            closeConnection(handle);
            return;
        }
        // A copy: a nested event loop inside onData reads into the same buffer.
        onData(handle, std::string(readBuf_.get(), static_cast<std::size_t>(r)));
        // A short read took all the kernel had; more is reported by the epoll set.
        if (static_cast<std::size_t>(r) < kReadBytes) return;
    }
}

int64_t SlotServer::Conn::waitingBytes() const {
    int64_t n = 0;
    for (const Waiting& w : waiting) n += w.size();
    return n;
}

int64_t SlotServer::Conn::heldBytes() const {
    int64_t n = outBytes();
    for (const Waiting& w : waiting) n += w.held();
    return n;
}

SlotServer::Conn* SlotServer::writable(int32_t handle) {
    Conn* c = find(handle);
    if (!c || c->broken || c->overLimit) return nullptr;
    return c;
}

void SlotServer::checkUnsent(Conn& c, int32_t handle) {
    if (c.overLimit || c.outBytes() + c.waitingBytes() <= maxUnsent_) return;
    c.overLimit = true;
    overLimit_.push_back(handle);
}

template <class Bytes>
void SlotServer::send(int32_t handle, Bytes&& wireBytes) {
    Conn* c = writable(handle);
    if (!c) return;
    if (c->waiting.empty() && static_cast<int64_t>(wireBytes.size()) <= kPieceBytes) {
        c->out.append(wireBytes.data(), wireBytes.size());
    } else if (!c->waiting.empty() && !c->waiting.back().pieces) {
        // Behind the bytes that already wait, in pieces as the peer takes them.
        c->waiting.back().bytes.append(wireBytes);
    } else {
        c->waiting.push_back(Waiting{std::string(std::forward<Bytes>(wireBytes)), 0, nullptr});
    }
    checkUnsent(*c, handle);
    toFlush(*c, handle);
}

void SlotServer::toFlush(Conn& c, int32_t handle) {
    if (!c.toFlush) {
        c.toFlush = true;
        toFlush_.push_back(handle);
    }
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(this, &SlotServer::flushPosted, Qt::QueuedConnection);
    }
}

void SlotServer::flushPosted() {
    flushPosted_ = false;
    flushAll();
}

void SlotServer::flushAll() {
    std::vector<int32_t> handles;
    handles.swap(toFlush_);
    for (int32_t h : handles) {
        if (Conn* c = find(h)) {
            c->toFlush = false;
            writeOut(*c, h);
        }
    }
    enforceOutputLimits();
}

void SlotServer::enforceOutputLimits() {
    std::vector<int32_t> over;
    over.swap(overLimit_);
    for (int32_t h : over) {
        const Conn* c = find(h);
        if (!c) continue;
        log("client " + std::to_string(h) + ": " + std::to_string(c->outBytes() + c->waitingBytes()) +
            " bytes of output unread, more than the limit of " + std::to_string(maxUnsent_) + "; connection closed");
        closeConnection(h);
    }
    // Only connections with output still to send hold anything.
    std::vector<std::pair<int64_t, int32_t>> holding;
    int64_t total = 0;
    for (const auto& [h, c] : conns_) {
        if (!c.watchingOut && c.waiting.empty()) continue;
        const int64_t held = c.heldBytes();
        if (held == 0) continue;
        holding.emplace_back(held, h);
        total += held;
    }
    if (total <= maxTotalHeld_) return;
    std::sort(holding.begin(), holding.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [held, h] : holding) {
        if (total <= maxTotalHeld_) break;
        log("client " + std::to_string(h) + ": closed, holding " + std::to_string(held) +
            " bytes of unread output while all clients hold " + std::to_string(total) + ", more than the limit of " +
            std::to_string(maxTotalHeld_));
        total -= held;
        closeConnection(h);
    }
}

void SlotServer::sendTo(int32_t handle, const std::string& wireBytes) { send(handle, wireBytes); }

void SlotServer::sendTo(int32_t handle, std::string&& wireBytes) { send(handle, std::move(wireBytes)); }

void SlotServer::sendPieces(int32_t handle, std::unique_ptr<packet::PacketPieces> pieces) {
    Conn* c = writable(handle);
    if (!c || !pieces) return;
    c->waiting.push_back(Waiting{{}, 0, std::move(pieces)});
    checkUnsent(*c, handle);
    toFlush(*c, handle);
}

void SlotServer::sendNow(Conn& c) {
    while (c.outBytes() > 0 && !c.broken) {
        const ssize_t w = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) {
            c.outSent += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // A reset or a closed peer: the epoll set reports it, and the connection is closed there,
        // never inside a write a handler makes.
        c.broken = true;
        c.waiting.clear();
    }
    if (c.outBytes() == 0) {
        c.out.clear();
        c.outSent = 0;
    }
}

void SlotServer::nextPiece(Conn& c) {
    Waiting& w = c.waiting.front();
    bool done = false;
    if (w.pieces) {
        std::string piece;
        done = !w.pieces->next(piece, static_cast<std::size_t>(kPieceBytes));
        c.out.append(piece);
    } else {
        const std::size_t n = std::min(static_cast<std::size_t>(kPieceBytes), w.bytes.size() - w.sent);
        c.out.append(w.bytes, w.sent, n);
        w.sent += n;
        done = w.sent == w.bytes.size();
    }
    if (done) c.waiting.pop_front();
}

void SlotServer::writeOut(Conn& c, int32_t handle) {
    sendNow(c);
    // One piece per turn: a peer that takes a large write fast shares the loop with the others.
    if (!c.broken && c.outBytes() < kPieceBytes && !c.waiting.empty()) {
        nextPiece(c);
        sendNow(c);
    }
    watchOut(c, handle, !c.broken && (c.outBytes() > 0 || !c.waiting.empty()));
}

void SlotServer::watchOut(Conn& c, int32_t handle, bool on) {
    if (c.watchingOut == on) return;
    c.watchingOut = on;
    epoll_event ev{};
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = static_cast<uint32_t>(handle);
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

int64_t SlotServer::unsentBytes(int32_t handle) const {
    const Conn* c = find(handle);
    return c ? c->outBytes() + c->waitingBytes() : 0;
}

int64_t SlotServer::heldBytes(int32_t handle) const {
    const Conn* c = find(handle);
    return c ? c->heldBytes() : 0;
}

void SlotServer::sendToAll(const std::string& wireBytes) {
    for (int32_t h : connectionHandles()) sendTo(h, wireBytes);
}

bool SlotServer::keepAliveTick(int keepAliveTicks, const std::function<void(int32_t, TNetClient&)>& serve) {
    if (!isListening()) {
        listen(configuredPort());
        return false;
    }
    for (int32_t h : connectionHandles()) {
        TNetClient* slot = clients_.slotOf(h);
        if (!slot) continue;
        if (slot->Counter < keepAliveTicks - 1) {
            ++slot->Counter;
            serve(h, *slot);
        } else {
            closeConnection(h);
        }
    }
    return true;
}

void SlotServer::log(const std::string& line) const {
    if (log_) return log_(line);
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(), line.c_str());
}

QString SlotServer::statusText(const QString& name, const QString& host) const {
    return QStringLiteral("%1: %2:%3 Клиентов: %4").arg(name, host).arg(configuredPort()).arg(connectionCount());
}

void SlotServer::closeConnection(int32_t handle) {
    auto it = conns_.find(handle);
    if (it == conns_.end()) return;
    Conn c = std::move(it->second);
    conns_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), handle));
    clients_.release(handle);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    // Data already written (a last push before a stop) reaches the peer as far as the kernel takes
    // it now, writes still waiting for their pieces included; then unread input is dropped (unread
    // input would turn the close into a reset) and the connection ends in order.
    sendNow(c);
    while (!c.broken && c.outBytes() == 0 && !c.waiting.empty()) {
        nextPiece(c);
        sendNow(c);
    }
    char sink[4096];
    while (::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(c.fd);
    onClosed(handle);
}

}  // namespace kavox::net
