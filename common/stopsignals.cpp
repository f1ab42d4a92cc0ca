/*
 * Links a signal handler to the main loop through one process-wide pipe: InstallStopSignals makes
 * it, the handler fills it and DrainStopSignals empties it.
 */
#include "common/stopsignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace kavox {
namespace {

int gPipe[2] = {-1, -1};

// Async-signal-safe: one write of one byte; errno is kept for the interrupted code.
void onStopSignal(int signo) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &b, 1);
    errno = saved;
}

}  // namespace

int InstallStopSignals() {
    if (gPipe[0] >= 0) return gPipe[0];
    // The pipe is made before the handlers are set, so onStopSignal never runs with gPipe[1] still
    // -1. O_NONBLOCK keeps the handler from stalling on a full pipe and lets the drain loop end
    // once the pipe is empty.
    if (::pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        gPipe[0] = gPipe[1] = -1;
        return -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    return gPipe[0];
}

int DrainStopSignals(int readFd) {
    int count = 0;
    unsigned char buf[64];
    for (;;) {
        const ssize_t n = ::read(readFd, buf, sizeof buf);
        if (n > 0) {
            count += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return count;
}

}  // namespace kavox
