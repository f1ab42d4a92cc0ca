// The outside alarm-transfer client: when lines wait, it connects to [PINDAR] Host:Port, sends
// every waiting line by itself (Windows-1251, no line end), and closes. A failed connection
// leaves the lines queued for the next try; errors are neither raised nor shown.
#pragma once

#include <QObject>
#include <QString>

#include "server/journal/links.h"

class QTcpSocket;

namespace kavox::integration {

inline constexpr int kDefaultAlarmTransferPort = 1975;

class AlarmTransferClient : public QObject {
    Q_OBJECT
public:
    explicit AlarmTransferClient(journal::AlarmTransferQueue& queue, QObject* parent = nullptr);

    void setTarget(const QString& host, uint16_t port) {
        host_ = host;
        port_ = port;
    }
    // Called by the sound timer's tick: opens the connection when lines wait and none is open.
    void kick();
    bool busy() const;

private:
    void sendAll();
    journal::AlarmTransferQueue& queue_;
    QTcpSocket* socket_;
    QString host_;
    uint16_t port_ = kDefaultAlarmTransferPort;
};

}  // namespace kavox::integration
