// The journal viewer's push server on [INTEGRATION] Port2: every client that holds a slot gets
// every queued EventBook packet at the next one-second tick; of what clients send, only the
// keyword "keepalive" (any letter case) counts, and resets the client's silent-tick counter.
// The tick is the slot server's keep-alive tick shared with wardcore; a listener that is down
// (an error, a taken port) is reopened at each later tick without a box.
#pragma once

#include "common/net/slotserver.h"
#include "common/packet/packet.h"

#include <QString>

#include <map>
#include <string>

namespace kavox::wardlog {

// This computer's host name as the resolver names it (gethostname, then the canonical name of
// getaddrinfo). False when the name cannot be read or resolved.
bool ResolveOwnHostName(std::string& name);

class PushServer : public net::SlotServer {
    Q_OBJECT
public:
    explicit PushServer(QObject* parent = nullptr);

    void setKeepAliveInterval(int ticks) { keepAlive_ = ticks; }
    void setHostName(const QString& name) { hostName_ = name; }

    // Appends a whole packet to the queue (UTF-8 lines).
    void queuePacket(const packet::Lines& lines);
    const packet::Lines& queue() const { return queue_; }

    // The tick: counts, sends the queue (every line followed by CR LF, Windows-1251, one write)
    // to each served client, drops silent ones, empties the queue; returns status panel 0's text.
    // While the listener is down it is reopened instead, and the queue waits.
    QString tick();

protected:
    void onData(int32_t handle, const std::string& bytes) override;
    // Every client with a slot receives the pushed packets: no subscription command here.
    void onConnected(int32_t handle) override;
    void onClosed(int32_t handle) override;

private:
    packet::Lines queue_;
    std::map<int32_t, std::string> tails_;  // last bytes of each connection (a keyword split across reads)
    int keepAlive_ = 10;
    QString hostName_;
};

}  // namespace kavox::wardlog
