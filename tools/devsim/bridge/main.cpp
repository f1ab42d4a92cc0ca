// devsim-bridge: serves simulated USB bridges as sockets in a folder, for the serbridge library
// of another process (point its SERBRIDGE_DIR at the same folder).
//   devsim-bridge --dir DIR [--count N] [--serial K=AABBCCDDEE]... [--status K=S1,S2,...]
//                 [--line K:CH=FILE]... [--log]
// Bridges are named bridge0 .. bridge<N-1>. --serial sets bytes 3..7 of bridge K's identity
// block; --status sets its storing status sequence (hex words). --line puts a line of devsim
// models on UART channel CH (1-4) of bridge K: FILE is a devsim script holding one line
// declaration (its family and settings; the line's name is not used) and the "dev" lines of its
// devices (tools/devsim/README.md). Prints "ready" once every socket is bound, and with --log one
// line per request. Ends on SIGTERM or SIGINT, removing its sockets.
// Commands on standard input, one a line, each answered "ok" or "error":
//   vanish K | replug K                       unplug bridge K / plug it back
//   faults K [refuse-writes] [refuse-reads] [fail-save] [refuse-command HH]   (none: no faults)
//   input K CH HEX                            bytes the line of channel CH sent
//   dev K CH <device> [setting]               a device of the --line model on channel CH
#include "tools/devsim/bridge/bridgeserver.h"
#include "tools/devsim/bridge/linechannel.h"
#include "tools/devsim/script/script.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using kavox::devsim::bridge::BridgeServer;
using kavox::devsim::bridge::LoggedRequest;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: devsim-bridge --dir DIR [--count N] [--serial K=AABBCCDDEE]... [--status K=S1,S2...]\n"
                 "                     [--line K:CH=FILE]... [--log]\n");
    return 2;
}

