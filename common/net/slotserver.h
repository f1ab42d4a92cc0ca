// A listening TCP socket whose connections each hold one of the 1000 client slots of a
// `TiNetSys`. Shared by wardcore's integration server and video link and by the journal viewer's
// push server, which all run the same one-second keep-alive tick (keepAliveTick).
//
// Every connection gets a handle of its own (1, 2, ...; never 0, never reused), stored in its
// slot. A connection that finds no free slot is closed at once. A socket error closes only that
// connection. Connections are kept in connection order, which is the order the keep-alive tick
// and the "send to every connection" operations walk.
//
// Large writes go out in pieces as the peer takes them: a piece is handed to the socket whenever
// less than kPieceBytes wait in it, so the event loop serves other connections between pieces.
// Whatever is written to a connection later waits behind the rest of such a write, so every
// connection receives its bytes in the order they were written.
//
// A peer never misses a write and goes on as if it had not: a connection whose unread output
// passes its limit is closed (and logged), so its client reconnects and starts afresh; and when
// the output held for all connections together passes the total limit, the connections holding
// the most are closed (logged) until the rest fits.
//
// Runs on the thread that owns it (the main thread), driven by Qt's event loop. The listener is a
// QTcpServer; the connections are plain non-blocking sockets in one epoll set, which the event
// loop watches through a single socket notifier. So a pass of the loop costs the same with 10 or
// 1000 connections: only the connections that have something to do are visited. Writes are
// handed to the kernel at the end of the pass that made them, each with one send where the kernel
// takes it all; only a connection whose peer is slower than its writes is watched for
// writability.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/net/netclient.h"
#include "common/packet/packet.h"

class QSocketNotifier;

namespace kavox::net {

class SlotServer : public QObject {
    Q_OBJECT
public:
    explicit SlotServer(QObject* parent = nullptr);
    ~SlotServer() override;

    // Listens on 127.0.0.1-and-every-address at port (0: any free port, for tests). False when
    // the port cannot be taken; the caller's tick retries.
    bool listen(uint16_t port);
    // Why the last listen() failed, in the system's words (for the log).
    const std::string& listenError() const { return listenError_; }
    // Closes the listener and every connection, and frees every slot.
    void stopListening();
    bool isListening() const;
    // The port actually listened on (0 when not listening).
    uint16_t serverPort() const;
    // Port asked for by the last listen().
    uint16_t configuredPort() const { return port_; }

    net::TiNetSys& clients() { return clients_; }
    const net::TiNetSys& clients() const { return clients_; }

    // Open connections, in connection order.
    int connectionCount() const { return static_cast<int>(conns_.size()); }
    std::vector<int32_t> connectionHandles() const;
    bool hasConnection(int32_t handle) const;

    // Writes bytes (already on-the-wire form) to one connection; ignored when it is gone or being
    // closed for its unread output.
    //
    // The unread output one connection may hold (bytes written and not taken by the peer, a
    // packet produced in pieces counted whole ahead): past it the connection is closed at the end
    // of the pass. The largest complex's InitialStatus (102,000 objects, 28.5 MB on the wire,
    // counted ahead at 30.6 MB) must fit whole, with the pushes written behind it while the
    // client reads it: 64 MiB holds it twice over.
    static constexpr int64_t kMaxUnsentBytes = int64_t{64} << 20;
    // The memory all connections together may hold for their peers (bytes waiting to be sent, and
    // what a packet produced in pieces keeps for the pieces to come): past it the connections
    // holding the most are closed. 1 GiB lets 16 stalled clients each fill their own limit, or
    // hundreds of clients read the largest InitialStatus at once, while 1,000 slow clients can
    // never hold gigabytes on a station that runs the rest of the server beside them.
    static constexpr int64_t kMaxTotalHeldBytes = int64_t{1} << 30;
    // Other limits (tests).
    void setOutputLimits(int64_t perConnection, int64_t total) {
        maxUnsent_ = perConnection;
        maxTotalHeld_ = total;
    }
    // Size of the pieces a large write is handed to the socket in.
    static constexpr int64_t kPieceBytes = 64 << 10;
    // The listen queue of the kernel holds a whole burst of connects to every slot, so no connect
    // waits for the kernel to retry it.
    static constexpr int kListenBacklog = net::TiNetSys::kSlotCount + 24;
    void sendTo(int32_t handle, const std::string& wireBytes);
    void sendTo(int32_t handle, std::string&& wireBytes);
    // Writes a packet that is produced piece by piece as the peer takes it; its remaining bytes
    // count as unsent. Missed like any write when the peer has left too much unread.
    void sendPieces(int32_t handle, std::unique_ptr<packet::PacketPieces> pieces);
    // Bytes written to a connection that the peer has not taken yet, in the socket and waiting
    // for their piece (0 when it is gone).
    int64_t unsentBytes(int32_t handle) const;
    // The memory a connection holds for its peer: bytes not yet handed to the kernel, and what a
    // packet produced in pieces keeps for the pieces to come (0 when it is gone).
    int64_t heldBytes(int32_t handle) const;
    // Writes the same bytes to every open connection, in connection order.
    void sendToAll(const std::string& wireBytes);
    // Closes one connection and frees its slot.
    void closeConnection(int32_t handle);

