// Real TCP clients on 127.0.0.1 for the transport tests, and an event-loop pump.
#pragma once

#include "common/cp1251.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testutil {

inline QCoreApplication* app() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* a = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)a;
    return QCoreApplication::instance() ? static_cast<QCoreApplication*>(QCoreApplication::instance()) : nullptr;
}

// Serves events until pred() holds or timeoutMs passes; returns pred().
inline bool pumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Enough descriptors for 1000+ connections on both ends.
inline void raiseFileLimit(rlim_t want = 8192) {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < want) {
        rl.rlim_cur = std::min(want, rl.rlim_max);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
}

// A non-blocking client socket.
class Client {
public:
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool valid() const { return fd_ >= 0; }
    void send(const std::string& bytes) {
        std::size_t off = 0;
        while (off < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n > 0) {
                off += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS || errno == ENOTCONN)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                continue;
            }
            return;
        }
    }
    // Reads what is waiting; false once the peer has closed (EOF or reset).
    bool poll() {
        if (closed_) return false;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                received_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN && errno != EINPROGRESS)) {
                closed_ = true;
                return false;
            }
            return true;
        }
    }
    bool closedByPeer() {
        poll();
        return closed_;
    }
    std::string& received() {
        poll();
        return received_;
    }
    // Closes with a reset instead of an orderly end.
    void reset() {
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close();
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool closed_ = false;
    std::string received_;
};

// The state id that InitialStatus (asked with command 0) reports for the object named name
// (UTF-8), once the whole packet is in (or after wait); otherwise a text saying what is missing
// and what came.
inline std::string reportedState(Client& client, const std::string& name, std::chrono::milliseconds wait) {
    client.received().clear();
    client.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/></Commands></KavoPlusPacket>");
    std::string status;
    for (auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
        status = kavox::text::toUtf8(client.received());
        const auto at = status.find("type=\"InitialStatus\"");
        if (at != std::string::npos && status.find("</KavoPlusPacket>", at) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto device = status.find("name=\"" + name + "\"");
    if (device == std::string::npos) return "no object in: " + status;
    const auto state = status.find("<state id=\"", device);
    if (state == std::string::npos) return "no state in: " + status;
    const auto begin = state + 11;
    return status.substr(begin, status.find('"', begin) - begin);
}

}  // namespace testutil
