// wardcore on a devsim line, steered through devsim's control socket: two processing units on
// one line, one told to acknowledge its set-up frame and the other to stay silent before the
// server starts; what each unit received shows how the server's start-up tried them.
#include "common/areas/areas.h"
#include "common/areas/planareas.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "common/sharedarea.h"
#include "tests/support/tempfolder.h"
#include "tests/support/udpport.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kavox::testsupport::PipedProcess;
using kavox::testsupport::ProgramSandbox;

namespace {

// `devsim --ctl command`: its exit status and what it printed.
struct CtlResult {
    int status = -1;
    std::string out;
};
CtlResult ctl(const std::string& command) {
    PipedProcess p({kavox::testsupport::builtProgram("devsim"), "--ctl", command});
    p.readUntil("\x01never\x01", ProgramSandbox::kWait);  // everything until it closes its output
    CtlResult r;
    r.out = p.said();
    r.status = p.stop(0, ProgramSandbox::kWait);
    return r;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// The set-up frames (extended command 0x20 of kind 0) among the frames a unit received.
std::vector<std::string> setUpFrames(const std::string& received, int addr) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "B5 %02X FE 0B 20 00 ", addr);
    std::vector<std::string> out;
    for (const auto& l : lines(received))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

bool serverUp(const std::string& run) {
    if (!fs::exists(run + "/" + kavox::areas::kOprosAreaName)) return false;
    const char* mine = std::getenv("KAVOX_RUNTIME_DIR");
    const std::string keep = mine ? mine : "";
    ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
    kavox::SharedArea area;
    const bool opened = area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes);
    ::setenv("KAVOX_RUNTIME_DIR", keep.c_str(), 1);
    return opened && kavox::areas::serverRunning(*static_cast<const kavox::areas::TOprosImage*>(area.data()));
}

}  // namespace

TEST(DevsimSteersWardcore, ControlCommandsBeforeTheStartDecideWhichProcessingUnitAnswers) {
    ProgramSandbox box("kavox-devsim-wardcore");
    // Two Brisa-M units, at addresses 5 and 6 of line 3.
    box.writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=2\r\n"
        "[Obj_1]\r\nType=26\r\nNum1=5\r\nNum3=3\r\nLevel=1\r\nName=БОД 5\r\n"
        "[Obj_2]\r\nType=26\r\nNum1=6\r\nNum3=3\r\nLevel=1\r\nName=БОД 6\r\n");
    // devsim's own runtime folder, found by devsim --ctl through the same variable.
    kavox::testsupport::RuntimeFolder devsimRun("kavox-devsim-rt");
    PipedProcess devsim({kavox::testsupport::builtProgram("devsim"), "--home", box.home, "-e", "kavo 3"});
    ASSERT_TRUE(devsim.readUntil("devsim ready", ProgramSandbox::kWait)) << devsim.said();
    devsim.closeOutput();
    EXPECT_TRUE(fs::exists(devsimRun.path + "/devsim.ctl"));

    for (const char* command : {"dev 3 5 ack all", "dev 3 6 silent"}) {
        const CtlResult r = ctl(command);
        ASSERT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out, "") << command;
    }
    const CtlResult refused = ctl("dev 3 6 explode");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(ctl("received 3").out, "") << "nothing was sent before the server started";

    const pid_t pid = box.start(kavox::testsupport::builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitFor(
        pid, [&] { return serverUp(box.run); }, std::chrono::milliseconds(20)))
        << box.output();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);

    // Only the silent unit is reported, once.
    const auto prompts = box.logLines();
    ASSERT_EQ(prompts.size(), 1u) << box.output();
    EXPECT_NE(prompts[0].find("Нет связи с БОД Brisa-М/Tavel-М по порту COM3!"), std::string::npos) << prompts[0];

    // One set-up frame reached the unit that acknowledged it; the silent one got every try.
    const CtlResult to5 = ctl("received 3 5");
    const CtlResult to6 = ctl("received 3 6");
    ASSERT_EQ(to5.status, 0);
    ASSERT_EQ(to6.status, 0);
    EXPECT_EQ(setUpFrames(to5.out, 5).size(), 1u) << to5.out;
    const auto tries = setUpFrames(to6.out, 6);
    EXPECT_EQ(tries.size(), 5u) << to6.out;
    for (const auto& t : tries)
        EXPECT_EQ(t, tries.front()) << "every try repeats the same frame";
    // The units' frames went to their own address only.
    for (const auto& l : lines(to5.out))
        EXPECT_EQ(l.rfind("B5 05 ", 0), 0u) << l;

    EXPECT_EQ(devsim.stop(SIGTERM, ProgramSandbox::kWait), 0);
    EXPECT_FALSE(fs::exists(devsimRun.path + "/devsim.ctl"));
}

TEST(DevsimSteersWardcore, AnAlarmOfAUdpBlockIsAnsweredWithTheLatchResetAndTheCloseEndsTheThreads) {
    ProgramSandbox box("kavox-devsim-wardcore-udp");
    const int port = kavox::testsupport::FreeUdpPort("127.0.0.17");
    ASSERT_GT(port, 0);
    const std::string line = "127.0.0.17:" + std::to_string(port);
    const std::string udp = "UdpUse=1\r\nUdpAdress=127.0.0.17\r\nUpdPort=" + std::to_string(port) + "\r\n";
    // Input 3 and output 1 of the Pemo-IP block on that address.
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=2\r\n"
                 "[Obj_1]\r\nType=11\r\nNum2=3\r\nLevel=1\r\nName=Вход 3\r\n" + udp +
                 "[Obj_2]\r\nType=12\r\nNum1=255\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=Выход 1\r\n" + udp);
    kavox::testsupport::RuntimeFolder devsimRun("kavox-devsim-rt");
    PipedProcess devsim({kavox::testsupport::builtProgram("devsim"), "--home", box.home, "-e", "pemoip " + line});
    ASSERT_TRUE(devsim.readUntil("devsim ready", ProgramSandbox::kWait)) << devsim.said();
    devsim.closeOutput();

    const pid_t pid = box.start(kavox::testsupport::builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    auto heard = [&](const std::string& frame) { return ctl("received " + line).out.find(frame) != std::string::npos; };
    ASSERT_TRUE(box.waitFor(pid, [&] { return heard("B5 FF 00 22 21"); }, std::chrono::milliseconds(50)))
        << box.output();
    EXPECT_FALSE(heard("B5 FF 00 24 23"));
    ASSERT_EQ(ctl("dev " + line + " 255 inputs 04").status, 0);
    // The alarm is reported at one step of the block and its latch reset is sent at the next.
    ASSERT_TRUE(box.waitFor(pid, [&] { return heard("B5 FF 00 24 23"); }, std::chrono::milliseconds(50)))
        << box.output();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0);
    EXPECT_EQ(devsim.stop(SIGTERM, ProgramSandbox::kWait), 0);
}
