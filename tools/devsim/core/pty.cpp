/*
 * Opens a pseudo-terminal pair in the constructor, makes it raw and publishes its slave end as a
 * symbolic link, which the destructor takes down with the descriptors. A constructor that throws
 * gets no destructor call, so each failing step closes what is open by then. errno is saved across
 * those close calls, so that the thrown text names the step that failed.
 */
#include "tools/devsim/core/pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kavox::devsim {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("devsim: " + what + ": " + std::strerror(errno));
}

bool makeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both zero, a read never waits for bytes to arrive.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

PtyPair::PtyPair(const std::string& folder, int port) : port_(port) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        const int e = errno;
        ::close(master_);
        errno = e;
        fail("pty set-up");
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0 || !makeRaw(slave_) || !makeRaw(master_)) {
        const int e = errno;
        if (slave_ >= 0) ::close(slave_);
        ::close(master_);
        errno = e;
        fail("pty raw mode");
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    dir += "ports";
    ::mkdir(dir.c_str(), 0755);
    linkPath_ = dir + "/COM" + std::to_string(port);
    struct stat st {};
    // lstat looks at the link itself, so a link left dangling by an ended process is found too.
    // Anything but a link stays, and symlink then fails with EEXIST.
    if (::lstat(linkPath_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(linkPath_.c_str());
    if (::symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) {
        const int e = errno;
        ::close(slave_);
        ::close(master_);
        errno = e;
        fail("link " + linkPath_);
    }
}

PtyPair::~PtyPair() {
    // Remove the link only while it still points at this pair's slave.
    char target[256];
    const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        if (slavePath_ == target) ::unlink(linkPath_.c_str());
    }
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

}  // namespace kavox::devsim
