// Brings wardcore's main window up offscreen with the largest complex (256 Kavo lines x 101
// sensors, 4 block-line channels x 128 blocks with every input and output, the integration
// server on) while no device answers: no port of the complex exists, so every port open fails.
// The fixed waits of start-up (between port tries, after starting the graphical module) are
// skipped by a clock that counts them instead of sleeping; the program prints the time from the
// window's construction to the running state, and the waits it skipped.
#include "common/clock.h"
#include "common/inifile.h"
#include "bench/support/benchsupport.h"
#include "server/ui/mainform.h"
#include "common/prompt.h"

#include <QApplication>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Real time for the date and the tick, but a sleep only adds to the skipped total.
class SkippingClock : public kavox::Clock {
public:
    uint32_t tickMs() override {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return static_cast<uint32_t>(ms + skipped);
    }
    void sleepMs(unsigned ms) override { skipped += ms; }
    double now() override { return real_.now() + skipped / 86400000.0; }
    uint64_t skipped = 0;

private:
    kavox::Clock& real_ = kavox::GetClock();
};

int writeLargestComplex(const std::string& path, int integrationPort) {
    kavox::IniFile ini;
    ini.writeInteger("PARAMS", "PlanType", 2);
    ini.writeInteger("PARAMS", "AutoStart", 1);
    ini.writeInteger("INTEGRATION", "Use", 1);
    ini.writeInteger("INTEGRATION", "Port", integrationPort);
    ini.writeInteger("ULMEN", "Version", 2);
    for (int c = 1; c <= 4; ++c)
        ini.writeInteger("ULMEN", "UlmenM_PortNum" + std::to_string(c), 100 + c);
    const int n = kavox::bench::writeLargestTree(ini, false);
    ini.save(path);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char tmpl[] = "/tmp/bench_startup_XXXXXX";
    const std::string root = mkdtemp(tmpl);
    const std::string home = root + "/home/", run = root + "/run";
    std::filesystem::create_directories(home);
    ::setenv("KAVOX_HOME", home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
    const int objects = writeLargestComplex(home + "kavox.ini", 5000 + ::getpid() % 4000);

    QApplication app(argc, argv);
    kavox::LogPrompt prompts(root + "/prompts.jsonl");  // boxes answered, never shown
    kavox::SetPrompt(&prompts);
    SkippingClock clock;
    kavox::SetClock(&clock);

    double ms = 0;
    bool running = false;
    {
        const auto t0 = std::chrono::steady_clock::now();
        kavox::server::TMainForm form;
        ms = kavox::bench::msSince(t0);
        running = form.startup().Running;
        form.FormClose(false);
    }
    kavox::SetClock(nullptr);
    kavox::SetPrompt(nullptr);
    std::filesystem::remove_all(root);
    std::printf("objects: %d\nstart-up to running: %.1f ms (%s)\nfixed waits skipped: %llu ms\n", objects, ms,
                running ? "running" : "NOT RUNNING", static_cast<unsigned long long>(clock.skipped));
    return running ? 0 : 1;
}
