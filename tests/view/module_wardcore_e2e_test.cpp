// The whole complex on a screen of its own (Xvfb): the built wardcore with its journal in the test
// MariaDB polls a simulated Kavo line (devsim) and starts the built wardview itself (plan type 1)
// from its program folder. The test reaches into wardview's page through the engine's remote
// debugging port (a short node helper per expression): an alarm raised on the simulator starts
// the alarm track and blinks the sensor's icon on the plan, "Сброс тревог" clicked on the page
// makes the server journal its remote alarm reset (1903), and a network device behind a veth pair
// into a network namespace of the test's own goes from "Норма" to "Нет связи" when echo replies
// are switched off in that namespace. A screenshot of the screen is kept in
// build/page-artefacts/. Every process started here is stopped by its process id.
#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/db/eventsschema.h"
#include "tests/common/db/testdb.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tcprelay.h"
#include "tests/support/tempfolder.h"
#include "tests/support/udpport.h"
#include "tests/view/pagecomplex.h"
#include "tests/view/support/pageprobe.h"
#include "view/core/scramble.h"

#include <QImage>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::builtProgram;
namespace complex = pagecomplex;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The network device's address: the far end of the test's veth pair, in its own namespace.
constexpr char kHostSide[] = "10.213.7.1";
constexpr char kDeviceAddress[] = "10.213.7.2";

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(200ms);
    }
    return true;
}

int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes (not zombies) whose working folder is folder: wardview and its engine's helpers,
// which wardcore starts in its program folder.
std::vector<pid_t> processesIn(const fs::path& folder) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid == ::getpid()) continue;
        std::error_code linkError;
        if (fs::read_symlink(entry.path() / "cwd", linkError) != folder) continue;
        const std::string stat = testsupport::readFile(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
        out.push_back(pid);
    }
    return out;
}

// wardview's process: the one in the program folder running the built program.
std::optional<pid_t> wardviewIn(const fs::path& folder) {
    std::error_code ec;
    const fs::path program = fs::canonical(builtProgram("wardview"), ec);
    for (pid_t pid : processesIn(folder)) {
        std::error_code linkError;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", linkError) == program) return pid;
    }
    return std::nullopt;
}

// Ends every process working in folder, each by its process id: SIGTERM, then SIGKILL.
void stopProcessesIn(const fs::path& folder) {
    for (int sig : {SIGTERM, SIGKILL}) {
        for (pid_t pid : processesIn(folder))
            ::kill(pid, sig);
        if (waitUntil([&] { return processesIn(folder).empty(); }, 5s)) return;
    }
}

// The virtual screen, started and stopped by its process id.
class Screen {
public:
    Screen() {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) return;
        for (int n = 100 + ::getpid() % 400, tries = 0; tries < 50; ++n, ++tries)
            if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
                !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
                display = n;
                break;
            }
        if (display < 0) return;
        process_.emplace(std::vector<std::string>{
            xvfb, ":" + std::to_string(display), "-screen", "0",
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp"});
        ready = waitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)); }, 10s);
    }
    ~Screen() {
        if (process_) process_->stop(SIGTERM, 5s);
    }
    std::string name() const { return ":" + std::to_string(display); }

    int display = -1;
    bool ready = false;

private:
    std::optional<testsupport::PipedProcess> process_;
};

// The test's network namespace joined to the host by a veth pair: kHostSide here, kDeviceAddress
// there. Removed with the object.
struct FarNetwork {
    const std::string ns = "kavox-e2e-" + std::to_string(::getpid());
    const std::string hostLink = "kvx" + std::to_string(::getpid()) + "h";
    const std::string farLink = "kvx" + std::to_string(::getpid()) + "f";
    bool made = false;

    std::string make() {
        if (::geteuid() != 0) return "network namespaces need root";
        // A container without the right to make namespaces (CAP_SYS_ADMIN) or links cannot run it.
        if (runShell("ip netns add " + ns + " 2>/dev/null") != 0) return "a network namespace cannot be made here";
        made = true;
        if (runShell("ip link add " + hostLink + " type veth peer name " + farLink + " 2>/dev/null") != 0)
            return "a veth pair cannot be made here";
        const std::string inside = "ip netns exec " + ns + " ";
        for (const std::string& step :
             {"ip link set " + farLink + " netns " + ns,
              "ip addr add " + std::string(kHostSide) + "/30 dev " + hostLink, "ip link set " + hostLink + " up",
              inside + "ip link set lo up", inside + "ip addr add " + kDeviceAddress + "/30 dev " + farLink,
              inside + "ip link set " + farLink + " up"})
            if (runShell(step) != 0) return "the step failed: " + step;
        return "";
    }
    bool answerEcho(bool on) const {
        return runShell("ip netns exec " + ns + " sysctl -q -w net.ipv4.icmp_echo_ignore_all=" + (on ? "0" : "1")) == 0;
    }
    ~FarNetwork() {
        if (!made) return;
        runShell("ip link delete " + hostLink + " 2>/dev/null");
        runShell("ip netns delete " + ns);
    }
};

