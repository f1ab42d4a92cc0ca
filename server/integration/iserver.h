// The integration server `iServer`: KavoPlusPacket clients over TCP.
//
// Clients send requests (keep-alives, commands, alarm resets) that the request scanner finds in
// their byte stream; the server answers single requests to the sender and pushes journal events
// to subscribed clients once a second. The owner calls tick() from its one-second
// KeepAliveTimer; tests call it directly.
//
// Keep-alive arithmetic: a slot's Counter is 0 at connect and after every keepalive or
// well-formed command; each tick adds 1 while Counter < KeepAliveInterval - 1 and otherwise
// closes the connection. With the default 10 a silent client is served on nine ticks and closed
// at the tenth; it never receives a push at the tick that closes it.
//
// Push queue: a list of packets. Device blocks of events queued between two ticks form one
// EventsAndStates packet; an EventBook packet stays a packet of its own, so the two are never
// mixed into one malformed packet. Queued lines are UTF-8 and go out as Windows-1251.
//
// A command that waits for its attributes (a request sent without its closing tag) is carried
// out with the keys it has when its connection closes, or when no byte has arrived on the
// connection for kHeldCommandIdleMs; but while its bytes stop inside a tag or a quoted value the
// quiet time does not end its wait (a key may be still arriving), and a close there drops it.
// A request whose command runs past the scanner's bound closes the connection (logged).
#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/integration/requestscanner.h"
#include "common/net/slotserver.h"
#include "common/packet/packet.h"

namespace kavox::integration {

inline constexpr int kDefaultIntegrationPort = 1973;
inline constexpr int kDefaultKeepAliveTicks = 10;  // [INTEGRATION] KeepAliveInterval
// Quiet time after which a command still waiting for its attributes (its request sent without
// the closing tag) acts, ms. It must outlast the gap a lost TCP segment leaves in the stream: a
// segment lost on a connection that has carried little traffic is sent again after the initial
// retransmission timeout of 1 s, and a second loss doubles that, so two losses in a row cost
// 1 s + 2 s. 3 s covers them; a client that ends its requests with the closing tag never waits.
inline constexpr int kHeldCommandIdleMs = 3000;

// What the requests ask of the rest of the server. An empty function means "not available":
// the request is recognised, its counter rules apply, and nothing else happens.
struct RequestHandlers {
    // Commands 0 and 1301: the InitialStatus packet to send to the requester, in its wire form
    // (Windows-1251, CR LF), produced in pieces as the requester takes them; nothing is sent when
    // there is none.
    std::function<std::unique_ptr<packet::PacketPieces>(const Request&)> initialStatus;
    // Commands 100, 101, 143, 146: pending commands in the device tables and the remote events.
    std::function<void(const Request&)> remoteCommand;
    // Operations of the operator console: commands 1, 133, 136, 137, 1133, alarmsreset, dbstart.
    std::function<void(const Request&)> console;
};

class IntegrationServer : public net::SlotServer {
    Q_OBJECT
public:
    explicit IntegrationServer(QObject* parent = nullptr);
    ~IntegrationServer() override;

    // [INTEGRATION] KeepAliveInterval, in ticks.
    void setKeepAliveInterval(int ticks) { keepAlive_ = ticks; }
    int keepAliveInterval() const { return keepAlive_; }
    // Local host name shown in the status text.
    void setHostName(const QString& name) { hostName_ = name; }
    void setHandlers(RequestHandlers h) { handlers_ = std::move(h); }

    // Push-queue writers (the event recorder, the journal double-click).
    void queueDeviceBlock(const packet::Lines& block);
    void queueEventBook(const packet::Lines& eventBookPacket);
    bool queueEmpty() const { return queue_.empty(); }
    // The queue's text as the next tick sends it (UTF-8), for tests and the shut-down.
    std::string queuedText() const;

    // One-device push: sends a complete packet now to every subscribed client whose Counter is
    // below KeepAliveInterval - 1. Counters and the queue are untouched.
    void pushNow(const packet::Lines& packetLines);

    // The integration half of the keep-alive tick. Returns the text of status panel 2.
    QString tick();

    // Sends a reply to one requester (lines joined with CR LF, Windows-1251).
    void sendReply(int32_t handle, const packet::Lines& lines);

protected:
    void onData(int32_t handle, const std::string& bytes) override;
    void onClosed(int32_t handle) override;

private:
    // What a connection's scanner is given: new bytes, the end of a quiet time, or its end.
    enum class Scan { Bytes, Idle, Closed };
    void scan(int32_t handle, Scan what, const std::string& bytes);
    // Scans what waited while a handler ran.
    void drain();
    void flushIdleHeld();
    void handle(int32_t handle, const Request& r);
    void handleCommand(int32_t handle, const Request& r);
    std::string wireQueue() const;

    struct Queued {
        bool eventBook;       // a complete EventBook packet
        packet::Lines lines;  // device-block lines, or the whole EventBook packet
    };
    std::vector<Queued> queue_;
    std::unordered_map<int32_t, RequestScanner> scanners_;  // per connection
    // Connections holding a command, with the time its quiet wait ends.
    std::map<int32_t, std::chrono::steady_clock::time_point> heldUntil_;
    QTimer* heldTimer_ = nullptr;                 // fires at the earliest of heldUntil_
    bool closing_ = false;                        // a closed connection's held commands act
    int32_t feeding_ = 0;                         // connection whose bytes are being scanned
    bool closedWhileFeeding_ = false;
    struct Deferred {
        int32_t handle;
        std::string bytes;
        bool closed;  // the connection closed (after these bytes)
    };
    std::deque<Deferred> deferred_;  // what arrived while feeding
    RequestHandlers handlers_;
    int keepAlive_ = kDefaultKeepAliveTicks;
    QString hostName_;
};

}  // namespace kavox::integration
