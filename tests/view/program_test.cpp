// The built wardview, offscreen, with its program folder as the working directory: 1 MiB through
// saveFile and loadFile in the page, the single-instance refusal (only within one runtime folder),
// a stop signal that ends it like a close, and a restart that ends with exactly one instance
// running. The test acts in the page through the engine's remote debugging port.
#include "view/core/instance.h"
#include "view/core/scramble.h"

#include "tests/support/programsandbox.h"
#include "tests/support/udpport.h"
#include "tests/view/support/pageprobe.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ProgramSandbox;
using testsupport::readFile;

std::string wardview() {
    char buf[PATH_MAX];
    const std::string path = testsupport::builtProgram("wardview");
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// A sandbox whose program folder is also the working directory, as the server starts the module.
struct ViewSandbox : ProgramSandbox {
    explicit ViewSandbox(const std::string& prefix) : ProgramSandbox(prefix) { workingDir = home; }
    void settings(const std::string& name, const std::string& json) const { std::ofstream(home + "/" + name) << json; }
    std::string moduleLog() const { return readFile(home + "/wardview.log"); }
    std::size_t count(const std::string& text) const {
        const std::string log = moduleLog();
        std::size_t n = 0;
        for (std::size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size())
            ++n;
        return n;
    }
    std::string runtime() const { return RuntimeFolderOf({"KAVOX_RUNTIME_DIR=" + run}, wardview()); }
};

// The bytes the page writes: 1024 blocks of 1024 UTF-8 bytes.
std::string expectedRoundTrip() {
    std::string block = "Ёжик'\\\"<&>\n\tСъел";
    while (block.size() < 1024)
        block += static_cast<char>(0x20 + block.size() % 95);
    std::string all;
    for (int i = 0; i < 1024; ++i)
        all += block;
    return all;
}

// The same text built in the page, saved and read back through the host: [saved, intact, length].
constexpr char kRoundTrip[] = R"js((function () {
    var unit = 'Ёжик\'\\"<&>\n\tСъел';
    var bytes = 0;
    for (var i = 0; i < unit.length; i++) bytes += unit.charCodeAt(i) > 0x7f ? 2 : 1;
    var block = unit;
    while (bytes < 1024) { block += String.fromCharCode(0x20 + (bytes % 95)); bytes += 1; }
    var text = new Array(1025).join(block);
    backend.saveFile('roundtrip.txt', text, true);
    var saved = backend.data.value === '';
    backend.loadFile('roundtrip.txt', true);
    return [saved, backend.data.value === text, text.length];
})())js";

// The page is started: its settings file is known (the host has run handlers.start).
constexpr char kPageStarted[] = "typeof configFile === 'string' && configFile.length > 0";

// The next starts open the engine's debugging port on a free port; the probe of that port.
PageProbe debugPortForNextStart() {
    const int port = testsupport::FreeTcpPort();
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", DebugPortFlags(port).c_str(), 1);
    return PageProbe(port);
}

// Asks done every 20 ms until it is true or wait has passed (for processes that are not ours).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = ProgramSandbox::kWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Ends a process that is not our child (a restarted instance) by its process id.
void endInstance(pid_t pid) {
    ::kill(pid, SIGKILL);
    for (int i = 0; i < 2000 && ProcessRuns(pid, wardview()); ++i)
        std::this_thread::sleep_for(10ms);
}

// Ends, when it goes, every instance left in a runtime folder (a restarted one is not our child).
struct InstanceReaper {
    explicit InstanceReaper(std::string runtime) : runtime(std::move(runtime)) {}
    ~InstanceReaper() {
        for (int i = 0; i < 10; ++i) {
            const pid_t pid = FindInstance(wardview(), runtime, ::getpid());
            if (pid <= 0) break;
            endInstance(pid);
        }
    }
    std::string runtime;
};

