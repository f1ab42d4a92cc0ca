/*
 * Runs built programs against a folder of their own, passed to them through environment variables,
 * and probes ports and lock files from outside. started_ holds the children not yet reaped: start
 * adds a pid, waitExit and stop remove it, and the destructor kills whatever is left. A pid must
 * leave the list once it is reaped, or the destructor would signal a number that may belong to
 * another process.
 */
#include "tests/support/programsandbox.h"

#include "tests/support/childprocess.h"
#include "common/cp1251.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kavox::testsupport {

// A non-empty KAVOX_BIN_DIR overrides the folder compiled in.
std::string builtProgram(const std::string& name) {
    const char* dir = std::getenv("KAVOX_BIN_DIR");
    return (dir && *dir ? std::string(dir) : std::string(KAVOX_SUPPORT_BIN_DIR)) + "/" + name;
}

int freeLowPort() {
    // The start depends on the pid, so parallel test processes tend to probe different ports. Pid
    // 1234 gives 8638 % 4000 = 638, so port 5638, then 5639; after 9998 the search wraps to 5000.
    // It gives up with 0 after 4000 tries.
    for (int port = 5000 + (::getpid() * 7) % 4000, n = 0; n < 4000; ++n, port = 5000 + (port - 5000 + 1) % 4999) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return port;
    }
    return 0;
}

// A successful probe is a real connection, closed at once, which the listening program gets to
// see.
bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

ProgramSandbox::ProgramSandbox(const std::string& prefix) : folder_(prefix) { fs::create_directory(home); }

ProgramSandbox::~ProgramSandbox() {
    for (pid_t pid : started_)
        killAndReap(pid);
}

pid_t ProgramSandbox::start(const std::string& path, const std::string& asName) {
    std::string program = path;
    if (!asName.empty()) {
        const std::string link = home + "/" + asName;
        // An entry already there under this name is used as it is. The link's path also becomes
        // argv[0], so the program sees itself called asName.
        if (!fs::exists(link)) fs::create_symlink(program, link);
        program = link;
    }
    const std::string out = root + "/program.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KAVOX_HOME", home.c_str(), 1);
        ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
        if (logPrompts)
            ::setenv("KAVOX_PROMPT_LOG", log.c_str(), 1);
        else
            ::unsetenv("KAVOX_PROMPT_LOG");  // real boxes on the platform of the test (offscreen)
        // Append mode lets both streams and successive programs share one file without overwriting
        // each other.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        // 127 is also the status of a failed execv, so waitExit reports both alike.
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv{program.data()};
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    // A failed fork returns -1, which must not reach the destructor's kill.
    if (pid > 0) started_.push_back(pid);
    return pid;
}

int ProgramSandbox::waitExit(pid_t pid) {
    const int status = testsupport::waitExit(pid, kWait);  // killed and reaped on -1 as well
    std::erase(started_, pid);
    return status;
}

bool ProgramSandbox::running(pid_t pid) const { return isRunning(pid); }

void ProgramSandbox::stop(pid_t pid) {
    killAndReap(pid);
    std::erase(started_, pid);
}

bool ProgramSandbox::waitFor(pid_t pid, const std::function<bool()>& done, std::chrono::milliseconds step) const {
    return waitWhileRunning(pid, kWait, done, step);
}

bool ProgramSandbox::lockHeld(const std::string& name) const {
    // Opened without O_CREAT, so the probe leaves no file behind; a missing file counts as not
    // held.
    const int fd = ::open((run + "/" + name + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // flock belongs to the open file, so even a lock held by this same process through another
    // open shows as busy. If the lock was free, the probe holds it briefly until the close.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

void ProgramSandbox::writeIni(const std::string& utf8) const {
    // Replaces any earlier file; binary mode keeps the converted bytes and line ends as given.
    std::ofstream(home + "/kavox.ini", std::ios::binary) << text::toCp1251(utf8);
}

}  // namespace kavox::testsupport