fs::path artefactFolder() {
    const char* bin = std::getenv("KAVOX_BIN_DIR");
    const fs::path build =
        bin && *bin ? fs::path(bin).parent_path() : fs::path(builtProgram("wardcore")).parent_path().parent_path();
    return build / "page-artefacts";
}

class ModuleWardcoreE2e : public db::testing::MySqlTest {};

TEST_F(ModuleWardcoreE2e, AlarmResetAndNetworkDeviceOnTheModuleWardcoreStarts) {
    if (onPath("node").empty()) GTEST_SKIP() << "node is not installed";
    FarNetwork far;
    if (const std::string why = far.make(); !why.empty()) GTEST_SKIP() << why;
    Screen screen;
    ASSERT_TRUE(screen.ready) << "Xvfb did not start";

    // The journal in the scratch database, reached through a relay on a low port.
    db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*journal::createEventsTableSql(scratchDb()))) << db.errorText();
    testsupport::TcpRelay relay(static_cast<int>(server().port));
    ASSERT_GT(relay.port(), 0);

    // The program folder: kavox.ini (plan type 1), wardview linked in, its settings and the plan
    // with the gate sensor's icon.
    testsupport::ProgramSandbox box("kavox-module-e2e");
    box.logPrompts = false;  // real windows on the test's screen
    const int port = testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    const std::string mysql =
        complex::mysqlSection(box.home, relay.port(), server().user, server().password, scratchDb());
    ASSERT_FALSE(mysql.empty());
    box.writeIni(complex::kavoxIni(port, mysql, kDeviceAddress));
    fs::create_symlink(builtProgram("wardview"), box.home + "/wardview");
    QImage picture(1000, 600, QImage::Format_RGB32);
    picture.fill(Qt::lightGray);
    ASSERT_TRUE(picture.save(QString::fromStdString(box.home + "/plan.png")));
    std::ofstream(box.home + "/areas.ulmen.dat", std::ios::binary) << scramble(
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 1000 600"><defs/>)") +
        R"(<use handle=")" + complex::kGateSensorHandle +
        R"svg(" transform="translate(0 0) scale(1 1) rotate(0)" href="#t1-na" x="300" y="250"/></svg>)svg");
    std::ofstream(box.home + "/wardview.json")
        << R"({"comboBackground": "plan.png", "noSound": false, "remoteAlarmReset": true, "port": )" << port
        << R"(, "PingInterval": 1, "PingThreshold": 1, "PingTimeout": 200, "WndLeft": 0, "WndTop": 0, "WndWidth": )"
        << kScreenWidth << R"(, "WndHeight": )" << kScreenHeight << "}";

    // The server (and through it the module) on the screen, the engine's debugging port open.
    const int debugPort = testsupport::FreeTcpPort();
    ASSERT_GT(debugPort, 0);
    ::setenv("DISPLAY", screen.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", DebugPortFlags(debugPort).c_str(), 1);
    testsupport::DevsimProcess sim(box.home, complex::devsimLines());
    ASSERT_TRUE(sim.ready);
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    struct StopModule {
        fs::path home;
        ~StopModule() { stopProcessesIn(home); }
    } stopModule{box.home};
    auto ctl = [&](const std::string& command) {
        testsupport::PipedProcess p({builtProgram("devsim"), "--home", box.home, "--ctl", command});
        EXPECT_EQ(p.stop(0, 20s), 0) << command << ": " << p.said();
    };
    auto wardviewLog = [&] { return testsupport::readFile(box.home + "/wardview.log"); };
    // The whole screen into the artefact folder.
    auto snap = [&](const std::string& name) {
        const fs::path artefacts = artefactFolder();
        fs::create_directories(artefacts);
        const fs::path shot = artefacts / name;
        fs::remove(shot);
        testsupport::PipedProcess import(
            {onPath("import"), "-display", screen.name(), "-window", "root", shot.string()});
        EXPECT_EQ(import.stop(0, 20s), 0) << import.said();
        return shot;
    };
    // On a failure the screen as it was, for the one who reads the report.
    struct SnapOnFailure {
        std::function<void()> take;
        ~SnapOnFailure() {
            if (::testing::Test::HasFailure()) take();
        }
    } snapOnFailure{[&] { snap("module-wardcore-e2e-failed.png"); }};

    ASSERT_TRUE(waitUntil([&] { return wardviewIn(box.home).has_value(); }, 30s)) << "wardcore did not start wardview\n"
                                                                                  << box.output();
    PageProbe page(debugPort);
    const std::string device = "deviceMap.d";
    ASSERT_TRUE(page.waitFor("document.querySelectorAll('#devices-list option').length",
                             std::to_string(complex::kDeviceCount), 60s))
        << page.lastValue() << "\n"
        << wardviewLog() << box.output();
    EXPECT_EQ(page.eval("[window.settings.noSound, window.settings.remoteAlarmReset, window.settings.commandMode]"),
              "[false,true,false]");
    // The sensors polled show "ok".
    const std::string gateEntry = "document.querySelector('#devices-list option[value=d" +
                                  std::to_string(complex::kGateSensorId) + "]').className";
    ASSERT_TRUE(page.waitFor(gateEntry, "\"ok\"", 30s)) << page.lastValue();

    // The network device answers through the veth pair: "Норма".
    const std::string network = device + std::to_string(complex::kNetworkId) + ".sid";
    EXPECT_TRUE(page.waitFor(network, "1", 30s)) << page.lastValue() << "\n" << wardviewLog();

    // The alarm: its track plays in a loop and the sensor's icon blinks.
    EXPECT_EQ(page.eval("alarmPlayer.getTrack()"), "\"\"");
    ctl("dev 3 5 alarm on");
    ASSERT_TRUE(page.waitFor("alarmPlayer.getTrack()", "\"alarm\"", 60s)) << page.lastValue() << "\n" << wardviewLog();
    const std::string icon =
        std::string("document.querySelector('#fgImage use[handle=\"") + complex::kGateSensorHandle + "\"]')";
    EXPECT_TRUE(page.waitFor(icon + ".getAttribute('class')", "\"s-alarm s-blink\"", 10s)) << page.lastValue();
    EXPECT_EQ(page.eval("(function(){var a=document.getElementById('alarm-audio');"
                        "return [a.getAttribute('src')===alarmSounds.alarm, a.loop];})()"),
              "[true,true]");
    EXPECT_EQ(page.eval("String(activeAlarms.d" + std::to_string(complex::kGateSensorId) + ")"), "\"20\"")
        << page.lastValue();
    EXPECT_EQ(page.eval(gateEntry), "\"alarm\"");

    // The network device stops answering: "Нет связи" in its list entry and the event log.
    ASSERT_TRUE(far.answerEcho(false));
    EXPECT_TRUE(page.waitFor(network, "10", 30s)) << page.lastValue() << "\n" << wardviewLog();
    EXPECT_NE(page.eval("document.getElementById('messages-log').textContent")
                  .find(std::string(complex::kNetworkName) + " - Нет связи"),
              std::string::npos);

    // The screen while the alarm waits: the module over the whole screen.
    const fs::path shot = snap("module-wardcore-e2e.png");
    QImage taken(QString::fromStdString(shot.string()));
    EXPECT_EQ(taken.size(), QSize(kScreenWidth, kScreenHeight)) << shot;

    // "Сброс тревог" on the page: the server journals its remote reset and sends it back, which
    // acknowledges the alarm on the page.
    static const char kClickReset[] = R"js((function () {
        var button = Array.prototype.find.call(document.querySelectorAll('#bottom-panel button'),
            function (b) { return b.textContent === 'Сброс тревог'; });
        if (!button) return 0;
        button.click();
        return 1;
    })())js";
    ASSERT_EQ(page.eval(kClickReset), "1");
    db::MySqlResult rows;
    ASSERT_TRUE(waitUntil(
        [&] {
            return db.query("SELECT event_code, event_name FROM events WHERE event_code = 1903", rows) &&
                   !rows.rows.empty();
        },
        20s))
        << db.errorText() << wardviewLog();
    EXPECT_TRUE(page.waitFor("JSON.stringify(activeAlarms)", "\"{}\"", 20s)) << page.lastValue();

    stopProcessesIn(box.home);
    EXPECT_FALSE(wardviewIn(box.home).has_value());
    box.stop(pid);
}

}  // namespace
}  // namespace kavox::view
