// The device simulator: a set of lines served by one thread that hands received bytes to each
// line's handler, ticks the handlers that send on their own, and sends the answers the handlers
// queue, each at its time. A line is a pseudo-terminal pair linked as ports/COMN in a program
// folder, or a UDP socket on a loopback address (one frame per datagram, answers go to the
// sender of the last datagram). Usable in a test's own process or from the devsim program.
#pragma once

#include "tools/devsim/core/line.h"
#include "tools/devsim/core/pty.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavox::devsim {

// "127.0.0.x:port" as a socket address; nothing when it is not a loopback address with a port.
std::optional<sockaddr_in> ParseLoopback(const std::string& text);

class Simulator {
public:
    // Keeps at most this many received bytes per line for tests to look at.
    static constexpr size_t kReceivedLogBytes = 65536;
    // Bytes waiting to go out on one line at most; more are lost, as on a line nobody reads.
    static constexpr size_t kPendingMaxBytes = 65536;

    explicit Simulator(std::string folder);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Adds a line on <folder>/ports/COM<port> served by the handler; before start() only.
    // Throws std::runtime_error when the pseudo-terminal or its link cannot be made.
    template <class Handler>
    Handler& addLine(int port, std::unique_ptr<Handler> handler) {
        Handler& ref = *handler;
        addLineImpl(port, std::move(handler));
        return ref;
    }

    // Adds a UDP line bound to address ("127.0.0.x:port"); before start() only. Throws
    // std::runtime_error when the address is not such an address or cannot be bound.
    template <class Handler>
    Handler& addUdpLine(const std::string& address, std::unique_ptr<Handler> handler) {
        Handler& ref = *handler;
        addUdpLineImpl(address, std::move(handler));
        return ref;
    }

    void start();
    void stop();  // joins the thread; the links stay until destruction

    // Everything the program wrote to the line so far (the last kReceivedLogBytes bytes).
    std::vector<uint8_t> received(int port) const;
    std::vector<uint8_t> received(const std::string& udpAddress) const;
    void clearReceived(int port);
    // Path of the link of the line, or "" when there is none.
    std::string linkPath(int port) const;

private:
    struct Line;
    struct Pending {
        std::chrono::steady_clock::time_point due;
        uint64_t seq = 0;
        std::vector<uint8_t> bytes;
        std::optional<sockaddr_in> to;  // UDP lines: where the datagram goes
    };

    void addLineImpl(int port, std::unique_ptr<LineHandler> handler);
    void addUdpLineImpl(const std::string& address, std::unique_ptr<LineHandler> handler);
    void run();
    void readLine(Line& line);
    void readDatagrams(Line& line);
    int flushDue(std::chrono::steady_clock::time_point now);  // ms until the next due item, -1 none

    std::string folder_;
    std::map<int, std::unique_ptr<Line>> lines_;
    std::map<std::string, std::unique_ptr<Line>> udpLines_;
    mutable std::mutex mu_;  // guards the received logs and the pending queues
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
    uint64_t seq_ = 0;
};

}  // namespace kavox::devsim
