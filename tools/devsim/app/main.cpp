// devsim: serves simulated serial lines on pseudo-terminals linked as <home>/ports/COMN until it
// is told to stop (SIGTERM or SIGINT); the links are removed on the way out.
//
//   devsim --home DIR [--script FILE] [-e LINE]...
//
// Script lines (from the file, then each -e in order; '#' starts a comment):
//   kavo <port>                      a Kavo line on ports/COM<port>
//   dev <port> <addr> [option]       a device on that line (address 1-255), then one option of
//                                    it per line: reply <cmd> <code> [payload] (hex), ack all|none,
//                                    broadcast, silent, late <ms>, split <n> <gap ms>,
//                                    noise <hex...>, badsum, wrongaddr <addr>, sumform full|noaddr
// "devsim ready" is printed on standard output once every link exists.
#include "kavoline.h"
#include "simulator.h"

#include <signal.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Config {
    std::string home;
    std::map<int, std::map<int, devsim::kavo::DeviceScript>> kavoLines;  // port -> address -> device
};

bool parseInt(const std::string& s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// One script line; an error text or "" when it was understood.
std::string applyLine(std::string line, Config& cfg) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
            ++j;
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    if (w.empty()) return "";
    int port = 0;
    if (w[0] == "kavo") {
        if (w.size() != 2 || !parseInt(w[1], port) || port < 1) return "kavo <port>";
        cfg.kavoLines[port];
        return "";
    }
    if (w[0] == "dev") {
        int addr = 0;
        if (w.size() < 3 || !parseInt(w[1], port) || !parseInt(w[2], addr) || addr < 1 || addr > 255)
            return "dev <port> <addr> [option]";
        auto line = cfg.kavoLines.find(port);
        if (line == cfg.kavoLines.end()) return "dev before its line: kavo " + w[1];
        auto& dev = line->second[addr];
        if (w.size() == 3) return "";
        std::string option;
        for (size_t k = 3; k < w.size(); ++k)
            option += (k > 3 ? " " : "") + w[k];
        if (auto err = devsim::kavo::ApplyOption(option, dev)) return *err;
        return "";
    }
    return "unknown line: " + w[0];
}

int usage() {
    std::fprintf(stderr, "usage: devsim --home DIR [--script FILE] [-e LINE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg;
    std::vector<std::string> lines;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (a + 1 >= argc) return usage();
        const std::string value = argv[++a];
        if (arg == "--home") {
            cfg.home = value;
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
    if (cfg.home.empty()) return usage();
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string err = applyLine(lines[n], cfg);
        if (!err.empty()) {
            std::fprintf(stderr, "devsim: script line %zu: %s\n", n + 1, err.c_str());
            return 2;
        }
    }

    // Block the stop signals before the thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devsim::Simulator sim(cfg.home);
        for (auto& [port, devices] : cfg.kavoLines) {
            auto& line = sim.addLine(port, std::make_unique<devsim::kavo::KavoLine>());
            for (auto& [addr, script] : devices)
                line.setDevice(static_cast<uint8_t>(addr), script);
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
