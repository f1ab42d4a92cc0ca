#include "common/sharedarea.h"

#include "common/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kavox {
namespace {

bool failWith(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Open-file-description record lock on byte 0 that serialises the opening steps (lock test,
// zero-fill, downgrade) among openers, also two in one process. Independent of the flock that
// marks the holders.
bool guard(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLKW, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

SharedArea::SharedArea(SharedArea&& other) noexcept { *this = std::move(other); }

SharedArea& SharedArea::operator=(SharedArea&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        zeroFilled_ = std::exchange(other.zeroFilled_, false);
    }
    return *this;
}

bool SharedArea::open(const std::string& name, std::size_t sizeBytes, std::string* error) {
    close();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return failWith(error, "shared area name \"" + name + "\" is not a plain file name");
    if (sizeBytes == 0) return failWith(error, "shared area " + name + ": size 0");
    std::string path;
    try {
        path = RuntimeDir() + name;
    } catch (const RuntimeDirError& e) {
        return failWith(error, e.what());
    }

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failWith(error, "shared area " + path + ": " + std::strerror(errno));
    auto fail = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        return failWith(error, "shared area " + path + ": " + what + ": " + std::strerror(err));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail("stat");
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return failWith(error, "shared area " + path + " is not a regular file of this user; refusing it");
    }

    // The holder's flock sits on an open file description of its own that is never mapped: a
    // mapping keeps its description alive until the kernel has torn down the dead process's
    // memory, which can come after the process has been reaped, and a lock on that description
    // would then still mark a crashed holder as alive to the next opener.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (holder < 0) return fail("open");
    auto failHolder = [&](const std::string& what) {
        const int err = errno;
        ::close(holder);
        errno = err;
        return fail(what);
    };

    if (!guard(fd, F_WRLCK)) return failHolder("lock");
    bool alone = false;
    if (::flock(holder, LOCK_EX | LOCK_NB) == 0) {
        // No other holder: drop whatever an ended holder left and start from zeros.
        alone = true;
        if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(sizeBytes)) != 0)
            return failHolder("zero-fill");
        if (::flock(holder, LOCK_SH) != 0) return failHolder("lock");
    } else {
        if (errno != EWOULDBLOCK) return failHolder("lock");
        if (::flock(holder, LOCK_SH) != 0) return failHolder("lock");
        if (::fstat(fd, &st) != 0) return failHolder("stat");
        // Growing keeps the other holders' data and adds zeros.
        if (static_cast<std::size_t>(st.st_size) < sizeBytes && ::ftruncate(fd, static_cast<off_t>(sizeBytes)) != 0)
            return failHolder("resize");
    }
    guard(fd, F_UNLCK);

    void* p = ::mmap(nullptr, sizeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return failHolder("map");
    ::close(fd);  // the mapping keeps the file; the holder descriptor keeps the lock
    fd_ = holder;
    data_ = p;
    size_ = sizeBytes;
    zeroFilled_ = alone;
    return true;
}

void SharedArea::close() {
    if (data_) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);  // releases this holder's flock
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
    zeroFilled_ = false;
}

}  // namespace kavox
