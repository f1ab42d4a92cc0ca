#include "common/net/slotserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace kavox::net {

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

int64_t SlotServer::Conn::waitingBytes() const {
    int64_t n = 0;
    for (const Waiting& w : waiting) n += w.size();
    return n;
}

SlotServer::Conn* SlotServer::writable(int32_t handle) {
    Conn* c = find(handle);
    if (!c || c->socket->state() != QAbstractSocket::ConnectedState) return nullptr;
    if (c->socket->bytesToWrite() + c->waitingBytes() > kMaxUnsentBytes) return nullptr;  // stalled peer: it misses this write
    return c;
}

template <class Bytes>
void SlotServer::send(int32_t handle, Bytes&& wireBytes) {
    Conn* c = writable(handle);
    if (!c) return;
    const auto size = static_cast<int64_t>(wireBytes.size());
    if (c->waiting.empty() && size <= kPieceBytes) {
        c->socket->write(wireBytes.data(), size);
        return;
    }
    // Behind the bytes that already wait, in pieces as the peer takes them.
    if (!c->waiting.empty() && !c->waiting.back().pieces) c->waiting.back().bytes.append(wireBytes);
    else c->waiting.push_back(Waiting{std::string(std::forward<Bytes>(wireBytes)), 0, nullptr});
    handOver(*c);
}

void SlotServer::sendTo(int32_t handle, const std::string& wireBytes) { send(handle, wireBytes); }

void SlotServer::sendTo(int32_t handle, std::string&& wireBytes) { send(handle, std::move(wireBytes)); }

void SlotServer::sendPieces(int32_t handle, std::unique_ptr<packet::PacketPieces> pieces) {
    Conn* c = writable(handle);
    if (!c || !pieces) return;
    c->waiting.push_back(Waiting{{}, 0, std::move(pieces)});
    handOver(*c);
}

void SlotServer::handOver(Conn& c) {
    std::string piece;
    while (!c.waiting.empty() && c.socket->bytesToWrite() < kPieceBytes) {
        Waiting& w = c.waiting.front();
        bool done = false;
        if (w.pieces) {
            piece.clear();
            done = !w.pieces->next(piece, static_cast<std::size_t>(kPieceBytes));
            c.socket->write(piece.data(), static_cast<qint64>(piece.size()));
        } else {
            const std::size_t n = std::min(static_cast<std::size_t>(kPieceBytes), w.bytes.size() - w.sent);
            c.socket->write(w.bytes.data() + w.sent, static_cast<qint64>(n));
            w.sent += n;
            done = w.sent == w.bytes.size();
        }
        if (done) c.waiting.pop_front();
    }
}

int64_t SlotServer::unsentBytes(int32_t handle) const {
    const Conn* c = find(handle);
    return c ? c->socket->bytesToWrite() + c->waitingBytes() : 0;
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

QString SlotServer::statusText(const QString& name, const QString& host) const {
    return QStringLiteral("%1: %2:%3 Клиентов: %4").arg(name, host).arg(configuredPort()).arg(connectionCount());
}

void SlotServer::closeConnection(int32_t handle) {
    auto it = conns_.find(handle);
    if (it == conns_.end()) return;
    QTcpSocket* s = it->second.socket;
    // Writes still waiting for their pieces go to the socket like any write made before the close.
    for (Waiting& w : it->second.waiting) {
        if (w.pieces) {
            const std::string rest = packet::allPieces(*w.pieces);
            s->write(rest.data(), static_cast<qint64>(rest.size()));
        } else {
            s->write(w.bytes.data() + w.sent, static_cast<qint64>(w.bytes.size() - w.sent));
        }
    }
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

}  // namespace kavox::net
