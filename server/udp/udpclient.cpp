/*
 * Keeps one connected, non-blocking IPv4 datagram socket. open() remembers the target before
 * resolving it, so reopen() can retry even after a failed open; send() and receive() fail at once
 * while no socket is held.
 */
#include "server/udp/udpclient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kavox::udp {

UdpClient::~UdpClient() { close(); }

bool UdpClient::open(const std::string& host, int port) {
    close();
    host_ = host;
    port_ = port;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return false;
    int fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Connecting sends nothing; it limits reception to this peer and lets a refused datagram show
    // up as a socket error.
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    fd_ = fd;
    return fd_ >= 0;
}

void UdpClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool UdpClient::reopen() { return open(host_, port_); }

bool UdpClient::send(const uint8_t* data, size_t size) {
    if (fd_ < 0) return false;
    ssize_t sent;
    do {
        sent = ::send(fd_, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

int UdpClient::receive(uint8_t* buffer, size_t size, int waitMs) {
    if (fd_ < 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        // An interrupted wait starts again with the full waitMs.
        ready = ::poll(&p, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    const ssize_t got = ::recv(fd_, buffer, size, 0);
    // A datagram can be dropped after poll() announced it, for example for a bad checksum; that
    // counts as none, not as an error.
    if (got < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    return static_cast<int>(got);
}

}  // namespace kavox::udp
