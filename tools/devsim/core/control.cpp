/*
 * Carries one text command and its answer over a Unix stream socket, and holds both ends. The
 * server thread waits on the listening socket and an eventfd, and serves one client to the end
 * before accepting the next, so handler calls never overlap. The client sends its line and
 * collects text until the last whole line is "ok" or begins with "error", or the connection ends.
 */
#include "tools/devsim/core/control.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kavox::devsim {
namespace {

bool socketAddress(const std::string& path, sockaddr_un& a) {
    a = {};
    a.sun_family = AF_UNIX;
    // The terminating zero needs room too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool writeAll(int fd, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which by default
        // ends the process.
        const ssize_t n = ::send(fd, text.data() + off, text.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// True when text ends with a whole last line "ok" or "error..." .
bool answerComplete(const std::string& text) {
    if (text.empty() || text.back() != '\n') return false;
    // Searches from before the final newline: in "a\nok\n" it finds index 1, so last is "ok\n".
    // For a lone "\n" the position wraps to npos, last is empty and the answer counts as
    // unfinished.
    const size_t start = text.rfind('\n', text.size() - 2);
    const std::string last = text.substr(start == std::string::npos ? 0 : start + 1);
    return last == "ok\n" || last.rfind("error", 0) == 0;
}

}  // namespace

ControlServer::ControlServer(std::string path, Handler handler) : path_(std::move(path)), handler_(std::move(handler)) {
    sockaddr_un a;
    if (!socketAddress(path_, a)) throw std::runtime_error("devsim: control socket path too long: " + path_);
    struct stat st {};
    // bind fails on an existing path, so a leftover socket goes first. Any other kind of file is
    // left alone and makes bind fail.
    if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        // Taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        if (listenFd_ >= 0) ::close(listenFd_);
        throw std::runtime_error("devsim: control socket " + path_ + ": " + why);
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because run() uses both descriptors.
    thread_ = std::thread([this] { run(); });
}

ControlServer::~ControlServer() {
    // Set before the wake-up, which ends a poll that has no time-out. The join must precede the
    // closes, and waits for a client still being served.
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
    ::unlink(path_.c_str());
}

void ControlServer::run() {
    while (!stop_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

void ControlServer::serve(int client) {
    std::string got;
    // One deadline for the whole command, so sending byte by byte cannot extend it; other clients
    // wait meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientWaitMs);
    while (got.find('\n') == std::string::npos && got.size() < kMaxCommandBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // a command without its newline still counts at the end of input
        got.append(buf, static_cast<size_t>(n));
    }
    if (got.size() >= kMaxCommandBytes && got.find('\n') == std::string::npos) {
        writeAll(client, "error: command too long\n");
        return;
    }
    // Without a newline find gives npos and the whole text is taken; anything after the first line
    // is ignored.
    std::string command = got.substr(0, got.find('\n'));
    if (!command.empty() && command.back() == '\r') command.pop_back();
    ControlResult r;
    // An exception leaving the thread function would terminate the process, so it becomes an error
    // answer.
    try {
        r = handler_(command);
    } catch (const std::exception& e) {
        r = {false, e.what()};
    }
    // A successful text must end in a newline or be empty: "a" would give "aok", which
    // answerComplete does not recognise.
    writeAll(client, r.ok ? r.text + "ok\n" : "error: " + r.text + "\n");
}

bool SendControl(const std::string& path, const std::string& command, std::string& answer, int waitMs) {
    answer.clear();
    sockaddr_un a;
    if (!socketAddress(path, a)) {
        answer = "control socket path too long: " + path;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        answer = "cannot reach " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    bool ok = writeAll(fd, command + "\n");
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (ok && !answerComplete(answer)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) < 0) break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    // True only means a whole answer came, "error: ..." included, so the caller must check its
    // last line. Partial text is replaced by the reason.
    if (!answerComplete(answer)) {
        answer = "no answer from " + path;
        return false;
    }
    return true;
}

}  // namespace kavox::devsim
