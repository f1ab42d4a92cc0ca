// A UDP or TCP port of a loopback address that was free a moment ago (0 when none could be had).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kavox::testsupport {

// type: SOCK_DGRAM or SOCK_STREAM.
inline int FreePort(int type, const std::string& address) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

inline int FreeUdpPort(const std::string& address = "127.0.0.2") {
    return FreePort(SOCK_DGRAM, address);
}

inline int FreeTcpPort(const std::string& address = "127.0.0.1") {
    return FreePort(SOCK_STREAM, address);
}

}  // namespace kavox::testsupport
