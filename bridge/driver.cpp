// Enumeration of the bridges and the two transports (socket, character device).
#include "bridge/driver.h"

#include "bridge/bridgewire.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavox::serbridge {

char DevicePaths[kDeviceSlots][kDevicePathBytes];

struct Transport {
    bool (*control)(int fd, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
};

namespace {

// Socket form: one request message, one reply message. The reply's output part is received
// straight into the caller's output buffer, so nothing is copied and a refused call (status
// word not 0) delivers no output bytes.
bool socketControl(int fd, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    uint8_t header[kSocketRequestHeaderBytes];
    encodeSocketRequestHeader(header, code, outSize);
    iovec sendParts[2] = {{header, sizeof header}, {const_cast<void*>(in), inSize}};
    msghdr sendMsg{};
    sendMsg.msg_iov = sendParts;
    sendMsg.msg_iovlen = 2;
    const ssize_t sent = ::sendmsg(fd, &sendMsg, MSG_NOSIGNAL);
    if (sent != ssize_t(sizeof header + inSize)) return false;

    uint8_t statusWord[kSocketReplyHeaderBytes];
    iovec recvParts[2] = {{statusWord, sizeof statusWord}, {out, outSize}};
    msghdr recvMsg{};
    recvMsg.msg_iov = recvParts;
    recvMsg.msg_iovlen = out && outSize ? 2 : 1;
    ssize_t got;
    do {
        got = ::recvmsg(fd, &recvMsg, 0);
    } while (got < 0 && errno == EINTR);
    if (got < ssize_t(sizeof statusWord)) return false;  // closed, timed out or malformed
    return getU32(statusWord) == kStatusDone;
}

// Character-device form: the control code is the ioctl request number, the argument record
// points at the input record and the output buffer.
bool ioctlControl(int fd, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    IoctlArg arg{};
    arg.inAddress = reinterpret_cast<uintptr_t>(in);
    arg.inSize = inSize;
    arg.outAddress = reinterpret_cast<uintptr_t>(out);
    arg.outSize = outSize;
    int r;
    do {
        r = ::ioctl(fd, static_cast<unsigned long>(code), &arg);
    } while (r < 0 && errno == EINTR);
    return r >= 0;
}

const Transport kSocketTransport{socketControl};
const Transport kIoctlTransport{ioctlControl};

int openSocket(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) return -1;
    std::strcpy(addr.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The send time-out also bounds connect on a Unix socket whose peer's backlog is full.
    timeval wait{kReplyWaitMs / 1000, (kReplyWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int byName(const dirent** a, const dirent** b) {
    return std::strcmp((*a)->d_name, (*b)->d_name);
}

int notDotEntry(const dirent* e) {
    return std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
}

}  // namespace

bool OpenDevice(const char* path, Device& dev) {
    dev = Device{};
    if (!path || !*path) return false;
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    if (S_ISSOCK(st.st_mode)) {
        dev.fd = openSocket(path);
        dev.transport = &kSocketTransport;
    } else if (S_ISCHR(st.st_mode)) {
        dev.fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
        dev.transport = &kIoctlTransport;
    }
    return dev.fd >= 0;
}

void CloseDevice(Device& dev) {
    if (dev.fd >= 0) ::close(dev.fd);
    dev = Device{};
}

bool Control(const Device& dev, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (dev.fd < 0 || !dev.transport) return false;
    return dev.transport->control(dev.fd, code, in, inSize, out, outSize);
}

void EnumerateDevices() {
    std::memset(DevicePaths, 0, sizeof DevicePaths);
    const char* dir = std::getenv("SERBRIDGE_DIR");
    if (!dir || !*dir) dir = kDefaultDeviceDir;
    dirent** entries = nullptr;
    // Byte order of the names, independent of the locale.
    const int count = ::scandir(dir, &entries, notDotEntry, byName);
    if (count < 0) return;  // no folder: no bridges
    for (int k = 0; k < count && k < kDeviceSlots; ++k) {
        char path[kDevicePathBytes];
        const int len = std::snprintf(path, sizeof path, "%s/%s", dir, entries[k]->d_name);
        if (len < 0 || size_t(len) >= sizeof path) continue;  // too long: slot k stays empty
        std::memcpy(DevicePaths[k], path, size_t(len) + 1);
        std::printf("Attempting to open %s\n", path);
        Device dev;
        if (OpenDevice(path, dev))
            CloseDevice(dev);
        else
            std::printf("FAILED to open %s\n", path);
        std::fflush(stdout);
    }
    for (int k = 0; k < count; ++k)
        std::free(entries[k]);
    std::free(entries);
}

}  // namespace kavox::serbridge
