// The device simulator as a process for whole-program tests: devsim serving the ports/COMN links
// of a program folder with the lines of its script; stopped by its process id.
#pragma once

#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"

#include <chrono>
#include <string>
#include <vector>

namespace kavox::testsupport {

struct DevsimProcess {
    DevsimProcess(const std::string& home, const std::vector<std::string>& lines) : proc(argv(home, lines)) {
        ready = proc.readUntil("devsim ready", std::chrono::seconds(20));  // once every link exists
        proc.closeOutput();
    }
    ~DevsimProcess() { proc.terminate(); }

    static std::vector<std::string> argv(const std::string& home, const std::vector<std::string>& lines) {
        std::vector<std::string> args{builtProgram("devsim"), "--home", home};
        for (const auto& l : lines) {
            args.push_back("-e");
            args.push_back(l);
        }
        return args;
    }

    PipedProcess proc;
    bool ready = false;
};

}  // namespace kavox::testsupport