TEST(WardviewProgram, OneMebibyteThroughSaveFileAndLoadFileAndAnSvgBackground) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    ViewSandbox box("view-prog-rt");
    std::ofstream(box.home + "/plan.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect "
                                             "width='40' height='20' fill='blue'/></svg>";
    box.settings("wardview.json", R"({"securityBackground": "plan.svg", "keptKey": "kept"})");
    PageProbe page = debugPortForNextStart();
    const pid_t pid = box.start(wardview());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(page.waitFor(kPageStarted, "true", ProgramSandbox::kWait)) << page.lastValue() << box.moduleLog();
    EXPECT_EQ(page.eval("baseDir"), "\"file://" + box.home + "/\"");
    EXPECT_EQ(page.eval(kRoundTrip), "[true,true,1040384]") << page.lastValue();
    EXPECT_EQ(page.eval("backend.terminate(), 1"), "1");
    ASSERT_EQ(box.waitExit(pid), 0) << box.moduleLog() << box.output();
    const std::string log = box.moduleLog();
    EXPECT_NE(log.find("Using configuration from wardview.json"), std::string::npos);
    EXPECT_NE(log.find("started with QtWebEngine (Chromium "), std::string::npos);
    EXPECT_NE(log.find("roundtrip.txt saved"), std::string::npos) << log;
    EXPECT_NE(log.find("wardview v1.29 (r.12.11.2019) stopped."), std::string::npos);
    const std::string bytes = readFile(box.home + "/roundtrip.txt");
    EXPECT_EQ(bytes.size(), 1048576u);
    EXPECT_TRUE(bytes == expectedRoundTrip());
    EXPECT_TRUE(fs::exists(box.home + "/plan.svg.png"));  // converted before the window opened
    EXPECT_NE(log.find("Converting plan.svg => plan.svg.png"), std::string::npos);
    // The page wrote its settings back at its unload and kept the key it does not know.
    const std::string settings = readFile(box.home + "/wardview.json");
    EXPECT_NE(settings.find("\"keptKey\": \"kept\""), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"wndWidth\": "), std::string::npos) << settings;
    EXPECT_TRUE(box.logLines().empty());  // no box at all
}

// A stop signal (the demo's clean-up sends SIGTERM) ends the module like a confirmed close: the
// page's unload saves its settings and its drawing, the log says "stopped.", the exit is clean.
TEST(WardviewProgram, AStopSignalSavesThePageAndEndsCleanly) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    for (const int signal : {SIGTERM, SIGINT}) {
        ViewSandbox box("view-prog-stop");
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        ASSERT_TRUE(picture.save(QString::fromStdString(box.home + "/plan.png")));
        box.settings("wardview.json", R"({"comboBackground": "plan.png"})");
        PageProbe page = debugPortForNextStart();
        const pid_t pid = box.start(wardview());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(page.waitFor("!!(window.drawing && drawing.getSVG)", "true", ProgramSandbox::kWait))
            << page.lastValue() << box.moduleLog();
        // Edits not saved yet: a setting and a shape.
        EXPECT_EQ(page.eval("settings.gridStep = 7, drawing.rect('d3-1-1-1'), drawing.listShapes()"), "[\"d3-1-1-1\"]");
        ASSERT_EQ(::kill(pid, signal), 0);
        ASSERT_EQ(box.waitExit(pid), 0) << box.moduleLog() << box.output();
        EXPECT_EQ(box.count("wardview v1.29 (r.12.11.2019) stopped."), 1u) << box.moduleLog();
        EXPECT_NE(readFile(box.home + "/wardview.json").find("\"gridStep\": 7"), std::string::npos);
        EXPECT_NE(descramble(readFile(box.home + "/areas.ulmen.dat")).find("handle=\"d3-1-1-1\""), std::string::npos);
        EXPECT_TRUE(box.logLines().empty());  // nothing asked
    }
}

TEST(WardviewProgram, ASecondInstanceOfTheSameRuntimeFolderGivesUp) {
    ViewSandbox box("view-prog-two");
    // A wrong-typed value: the host ignores the file, the page still reads it.
    box.settings("wardview.json", R"({"wndWidth": "wide"})");
    const pid_t first = box.start(wardview());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(box.waitFor(first, [&] { return box.count("settings: key \"wndWidth\" cannot take a string value") == 1; }))
        << box.moduleLog() << box.output();

    // Another installation (another runtime folder) runs beside it.
    ViewSandbox other("view-prog-other");
    const pid_t beside = other.start(wardview());
    ASSERT_TRUE(other.waitFor(beside, [&] { return other.count("Using configuration from") == 1; }))
        << other.moduleLog();

    const auto start = std::chrono::steady_clock::now();
    const pid_t second = box.start(wardview());
    ASSERT_GT(second, 0);
    EXPECT_EQ(box.waitExit(second), 1);                       // a refusal
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);  // it asked twice, 1 s apart
    const auto prompts = box.logLines();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("\"caption\":\"Ошибка\",\"text\":\"Графический модуль уже запущен\",\"icon\":\"error\""),
              std::string::npos)
        << prompts[0];
    EXPECT_TRUE(box.running(first));
    EXPECT_EQ(box.count("Using configuration from"), 1u);  // the second one wrote nothing to the log
    EXPECT_TRUE(other.logLines().empty());
}

