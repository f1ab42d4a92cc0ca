/*
 * Waits on the shared clock, guards single instances with flock on files in the runtime folder,
 * creates folders and converts bytes. Both lock functions open their file through one helper, so
 * the same name always leads them to the same lock.
 */
#include "common/myapi.h"

#include "common/clock.h"
#include "common/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavox {
namespace {

// Opens (creating when missing) the lock file of a named lock; -1 when impossible.
int openLockFile(const char* name) {
    std::string dir;
    try {
        dir = RuntimeDir();
    } catch (const RuntimeDirError&) {
        return -1;
    }
    const std::string path = dir + name + ".lock";
    // Without O_CLOEXEC a program started by exec would inherit the descriptor and could keep the
    // lock after this process ends.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

unsigned Delay(unsigned ms) {
    Clock& clock = GetClock();
    const uint32_t start = clock.tickMs();
    for (;;) {
        // A start of 0xFFFFFFFE and a current tick of 3 give 5.
        const uint32_t elapsed = clock.tickMs() - start;  // unsigned: correct across the wrap
        if (elapsed > ms) return elapsed;
        clock.sleepMs(1);
    }
}

int CreateInstanceMutex(const char* name) {
    const int fd = openLockFile(name);
    if (fd < 0) return 1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? 0 : 1;
    }
    return 1;  // the descriptor stays open: the lock is ours until the process ends
}

int MutexFree(const char* name) {
    const int fd = openLockFile(name);
    if (fd < 0) return 1;
    int result = 1;
    // This separate open conflicts even with a lock held by this same process, so a caller's own
    // instance lock also gives 0.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) result = 0;
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return result;
}

bool ForceDir(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    struct stat st {};
    if (::stat(d.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return ::mkdir(d.c_str(), 0755) == 0;
}

int HexValue(unsigned char ch) {
    if (ch >= '1' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return 0;
}

std::string ScramblePassword(std::string_view text, std::string_view key) {
    std::string out(text);
    const std::size_t L = key.size();
    if (L == 0) return out;
    for (std::size_t j = 0; j < out.size(); ++j) {
        const auto k = static_cast<unsigned char>(key[(j + 1) % L]);
        // With key "AB", byte 0 uses 'B' (0x42), doubled to 0x84, so 'A' (0x41) becomes 0xC5; a
        // second pass restores it.
        out[j] = static_cast<char>(static_cast<unsigned char>(out[j]) ^ static_cast<unsigned char>(2 * k));
    }
    return out;
}

}  // namespace kavox
