/*
 * Keeps a TCP link to the server alive and turns its byte stream into page scripts. The link
 * thread in run connects, sends the first packet, starts a keep-alive thread and then blocks in
 * readConnection, where received bytes pass through PacketReader, the masked traffic log and
 * MsgScript to dispatch_. Other threads end a connection only by shutting the socket down; the
 * link thread alone closes it, once its recv has returned. connMutex_ guards the socket and its
 * number, and it is taken before logMutex_ where both are held.
 */
#include "view/core/serverlink.h"

#include "common/cp1251.h"
#include "common/prompt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavox::view {

// An unfinished packet stays in pending_ for the next call, so an end tag split between two reads
// is still found. On false the rest of bytes is not read, but packets completed earlier in the
// call are already in out.
bool PacketReader::feed(std::string_view bytes, std::vector<std::string>& out) {
    static constexpr std::string_view kEnd = kPacketEnd;
    for (char c : bytes) {
        pending_ += c;
        // The end is compared only at a '>', which keeps the work per byte small.
        if (c == '>' && pending_.size() >= kEnd.size() &&
            std::string_view(pending_).substr(pending_.size() - kEnd.size()) == kEnd) {
            out.push_back(std::move(pending_));
            // A moved-from string has no specified content, so it is emptied explicitly.
            pending_.clear();
        } else if (pending_.size() > kMaxPacketBytes) {
            pending_.clear();
            return false;
        }
    }
    return true;
}

std::string transcodeXML(std::string_view packet) {
    std::string utf8 = text::toUtf8(packet);
    std::erase_if(utf8, [](char c) { return c == '\r' || c == '\n'; });
    return JsonString(utf8);
}

std::string MsgScript(std::string_view packet) {
    return "handlers.msg(" + transcodeXML(packet) + ")";
}

std::string MaskPasswords(std::string_view utf8) {
    static constexpr std::string_view kName = "password";
    std::string out(utf8);
    std::size_t at = 0;
    while ((at = out.find(kName, at)) != std::string::npos) {
        // The name must begin the text or follow white space: "oldpassword" is not taken for the
        // attribute.
        const bool nameStart = at == 0 || std::strchr(" \t\r\n", out[at - 1]) != nullptr;
        std::size_t i = at + kName.size();
        at = i;
        if (!nameStart) continue;
        while (i < out.size() && std::strchr(" \t\r\n", out[i]))
            ++i;
        if (i >= out.size() || out[i] != '=') continue;
        ++i;
        while (i < out.size() && std::strchr(" \t\r\n", out[i]))
            ++i;
        if (i >= out.size() || (out[i] != '"' && out[i] != '\'')) continue;
        const char quote = out[i++];
        const std::size_t end = out.find(quote, i);
        if (end == std::string::npos) break;
        // One asterisk per character of the value.
        const std::size_t chars = text::utf8Length(std::string_view(out).substr(i, end - i));
        // The value can shrink in bytes when it holds multi-byte characters, so the next position
        // is counted from chars, not from end. In password="ab1" the value starts at 10, three
        // asterisks replace it, and the search goes on at 14, after the closing quote.
        out.replace(i, end - i, std::string(chars, '*'));
        at = i + chars + 1;
    }
    return out;
}

XMLapi::XMLapi(Dispatch dispatch, Logger log, Timing timing)
    : dispatch_(std::move(dispatch)), log_(std::move(log)), timing_(timing) {}

XMLapi::~XMLapi() {
    stop();
}

// A connection already up keeps its old settings; Reset after this call brings the new ones into
// use.
void XMLapi::setServer(const std::string& host, int port, int keepAliveS) {
    std::lock_guard lock(settingsMutex_);
    host_ = host;
    port_ = port;
    keepAliveS_ = keepAliveS;
}

