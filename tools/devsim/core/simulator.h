// The device simulator: a set of lines, each a pseudo-terminal pair linked as ports/COMN in a
// program folder, served by one thread that hands received bytes to each line's handler and sends
// the answers the handlers queue, each at its time. Usable in a test's own process or from the
// devsim program.
#pragma once

#include "line.h"
#include "pty.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

class Simulator {
public:
    // Keeps at most this many received bytes per line for tests to look at.
    static constexpr size_t kReceivedLogBytes = 65536;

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

    void start();
    void stop();  // joins the thread; the links stay until destruction

    // Everything the program wrote to the line so far (the last kReceivedLogBytes bytes).
    std::vector<uint8_t> received(int port) const;
    void clearReceived(int port);
    // Path of the link of the line, or "" when there is none.
    std::string linkPath(int port) const;

private:
    struct Line;
    struct Pending {
        std::chrono::steady_clock::time_point due;
        uint64_t seq = 0;
        std::vector<uint8_t> bytes;
    };

    void addLineImpl(int port, std::unique_ptr<LineHandler> handler);
    void run();
    void readLine(Line& line);
    int flushDue(std::chrono::steady_clock::time_point now);  // ms until the next due item, -1 none

    std::string folder_;
    std::map<int, std::unique_ptr<Line>> lines_;
    mutable std::mutex mu_;  // guards the received logs and the pending queues
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
    uint64_t seq_ = 0;
};

}  // namespace devsim
