// wardview's page reached from a test through the engine's remote debugging port (started with
// QTWEBENGINE_CHROMIUM_FLAGS="--remote-allow-origins=* --remote-debugging-port=<port>"), one
// expression a time by a short node helper.
#pragma once

#include "tests/support/childprocess.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace kavox::view {

// The full path of a program on PATH, "" when it is not there.
inline std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin";
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(':', start), rest.size());
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return "";
}

// One expression in wardview's page through the remote debugging port: its value as JSON text,
// or "" when the page could not be asked. A busy page (a loaded machine, the moments after an
// alarm) can miss one ask's 10 s; the ask, not the expected value, is tried up to three times.
class PageProbe {
public:
    explicit PageProbe(int port) : port_(port) {}
    std::string eval(const std::string& expression) {
        using namespace std::chrono_literals;
        static const std::string kHead = "value: ";
        for (int attempt = 0; attempt < 3; ++attempt) {
            testsupport::PipedProcess node(
                {onPath("node"), "--no-warnings", helper(), std::to_string(port_), expression});
            node.readUntil("\x01never\x01", 15s);  // everything until it closes its output
            const int status = node.stop(0, 5s);
            last_ = node.said();
            const auto at = last_.rfind(kHead);
            if (status != 0 || at == std::string::npos) continue;
            const auto end = last_.find('\n', at);
            return last_.substr(at + kHead.size(),
                                end == std::string::npos ? std::string::npos : end - at - kHead.size());
        }
        return "";
    }
    // Waits until the expression's value is wanted (JSON text), asking every 200 ms.
    bool waitFor(const std::string& expression, const std::string& wanted, std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while ((value_ = eval(expression)) != wanted) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return true;
    }
    std::string lastValue() const { return value_ + " / " + last_; }

private:
    static std::string helper() {
        const char* source = std::getenv("KAVOX_SOURCE_DIR");
        return std::string(source ? source : ".") + "/tests/view/support/cdp-eval.js";
    }
    int port_;
    std::string last_;
    std::string value_;
};

}  // namespace kavox::view
