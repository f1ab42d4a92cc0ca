// wardview's single-instance test and its restart.
//
// Another instance is a process running the same executable with the same runtime folder
// (KAVOX_RUNTIME_DIR, else <KAVOX_HOME or the executable's folder>/run), so parallel tests and a
// running demo do not see each other. A restart starts the program again with its arguments
// unchanged and the old instance's process id in kPreviousPidVariable; the new instance waits for
// that process to end (at most kPreviousWaitMs) before it runs the single-instance test.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

namespace kavox::view {

inline constexpr char kPreviousPidVariable[] = "KAVOX_WARDVIEW_PREVIOUS_PID";
inline constexpr std::chrono::milliseconds kPreviousWaitMs{10000};
inline constexpr std::chrono::milliseconds kInstanceRecheckMs{1000};  // between the two questions

// The runtime folder a process with this environment and executable uses, normalised, with a
// trailing '/'. env holds "NAME=value" entries.
std::string RuntimeFolderOf(const std::vector<std::string>& env, const std::string& exe);

// The first other process (not self, not ended) running exe with the runtime folder runtimeDir;
// 0 when none. procRoot is the proc file system.
pid_t FindInstance(const std::string& exe, const std::string& runtimeDir, pid_t self,
                   const std::string& procRoot = "/proc");

// True when another instance of this program with this process's runtime folder runs.
bool isRunning();

// The executable of this process (/proc/self/exe); empty when it cannot be read.
std::string OwnExecutable();

// When kPreviousPidVariable names a process that still runs exe: waits until it ends, at most
// wait. The variable is removed from the environment either way. True when no previous instance
// was left running.
bool WaitForPreviousInstance(std::chrono::milliseconds wait = kPreviousWaitMs,
                             const std::string& exe = OwnExecutable());

// Whether pid still runs exe (an ended or reaped process, or a zombie, does not).
bool ProcessRuns(pid_t pid, const std::string& exe);

// The program as it was started (argv[0]), for a restart that runs the same name: a path is taken
// in workDir when relative, its links kept (a program-folder link stays the link); a bare name
// stays bare (the start looks it up on the search path again). Empty for an empty argv[0].
std::string StartedProgram(const std::string& argv0, const std::string& workDir);

// "Restarting <exe> [a b c]": the log line of a restart.
std::string RestartLogLine(const std::string& exe, const std::vector<std::string>& args);

// Starts exe detached with args (argv[1..], passed unchanged) and this process's id in
// kPreviousPidVariable. Returns the new process id, or -1 with *error filled.
pid_t restartApp(const std::string& exe, const std::vector<std::string>& args, std::string* error);

}  // namespace kavox::view