bool parseHexBytes(const char* text, uint8_t* out, size_t n) {
    if (std::strlen(text) != 2 * n) return false;
    for (size_t i = 0; i < n; ++i) {
        char two[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end;
        out[i] = uint8_t(std::strtoul(two, &end, 16));
        if (*end) return false;
    }
    return true;
}

// "K=rest": bridge index K below count, rest after '='.
bool splitIndexed(const char* arg, int count, int& k, const char*& rest) {
    char* end;
    k = int(std::strtol(arg, &end, 10));
    if (end == arg || *end != '=' || k < 0 || k >= count) return false;
    rest = end + 1;
    return true;
}

// The device models put on bridge channels by --line, by (bridge, channel).
struct ChannelModel {
    kavox::devsim::LineModel* model = nullptr;
    std::shared_ptr<kavox::devsim::bridge::LineChannel> channel;
};
using ChannelModels = std::map<std::pair<size_t, int>, ChannelModel>;

// "K:CH=FILE": the model its script declares, attached to channel CH of bridge K. An error text,
// or "" when it was attached.
std::string attachLine(BridgeServer& server, const std::string& arg, ChannelModels& models) {
    size_t k = 0;
    int channel = 0;
    char colon = 0, eq = 0;
    std::istringstream head(arg);
    if (!(head >> k >> colon >> channel >> eq) || colon != ':' || eq != '=' || k >= server.size() || channel < 1 ||
        channel > kavox::devsim::bridge::kUartChannels)
        return "--line K:CH=FILE";
    const std::string file = arg.substr(static_cast<size_t>(head.tellg()));
    std::ifstream in(file);
    if (!in) return "cannot read " + file;
    std::unique_ptr<kavox::devsim::LineModel> model;
    int n = 0;
    for (std::string text; std::getline(in, text);) {
        ++n;
        const auto w = kavox::devsim::Words(text);
        std::string error;
        if (w.empty()) continue;
        if (w[0] == "dev" && model && w.size() >= 3) {
            if (auto err = model->device(std::vector<std::string_view>(w.begin() + 2, w.end()))) error = *err;
        } else if (kavox::devsim::IsFamily(w[0]) && !model && w.size() >= 2) {
            model = kavox::devsim::MakeLineModel(w[0], std::vector<std::string_view>(w.begin() + 2, w.end()), error);
        } else {
            error = "one line declaration first, then its dev lines";
        }
        if (!error.empty()) return file + " line " + std::to_string(n) + ": " + error;
    }
    if (!model) return file + ": no line declared";
    kavox::devsim::LineModel* ref = model.get();
    auto line = std::make_shared<kavox::devsim::bridge::LineChannel>(std::move(model));
    models[{k, channel}] = {ref, line};
    server.device(k).attach(channel, line);
    return "";
}

// One command line; true when it was understood and done.
bool runCommand(BridgeServer& server, const std::string& line, const ChannelModels& models) {
    std::istringstream words(line);
    std::string verb;
    size_t k = 0;
    if (!(words >> verb >> k) || k >= server.size()) return false;
    if (verb == "vanish") {
        server.vanish(k);
        return true;
    }
    if (verb == "replug") return server.replug(k);
    if (verb == "faults") {
        kavox::devsim::bridge::Faults f;
        std::string w;
        while (words >> w) {
            if (w == "refuse-writes")
                f.refuseWrites = true;
            else if (w == "refuse-reads")
                f.refuseReads = true;
            else if (w == "fail-save")
                f.reportFailure = true;
            else if (w == "refuse-command" && words >> w)
                f.refuseCommand = int(std::strtoul(w.c_str(), nullptr, 16));
            else
                return false;
        }
        server.device(k).setFaults(f);
        return true;
    }
    if (verb == "dev") {
        int channel = 0;
        std::string rest;
        if (!(words >> channel) || !std::getline(words, rest)) return false;
        auto it = models.find({k, channel});
        return it != models.end() && !it->second.model->device(std::vector<std::string_view>(kavox::devsim::Words(rest)));
    }
    if (verb == "input") {
        int channel = 0;
        std::string hex;
        if (!(words >> channel >> hex) || channel < 1 || channel > kavox::devsim::bridge::kUartChannels || hex.size() % 2)
            return false;
        std::vector<uint8_t> bytes(hex.size() / 2);
        if (!parseHexBytes(hex.c_str(), bytes.data(), bytes.size())) return false;
        server.device(k).pushInput(channel, bytes);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    int count = 1;
    bool log = false;
    std::vector<std::pair<int, std::string>> serials, statuses;
    std::vector<std::string> lines;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--dir" && hasValue)
            dir = argv[++i];
        else if (a == "--count" && hasValue)
            count = std::atoi(argv[++i]);
        else if (a == "--serial" && hasValue)
            serials.emplace_back(0, argv[++i]);
        else if (a == "--status" && hasValue)
            statuses.emplace_back(0, argv[++i]);
        else if (a == "--line" && hasValue)
            lines.push_back(argv[++i]);
        else if (a == "--log")
            log = true;
        else
            return usage();
    }
    if (dir.empty() || count < 1 || count > 10) return usage();  // bridge0..bridge9 sort in index order

    BridgeServer server(dir);
    for (int k = 0; k < count; ++k)
        server.add("bridge" + std::to_string(k));
    for (auto& [unused, arg] : serials) {
        int k;
        const char* rest;
        std::array<uint8_t, 5> serial;
        if (!splitIndexed(arg.c_str(), count, k, rest) || !parseHexBytes(rest, serial.data(), serial.size()))
            return usage();
        server.device(size_t(k)).setSerial(serial);
    }
    for (auto& [unused, arg] : statuses) {
        int k;
        const char* rest;
        if (!splitIndexed(arg.c_str(), count, k, rest)) return usage();
        std::vector<uint16_t> seq;
        for (char* p = const_cast<char*>(rest); *p;) {
            char* end;
            seq.push_back(uint16_t(std::strtoul(p, &end, 16)));
            if (end == p) return usage();
            p = *end == ',' ? end + 1 : end;
        }
        server.device(size_t(k)).setSaveStatusSequence(seq);
    }
    ChannelModels models;
    for (const auto& arg : lines) {
        if (const std::string err = attachLine(server, arg, models); !err.empty()) {
            std::fprintf(stderr, "devsim-bridge: %s\n", err.c_str());
            return 2;
        }
    }
    if (log)
        server.onRequest = [](size_t k, const LoggedRequest& r) {
            std::string hex;
            char b[4];
            for (uint8_t byte : r.in) {
                std::snprintf(b, sizeof b, "%02X ", byte);
                hex += b;
            }
            std::printf("bridge%zu %06X out=%u %s%s\n", k, r.code, r.outSize, hex.c_str(),
                        r.accepted ? "accepted" : "refused");
            std::fflush(stdout);
        };

    // Signals are taken by sigwait on this thread only: block them before the serving thread starts.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!server.start()) {
        std::fprintf(stderr, "devsim-bridge: cannot serve in %s: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int sigFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    bool stdinOpen = true;
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{sigFd, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        // Models on channels keep their own time (frames sent unasked); without them, wait.
        const int r = ::poll(fds, 2, models.empty() ? -1 : kavox::devsim::LineHandler::kTickMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto& [where, m] : models)
            m.channel->tick(now, server.device(where.first), where.second);
        if (r == 0) continue;
        if (fds[0].revents) break;  // SIGTERM or SIGINT
        if (fds[1].revents) {
            char chunk[512];
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n <= 0) {
                stdinOpen = false;  // no more commands; serve on until a signal
                continue;
            }
            pending.append(chunk, size_t(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                std::printf("%s\n", runCommand(server, line, models) ? "ok" : "error");
                std::fflush(stdout);
            }
        }
    }
    server.stop();
    return 0;
}
