// The datagram socket of one UDP poll thread: connected to the line's host and port (the local
// port is chosen by the system), one request per datagram, one reply read with a short wait.
// Used only by its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavox::udp {

class UdpClient {
public:
    UdpClient() = default;
    ~UdpClient();
    UdpClient(const UdpClient&) = delete;
    UdpClient& operator=(const UdpClient&) = delete;

    // Opens the socket towards host (a name or an address text) and port; false when the host
    // cannot be resolved or the socket not made.
    bool open(const std::string& host, int port);
    void close();
    // Closes and opens again towards the same host and port (after a refused datagram).
    bool reopen();
    bool active() const { return fd_ >= 0; }

    // Sends one datagram; false when the socket reported an error.
    bool send(const uint8_t* data, size_t size);
    // Receives one datagram of at most size bytes, waiting at most waitMs: the byte count, 0 when
    // none came, -1 when the socket reported an error (for example a refused earlier datagram).
    int receive(uint8_t* buffer, size_t size, int waitMs);

private:
    int fd_ = -1;
    std::string host_;
    int port_ = 0;
};

}  // namespace kavox::udp
