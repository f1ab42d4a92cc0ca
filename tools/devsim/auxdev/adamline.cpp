/*
 * Plays the modules on one simulated line: bytes go in through onBytes, are cut into commands and
 * handled against a table of modules keyed by address, and answers leave through the LineOutput.
 * Well-formed commands are also noted in two logs, the raw bytes heard and the decoded requests,
 * which can be read back later. One mutex guards the table, the logs and the unfinished input, so
 * settings may change while the line is serving.
 */
#include "tools/devsim/auxdev/adamline.h"

#include "tools/devsim/core/words.h"

#include <cctype>
#include <cstdio>

namespace kavox::devsim::auxdev {

namespace {

constexpr uint8_t kCr = 0x0D;

// Takes upper-case digits only; -1 marks anything else, and hexPair passes it on.
int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hexPair(uint8_t hi, uint8_t lo) {
    const int h = hexDigit(hi), l = hexDigit(lo);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// One command at bytes[0].
wire::Parsed parse(std::span<const uint8_t> b) {
    if (b.empty()) return {wire::Parse::NeedMore, 0};
    if (b[0] == '$') {
        if (b.size() < 5) return {wire::Parse::NeedMore, 0};
        // A wrong ending costs just the first byte, so a command starting inside the rejected
        // bytes can still be found.
        return b[4] == kCr ? wire::Parsed{wire::Parse::Frame, 5} : wire::Parsed{wire::Parse::Rubbish, 1};
    }
    if (b[0] == '#') {
        if (b.size() < 3) return {wire::Parse::NeedMore, 0};
        // Must be tested before the wait for eight bytes: this form has no carriage return and
        // would otherwise hang until more input came.
        if (b[1] == '*' && b[2] == '*') return {wire::Parse::Frame, 3};
        if (b.size() < 8) return {wire::Parse::NeedMore, 0};
        return b[7] == kCr ? wire::Parsed{wire::Parse::Frame, 8} : wire::Parsed{wire::Parse::Rubbish, 1};
    }
    return {wire::Parse::Rubbish, 1};
}

}  // namespace

void AdamLine::onBytes(std::span<const uint8_t> bytes, LineOutput& out) {
    std::lock_guard lock(mu_);
    stream_.append(bytes, std::chrono::steady_clock::now());
    stream_.drain([&](std::span<const uint8_t> held) {
        const wire::Parsed r = parse(held);
        if (r.status == wire::Parse::Frame) handle(held.first(r.used), out);
        return r;
    });
}

// Runs with mu_ held by onBytes. The length alone tells the three forms parse accepts apart: 3, 5
// or 8 bytes.
void AdamLine::handle(std::span<const uint8_t> f, LineOutput& out) {
    AdamRequestSeen seen{std::chrono::steady_clock::now()};
    if (f.size() == 3) {
        seen.kind = '*';
        requests_.push_back(seen);
        if (heard_.size() < kHeardMax) heard_.push_back({"all", {f.begin(), f.end()}});
        return;
    }
    seen.module = hexPair(f[1], f[2]);
    if (seen.module < 0) return;
    // Logged before the command itself is checked, so "$012\r" shows up in heard_ but not in
    // requests_, and gets no answer.
    if (heard_.size() < kHeardMax) heard_.push_back({std::to_string(seen.module), {f.begin(), f.end()}});
    auto it = modules_.find(seen.module);
    const bool answers = it != modules_.end() && !it->second.silent;
    if (f.size() == 5) {
        if (f[3] != '6') return;
        seen.kind = '6';
        requests_.push_back(seen);
        if (!answers) return;
        char text[16];
        // With relays at 0x05 this gives "!050000\r", exactly the 8 bytes sent.
        std::snprintf(text, sizeof text, "!%02X0000\r", it->second.relays);
        out.send({reinterpret_cast<const uint8_t*>(text), 8}, kAnswerDelayMs);
        return;
    }
    const int mask = hexPair(f[5], f[6]);
    if (f[3] != '0' || f[4] != '0' || mask < 0) return;
    seen.kind = 'W';
    seen.mask = static_cast<uint8_t>(mask);
    requests_.push_back(seen);
    // A silent or unknown module leaves the request on record, but its relays stay as they were.
    if (!answers) return;
    it->second.relays = static_cast<uint8_t>(mask);
    static constexpr uint8_t kDone[] = {'>', kCr};
    out.send(kDone, kAnswerDelayMs);
}

std::optional<std::string> AdamLine::device(const std::vector<std::string_view>& w) {
    int addr = 0;
    if (w.empty() || !ReadNumber(w[0], addr) || addr < 1 || addr > 255) return std::string("adam: <addr 1-255> ...");
    std::lock_guard lock(mu_);
    // Naming an address is enough to create its module with default settings.
    AdamModule& m = modules_[addr];
    if (w.size() == 1) return std::nullopt;
    if (w[1] == "relays" && w.size() == 3) {
        const int v = w[2].size() == 2 ? hexPair(static_cast<uint8_t>(std::toupper(w[2][0])),
                                                 static_cast<uint8_t>(std::toupper(w[2][1])))
                                       : -1;
        if (v < 0) return std::string("relays <two hex digits>");
        m.relays = static_cast<uint8_t>(v);
        return std::nullopt;
    }
    if (w[1] == "silent" && w.size() <= 3) {
        // A bare "silent" means on; a word other than "on" switches it off.
        m.silent = w.size() == 2 || w[2] == "on";
        return std::nullopt;
    }
    return "adam: unknown setting " + std::string(w[1]);
}

std::vector<Heard> AdamLine::heard() const {
    std::lock_guard lock(mu_);
    return heard_;
}

void AdamLine::clearHeard() {
    std::lock_guard lock(mu_);
    heard_.clear();
    requests_.clear();
}

void AdamLine::setModule(int addr, AdamModule m) {
    std::lock_guard lock(mu_);
    modules_[addr] = m;
}

AdamModule AdamLine::module(int addr) const {
    std::lock_guard lock(mu_);
    auto it = modules_.find(addr);
    // An unknown address yields defaults and is not added to the table.
    return it == modules_.end() ? AdamModule{} : it->second;
}

std::vector<AdamRequestSeen> AdamLine::requests() const {
    std::lock_guard lock(mu_);
    return requests_;
}

}  // namespace kavox::devsim::auxdev
