// The integration client printed in the README, run as an integrator runs it against the built
// wardcore: it subscribes, takes a sensor off control and puts it back, and prints the events the
// server pushes. A change to the README's example or to the protocol that breaks it fails here.
// Every process started here is stopped by its process id.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;

namespace {

constexpr auto kStartWait = 60s;

// The one Python block of the README.
std::string readmeClient() {
    std::ifstream f(std::string(KAVOX_TEST_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << f.rdbuf();
    const std::string readme = text.str();
    const std::string open = "```python\n";
    const auto begin = readme.find(open);
    if (begin == std::string::npos || readme.find(open, begin + 1) != std::string::npos) return {};
    const auto end = readme.find("\n```", begin + open.size());
    return end == std::string::npos ? std::string() : readme.substr(begin + open.size(), end - begin - open.size() + 1);
}

}  // namespace

TEST(ReadmeClient, PrintsTheEventsOfItsOwnCommandsPushedByWardcore) {
    const std::string client = readmeClient();
    ASSERT_FALSE(client.empty()) << "the README holds exactly one Python block";
    kavox::testsupport::ProgramSandbox box("kavox-readme-client");
    const std::string script = box.root + "/client.py";
    std::ofstream(script) << client;
    const int port = kavox::testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    // A line with one sensor (node 2, after the root and the line), no port for it: the server
    // runs with the line down.
    box.writeIni("[PARAMS]\r\nAutoStart=1\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) +
                 "\r\nKeepAliveInterval=10\r\n[TREE]\r\nCount=2\r\n[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Линия 3\r\n"
                 "[Obj_2]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=2\r\nName=Датчик \"ворот\" & двери\r\n");
    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    // A start can take long on a busy machine: a wider wait than the sandbox's own.
    bool up = false;
    for (auto until = std::chrono::steady_clock::now() + kStartWait;
         !up && std::chrono::steady_clock::now() < until && box.running(pid);)
        if (!(up = kavox::testsupport::acceptsConnections(port))) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(up) << box.output();

    kavox::testsupport::PipedProcess run({"/usr/bin/python3", script, "127.0.0.1", std::to_string(port), "2", "60"});
    EXPECT_TRUE(run.readUntil(" 1137 ", kStartWait)) << run.said() << box.output();
    run.terminate();
    const std::string said = run.said();
    // Both events of its commands, with the name unescaped, in the order they were recorded (the
    // first shows the object off control).
    const auto off = said.find("EventsAndStates [2] Датчик \"ворот\" & двери: 136 Контроль выкл");
    const auto on = said.find("EventsAndStates [2] Датчик \"ворот\" & двери: 1137 ");
    EXPECT_NE(off, std::string::npos) << said;
    EXPECT_NE(on, std::string::npos) << said;
    EXPECT_LT(off, on) << said;

    // Pointed at a port where nothing listens, it ends with an error instead of hanging.
    kavox::testsupport::PipedProcess refused({"/usr/bin/python3", script, "127.0.0.1", "1", "0", "5"});
    EXPECT_NE(refused.stop(0, 20s), 0);
    box.stop(pid);
}
