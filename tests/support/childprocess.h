// Child processes of a test: waiting for their end, stopping them by their process id, and helper
// programs that talk to the test through pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kavox::testsupport {

// True while pid has not ended. An ended child is reaped by the check.
bool isRunning(pid_t pid);

// SIGKILL to pid, then waits for its end.
void killAndReap(pid_t pid);

// Exit status of pid (128 + the signal when a signal ended it), or -1 when it did not end within
// wait; it is then killed.
int waitExit(pid_t pid, std::chrono::milliseconds wait);

// Asks done every step until it is true, pid has ended or wait has passed; done's last answer.
bool waitWhileRunning(pid_t pid, std::chrono::milliseconds wait, const std::function<bool()>& done,
                      std::chrono::milliseconds step = std::chrono::milliseconds(10));

// A helper program whose standard input and output are pipes to the test. Closing its input is
// its sign to end; it is killed by its process id at the latest when this goes.
class PipedProcess {
public:
    // argv[0] is the program's path.
    explicit PipedProcess(const std::vector<std::string>& argv);
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    pid_t pid() const { return pid_; }

    // One read of what it has written; blocks until it writes or closes its output.
    std::string readSome();

    // Collects its output until that contains what, it closes its output, or wait has passed.
    bool readUntil(const std::string& what, std::chrono::milliseconds wait);
    const std::string& said() const { return said_; }

    // Closes the test's end of its output; it gets no more reads.
    void closeOutput();

    // SIGKILL, or SIGTERM for a clean end; either waits for the end.
    void kill9();
    void terminate();

    // Sends sig (nothing when 0) and waits up to wait for the end: the exit status as waitExit
    // gives it, -1 when it had to be killed or was not running.
    int stop(int sig, std::chrono::milliseconds wait);

private:
    void signalAndReap(int sig);

    pid_t pid_ = -1;
    int toChild_ = -1;    // its standard input
    int fromChild_ = -1;  // its standard output
    std::string said_;    // collected by readUntil
};

}  // namespace kavox::testsupport
