// wardview on the demo plan under a private Xvfb, linked to a stand-in integration server that
// sends a tree of 16 sensors and then an alarm on each: 16 shapes of the plan blink and the event
// log's button pulses (the log stays closed). Prints the CPU time that wardview and its page
// engine's processes spent over 20 s as a share of one core, with the goal; before the alarms,
// the same over 20 s with everything quiet.
//
//   bench_view_blink [wardview program [screenshot.png]]   (default: wardview beside this program;
//   the screenshot of the screen, taken with ImageMagick's import before the measured time, shows
//   what was measured)
//
// CPU time is read from /proc (utime + stime of wardview and every process below it), so other
// load on the machine changes the figure little.
#include "common/cp1251.h"
#include "view/core/scramble.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kShapes = 16;
constexpr auto kMeasured = 20s;
constexpr auto kSettle = 10s;  // the page has restyled everything and its pop-ups of the alarms are over
constexpr auto kStartWait = 120s;       // wardview's start: SVG conversion, engine, page
constexpr double kGoalPercent = 15.0;   // of one core
constexpr int kAlarmState = 20;         // an alarm state that blinks
constexpr char kScreen[] = "1600x1000x24";  // the window opens at 2/3 of it: the plan ~1066 px wide

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& workDir, int stdoutFd) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Clock ticks (utime + stime) of pid and every process below it.
long long treeTicks(pid_t root) {
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, long long> ticks;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readText(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (rest >> field)
            f.push_back(field);
        if (f.size() < 13) continue;
        const pid_t pid = std::stoi(name);
        parent[pid] = std::stoi(f[1]);                     // field 4: ppid
        ticks[pid] = std::stoll(f[11]) + std::stoll(f[12]);  // fields 14, 15: utime, stime
    }
    long long sum = 0;
    for (const auto& [pid, t] : ticks) {
        for (pid_t p = pid; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == root) {
                sum += t;
                break;
            }
    }
    return sum;
}

