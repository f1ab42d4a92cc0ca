// Whole-program tests: a built program started with a program folder, a runtime folder and a
// prompt log of the test's own.
#pragma once

#include "tests/support/tempfolder.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kavox::testsupport {

// Path of a built program: in $KAVOX_BIN_DIR when set, else in this build's bin folder.
std::string builtProgram(const std::string& name);

// A free TCP port of 127.0.0.1 below 10000 (the configuration's limit for ports); 0 when none.
int freeLowPort();

// Whether a TCP connection to port on 127.0.0.1 is accepted now (the connection is closed at once).
bool acceptsConnections(int port);

// <root>/home is the program folder (KAVOX_HOME), <root>/run the runtime folder
// (KAVOX_RUNTIME_DIR), <root>/prompts.jsonl the prompt log (KAVOX_PROMPT_LOG); the programs'
// output goes to <root>/program.out. Every process started is stopped by its process id at the
// latest when the sandbox goes.
class ProgramSandbox {
public:
    static constexpr std::chrono::milliseconds kWait{20000};  // for an end or a start-up step

    explicit ProgramSandbox(const std::string& prefix);
    ~ProgramSandbox();
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    // Starts the program at path; with asName, through a link of that name in the program folder
    // (the program then sees that name as its own). -1 when it cannot be started.
    pid_t start(const std::string& path, const std::string& asName = "");

    // Exit status, or -1 when it did not end within kWait (it is then killed).
    int waitExit(pid_t pid);
    bool running(pid_t pid) const;
    // SIGKILL, then waits for its end.
    void stop(pid_t pid);
    // Asks done every step until it is true or pid has ended, within kWait; done's last answer.
    bool waitFor(pid_t pid, const std::function<bool()>& done,
                 std::chrono::milliseconds step = std::chrono::milliseconds(10)) const;

    // True while somebody holds the named single-instance lock of the runtime folder.
    bool lockHeld(const std::string& name) const;

    // kavox.ini of the program folder from UTF-8 text, written in Windows-1251.
    void writeIni(const std::string& utf8) const;

    std::vector<std::string> logLines() const { return readLines(log); }
    std::string output() const { return readFile(folder_.path + "/program.out"); }

private:
    TempFolder folder_;  // made first: the paths below are inside it

public:
    const std::string root = folder_.path;
    const std::string home = root + "/home";
    const std::string run = root + "/run";
    const std::string log = root + "/prompts.jsonl";
    // Programs started from now on log their boxes to log and answer them at once; false: they
    // show real boxes (offscreen in tests) that nobody answers.
    bool logPrompts = true;
    // Programs started from now on run in this folder ("": the test's own) and get these
    // arguments (argv[1..]).
    std::string workingDir;
    std::vector<std::string> arguments;

private:
    std::vector<pid_t> started_;
};

}  // namespace kavox::testsupport
