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
    connect(server_, &QTcpServer::newConnection, this, &SlotServer::acceptPending);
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
        server_->disconnect(this);
        server_->deleteLater();
        server_ = nullptr;
    }
}

bool SlotServer::isListening() const { return server_ && server_->isListening(); }

uint16_t SlotServer::serverPort() const { return isListening() ? server_->serverPort() : 0; }

std::vector<int32_t> SlotServer::connectionHandles() const {
    std::vector<int32_t> hs;
    hs.reserve(conns_.size());
    for (const auto& c : conns_) hs.push_back(c.handle);
    return hs;
}

bool SlotServer::hasConnection(int32_t handle) const {
    return std::any_of(conns_.begin(), conns_.end(), [&](const Conn& c) { return c.handle == handle; });
}

SlotServer::Conn* SlotServer::find(int32_t handle) {
    for (auto& c : conns_)
        if (c.handle == handle) return &c;
    return nullptr;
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
        conns_.push_back({handle, s});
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

void SlotServer::sendTo(int32_t handle, const std::string& wireBytes) {
    Conn* c = find(handle);
    if (!c || c->socket->state() != QAbstractSocket::ConnectedState) return;
    if (c->socket->bytesToWrite() > kMaxUnsentBytes) return;  // stalled peer: it misses this write
    c->socket->write(wireBytes.data(), static_cast<qint64>(wireBytes.size()));
}

int64_t SlotServer::unsentBytes(int32_t handle) const {
    for (const auto& c : conns_)
        if (c.handle == handle) return c.socket->bytesToWrite();
    return 0;
}

void SlotServer::sendToAll(const std::string& wireBytes) {
    for (int32_t h : connectionHandles()) sendTo(h, wireBytes);
}

void SlotServer::closeConnection(int32_t handle) {
    auto it = std::find_if(conns_.begin(), conns_.end(), [&](const Conn& c) { return c.handle == handle; });
    if (it == conns_.end()) return;
    QTcpSocket* s = it->socket;
    conns_.erase(it);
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
