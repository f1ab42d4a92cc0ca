// The process seam: programs start outside programs detached and end them by process id.
//
// The real launcher spawns each program in a session of its own (so it outlives us and is not in
// our process group) and ends only processes it started itself that are still running, so a
// recycled process id can never hit an unrelated process. Tests install a RecordingProcessLauncher.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavox {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts program (a path, or a name looked up in PATH) with args (argv[1..]) in workDir (the
    // current folder when empty). Returns the process id, or -1 with *error (when given) filled.
    virtual pid_t startDetached(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workDir, std::string* error = nullptr) = 0;
    // Ends a process started by startDetached at once (SIGKILL). False when pid is not one of ours
    // or has ended already.
    virtual bool end(pid_t pid) = 0;
};

// The launcher in use; SetProcessLauncher(nullptr) restores the real one. Not owned.
ProcessLauncher& GetProcessLauncher();
void SetProcessLauncher(ProcessLauncher* launcher);

// posix_spawn in a new session. Each child is reaped as soon as it ends by a small waiting thread
// of its own, so no ended child stays a zombie under a long-running program.
class SpawnProcessLauncher : public ProcessLauncher {
public:
    SpawnProcessLauncher();
    pid_t startDetached(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workDir, std::string* error = nullptr) override;
    bool end(pid_t pid) override;
    // True while pid is a child of ours that has not ended.
    bool running(pid_t pid);

    struct Children {
        std::mutex mutex;
        std::set<pid_t> running;  // started and not yet reaped; guarded by mutex
    };

private:
    // Shared with the waiting threads, which may outlive the launcher.
    std::shared_ptr<Children> children_;
};


}  // namespace kavox