bool XMLapi::Run(const std::string& logXml) {
    // With the thread already started, logXml is ignored and the open log stays in use.
    if (thread_.joinable()) return true;
    if (logXml.empty()) {
        log_("XML logging disabled");
    } else {
        log_("XML log file: " + logXml);
        const int fd = ::open(logXml.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        std::FILE* f = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
        if (!f) {
            log_(logXml + ": " + std::strerror(errno));
            if (fd >= 0) ::close(fd);
            return false;
        }
        std::lock_guard lock(logMutex_);
        trafficLog_ = f;
    }
    // Cleared before the thread starts, so Run works again after stop.
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

// The order matters: stop_ is set first, then the socket is shut down to wake a blocked recv, then
// waiters are notified. Taking connMutex_ in between means a waiter that tested stop_ too early is
// already asleep when the notification comes. It must not be called from the link thread, for
// instance inside dispatch_, because that thread would join itself.
void XMLapi::stop() {
    stop_ = true;
    {
        std::lock_guard lock(connMutex_);
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }
    connChanged_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The log is closed after the join, so the link thread can no longer write to it; a later
    // SendCommand finds a null pointer and skips the log.
    std::lock_guard lock(logMutex_);
    if (trafficLog_) std::fclose(trafficLog_);
    trafficLog_ = nullptr;
}

void XMLapi::Reset() {
    std::lock_guard lock(connMutex_);
    // Only a shutdown: closing here would free the descriptor number while the link thread may
    // still be reading from it.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool XMLapi::send(const std::string& text) {
    std::lock_guard lock(connMutex_);
    return sendLocked(text);
}

bool XMLapi::sendLocked(const std::string& text) {
    if (fd_ < 0) return false;
    // The whole write within the send time-out (each blocking call is bounded by it as well).
    const auto deadline = std::chrono::steady_clock::now() + timing_.sendTimeout;
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // The deadline counts only while bytes remain; a write that finishes late is still a
        // success.
        if (n <= 0 ||
            (done + static_cast<std::size_t>(n) < text.size() && std::chrono::steady_clock::now() > deadline)) {
            // A partial or timed-out write leaves the stream broken: the link reconnects.
            ::shutdown(fd_, SHUT_RDWR);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void XMLapi::SendCommand(const std::string& text) {
    if (!send(text)) {
        log_("Can't send remote command");
        return;
    }
    // Logged after the send and outside connMutex_, so a slow disk does not hold up other senders.
    writeTrafficLog(kSentMarker, text);
}

void XMLapi::writeTrafficLog(const char* marker, const std::string& text) {
    std::lock_guard lock(logMutex_);
    if (!trafficLog_) return;
    // Marker and text go out in one write under the lock, so entries of different threads do not
    // mix.
    const std::string entry = marker + text;
    std::fwrite(entry.data(), 1, entry.size(), trafficLog_);
    std::fflush(trafficLog_);
}

// Only IPv4 is asked for, and only the first address found is tried.
int XMLapi::connectOnce(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = ::gai_strerror(rc);
        std::this_thread::sleep_for(timing_.connectTimeout / 10);  // no busy loop on a bad name
        return -1;
    }
    // Non-blocking during connect, so that poll can limit the wait; it is made blocking again once
    // connected.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        ::freeaddrinfo(found);
        return -1;
    }
    int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, static_cast<int>(timing_.connectTimeout.count()));
        if (rc == 0) {
            error = "connection timed out";
            ::close(fd);
            return -1;
        }
        // poll also reports a refused connection as ready, so SO_ERROR decides whether the connect
        // succeeded.
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
        if (rc < 0 || soError != 0) {
            error = std::strerror(rc < 0 ? errno : soError);
            ::close(fd);
            return -1;
        }
    } else if (rc != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Bounds a blocked send; 2000 ms becomes 2 s and 0 µs. A zero timeval would switch the
    // time-out off.
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timing_.sendTimeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timing_.sendTimeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

void XMLapi::run() {
    bool announce = true;     // first attempt of a series: logged
    bool failedOnce = false;  // the page was told of this series' first failure
    while (!stop_) {
        std::string host;
        int port, keepAliveS;
        {
            std::lock_guard lock(settingsMutex_);
            host = host_, port = port_, keepAliveS = keepAliveS_;
        }
        if (announce) log_("Trying to connect to " + host + ":" + std::to_string(port));
        announce = false;
        std::string error;
        const int fd = connectOnce(host, port, error);
        if (fd < 0) {
            // Told once per series of failures; later retries stay silent until a connection has
            // succeeded.
            if (!failedOnce) dispatch_("handlers.connectionLost(true);");
            failedOnce = true;
            std::unique_lock lock(connMutex_);
            // A wait on the condition instead of a sleep lets stop end the pause at once.
            connChanged_.wait_for(lock, timing_.retryPause, [this] { return stop_.load(); });
            continue;
        }
        log_("Connection established");
        uint64_t connection;
        bool firstSent;
        {
            // The first packet goes out before any command of the page can.
            std::lock_guard lock(connMutex_);
            fd_ = fd;
            connection = ++connection_;
            // stop may have run while the connect was in progress and found no socket to shut
            // down; doing it here makes the read below return at once.
            if (stop_) ::shutdown(fd_, SHUT_RDWR);
            firstSent = sendLocked(kFirstPacket);
            if (firstSent) writeTrafficLog(kSentMarker, kFirstPacket);
        }
        // A failed first packet needs no branch of its own: sendLocked has shut the socket down,
        // so readConnection returns and the loop reconnects.
        if (!firstSent) log_("Can't send remote command");
        // After a drop the page hears true only when a reconnect attempt fails; an immediate
        // reconnect brings just another false.
        dispatch_("handlers.connectionLost(false);");
        failedOnce = false;
        // With the default unit a setting of 0 gives 5 × 1000 ms.
        const auto period = timing_.keepAliveUnit * (keepAliveS > 0 ? keepAliveS : kDefaultKeepAliveS);
        ++keepAlives_;
        std::thread keeper([this, connection, period] { keepAlive(connection, period); });
        readConnection(fd);
        {
            // Closing and clearing under one lock keeps a sender from writing to a descriptor
            // number the system has since given to something else. Number 0 tells the keep-alive
            // thread that its connection is gone.
            std::lock_guard lock(connMutex_);
            ::close(fd_);
            fd_ = -1;
            connection_ = 0;
        }
        connChanged_.notify_all();
        keeper.join();  // ends with its connection
        announce = true;
    }
}

void XMLapi::readConnection(int fd) {
    // Lives as long as the connection, so half a packet from a broken link never runs into the
    // next stream.
    PacketReader reader;
    std::vector<std::string> packets;
    char buffer[4096];
    std::string why;
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            break;
        }
        if (n == 0) {
            why = "EOF";
            break;
        }
        packets.clear();
        const bool ok = reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)), packets);
        // Runs before ok is tested, so packets completed ahead of an oversized one still reach the
        // page. The masking affects the log only; the page gets the packet with its values.
        for (const std::string& p : packets) {
            writeTrafficLog(kReceivedMarker, MaskPasswords(text::toUtf8(p)));
            dispatch_(MsgScript(p));
        }
        if (!ok) {
            why = "packet longer than " + std::to_string(kMaxPacketBytes) + " bytes without its end";
            break;
        }
    }
    log_("Connection closed: " + why);
}

void XMLapi::keepAlive(uint64_t connection, std::chrono::milliseconds period) {
    while (true) {
        {
            std::unique_lock lock(connMutex_);
            // True means stop or a changed connection number; false means a full period has passed
            // and a packet is due. The first one therefore goes out one period after the
            // connection starts.
            if (connChanged_.wait_for(lock, period, [&] { return stop_.load() || connection_ != connection; })) break;
        }
        // Another connection may have come between the wait and the send only after this one
        // closed, which the link waits for before it reconnects: the send goes to our own.
        if (!send(kKeepAlivePacket)) break;
    }
    --keepAlives_;
}

}  // namespace kavox::view