// The CPU share of one core that pid and its processes used over kMeasured, in percent.
double coreShare(pid_t pid) {
    const long hz = ::sysconf(_SC_CLK_TCK);
    const long long before = treeTicks(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kMeasured);
    const long long after = treeTicks(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(hz) / seconds;
}

std::string deviceLine(int id, int level, int type, int n3, const std::string& name, int state,
                       const std::string& stateName) {
    return "<device id=\"" + std::to_string(id) + "\" level=\"" + std::to_string(level) + "\" type=\"" +
           std::to_string(type) + "\" num1=\"1\" num2=\"1\" num3=\"" + std::to_string(n3) + "\" name=\"" + name +
           "\" lat=\"0.000000\" lon=\"0.000000\" description=\"\" dk=\"0\" option=\"0\">\r\n<states>\r\n<state id=\"" +
           std::to_string(state) + "\" datetime=\"2026-12-17 07:00:00\" name=\"" + stateName +
           "\"/>\r\n</states>\r\n</device>\r\n";
}

std::string initialStatus() {
    std::string p = "<KavoPlusPacket type=\"InitialStatus\">\r\n" + deviceLine(0, 0, 0, 0, "Комплекс", 1, "Норма");
    for (int i = 1; i <= kShapes; ++i)
        p += deviceLine(i, 1, 3, i, "Датчик " + std::to_string(i), 1, "Норма");
    return kavox::text::toCp1251(p + "</KavoPlusPacket>\r\n");
}

std::string alarms() {
    std::string p = "<KavoPlusPacket type=\"EventsAndStates\">\r\n";
    for (int i = 1; i <= kShapes; ++i)
        p += "<device id=\"" + std::to_string(i) + "\">\r\n<states>\r\n<state id=\"" + std::to_string(kAlarmState) +
             "\" datetime=\"2026-12-17 08:15:30\" name=\"Тревога\"/>\r\n</states>\r\n</device>\r\n";
    return kavox::text::toCp1251(p + "</KavoPlusPacket>\r\n");
}

// The drawing file: one rectangle per sensor, in a 4 x 4 grid over the 4800 x 3000 plan.
std::string drawing() {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"fgImage\" viewBox=\"0 0 4800 3000\"><defs></defs>";
    for (int i = 0; i < kShapes; ++i) {
        const int x = 300 + (i % 4) * 1150, y = 250 + (i / 4) * 700;
        svg += "<polygon handle=\"d3-1-1-" + std::to_string(i + 1) +
               "\" transform=\"translate(0 0) scale(1 1) rotate(0)\" points=\"" + std::to_string(x) + "," +
               std::to_string(y) + " " + std::to_string(x + 500) + "," + std::to_string(y) + " " +
               std::to_string(x + 500) + "," + std::to_string(y + 350) + " " + std::to_string(x) + "," +
               std::to_string(y + 350) + "\"></polygon>";
    }
    return kavox::view::scramble(svg + "</svg>");
}

bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path program = argc > 1 ? fs::absolute(argv[1]) : self.parent_path() / "wardview";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_view_blink: no wardview at %s\n", program.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/bench_view_blink_XXXXXX";
    const fs::path home = ::mkdtemp(tmpl);

    // The stand-in server on a free loopback port.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("bench_view_blink: listen");
        return 1;
    }

    // The demo's program folder: its plan and settings (the server's port changed, no sounds, which
    // a machine without a sound card cannot play anyway), the 16 sensors' drawing.
    fs::copy_file(fs::path(KAVOX_DEMO_DIR) / "plan.svg", home / "plan.svg");
    QJsonObject settings =
        QJsonDocument::fromJson(QByteArray::fromStdString(readText(fs::path(KAVOX_DEMO_DIR) / "wardview.json"))).object();
    settings["port"] = ntohs(addr.sin_port);
    settings["noSound"] = true;
    std::ofstream(home / "wardview.json") << QJsonDocument(settings).toJson().toStdString();
    std::ofstream(home / QJsonValue(settings["areas"]).toString("areas.ulmen.dat").toStdString()) << drawing();
    fs::create_symlink(program, home / "wardview");

    // Xvfb on a display it picks.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 1;
    const pid_t xvfb =
        spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", kScreen, "-nolisten", "tcp"}, "", pipeFds[1]);
    ::close(pipeFds[1]);
    std::string display;
    char c;
    pollfd pfd{pipeFds[0], POLLIN, 0};
    while (::poll(&pfd, 1, 20000) > 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(pipeFds[0]);
    if (xvfb <= 0 || display.empty()) {
        std::fprintf(stderr, "bench_view_blink: Xvfb did not start\n");
        stop(xvfb);
        return 1;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("KAVOX_HOME", home.c_str(), 1);
    ::unsetenv("KAVOX_RUNTIME_DIR");

    const pid_t view = spawn({(home / "wardview").string()}, home.string(), -1);
    int status = 1;
    int client = -1;
    pollfd lp{listener, POLLIN, 0};
    if (view > 0 && ::poll(&lp, 1, static_cast<int>(std::chrono::milliseconds(kStartWait).count())) > 0)
        client = ::accept(listener, nullptr, nullptr);
    if (client < 0) {
        std::fprintf(stderr, "bench_view_blink: wardview did not connect within %lld s (log: %s)\n",
                     static_cast<long long>(kStartWait.count()), (home / "wardview.log").c_str());
    } else if (!sendAll(client, initialStatus())) {
        std::fprintf(stderr, "bench_view_blink: the tree could not be sent\n");
    } else {
        // The client's packets (its first one, keep-alives) are read and dropped meanwhile.
        std::thread drain([client] {
            char buf[4096];
            while (::recv(client, buf, sizeof buf, 0) > 0) {
            }
        });
        // First quiet (everything in norm), then with the alarms.
        std::this_thread::sleep_for(kSettle);
        const double quiet = coreShare(view);
        const bool sent = sendAll(client, alarms());
        std::this_thread::sleep_for(kSettle);
        if (argc > 2) {
            const pid_t shot = spawn({"/usr/bin/import", "-window", "root", fs::absolute(argv[2]).string()}, "", -1);
            if (shot > 0) ::waitpid(shot, nullptr, 0);
        }
        const double blinking = coreShare(view);
        const bool running = ::waitpid(view, nullptr, WNOHANG) == 0;
        std::printf("wardview with its page engine on the demo plan, CPU over %lld s as a share of one core:\n"
                    "  all quiet:                                      %5.1f %%\n"
                    "  event log button pulsing, %2d shapes blinking:   %5.1f %% (goal: at most %.0f %%)%s\n",
                    static_cast<long long>(kMeasured.count()), quiet, kShapes, blinking, kGoalPercent,
                    !sent ? " -- the alarms could not be sent" : running ? "" : " -- wardview ended during the run");
        status = sent && running ? 0 : 1;
        ::shutdown(client, SHUT_RDWR);
        drain.join();
    }
    if (client >= 0) ::close(client);
    ::close(listener);
    stop(view);
    stop(xvfb);
    fs::remove_all(home);
    return status;
}