TEST(WardviewProgram, TheSavedPlacementAppliesOnlyToASizeOfAtLeast640By480) {
    struct Case {
        const char* settings;
        int left, top, width, height, maximised;  // the window as the page reads it
    } cases[] = {
        {R"({"wndLeft": 30, "wndTop": 40, "wndWidth": 1000, "wndHeight": 700, "maximized": false})", 30, 40, 1000, 700,
         0},
        {R"({"wndLeft": 30, "wndTop": 40, "wndWidth": 1000, "wndHeight": 700, "maximized": true})", 30, 40, 1000, 700,
         1},
        // Too low for the saved placement: the window keeps the size it was made with (a client
        // area of 1000 x 479 inside its frame) and is not maximised.
        {R"({"wndLeft": 30, "wndTop": 40, "wndWidth": 1000, "wndHeight": 479, "maximized": true})", 30, 40, 1000, 479,
         0},
        // Narrower than the window's minimum client width of 800 pixels.
        {R"({"wndLeft": 30, "wndTop": 40, "wndWidth": 700, "wndHeight": 600})", 30, 40, 800, 600, 0},
    };
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    for (const Case& c : cases) {
        ViewSandbox box("view-prog-place");
        box.settings("wardview.json", c.settings);
        PageProbe page = debugPortForNextStart();
        const pid_t pid = box.start(wardview());
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(page.waitFor(kPageStarted, "true", ProgramSandbox::kWait)) << page.lastValue() << box.moduleLog();
        // The placement as the page reads it at its start.
        const std::string placement = page.eval("backend.getWindowPosition(), backend.data.value");
        EXPECT_EQ(page.eval("backend.terminate(), 1"), "1");
        ASSERT_EQ(box.waitExit(pid), 0) << box.moduleLog();
        int left = -1, top = -1, width = -1, height = -1, maximised = -1;
        ASSERT_EQ(std::sscanf(placement.c_str(), "\"%d %d %d %d %d\"", &left, &top, &width, &height, &maximised), 5)
            << placement;
        EXPECT_EQ(left, c.left) << c.settings;
        EXPECT_EQ(top, c.top) << c.settings;
        EXPECT_EQ(maximised, c.maximised) << c.settings;
        // The outer rectangle: the given size, or a client size with the platform's frame around it.
        EXPECT_GE(width, c.width) << c.settings;
        EXPECT_LE(width, c.width + 16) << c.settings;
        EXPECT_GE(height, c.height) << c.settings;
        EXPECT_LE(height, c.height + 40) << c.settings;
    }
}

TEST(WardviewProgram, ALogThatCannotBeOpenedEndsTheStartWithItsBox) {
    ViewSandbox box("view-prog-nolog");
    fs::create_directory(box.home + "/wardview.log");  // a folder where the log should be
    const pid_t pid = box.start(wardview());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(box.waitExit(pid), 1);
    const auto prompts = box.logLines();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_NE(prompts[0].find("\"caption\":\"Ошибка\",\"text\":\"Не удалось открыть файл журнала\",\"icon\":\"error\""),
              std::string::npos)
        << prompts[0];
}

// The server starts the module through the program folder's link; a restart runs that link again
// (whoever watches the name finds the new instance), with the same arguments, and ends with
// exactly one instance.
TEST(WardviewProgram, RestartEndsWithExactlyOneInstanceWithTheSameArguments) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    ViewSandbox box("view-prog-restart");
    const InstanceReaper reaper(box.runtime());
    box.arguments = {"-c restart.json"};
    box.settings("restart.json", "{}");
    const std::string link = box.home + "/wardview";
    PageProbe page = debugPortForNextStart();
    const pid_t old = box.start(wardview(), "wardview");
    ASSERT_GT(old, 0);
    ASSERT_TRUE(page.waitFor(kPageStarted, "true", ProgramSandbox::kWait)) << page.lastValue() << box.moduleLog();
    EXPECT_EQ(page.eval("backend.restart(), 1"), "1");
    ASSERT_EQ(box.waitExit(old), 0) << box.moduleLog() << box.output();
    EXPECT_EQ(box.count("Restarting " + link + " [-c restart.json]"), 1u) << box.moduleLog();

    // The new instance waited for the old one and read the same settings.
    ASSERT_TRUE(waitUntil([&] { return box.count("Using configuration from restart.json") == 2; }))
        << box.moduleLog() << box.output();
    const pid_t fresh = FindInstance(wardview(), box.runtime(), ::getpid());
    ASSERT_GT(fresh, 0);
    EXPECT_NE(fresh, old);
    // Exactly one instance. A child the new instance forks for its page engine bears the
    // program's name and environment until its exec; on a busy machine the search can meet it
    // there, so a second instance is one that stays.
    const auto other = [&] { return FindInstance(wardview(), box.runtime(), fresh); };
    EXPECT_TRUE(waitUntil([&] { return other() == 0; }, 5000ms)) << "another instance " << other();
    // Started by the link's name, with the same argument.
    std::string command = readFile("/proc/" + std::to_string(fresh) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', '|');
    EXPECT_EQ(command, link + "|-c restart.json|");
    EXPECT_EQ(box.count("Restarting"), 1u);
    EXPECT_TRUE(box.logLines().empty());  // no single-instance box
    endInstance(fresh);
    EXPECT_FALSE(ProcessRuns(fresh, wardview()));
}

}  // namespace
}  // namespace kavox::view
