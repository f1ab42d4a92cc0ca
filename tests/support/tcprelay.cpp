#include "tests/support/tcprelay.h"

#include "tests/support/programsandbox.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavox::testsupport {

TcpRelay::TcpRelay(int targetPort) : target_(targetPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Another process can take the port between freeLowPort's answer and the bind, so a failed
    // bind asks for another port, up to 50 times.
    for (int n = 0; n < 50 && port_ == 0; ++n) {
        const int p = freeLowPort();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port_ = p;
    }
    ::listen(listen_, 16);
    thread_ = std::thread([this] { loop(); });
}

TcpRelay::~TcpRelay() {
    // The poll below waits at most 50 ms, so the thread sees the flag soon. The sockets are closed
    // after the join, when loop() no longer uses them.
    stop_ = true;
    thread_.join();
    ::close(listen_);
    for (auto [a, b] : pairs_) {
        ::close(a);
        ::close(b);
    }
}

void TcpRelay::loop() {
    while (!stop_) {
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (auto [a, b] : pairs_) {
            fds.push_back({a, POLLIN, 0});
            fds.push_back({b, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        if (fds[0].revents & POLLIN) accept();
        // fds was filled before accept() could add a pair, so a new pair waits for the next round.
        // Entries 1 and 2 belong to pair 0, 3 and 4 to pair 1: i = 4 gives (4 - 1) / 2 = 1.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto& pr = pairs_[(i - 1) / 2];
            const int from = fds[i].fd, to = from == pr.first ? pr.second : pr.first;
            char buf[16384];
            const ssize_t n = ::read(from, buf, sizeof buf);
            if (n <= 0) {
                ::shutdown(to, SHUT_WR);
                continue;
            }
            // A write may take fewer bytes than offered, so the rest is sent from where it
            // stopped.
            for (ssize_t off = 0; off < n;) {
                const ssize_t w = ::write(to, buf + off, n - off);
                if (w <= 0) break;
                off += w;
            }
        }
    }
}

void TcpRelay::accept() {
    const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(target_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(c);
        ::close(s);
        return;
    }
    pairs_.emplace_back(c, s);
}

}  // namespace kavox::testsupport
