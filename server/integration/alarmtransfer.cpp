#include "server/integration/alarmtransfer.h"

#include <QTcpSocket>

#include "common/packet/packet.h"

namespace kavox::integration {

AlarmTransferClient::AlarmTransferClient(journal::AlarmTransferQueue& queue, QObject* parent)
    : QObject(parent), queue_(queue), socket_(new QTcpSocket(this)) {
    connect(socket_, &QTcpSocket::connected, this, &AlarmTransferClient::sendAll);
    // An error leaves the lines queued; the socket ends closed so that the next tick tries again.
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_->state() != QAbstractSocket::ConnectedState) socket_->abort();
    });
}

bool AlarmTransferClient::busy() const { return socket_->state() != QAbstractSocket::UnconnectedState; }

void AlarmTransferClient::kick() {
    if (queue_.empty() || busy() || host_.isEmpty()) return;
    socket_->connectToHost(host_, port_);
}

void AlarmTransferClient::sendAll() {
    // Lines queued while the connection was being made go out in this connection too.
    while (!queue_.empty()) {
        const std::string wire = packet::toWire(queue_.front());
        socket_->write(wire.data(), static_cast<qint64>(wire.size()));
        queue_.popFront();
    }
    socket_->disconnectFromHost();  // written data is delivered before the close
}

}  // namespace kavox::integration
