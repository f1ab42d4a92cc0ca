#include "integration/slotserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace kavox::integration {

SlotServer::SlotServer(QObject* parent) : QObject(parent) {}

SlotServer::~SlotServer() { stopListening(); }

bool SlotServer::listen(uint16_t port) {
    stopListening();
    port_ = port;
    server_ = new QTcpServer(this);
    // Accept as fast as connections come; the slot table is the limit, not the backlog.
    server_->setMaxPendingConnections(1 << 16);
    server_->setListenBacklogSize(kListenBacklog);
    connect(server_, &QTcpServer::newConnection, this, &SlotServer::acceptPending);
    if (!server_->listen(QHostAddress::Any, port)) {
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
        server_->disconnect(this);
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

void SlotServer::acceptPending() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* s = server_->nextPendingConnection();
        if (!s) break;
        const int32_t handle = nextHandle_++;
        if (nextHandle_ <= 0) nextHandle_ = 1;  // wrapped after 2^31 connections
        if (clients_.take(handle) < 0) {
            // No free slot: such a connection could never be served or timed out.
            s->abort();
            s->deleteLater();
            continue;
        }
        s->setParent(this);
        conns_[handle].socket = s;
        order_.push_back(handle);
        connect(s, &QTcpSocket::bytesWritten, this, [this, handle] {
            if (Conn* c = find(handle)) handOver(*c);
        });
        connect(s, &QTcpSocket::readyRead, this, [this, handle] { readFrom(handle); });
        connect(s, &QTcpSocket::disconnected, this, [this, handle] { closeConnection(handle); });
        connect(s, &QTcpSocket::errorOccurred, this, [this, handle](QAbstractSocket::SocketError) {
            closeConnection(handle);
        });
        onConnected(handle);
        // Data may have arrived together with the connection.
        if (s->bytesAvailable() > 0) readFrom(handle);
    }
}

void SlotServer::readFrom(int32_t handle) {
    // Bytes that arrive while onData runs a nested event loop are buffered by the socket without
    // a new readyRead: they are read here, not left until the peer sends again.
    for (Conn* c = find(handle); c; c = find(handle)) {
        const QByteArray data = c->socket->readAll();
        if (data.isEmpty()) return;
        onData(handle, std::string(data.constData(), static_cast<std::size_t>(data.size())));
    }
}

template <class Bytes>
void SlotServer::send(int32_t handle, Bytes&& wireBytes) {
    Conn* c = find(handle);
    if (!c || c->socket->state() != QAbstractSocket::ConnectedState) return;
    if (c->socket->bytesToWrite() + c->waitingBytes() > kMaxUnsentBytes) return;  // stalled peer: it misses this write
    const auto size = static_cast<int64_t>(wireBytes.size());
    if (c->waitingBytes() == 0 && size <= kPieceBytes) {
        c->socket->write(wireBytes.data(), size);
        return;
    }
    // Behind the bytes that already wait, in pieces as the peer takes them.
    if (c->waitingBytes() == 0) {
        c->waiting = std::forward<Bytes>(wireBytes);
        c->sent = 0;
    } else {
        c->waiting.append(wireBytes);
    }
    handOver(*c);
}

void SlotServer::sendTo(int32_t handle, const std::string& wireBytes) { send(handle, wireBytes); }

void SlotServer::sendTo(int32_t handle, std::string&& wireBytes) { send(handle, std::move(wireBytes)); }

void SlotServer::handOver(Conn& c) {
    while (c.waitingBytes() > 0 && c.socket->bytesToWrite() < kPieceBytes) {
        const int64_t n = std::min(kPieceBytes, c.waitingBytes());
        c.socket->write(c.waiting.data() + c.sent, n);
        c.sent += static_cast<std::size_t>(n);
    }
    if (c.waitingBytes() == 0) {
        std::string().swap(c.waiting);
        c.sent = 0;
    }
}

int64_t SlotServer::unsentBytes(int32_t handle) const {
    const Conn* c = find(handle);
    return c ? c->socket->bytesToWrite() + c->waitingBytes() : 0;
}

void SlotServer::sendToAll(const std::string& wireBytes) {
    for (int32_t h : connectionHandles()) sendTo(h, wireBytes);
}

void SlotServer::closeConnection(int32_t handle) {
    auto it = conns_.find(handle);
    if (it == conns_.end()) return;
    QTcpSocket* s = it->second.socket;
    // Bytes still waiting for their piece go to the socket like any write made before the close.
    if (it->second.waitingBytes() > 0)
        s->write(it->second.waiting.data() + it->second.sent, it->second.waitingBytes());
    conns_.erase(it);
    order_.erase(std::find(order_.begin(), order_.end(), handle));
    clients_.release(handle);
    s->disconnect(this);
    // Data already written (a last push before a stop) reaches the peer: hand it to the system,
    // drop unread input (unread input would turn the close into a reset), then end the connection
    // in order.
    s->readAll();
    s->flush();
    s->disconnectFromHost();
    if (s->state() != QAbstractSocket::UnconnectedState) s->abort();
    s->deleteLater();
    onClosed(handle);
}

}  // namespace kavox::integration
