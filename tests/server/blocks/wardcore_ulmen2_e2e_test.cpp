// The built wardcore with a version-2 block line on channel 1, served by the devsim program's
// block bus on a pseudo-terminal: the block's state reaches the state image, an alarm raised
// through the simulator's control socket reaches the image and the shift table, and a block that
// goes silent shows no link. Every process started here is stopped by its process id.
#include "common/areas/areas.h"
#include "common/sharedarea.h"
#include "server/journal/shifttable.h"
#include "tests/support/childprocess.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

using namespace std::chrono_literals;
using kavox::testsupport::builtProgram;

namespace {

constexpr int kPort = 7;

// Input k (0-based) of block 1 of channel 1 in the server's state image, as the plan window sees it.
struct ImageView {
    explicit ImageView(const std::string& runDir) { ::setenv("KAVOX_RUNTIME_DIR", runDir.c_str(), 1); }
    int input(int k) {
        if (!area.data() && !area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes)) return -1;
        return static_cast<const kavox::areas::TOprosImage*>(area.data())->BlockInputs[0][0][k];
    }
    kavox::SharedArea area;
};

std::string iniText() {
    std::string ini =
        "[PARAMS]\r\nPlanType=2\r\n[ULMEN]\r\nVersion=2\r\nUlmenM_PortNum1=" + std::to_string(kPort) +
        "\r\nUlmenM_PortSpeed=19200\r\nUlmenM_Interval1=300\r\nUlmenM_MaxErrCnt1=2\r\n[TREE]\r\nCount=9\r\n";
    for (int i = 1; i <= 9; ++i)
        ini += "[Obj_" + std::to_string(i) + "]\r\nType=3\r\nNum1=1\r\nNum2=1\r\nNum3=" + std::to_string(i) +
               "\r\nLevel=1\r\nName=Вход " + std::to_string(i) + "\r\n";
    return ini;
}

void control(const std::string& home, const std::string& command) {
    kavox::testsupport::PipedProcess ctl({builtProgram("devsim"), "--home", home, "--ctl", command});
    EXPECT_EQ(ctl.stop(0, 20s), 0) << ctl.said();
}

}  // namespace

TEST(WardcoreUlmen2E2e, BlockStatesAlarmAndSilenceReachTheImageAndTheShiftTable) {
    kavox::testsupport::ProgramSandbox box("kavox-ulmen2-e2e");
    box.writeIni(iniText());
    ImageView view(box.run);
    kavox::testsupport::DevsimProcess sim(box.home, {"ulmen2 " + std::to_string(kPort), "dev 7 1"});
    ASSERT_TRUE(sim.ready);

    const pid_t pid = box.start(builtProgram("wardcore"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitFor(pid, [&] { return view.input(0) == 1 && view.input(8) == 1; }, 20ms)) << box.output();

    control(box.home, "dev 7 1 inputs 04");
    ASSERT_TRUE(box.waitFor(pid, [&] { return view.input(2) == 20; }, 20ms)) << box.output();
    control(box.home, "dev 7 1 silent on");
    ASSERT_TRUE(box.waitFor(pid, [&] { return view.input(0) == 10; }, 20ms)) << box.output();

    kavox::journal::ShiftTable table;
    ASSERT_TRUE(table.open(box.home + "/AppData/"));
    std::vector<int> codes;
    for (int64_t n = 1; n <= table.rowCount() + 100; ++n)
        if (auto r = table.row(n)) codes.push_back(r->Type);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 20), 1) << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 10), 9) << ::testing::PrintToString(codes);
}
