// InitialStatus of a complex read from a kavox.ini by the server's own loader: tree order, the
// configured levels and names, camera values and a state set in the tables after loading.
#include "server/status/initialstatus.h"
#include "tests/support/testfakes.h"

#include "common/clock.h"
#include "server/config/loadconfig.h"
#include "common/cp1251.h"
#include "common/operators/operatorlist.h"
#include "tests/server/status/statusfixture.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace kavox;

namespace {

// Written as the configurator writes it: Windows-1251, CR LF.
constexpr const char* kIni =
    "[TREE]\n"
    "Count=5\n"
    "[Obj_1]\nType=0\nLevel=1\nName=Периметр & \"Север\" <1>\n"
    "[Obj_2]\nType=2\nNum1=7\nNum2=3\nNum3=3\nLevel=2\nName=Вход \"A\" & <B>\nDK=0\n"
    "[Obj_3]\nType=111\nNum1=6\nNum3=3\nLevel=2\nName=Датчик 'синхр'\n"
    "[Obj_4]\nType=24\nLevel=1\nName=Камера\nIcon1Path=10.1.1.1\nIcon2Path=admin\nIcon3Path=p&w<\"\nIcon4Path=10.1.1.2\n"
    "[Obj_5]\nType=3\nNum1=1\nNum2=2\nNum3=1\nLevel=2\nName=Шлагбаум\nTordal=1\nlan=55,75\nlon=37.6\n"
    "Description=Север & юг\n";

// Puts a CR before each LF, so the three bytes "a\nb" become the four bytes "a\r\nb". A CR already
// in the text is kept, so text that already has CR LF would end up with CR CR LF; kIni therefore
// uses bare LF.
std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

TEST(InitialStatusLoadedTest, EveryLoadedObjectOnceWithItsConfiguredValues) {
    const kavox::testsupport::TempFolder programFolder("status_loaded", kavox::testsupport::PathEnd::Slash);
    const std::string folder = programFolder.path;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before LoadConfig opens it. Binary mode keeps the bytes as crlf and toCp1251 made
    // them.
    std::ofstream(folder + "kavox.ini", std::ios::binary) << kavox::text::toCp1251(crlf(kIni));

    kavox::FakeClock clock;
    kavox::SetClock(&clock);
    config::CoreSettings settings;
    tables::DeviceTables tables;
    config::ObjectTreeModel tree;
    config::LomarTreeModel lomarTree;
    kavox::operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    config::LoadEnv env;
    env.ProgramFolder = folder;
    ASSERT_EQ(config::LoadConfig(folder + "kavox.ini", env, {settings, tables, tree, lomarTree, operators, udp}), 1);
    tables.KavoSys->Dev[2][6].State[2] = 20;  // the concentrator input is in alarm
    // Block line version 2 (the default): the loader made the type-3 input a type-33 one.
    tables.DarvoSys2->Bl[0][1].Sd[0].State = 21;
    // Output 1 of the same block, the partner of barrier input 1. Input 21 with output 1 reads as
    // code 111, which the last check expects.
    tables.DarvoSys2->Bl[0][1].Iu[0].State = 1;
    kavox::journal::JournalTexts texts;

    const auto p = statustest::ParseWire(status::BuildInitialStatus({&tree, &tables, &texts}));
    // The fake clock is a local variable, so the global pointer is cleared before the ASSERT
    // checks below, which can leave the function early.
    kavox::SetClock(nullptr);

    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.devices.size(), tree.nodes.size());
    ASSERT_EQ(tree.nodes.size(), 6u);  // the root and five objects
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        SCOPED_TRACE(i);
        // The id in the packet is the node index in the tree, not the Obj_ number. They agree here
        // only because the root takes index 0 and Obj_1 follows it as node 1.
        EXPECT_EQ(p.devices[i].attrs.at("id"), std::to_string(i));
        EXPECT_EQ(p.devices[i].attrs.at("name"), tree.nodes[i].obj.Name);
        EXPECT_EQ(p.devices[i].attrs.at("level"), std::to_string(tree.nodes[i].obj.Level));
    }
    EXPECT_EQ(p.devices[1].attrs.at("name"), "Периметр & \"Север\" <1>");
    const auto& input = p.devices[2];
    EXPECT_EQ(input.attrs.at("name"), "Вход \"A\" & <B>");
    EXPECT_EQ(input.attrs.at("dk"), "0");
    EXPECT_EQ(input.state.at("id"), "20");
    EXPECT_EQ(input.state.at("name"), texts.t(8));
    // Stored as type 111 but reported as 99.
    EXPECT_EQ(p.devices[3].attrs.at("type"), "99");
    const auto& cam = p.devices[4].attrs;
    EXPECT_EQ(cam.at("ip"), "10.1.1.1");
    EXPECT_EQ(cam.at("login"), "admin");
    EXPECT_EQ(cam.at("password"), "p&w<\"");
    EXPECT_EQ(cam.at("ip2"), "10.1.1.2");
    const auto& barrier = p.devices[5];
    EXPECT_EQ(barrier.attrs.at("type"), "33");
    EXPECT_EQ(barrier.attrs.at("option"), "1");
    // The file gives the latitude under the key lan with a decimal comma, 55,75. It comes out with
    // a point and eight decimals.
    EXPECT_EQ(barrier.attrs.at("lat"), "55.75000000");
    EXPECT_EQ(barrier.attrs.at("description"), "Север & юг");
    EXPECT_EQ(barrier.state.at("id"), "111");
}