    // One tick of the keep-alive rule. When the listener is down (a failed listen, an error) it
    // is opened anew on the configured port, nothing else happens and false is returned; a port
    // that stays taken is simply tried again at the next tick. Otherwise, in connection order: a
    // connection whose slot's Counter is below keepAliveTicks - 1 is counted up and handed to
    // serve (which may send to it); one whose Counter has reached that is closed and its slot
    // freed. With keepAliveTicks K a silent client is served at K - 1 ticks and closed at the
    // K-th. Connections without a slot are skipped.
    bool keepAliveTick(int keepAliveTicks, const std::function<void(int32_t handle, TNetClient& slot)>& serve);
    // The status text of a running server: "<name>: <host>:<configured port> Клиентов: <open
    // connections>".
    QString statusText(const QString& name, const QString& host) const;

    // Where notes on connections the server closes of its own accord go, one line each (no line
    // end). Standard error, after the program's name, unless set.
    void setLog(std::function<void(const std::string&)> sink) { log_ = std::move(sink); }
    void log(const std::string& line) const;

protected:
    // Bytes received on a connection. The connection may be closed from inside.
    virtual void onData(int32_t handle, const std::string& bytes) = 0;
    // A connection got its slot.
    virtual void onConnected(int32_t handle) {}
    // A connection is gone (closed by the peer, an error, or closeConnection).
    virtual void onClosed(int32_t handle) {}

private:
    class Listener;
    std::string listenError_;  // reason of the last failed listen()
    // A write not yet handed to the socket whole: bytes, or a packet produced piece by piece.
    struct Waiting {
        std::string bytes;
        std::size_t sent = 0;  // of bytes, those already handed over
        std::unique_ptr<packet::PacketPieces> pieces;
        int64_t size() const {
            return static_cast<int64_t>(pieces ? pieces->remainingBytes() : bytes.size() - sent);
        }
        int64_t held() const { return static_cast<int64_t>(pieces ? pieces->heldBytes() : bytes.size() - sent); }
    };
    struct Conn {
        int fd = -1;
        std::string out;              // handed over, not yet taken by the kernel: out[outSent..]
        std::size_t outSent = 0;
        std::deque<Waiting> waiting;  // in write order, behind out
        bool watchingOut = false;     // the epoll set asks for writability
        bool toFlush = false;         // listed in toFlush_
        bool broken = false;          // a send failed: the close follows from the epoll set
        bool overLimit = false;       // its unread output passed the limit: closed at the flush
        int64_t outBytes() const { return static_cast<int64_t>(out.size() - outSent); }
        int64_t waitingBytes() const;
        int64_t heldBytes() const;
    };
    void accepted(int fd);
    void serveEvents();
    void readFrom(int32_t handle);
    Conn* find(int32_t handle);
    const Conn* find(int32_t handle) const;
    template <class Bytes>
    void send(int32_t handle, Bytes&& wireBytes);
    Conn* writable(int32_t handle);
    // Sends what the kernel takes of out, hands the next piece of the waiting writes over when out
    // has run low, and keeps the writability watch on exactly while something is left.
    void writeOut(Conn& c, int32_t handle);
    // Writes are handed to the kernel at the end of the event-loop pass that made them (after the
    // events served in it, or from a queued call for writes made elsewhere), never inside the
    // write call itself.
    void toFlush(Conn& c, int32_t handle);
    void flushPosted();
    void flushAll();
    // A write made the connection's unread output pass its limit: no more writes to it, and it is
    // closed at the end of the pass.
    void checkUnsent(Conn& c, int32_t handle);
    // Closes the connections over their limit, then, while all connections together hold more
    // than the total limit, those holding the most.
    void enforceOutputLimits();
    void sendNow(Conn& c);
    // Moves the next piece of the first waiting write into out.
    void nextPiece(Conn& c);
    void watchOut(Conn& c, int32_t handle, bool on);

    std::function<void(const std::string&)> log_;
    int64_t maxUnsent_ = kMaxUnsentBytes;
    int64_t maxTotalHeld_ = kMaxTotalHeldBytes;
    std::vector<int32_t> overLimit_;  // connections to close at the end of the pass
    Listener* server_ = nullptr;
    int epoll_ = -1;
    QSocketNotifier* events_ = nullptr;  // readable while some connection in epoll_ is ready
    static constexpr std::size_t kReadBytes = 64 << 10;  // the most one read takes
    std::unique_ptr<char[]> readBuf_;    // what a read takes, before onData gets its copy
    std::vector<int32_t> toFlush_;       // connections with writes not yet handed to the kernel
    bool flushPosted_ = false;           // a queued flushPosted() is on its way
    uint16_t port_ = 0;
    net::TiNetSys clients_;
    std::unordered_map<int32_t, Conn> conns_;  // by handle
    std::vector<int32_t> order_;                // handles in connection order
    int32_t nextHandle_ = 1;
};

}  // namespace kavox::net
