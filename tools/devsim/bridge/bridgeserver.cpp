/*
 * Puts simulated bridges behind Unix sockets, one listening path per bridge, and serves them all
 * from one thread. The loop polls a wake descriptor, the listeners and the open connections; each
 * message is decoded, passed to the device's handle and answered with a status and any data. While
 * the thread runs, other threads change descriptors and connections by queuing a job through
 * runInLoop and waiting for it. The mutex covers the entry list, the job queue and the stop flag.
 */
#include "tools/devsim/bridge/bridgeserver.h"

#include "bridge/bridgewire.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <future>

namespace kavox::devsim::bridge {

namespace {
// Largest request message taken: header + the largest record (a 72-byte write request), with room.
constexpr size_t kRequestMessageMaxBytes = 4096;
}  // namespace

// Held through a pointer, so the device reference that add returns stays valid when the list
// grows.
struct BridgeServer::Entry {
    std::string name;
    std::string path;
    BridgeDevice device;
    int listenFd = -1;
    bool vanished = false;
};

BridgeServer::BridgeServer(std::string dir) : dir_(std::move(dir)) {}

BridgeServer::~BridgeServer() {
    stop();
}

BridgeDevice& BridgeServer::add(const std::string& name) {
    auto e = std::make_unique<Entry>();
    e->name = name;
    e->path = dir_ + "/" + name;
    // Taken before insert moves the pointer away; e is empty afterwards.
    Entry* raw = e.get();
    // While serving, only the serving thread changes the list (under the lock, for readers on
    // other threads).
    auto insert = [this, &e] {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(e));
    };
    if (running_)
        runInLoop([&] {
            insert();
            bindEntry(*raw);
        });
    else
        insert();
    return raw->device;
}

size_t BridgeServer::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

BridgeDevice& BridgeServer::device(size_t k) {
    std::lock_guard lock(mutex_);
    return entries_.at(k)->device;
}

std::string BridgeServer::path(size_t k) const {
    std::lock_guard lock(mutex_);
    return entries_.at(k)->path;
}

