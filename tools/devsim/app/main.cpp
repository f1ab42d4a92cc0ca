// devsim: serves simulated device lines until it is told to stop (SIGTERM or SIGINT): Kavo and
// block lines on pseudo-terminals linked as <home>/ports/COMN, UDP lines on loopback addresses.
// The links and the control socket are removed on the way out.
//
//   devsim --home DIR [--script FILE] [-e LINE]...     serve the lines the script declares
//   devsim [--home DIR] --ctl "COMMAND"                send one command to a running devsim
//
// The script language (files, -e lines and control commands) is described at the top of
// tools/devsim/script/script.h and in tools/devsim/README.md. "devsim ready" is printed on
// standard output once every line and the control socket exist (a runtime folder that cannot be
// used leaves devsim without the socket, said on standard error). The control socket is devsim.ctl
// in the runtime folder: $KAVOX_RUNTIME_DIR, else <home>/run. --ctl prints the command's result
// lines and ends with 0, or prints the error on standard error and ends with 1.
#include "tools/devsim/core/control.h"
#include "common/paths.h"
#include "tools/devsim/script/script.h"
#include "tools/devsim/core/simulator.h"

#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kControlName = "devsim.ctl";

int usage() {
    std::fprintf(stderr,
                 "usage: devsim --home DIR [--script FILE] [-e LINE]...\n"
                 "       devsim [--home DIR] --ctl COMMAND\n");
    return 2;
}

// The control socket's path in the runtime folder of the program folder home ("" = the
// program folder as the other programs find it).
std::string controlPath(const std::string& home) {
    if (!home.empty()) ::setenv("KAVOX_HOME", home.c_str(), 1);
    return kavox::RuntimeDir() + kControlName;
}

int control(const std::string& home, const std::string& command) {
    std::string answer;
    try {
        if (!kavox::devsim::SendControl(controlPath(home), command, answer)) {
            std::fprintf(stderr, "devsim: %s\n", answer.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
        return 1;
    }
    // The last line is "ok" or "error: ..."; the lines before it are the result.
    const size_t cut = answer.rfind('\n', answer.size() - 2);
    const std::string body = cut == std::string::npos ? "" : answer.substr(0, cut + 1);
    const std::string last = cut == std::string::npos ? answer : answer.substr(cut + 1);
    std::fputs(body.c_str(), stdout);
    if (last != "ok\n") {
        std::fprintf(stderr, "devsim: %s", last.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, ctl;
    bool ctlGiven = false;
    std::vector<std::string> lines;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (a + 1 >= argc) return usage();
        const std::string value = argv[++a];
        if (arg == "--home") {
            home = value;
        } else if (arg == "--ctl") {
            ctl = value;
            ctlGiven = true;
        } else if (arg == "--script") {
            std::ifstream in(value);
            if (!in) {
                std::fprintf(stderr, "devsim: cannot read %s\n", value.c_str());
                return 2;
            }
            for (std::string l; std::getline(in, l);)
                lines.push_back(l);
        } else if (arg == "-e") {
            lines.push_back(value);
        } else {
            return usage();
        }
    }
    if (ctlGiven) return lines.empty() ? control(home, ctl) : usage();
    if (home.empty()) return usage();

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        kavox::devsim::Simulator sim(home);
        kavox::devsim::Script script(sim);
        for (size_t n = 0; n < lines.size(); ++n) {
            if (auto err = script.apply(lines[n])) {
                std::fprintf(stderr, "devsim: script line %zu: %s\n", n + 1, err->c_str());
                return 2;
            }
        }
        // The lines serve without the control socket when the runtime folder cannot hold it.
        std::unique_ptr<kavox::devsim::ControlServer> ctlServer;
        try {
            ctlServer = std::make_unique<kavox::devsim::ControlServer>(
                controlPath(home), [&script](const std::string& command) { return script.control(command); });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "devsim: no control socket: %s\n", e.what());
        }
        sim.start();
        std::printf("devsim ready\n");
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stopSignals, &sig);
        sim.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
