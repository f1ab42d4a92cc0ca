// The built wardcore with a version-3 block line behind a simulated USB bridge (the
// devsim-bridge program with devsim's version-3 block bus on channel 1): an alarm reaches the
// shift table, pulling the bridge out records the loss once per input, and after it is put back
// the next alarm is recorded without a restart; an integration client's remote test of every
// channel reaches the version-3 line too. Every process started here is stopped by its process id.
#include "server/journal/shifttable.h"
#include "tests/bridge/childprocess.h"
#include "tests/server/integration/tcptestutil.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using kavox::testsupport::builtProgram;

namespace {

std::string iniText(const std::string& more = {}) {
    std::string ini =
        more + "[PARAMS]\r\nPlanType=2\r\n[ULMEN]\r\nVersion=3\r\n[LOMARMULMEN]\r\nSerNum=12 34 56 78 9A\r\nSpeed=0\r\n"
        "Timeout=50\r\n[TREE]\r\nCount=6\r\n";
    for (int i = 1; i <= 5; ++i)
        ini += "[Obj_" + std::to_string(i) + "]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=" + std::to_string(i) +
               "\r\nLevel=1\r\nName=СД" + std::to_string(i) + "\r\n";
    ini += "[Obj_6]\r\nType=4\r\nNum1=1\r\nNum2=1\r\nNum3=1\r\nLevel=1\r\nName=ИУ1\r\n";
    return ini;
}

// Code and num3 of every row of the shift table, read only: a test asks from the start, and
// opening the table to write could create the file while wardcore is creating it.
std::vector<int> journalCodes(const kavox::testsupport::ProgramSandbox& box) {
    std::vector<int> out;
    try {
        kavox::db::SqliteDatabase db(box.home + "/AppData/" + kavox::journal::kShiftTableFile,
                                     kavox::db::SqliteDatabase::OpenMode::ReadOnly);
        auto st = db.prepare("SELECT Type, Dnum3 FROM Today ORDER BY Cnt");
        while (st.step())
            out.push_back(static_cast<int>(st.columnInt64(0) * 10 + st.columnInt64(1)));  // num3 is 0..5
    } catch (const kavox::db::SqliteError&) {
        // not there yet
    }
    return out;
}

// devsim-bridge with bridge 0 (serial 12 34 56 78 9A) and block 1 on its channel 1.
bool startBridges(testutil::ChildProcess& sim, const kavox::testsupport::ProgramSandbox& box) {
    const std::string bridges = box.home + "/bridges";
    std::filesystem::create_directories(bridges);
    const std::string line = box.home + "/channel1.txt";
    std::ofstream(line) << "ulmen3 1\ndev 1 1\n";
    if (!sim.start(DEVSIM_BRIDGE_PATH, {"--dir", bridges, "--serial", "0=123456789A", "--line", "0:1=" + line}, {}))
        return false;
    if (sim.readLine() != std::optional<std::string>("ready")) return false;
    ::setenv("SERBRIDGE_DIR", bridges.c_str(), 1);
    return true;
}

}  // namespace

TEST(WardcoreBridgeE2e, AlarmBridgePulledAndPutBack) {
    kavox::testsupport::ProgramSandbox box("kavox-bridge-e2e");
    box.writeIni(iniText());
    testutil::ChildProcess sim;
    ASSERT_TRUE(startBridges(sim, box));
    const pid_t pid = box.start(builtProgram("wardcore"));
    ::unsetenv("SERBRIDGE_DIR");
    ASSERT_GT(pid, 0);
    auto codes = [&] { return journalCodes(box); };
    // Rows of the code (and of input or output num3 when given).
    auto count = [&](int code, int num3 = 0) {
        int n = 0;
        for (int c : codes())
            n += c / 10 == code && (num3 == 0 || c % 10 == num3);
        return n;
    };

    auto command = [&](const std::string& text) {
        ASSERT_TRUE(sim.writeLine(text));
        ASSERT_EQ(sim.readLine(), std::optional<std::string>("ok")) << text;
    };
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(100) == 1; }, std::chrono::milliseconds(50))) << box.output();
    command("dev 0 1 1 inputs 02");
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(20, 2) == 1; }, std::chrono::milliseconds(50))) << box.output();

    command("vanish 0");
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(12) == 5; }, std::chrono::milliseconds(50))) << box.output();
    command("dev 0 1 1 inputs 00");
    command("replug 0");
    command("dev 0 1 1 inputs 08");
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(20, 4) == 1; }, std::chrono::milliseconds(50)))
        << ::testing::PrintToString(codes());
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(100, 1) == 2; }, std::chrono::milliseconds(50)))
        << "the output reported again after the loss" << ::testing::PrintToString(codes());
    EXPECT_EQ(count(12), 5) << "the loss once per input";
    box.stop(pid);
    sim.kill();
}

// A client's remote test of every channel (command 133 with id, level and type 0) runs the
// channel-by-channel test on the version-3 line of the base edition: channel 1, the only one
// present, is tested through the bridge (event 133 of the channel, num3 0).
TEST(WardcoreBridgeE2e, ClientsAllChannelsTestReachesTheBridgeLine) {
    kavox::testsupport::ProgramSandbox box("kavox-bridge-dk-e2e");
    const int iport = kavox::testsupport::freeLowPort();
    ASSERT_GT(iport, 0);
    box.writeIni(iniText("[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(iport) + "\r\nKeepAliveInterval=60\r\n"));
    testutil::ChildProcess sim;
    ASSERT_TRUE(startBridges(sim, box));
    const pid_t pid = box.start(builtProgram("wardcore"));
    ::unsetenv("SERBRIDGE_DIR");
    ASSERT_GT(pid, 0);
    auto count = [&](int code) {
        int n = 0;
        for (int c : journalCodes(box)) n += c / 10 == code;
        return n;
    };
    // The line is polled (the output reported) before the client asks.
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(100) == 1; }, std::chrono::milliseconds(50))) << box.output();
    testutil::Client client(static_cast<uint16_t>(iport));
    client.send("<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"133\"/><device id=\"0\" level=\"0\" "
                "type=\"0\" num1=\"0\" num2=\"0\" num3=\"0\"/></Commands></KavoPlusPacket>");
    ASSERT_TRUE(box.waitFor(pid, [&] { return count(133) == 1; }, std::chrono::milliseconds(50)))
        << ::testing::PrintToString(journalCodes(box)) << box.output();
    const auto codes = journalCodes(box);
    EXPECT_NE(std::find(codes.begin(), codes.end(), 1330), codes.end()) << "channel 1 (num3 0)";
    box.stop(pid);
    sim.kill();
}