bool BridgeServer::bindEntry(Entry& e) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, because the path needs room for its terminating zero.
    if (e.path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, e.path.c_str(), e.path.size() + 1);
    struct stat st;
    // Anything that is not a socket is left alone, and bind then fails on it.
    if (::lstat(e.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(e.path.c_str());  // stale socket
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // close may overwrite errno, and the caller should see why bind or listen failed.
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    e.listenFd = fd;
    e.vanished = false;
    return true;
}

void BridgeServer::closeEntry(Entry& e) {
    // The -1 mark makes a second call do nothing, for instance when stop follows vanish.
    if (e.listenFd >= 0) {
        ::close(e.listenFd);
        ::unlink(e.path.c_str());
        e.listenFd = -1;
    }
}

bool BridgeServer::start() {
    if (running_) return true;
    // All or nothing: one path that cannot be bound closes those already opened.
    for (auto& e : entries_)
        if (!bindEntry(*e)) {
            const int err = errno;
            for (auto& o : entries_)
                closeEntry(*o);
            errno = err;
            return false;
        }
    // Must exist before the thread starts, since the loop polls it and stop and runInLoop write to
    // it.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping_ = false;
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void BridgeServer::stop() {
    if (!running_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    // The descriptors are closed only after the join, so the loop cannot be polling or using one
    // of them.
    thread_.join();
    running_ = false;
    for (auto& c : connections_)
        ::close(c.fd);
    connections_.clear();
    for (auto& e : entries_)
        closeEntry(*e);
    ::close(wakeFd_);
    wakeFd_ = -1;
}

// Runs job on the serving thread (which owns every descriptor) and waits for it.
void BridgeServer::runInLoop(std::function<void()> job) {
    if (!running_) {
        job();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        // Capturing references to locals works because this function does not return before the
        // job has run. For the same reason it must not be called on the serving thread, such as
        // from onRequest: it would wait for itself.
        jobs_.push_back([&job, &done] {
            job();
            done.set_value();
        });
    }
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    finished.wait();
}

void BridgeServer::vanish(size_t k) {
    runInLoop([this, k] {
        Entry& e = *entries_.at(k);
        closeEntry(e);
        e.vanished = true;
        // Walks backwards so that erasing one connection does not shift those still to be looked
        // at.
        for (size_t i = connections_.size(); i-- > 0;)
            if (connections_[i].entry == k) {
                ::close(connections_[i].fd);
                connections_.erase(connections_.begin() + long(i));
            }
    });
}

bool BridgeServer::replug(size_t k) {
    bool ok = false;
    // Only the listener comes back; connections closed by vanish have to be opened anew by the
    // client.
    runInLoop([this, k, &ok] { ok = bindEntry(*entries_.at(k)); });
    return ok;
}

void BridgeServer::serveConnection(size_t connIndex) {
    const Connection conn = connections_[connIndex];
    uint8_t msg[kRequestMessageMaxBytes];
    ssize_t got;
    do {
        // MSG_TRUNC returns the real message length even when it exceeds the buffer, so an
        // oversized request is noticed below and refused, not decoded in part.
        got = ::recv(conn.fd, msg, sizeof msg, MSG_TRUNC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) {  // the library closed the bridge (or the connection broke)
        ::close(conn.fd);
        connections_.erase(connections_.begin() + long(connIndex));
        return;
    }
    Entry& e = *entries_[conn.entry];
    kavox::serbridge::SocketRequest req;
    Reply reply;
    // A message that fails here still gets a refused status, but reaches neither the device log
    // nor onRequest.
    if (size_t(got) <= sizeof msg && kavox::serbridge::decodeSocketRequest(msg, size_t(got), req)) {
        LoggedRequest logged;
        reply = e.device.handle(req.code, {req.in, req.inSize}, req.outSize, onRequest ? &logged : nullptr);
        if (onRequest) onRequest(conn.entry, logged);
    }
    uint8_t status[kavox::serbridge::kSocketReplyHeaderBytes];
    kavox::serbridge::putU32(status, reply.accepted ? kavox::serbridge::kStatusDone : kavox::serbridge::kStatusRefused);
    // Both parts leave in a single sendmsg, so the client receives the status and data as one
    // message.
    iovec parts[2] = {{status, sizeof status}, {reply.out.data(), reply.out.size()}};
    msghdr out{};
    out.msg_iov = parts;
    out.msg_iovlen = reply.out.empty() ? 1 : 2;
    ::sendmsg(conn.fd, &out, MSG_NOSIGNAL);
}

void BridgeServer::loop() {
    std::vector<pollfd> fds;
    for (;;) {
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Jobs are taken out under the lock and run without it, because the one from add locks
            // the mutex itself.
            jobs.swap(jobs_);
        }
        for (auto& job : jobs)
            job();

        // Poll set: wake descriptor, every listening socket, every connection (in that order).
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        // Maps poll slots back to entries: if only entries 0 and 2 listen, slots 1 and 2 map to 0
        // and 2.
        std::vector<size_t> listenEntry;
        {
            std::lock_guard lock(mutex_);
            for (size_t k = 0; k < entries_.size(); ++k)
                if (entries_[k]->listenFd >= 0) {
                    fds.push_back({entries_[k]->listenFd, POLLIN, 0});
                    listenEntry.push_back(k);
                }
        }
        const size_t firstConn = fds.size();
        for (const auto& c : connections_)
            fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Reading resets the event counter; left unread, it would make poll return at once each
        // time.
        if (fds[0].revents) {
            uint64_t n;
            (void)!::read(wakeFd_, &n, sizeof n);
        }
        // Connections first (from the back, so erasing keeps the earlier indexes valid).
        for (size_t i = fds.size(); i-- > firstConn;)
            if (fds[i].revents) serveConnection(i - firstConn);
        for (size_t i = 1; i < firstConn; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // Takes all waiting clients and ends when accept4 fails, which relies on the listener
            // being non-blocking. The new connections are polled from the next round on.
            for (;;) {
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                const size_t k = listenEntry[i - 1];
                entries_[k]->device.noteConnection();
                connections_.push_back({fd, k});
            }
        }
    }
}

}  // namespace kavox::devsim::bridge
