// The demo complex as `make run` starts it: a copy of demo/ as the program folder, devsim serving
// the lines its devsim.script lists, and the built wardcore on it. The start asks nothing (every
// port opens), and a client on 127.0.0.1 gets the InitialStatus of every configured object.
// Both processes are stopped by their process ids.
#include "tests/support/childprocess.h"
#include "common/inifile.h"
#include "tests/support/programsandbox.h"
#include "tests/server/status/statusfixture.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;
using kavox::testsupport::ProgramSandbox;
using namespace std::chrono_literals;

namespace {

TEST(WardcoreDemo, DemoComplexStartsWithoutAPromptAndListsItsObjects) {
    ProgramSandbox box("kavox-demo-e2e");
    fs::copy(KAVOX_TEST_SOURCE_DIR "/demo", box.home, fs::copy_options::recursive);
    ASSERT_TRUE(fs::exists(box.home + "/devsim.script"));

    // The integration port of the copy moves to a free one, so runs in parallel do not meet.
    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(box.home + "/kavox.ini"));
    ASSERT_EQ(ini.readInteger("INTEGRATION", "Use", 0), 1);
    ASSERT_EQ(ini.readInteger("MYSQL", "Use", 1), 0);
    const int port = kavox::testsupport::freeLowPort();
    ASSERT_GT(port, 0);
    ini.writeInteger("INTEGRATION", "Port", port);
    ASSERT_TRUE(ini.save(box.home + "/kavox.ini"));

    kavox::testsupport::PipedProcess devsim({kavox::testsupport::builtProgram("devsim"), "--home", box.home,
                                             "--script", box.home + "/devsim.script"});
    ASSERT_TRUE(devsim.readUntil("devsim ready", ProgramSandbox::kWait)) << devsim.said();

    const pid_t wardcore = box.start(kavox::testsupport::builtProgram("wardcore"));
    ASSERT_GT(wardcore, 0);
    int fd = -1;
    ASSERT_TRUE(box.waitFor(wardcore, [&] { return (fd = statustest::ConnectLoopback(port)) >= 0; }, 50ms)) << box.output();

    const std::string request = "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/></Commands></KavoPlusPacket>";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const statustest::ParsedPacket p = statustest::ParseWire(statustest::ReadPacket(fd, ProgramSandbox::kWait));
    ::close(fd);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(p.type, "InitialStatus");

    // The root, then every object of the file in its order with its address.
    const int count = ini.readInteger("TREE", "Count", 0);
    ASSERT_GT(count, 0);
    ASSERT_EQ(p.devices.size(), static_cast<std::size_t>(count) + 1);
    EXPECT_EQ(p.devices[0].attrs.at("id"), "0");
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(n);
        const std::string section = "Obj_" + std::to_string(n);
        const auto& d = p.devices[static_cast<std::size_t>(n)].attrs;
        EXPECT_EQ(d.at("id"), std::to_string(n));
        EXPECT_EQ(d.at("name"), ini.readString(section, "Name", "?"));
        for (const char* key : {"Type", "Num1", "Num2", "Num3"}) {
            std::string attr = key;
            attr[0] = static_cast<char>(std::tolower(attr[0]));
            EXPECT_EQ(d.at(attr), std::to_string(ini.readInteger(section, key, 0))) << key;
        }
    }

    // A stop signal closes it; nothing was asked at any point, so every port opened.
    ASSERT_EQ(::kill(wardcore, SIGTERM), 0);
    EXPECT_EQ(box.waitExit(wardcore), 0) << box.output();
    EXPECT_TRUE(box.logLines().empty()) << box.logLines().front();

    devsim.terminate();
    EXPECT_FALSE(kavox::testsupport::isRunning(devsim.pid()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(box.home + "/ports/COM1")));
}

}  // namespace
