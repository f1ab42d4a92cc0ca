// Serves simulated bridges as SOCK_SEQPACKET sockets in one folder (the folder the serbridge
// library lists through SERBRIDGE_DIR): entry <dir>/<name> per bridge. One thread accepts the
// connections (the library opens a bridge once per call) and answers one reply message per
// request message. Bridges can vanish (entry removed, connections dropped) and come back.
#pragma once

#include "tools/devsim/bridge/bridgedevice.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavox::devsim::bridge {

class BridgeServer {
public:
    explicit BridgeServer(std::string dir);
    ~BridgeServer();
    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // Adds a bridge with entry <dir>/<name>; after start() its socket appears at once.
    BridgeDevice& add(const std::string& name);
    // Binds the sockets and starts the serving thread. false (with errno set) when a socket
    // cannot be bound.
    bool start();
    // Stops the thread, closes every socket and removes the entries this server made.
    void stop();

    // Unplugs bridge k: its entry disappears and open connections are dropped. replug brings it
    // back at the same path with its state kept.
    void vanish(size_t k);
    bool replug(size_t k);

    size_t size() const;
    BridgeDevice& device(size_t k);
    std::string path(size_t k) const;

    // Called on the serving thread after each request (set before start).
    std::function<void(size_t k, const LoggedRequest&)> onRequest;

private:
    struct Entry;
    void loop();
    void runInLoop(std::function<void()> job);
    bool bindEntry(Entry& e);
    void closeEntry(Entry& e);
    void serveConnection(size_t connIndex);

    std::string dir_;
    std::vector<std::unique_ptr<Entry>> entries_;
    struct Connection {
        int fd;
        size_t entry;
    };
    std::vector<Connection> connections_;
    mutable std::mutex mutex_;  // guards entries_ (the list) and jobs_
    std::vector<std::function<void()>> jobs_;
    int wakeFd_ = -1;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kavox::devsim::bridge
