// A TCP relay for whole-program tests: passes bytes between 127.0.0.1:<low port> and a local
// target port (for example the test MariaDB), so a program can be pointed at a port its
// configuration accepts (at most 9999). Its thread ends with the relay.
#pragma once

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace kavox::testsupport {

class TcpRelay {
public:
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    int port() const { return port_; }

private:
    void loop();
    void accept();
    int target_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::pair<int, int>> pairs_;
    std::thread thread_;
};

}  // namespace kavox::testsupport
