/*
 * Loads kavox.ini files through the configuration loader and compares the settings, object tree,
 * device tables, operators and UDP lines it leaves with numbers worked out by hand. Most tests
 * start from one fixture folder, change a few keys on disk and then load, so an edit has to be
 * written before the load that should see it. The tables point back into the tree through
 * NodeIndex, which means that adding, removing or moving an object in the fixture shifts the
 * expected numbers in several tests. Expected dates rest on the fixture clock, 16 December 2026,
 * 23:45.
 */
#include "tests/server/config/loadfixture.h"

#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/myapi.h"

#include <cmath>
#include <fstream>
#include <functional>

using namespace loadtest;

namespace {

// Dates and times of day are counted in days, so a minute is 1/1440: 8:15 is 495 * kMinute.
constexpr double kMinute = 1.0 / 1440.0;

// Program folder with the base-edition complex, the video system's file and one icon.
struct BaseComplex : ::testing::Test {
    // Runs anew for each test, in a folder of its own, so keys edited or files removed by one test
    // do not reach the next. The icon needs no real picture in it: the tests compare only the
    // relocated path.
    void SetUp() override {
        folder.copyFixture("complex_base.ini", "kavox.ini");
        folder.copyFixture("lomarmtv_cfg.ini", "lomarmtv_cfg.ini");
        fs::create_directory(folder.path + "Icons");
        std::ofstream(folder.path + "Icons/alarm.bmp") << "BM";
    }
    ProgramFolder folder;
};

// The checks of a table test are lambdas without captures that receive the loaded state, so one
// load serves them all.
struct Check {
    const char* what;
    std::function<void(const Loaded&)> check;
};

// An ASSERT that fails inside a check returns from that lambda only, and the remaining checks
// still run. The trace adds the name of the check to a failure, since the lambdas share one test.
void runChecks(const Loaded& l, const std::vector<Check>& checks) {
    for (const Check& c : checks) {
        SCOPED_TRACE(c.what);
        c.check(l);
    }
}

}  // namespace

TEST_F(BaseComplex, SettingsAndDerivedValues) {
    const auto l = load(folder);
    const CoreSettings& s = l->settings;
    EXPECT_EQ(l->result, 1);
    EXPECT_EQ(s.PlanType, 1);
    EXPECT_EQ(s.PlanPath, "plan.bmp");
    EXPECT_EQ(s.SoundType, 1);
    EXPECT_EQ(s.AutoStart, 1);
    EXPECT_EQ(s.IconPath[0], folder.path + "Icons/alarm.bmp");  // relocated into Icons/
    EXPECT_EQ(s.IconPath[1], "");                               // found nowhere
    EXPECT_EQ(s.KavoPortSpeed[2], 9600);
    EXPECT_EQ(s.KavoPortSpeed[0], 4800);
    EXPECT_EQ(s.KavoPortInterval[2], 1000);
    EXPECT_EQ(s.KavoPortInterval[6], 50);  // 20 ms is raised to 50
    // Line 3: 20000 / 1000 = 20 ticks over 8 polled devices = 2, raised to 20.
    EXPECT_EQ(s.KavoNoAnswerTicks[2], 20);
    // The quota is 500 shared among the polled devices in whole numbers: 500 / 8 = 62, the rest
    // dropped.
    EXPECT_EQ(s.KavoLineQuota[2], 62);
    EXPECT_EQ(s.KavoLineObjCount[2], 8);
    // Line 4: one Pemo-IP block (three objects) polled once: 400 ticks stay.
    EXPECT_EQ(s.KavoNoAnswerTicks[3], 400);
    // Devices are counted here, not objects: the three objects share one address, so the quota is
    // 500 / 1 and not 500 / 3.
    EXPECT_EQ(s.KavoLineQuota[3], 500);
    // Line 7: block devices start from 25, over 2 devices = 12, raised to 20.
    EXPECT_EQ(s.KavoNoAnswerTicks[6], 20);
    // Two devices on the line: 500 / 2 = 250.
    EXPECT_EQ(s.KavoLineQuota[6], 250);
    EXPECT_EQ(s.KavoNoAnswerTicks[9], 400);  // an unused line keeps 20000 / 50
    EXPECT_EQ(s.KavoPortNum[2], 3);
    EXPECT_EQ(s.KavoPortNum[6], 7);
    EXPECT_EQ(s.KavoPortNum[0], 0);
    EXPECT_TRUE(l->tables.KavoSys->AutoDk);
    // The period is kept in days, so two hours are 2 / 24.
    EXPECT_DOUBLE_EQ(l->tables.KavoSys->AutoDkPeriod, 2.0 / 24.0);
    EXPECT_DOUBLE_EQ(l->tables.KavoSys->Ul, 1.25);  // written with a comma
    EXPECT_DOUBLE_EQ(l->tables.KavoSys->Uh, 4.5);
    EXPECT_EQ(s.BrisaDirectionInterval, 30);
    EXPECT_EQ(s.BrisaPauseInterval, 7);

    EXPECT_EQ(s.UlmenVersion, 2);
    EXPECT_EQ(s.UlmenMPortNum, (std::array<int, 4>{5, 0, 0, 0}));
    EXPECT_EQ(s.UlmenMInterval, (std::array<int, 4>{30, 1, 30, 30}));
    EXPECT_EQ(s.UlmenMMaxErr, (std::array<int, 4>{60, 2, 30, 60}));
    EXPECT_EQ(s.UlmenMPortSpeed, 19200);  // key missing
    EXPECT_EQ(s.UlmenPortSpeed, 19200);
    EXPECT_EQ(s.UlmenFixNewWarning, 1);
    EXPECT_TRUE(s.UlmenAutoDkUse);

    EXPECT_EQ(s.LomarPortNum, 2);
    EXPECT_EQ(s.LomarPortSpeed, 3125);
    EXPECT_TRUE(s.LomarGroupVisible);
    EXPECT_EQ(s.VoskelPortNum, 0);
    EXPECT_EQ(s.VoskelPortSpeed, 19200);
    EXPECT_EQ(s.VoskelInterval, 250);
    EXPECT_EQ(s.AdamPortNum, 4);
    EXPECT_EQ(s.AdamInterval, 200);
    EXPECT_EQ(s.AdamPortSpeed, 9600);
    EXPECT_EQ(s.TabloPortNum, 6);
    EXPECT_EQ(s.TabloPortSpeed, 57600);
    EXPECT_TRUE(s.TabloBlinking);

    EXPECT_TRUE(s.LomarMtvUse);
    EXPECT_EQ(s.LomarMtvPort, 1971);
    EXPECT_EQ(s.LomarMtvKeepAlive, 20);  // 5 is raised to 20
    EXPECT_TRUE(s.IntegrationUse);
    EXPECT_EQ(s.IntegrationPort, 2000);
    EXPECT_EQ(s.IntegrationKeepAlive, 3);  // no clamp
    EXPECT_EQ(s.DevLinePath, "/usr/bin/viewer");

    EXPECT_EQ(s.MySqlUse, 1);
    EXPECT_EQ(s.MySqlHost, "db.local");
    EXPECT_EQ(s.MySqlPort, 3307);
    EXPECT_EQ(s.MySqlLogin, "kavo");
    EXPECT_EQ(s.MySqlPassword, "");
    EXPECT_EQ(s.MySqlDbName, "kavo_db1");
    EXPECT_TRUE(s.ReasonRequired);
    EXPECT_FALSE(s.MeasureRequired);
    EXPECT_TRUE(s.AutoDbStart);
    // 23:30 loaded at 23:45: the next day at 23:30.
    EXPECT_NEAR(s.NextAutoDbStart, kavox::EncodeDateTime({2026, 12, 17, 23, 30, 0, 0}), 1e-9);

    EXPECT_EQ(s.BridgeSerNum, "01 02 03 04 05");
    EXPECT_EQ(s.BridgeSpeed, 3);
    EXPECT_EQ(s.BridgeTimeout, 100);
    EXPECT_TRUE(s.PindarUse);
    EXPECT_EQ(s.PindarHost, "pindar.local");
    EXPECT_EQ(s.PindarPort, 1980);
    EXPECT_EQ(s.BackupPath, folder.path + "Backup");
    EXPECT_EQ(s.MaxEventCount, 3000000);

    EXPECT_TRUE(l->operators.Enabled);
    ASSERT_EQ(l->operators.Count, 2);
    EXPECT_EQ(l->operators.Operators[0].FN, "Петров");
    // The text "(null)" is kept as it is and not turned into an empty string.
    EXPECT_EQ(l->operators.Operators[0].N2, "(null)");
    EXPECT_EQ(l->operators.Operators[0].PW, std::string("\x01\x02"));  // kept scrambled, hex form undone
    EXPECT_EQ(l->operators.Operators[1].PW, "plain");

    // Under version 2 the block-line objects are counted per channel: object 22 on channel 1,
    // objects 20 and 21 on channel 2.
    EXPECT_EQ(s.UlmenMObjCount, (std::array<int, 4>{1, 2, 0, 0}));
    // Only the camera group output is counted here, because it stays in the DarvoSys table under
    // version 2. With version 1 the three objects above join it and the count becomes 4.
    EXPECT_EQ(s.UlmenObjCount, 1);
    EXPECT_EQ(s.LomarObjCount, 1);
    EXPECT_EQ(s.VoskelObjCount, 1);
    EXPECT_EQ(s.AdamObjCount, 2);
    EXPECT_TRUE(s.HasUlmenCamGroups);
    EXPECT_TRUE(s.HasLomarMtvCams);
    EXPECT_TRUE(s.HasLomarQueues);
    EXPECT_TRUE(l->tables.TabloSys->Present);
    EXPECT_TRUE(l->problem.empty());
}

TEST_F(BaseComplex, ObjectTreeShapePicturesAndSections) {
    const auto l = load(folder);
    const auto& n = l->tree.nodes;
    // An ASSERT, because the lines below index up to node 42 and would read past the end of a
    // shorter tree.
    ASSERT_EQ(n.size(), 43u);  // root + 42 objects, none skipped with PlanType 1
    EXPECT_EQ(l->tree.selected, 0);
    EXPECT_EQ(n[0].obj.Name, "Система");
    // The parent is a node index and -1 marks the root. Node 15, for example, hangs under 14, that
    // under 13, that under 1, and that under the root.
    struct Row {
        int node, parent, picture;
    } rows[] = {
        {0, -1, 16}, {1, 0, 16}, {2, 1, 6}, {13, 1, 6}, {14, 13, 6}, {15, 14, 6}, {16, 14, 6},
        {17, 1, 6}, {18, 17, 6}, {19, 0, 16}, {20, 19, 5}, {22, 19, 6}, {23, 19, 26}, {24, 0, 26},
        {25, 0, 25}, {26, 0, 6}, {28, 0, 45}, {29, 0, 33}, {31, 0, 33}, {32, 0, 33}, {33, 0, 26},
        {35, 0, 46}, {39, 0, 6}, {40, 39, 6}, {41, 40, 6}, {42, 0, 6},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(n[r.node].parent, r.parent) << "node " << r.node;
        EXPECT_EQ(n[r.node].picture, r.picture) << "node " << r.node;
    }
    // With no object skipped, the tree index and the number of the Obj_ section agree. They part
    // as soon as one is left out, as the PlanType 0 test shows.
    for (int i = 1; i < 43; ++i) EXPECT_EQ(n[i].section, i);
    EXPECT_EQ(n[20].obj.Type, 33);  // version 2 renumbers block-line objects
    // Type 4 becomes 43 in the same way as type 3 becomes 33. Under versions 1 and 3 the types
    // stay as the file gives them.
    EXPECT_EQ(n[21].obj.Type, 43);
    EXPECT_FALSE(n[20].obj.DK);     // Tordal clears DK
    // Types whose icon slots carry addresses keep them as read; picture paths are relocated.
    EXPECT_EQ(n[29].obj.IconPath, (std::array<std::string, 8>{"10.1.1.1", "admin", "pw", "10.1.1.2"}));
    EXPECT_EQ(n[30].obj.IconPath[2], "pw2");
    EXPECT_EQ(n[30].obj.IconPath[4], folder.path + "Icons/alarm.bmp");
    EXPECT_EQ(n[32].obj.Num2, 2);   // camera channel from lomarmtv_cfg.ini
    EXPECT_EQ(n[31].obj.X, 650);
    EXPECT_EQ(n[31].obj.OutType, 2);
    EXPECT_EQ(n[2].obj.UdpPort, 0);  // missing UpdPort reads as 0
    EXPECT_NEAR(n[2].obj.Lat, 55.75, 1e-12);
}

// The helper dev takes line and address counted from 1, as the ini does, while inputs, sections
// and the raw tables are indexed from 0. NodeIndex is the object's place in the tree, so these
// numbers match the rows of the tree test.
TEST_F(BaseComplex, SerialLineObjectsFillTheirDevices) {
    const auto l = load(folder);
    runChecks(*l, {
        {"type 1: sensor, element 0", [](const Loaded& l) {
             const auto& d = l.dev(3, 5);
             EXPECT_TRUE(d.Present);
             EXPECT_EQ(d.Kind, 0);
             EXPECT_EQ(d.PortNum, 3);
             EXPECT_EQ(d.NodeIndex[0], 2);
             EXPECT_EQ(d.InputName[0], "Датчик 5");
             EXPECT_TRUE(d.AlarmMsgOn[0]);
             EXPECT_TRUE(d.ElemPresent[0]);
             EXPECT_EQ(d.Description[0], "Ворота");
             EXPECT_NEAR(d.Lat[0], 55.75, 1e-12);
             EXPECT_NEAR(d.Lon[0], 37.6, 1e-12);
         }},
        {"type 111", [](const Loaded& l) { EXPECT_EQ(l.dev(3, 6).Kind, 111); EXPECT_EQ(l.dev(3, 6).NodeIndex[0], 3); }},
        {"type 2: concentrator input 3", [](const Loaded& l) {
             // Input 3 is element 2. An element without an object is not present, yet its remote
             // test stays allowed, so DkAllowed alone does not tell that an input exists.
             const auto& d = l.dev(3, 7);
             EXPECT_EQ(d.Kind, 1);
             EXPECT_TRUE(d.ElemPresent[2]);
             EXPECT_FALSE(d.ElemPresent[0]);
             EXPECT_EQ(d.NodeIndex[2], 4);
             EXPECT_FALSE(d.DkAllowed[2]);
             EXPECT_TRUE(d.DkAllowed[0]);
         }},
        {"type 21: Hodan unit", [](const Loaded& l) {
             EXPECT_EQ(l.dev(3, 8).Kind, 6);
             EXPECT_EQ(l.dev(3, 8).NodeIndex[1], 5);
             EXPECT_TRUE(l.dev(3, 8).DkAllowed[1]);
         }},
        {"types 8, 9, 91", [](const Loaded& l) {
             EXPECT_EQ(l.dev(3, 9).Kind, 2);
             EXPECT_EQ(l.dev(3, 10).Kind, 3);
             EXPECT_EQ(l.dev(3, 11).Kind, 5);
             EXPECT_EQ(l.dev(3, 11).NodeIndex[0], 8);
         }},
        {"type 10: Brisa/Tavel section 2", [](const Loaded& l) {
             const auto& d = l.dev(3, 12);
             EXPECT_EQ(d.Kind, 7);
             EXPECT_TRUE(d.ElemPresent[1]);
             EXPECT_EQ(d.NodeIndex[1], 9);
             EXPECT_TRUE(d.SectionMarkOn[1]);
             EXPECT_EQ(d.InputName[1], "Brisa уч.2");
             EXPECT_TRUE(d.AlarmMsgOn[1]);
         }},
        {"types 11, 12: Pemo-IP block at address 101", [](const Loaded& l) {
             // Inputs and outputs share one element array: input n is element n - 1 and output n
             // is element 7 + n. Input 3 is therefore element 2, output 2 element 9 and output 3
             // element 10.
             const auto& d = l.dev(4, 101);
             EXPECT_EQ(d.Kind, 11);
             EXPECT_TRUE(d.ElemPresent[2]);
             EXPECT_TRUE(d.ElemPresent[10]);  // input 3 with Tordal: output 3 too
             EXPECT_FALSE(d.DkAllowed[2]);
             EXPECT_TRUE(d.TordalFlag[2]);
             EXPECT_TRUE(d.ElemPresent[5]);   // input 6 with Tordal: no output
             EXPECT_EQ(d.NodeIndex[5], 11);
             EXPECT_TRUE(d.ElemPresent[9]);   // output 2
             EXPECT_EQ(d.NodeIndex[9], 12);
             EXPECT_EQ(d.AutoOff[9], 3);
             EXPECT_EQ(d.InputName[9], "Pemo выход 2");
             // Outputs 1 and 4 have neither an object nor a Tordal input, so elements 8 and 11
             // stay empty.
             EXPECT_FALSE(d.ElemPresent[8]);
             EXPECT_FALSE(d.ElemPresent[11]);
         }},
        {"types 26-28: Brisa-M block, section, units", [](const Loaded& l) {
             const auto& d = l.dev(7, 20);
             EXPECT_EQ(d.Kind, 26);
             // ASSERT before indexing: both are containers with a size of their own, and a device
             // that was not filled as a block could have them empty.
             ASSERT_EQ(d.Sections.size(), 4u);
             ASSERT_EQ(d.Units.size(), 200u);
             EXPECT_EQ(d.Sections[2].NodeIndex, 14);
             EXPECT_EQ(d.Sections[2].Name, "Участок 3");
             EXPECT_TRUE(d.Sections[2].Present);
             EXPECT_TRUE(d.Sections[1].Present);
             EXPECT_FALSE(d.Sections[0].Present);
             EXPECT_TRUE(d.Units[31].Present);  // 305: section 3, unit 5 + 26
             EXPECT_EQ(d.Units[31].Section, 3);
             EXPECT_EQ(d.Units[31].NodeIndex, 15);
             EXPECT_TRUE(d.Units[31].AlarmMsgOn);
             // Eight bits go to an element: 4 * 8 + 5 = 37. The bit number is not the unit index,
             // which is 31 for the same unit, so the two must not be exchanged.
             EXPECT_EQ(d.DevText[4], 1 << 5);   // bit 37
             EXPECT_EQ(d.Units[1].NodeIndex, 16);
             EXPECT_EQ(d.DevText[0], 1 << 1);
             // Holds one more than the unit's number, which leaves 0 free for a section without
             // units, as section 4 here. The Ombra block below shows the same: unit 10 of section
             // 4 gives 11.
             EXPECT_EQ(d.Sec2FirstUnit, 2);
             EXPECT_EQ(d.Sec4FirstUnit, 0);
         }},
        {"types 29, 31: Ombra block and unit", [](const Loaded& l) {
             const auto& d = l.dev(7, 21);
             EXPECT_EQ(d.Kind, 29);
             // The unit offset depends on the kind of block and the section: unit 10 of section 4
             // lands at 10 + 100 = 110, where unit 5 of section 3 in a Brisa-M block lands at 5 +
             // 26 = 31.
             EXPECT_EQ(d.Units[110].NodeIndex, 18);  // 410: section 4, unit 10 + 100
             EXPECT_EQ(d.DevText[14], 1 << 2);       // bit 114
             EXPECT_EQ(d.Sec4FirstUnit, 11);
             EXPECT_EQ(d.Sec2FirstUnit, 0);
         }},
        {"poll order", [](const Loaded& l) {
             const auto& k = *l.tables.KavoSys;
             EXPECT_TRUE(k.Present);
             EXPECT_EQ(k.PollCount[2], 8);
             EXPECT_EQ(k.PollOrder[2][0], 5);
             EXPECT_EQ(k.PollOrder[2][7], 12);
             EXPECT_TRUE(k.LineUsed[6]);
             EXPECT_EQ(k.PollOrder[3][0], 101);
             EXPECT_FALSE(k.LineUsed[0]);  // the UDP object without address filled nothing
             EXPECT_FALSE(l.dev(1, 1).Present);
         }},
    });
}

// Covers the tables beside the serial lines. They do not agree on how a list ends or where its
// numbers start, so code that walks one list cannot be copied for another.
TEST_F(BaseComplex, BlockLineAuxiliaryAndUdpObjects) {
    const auto l = load(folder);
    runChecks(*l, {
        {"type 3 as 33", [](const Loaded& l) {
             const TDarvoBl& b = l.tables.DarvoSys2->Bl[1][4];
             EXPECT_TRUE(b.Present);
             // Four hours and a quarter after the load: from 23:45 that is 4:00 the next day.
             EXPECT_NEAR(b.NextDk, fixtureNow() + 4.0 / 24 + 15 * kMinute, 1e-9);
             EXPECT_TRUE(b.Sd[0].Present);
             EXPECT_EQ(b.Sd[0].NodeIndex, 20);
             EXPECT_FALSE(b.Sd[0].DK);
             EXPECT_TRUE(b.Sd[0].Tordal);
             EXPECT_TRUE(b.Sd[0].AlarmMsgOn);
             EXPECT_EQ(b.Sd[0].PindarKk, 4);
             EXPECT_EQ(b.Sd[0].PindarNn, 9);
             // No output object asks for this one: the Tordal flag on input 1 makes output 1
             // present.
             EXPECT_TRUE(b.Iu[0].Present);
             // This list holds block numbers counted from 1 and ends with 0: block 5 is the entry
             // at index 4 of the table.
             EXPECT_EQ(l.tables.DarvoSys2->BlockList[1][0], 5);
             EXPECT_EQ(l.tables.DarvoSys2->BlockList[1][1], 0);
         }},
        {"type 4 as 43: both output groups", [](const Loaded& l) {
             // Output 5 goes to the second group at index 1, as the first group holds outputs 1 to
             // 3.
             EXPECT_TRUE(l.tables.DarvoSys2->Bl[1][4].Iu2[1].Present);
             EXPECT_EQ(l.tables.DarvoSys2->Bl[1][4].Iu2[1].NodeIndex, 21);
             const TDarvoIu& iu = l.tables.DarvoSys2->Bl[0][6].Iu[1];
             EXPECT_EQ(iu.NodeIndex, 22);
             EXPECT_EQ(iu.AutoOff, 4);
             EXPECT_EQ(l.tables.DarvoSys2->BlockList[0][0], 7);
         }},
        {"type 41: camera group output", [](const Loaded& l) {
             const auto& k = l.tables.DarvoSys->Kanal[0];
             EXPECT_TRUE(k.Present);
             EXPECT_TRUE(k.Bl[0].Iu[2].Present);
             EXPECT_TRUE(k.Bl[0].Iu[2].IsCamGroup);
             // Unlike the version-2 list above, this one holds block indexes counted from 0 and
             // ends with -1, since 0 is a valid entry: the first block.
             EXPECT_EQ(l.tables.DarvoSys->BlockList[0][0], 0);
             EXPECT_EQ(l.tables.DarvoSys->BlockList[0][1], -1);
         }},
        {"type 5: Lomar camera and the video-matrix tree", [](const Loaded& l) {
             EXPECT_TRUE(l.tables.LomarSys->Monitor[1].Present);
             EXPECT_TRUE(l.tables.LomarSys->Monitor[1].Camera[3]);
             ASSERT_EQ(l.lomarTree.nodes.size(), 2u);
             EXPECT_EQ(l.lomarTree.nodes[0].text, "Монитор 2");
             EXPECT_EQ(l.lomarTree.nodes[0].picture, 28);
             EXPECT_EQ(l.lomarTree.nodes[1].text, "Камера 3");
             EXPECT_EQ(l.lomarTree.nodes[1].parent, 0);
             // The same camera is 3 in the table index and in the node's text but 4 in the node's
             // data, so the data has to be lowered by one before it indexes Camera.
             EXPECT_EQ(l.lomarTree.nodes[1].data.Camera, 4);
         }},
        {"type 7: relays and the module list", [](const Loaded& l) {
             const auto& a = *l.tables.Adam4068Sys;
             EXPECT_TRUE(a.Module[2].RelayPresent[0]);
             EXPECT_EQ(a.Module[2].AutoOff[0], 2);
             EXPECT_EQ(a.Module[2].NodeIndex[0], 26);
             EXPECT_EQ(a.Module[6].NodeIndex[7], 27);
             // Module numbers count from 1 and 0 ends the list: modules 3 and 7 are the entries at
             // index 2 and 6.
             EXPECT_EQ(a.ModuleList[0], 3);
             EXPECT_EQ(a.ModuleList[1], 7);
             EXPECT_EQ(a.ModuleList[2], 0);
         }},
        {"UDP lines", [](const Loaded& l) {
             const auto& u = *l.tables.Kavo2Sys;
             // An entry's place in this list is also its index in Line, which is why Line[0] and
             // Line[1] are read below.
             ASSERT_EQ(l.udp, (std::vector<std::string>{"brisa.local", "pemo.local"}));
             EXPECT_TRUE(u.Present);
             const TKavo2SysCh& b = u.Line[0];
             EXPECT_TRUE(b.Used);
             EXPECT_EQ(b.Port, 950);
             EXPECT_EQ(b.Dev[3].Kind, 3);
             ASSERT_EQ(b.Dev[3].Inputs.size(), 4u);
             EXPECT_EQ(b.Dev[3].Inputs[0].NodeIndex, 36);
             EXPECT_TRUE(b.Dev[3].Inputs[0].AlarmMsgOn);
             EXPECT_EQ(b.Dev[29].Kind, 2);
             EXPECT_EQ(b.Dev[29].Inputs[0].NodeIndex, 39);
             EXPECT_EQ(b.Dev[29].Sections[0].NodeIndex, 40);
             EXPECT_EQ(b.Dev[29].Units[31].NodeIndex, 41);
             // The unit index 31 and bit 4 * 8 + 5 = 37 are the same as for the Brisa-M block on a
             // serial line.
             EXPECT_EQ(b.Dev[29].UnitMask[4], 1 << 5);
             // Here the poll order holds device indexes counted from 0 and ends with -1, whereas
             // the serial lines list addresses counted from 1.
             EXPECT_EQ(b.PollOrder[0], 3);
             EXPECT_EQ(b.PollOrder[1], 29);
             EXPECT_EQ(b.PollOrder[2], -1);
             EXPECT_EQ(b.PollCount, 2);
             const TKavo2SysCh& p = u.Line[1];
             EXPECT_EQ(p.Host, "PEMO.LOCAL");  // the same line, whatever the letter case
             EXPECT_EQ(p.Port, 952);
             EXPECT_EQ(p.Dev[100].Kind, 1);
             EXPECT_TRUE(p.Dev[100].Inputs[1].Tordal);
             EXPECT_FALSE(p.Dev[100].Inputs[1].DK);
             EXPECT_EQ(p.Dev[100].Inputs[1].Description, "вход");
             EXPECT_EQ(p.Dev[100].Outputs[0].NodeIndex, 38);
             // An input and an output of one device make one entry in the poll order.
             EXPECT_EQ(p.PollCount, 1);
         }},
    });
}

// Version 1 puts the objects that the base file places in DarvoSys2 into DarvoSys, and there the
// inputs also take the guard-tour marks.
TEST_F(BaseComplex, UlmenVersionOneInputsWithGuardTourMarks) {
    editIni(folder, [](kavox::IniFile& ini) {
        ini.writeInteger("ULMEN", "Version", 1);
        ini.writeInteger("Obj_20", "Metka", 1);
        // The hour key of a mark is one more than the hour meant: 9 gives 8 and 24 gives 23. The
        // minute key is taken as written.
        ini.writeInteger("Obj_20", "Metka1Time_0", 9);  // 8:15
        ini.writeInteger("Obj_20", "Metka1Time_1", 15);
        ini.writeInteger("Obj_20", "Metka3Time_0", 24);  // 23:59
        ini.writeInteger("Obj_20", "Metka3Time_1", 59);
        ini.writeInteger("Obj_20", "MetkaDopuskTime_1", 30);
        ini.writeString("Obj_20", "Description", "Южные ворота");
    });
    const auto l = load(folder);
    const TDarvoSd& sd = l->tables.DarvoSys->Kanal[1].Bl[4].Sd[0];
    EXPECT_TRUE(sd.Present);
    EXPECT_EQ(sd.NodeIndex, 20);
    EXPECT_TRUE(sd.Metka);
    EXPECT_NEAR(sd.MarkTime[0], (8 * 60 + 15) * kMinute, 1e-12);
    // The second mark has no time, and 0.0 stands for that.
    EXPECT_EQ(sd.MarkTime[1], 0.0);
    EXPECT_NEAR(sd.MarkTime[2], (23 * 60 + 59) * kMinute, 1e-12);
    EXPECT_NEAR(sd.MarkTolerance, 30 * kMinute, 1e-12);
    EXPECT_EQ(sd.Description, "Южные ворота");
    EXPECT_TRUE(sd.AlarmMsgOn);
    EXPECT_TRUE(l->tables.DarvoSys->AnyAlarmMsg);
    EXPECT_TRUE(l->tables.DarvoSys->Kanal[1].Bl[4].Iu[0].Present);  // Tordal on input 1
    EXPECT_EQ(l->tree.nodes[20].obj.Type, 3);
    EXPECT_EQ(l->tree.nodes[20].picture, 6);  // channel 1 has a port
    // Objects 20, 21 and 22 plus the camera group output, which was the only one counted here
    // under version 2.
    EXPECT_EQ(l->settings.UlmenObjCount, 4);
    const TDarvoIu& iu = l->tables.DarvoSys->Kanal[0].Bl[6].Iu[1];
    EXPECT_EQ(iu.NodeIndex, 22);
    EXPECT_EQ(iu.AutoOff, 4);
    EXPECT_FALSE(l->tables.DarvoSys->Kanal[1].Bl[4].Iu2[1].Present);  // output 5 has no version-1 slot
}

// An hour or minute that cannot exist leaves the loader as a ConfigTimeError and not as a result
// code, but only where the loader uses the key. Because a mark's hour is stored one higher, 25 is
// the first bad value for a mark, while the tolerance hour is not shifted and already fails at 24.
TEST_F(BaseComplex, ImpossibleTimesRaise) {
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, const char*, int>> keys;
        bool raises;
    } cases[] = {
        {"hour 24", {{"MYSQL", "AutoDbStartHour", 24}}, true},
        {"minute 60", {{"MYSQL", "AutoDbStartMinute", 60}}, true},
        {"negative hour", {{"MYSQL", "AutoDbStartHour", -1}}, true},
        {"off: not checked", {{"MYSQL", "AutoDbStart", 0}, {"MYSQL", "AutoDbStartHour", 99}}, false},
        {"mark hour 24", {{"ULMEN", "Version", 1}, {"Obj_20", "Metka", 1}, {"Obj_20", "Metka2Time_0", 25}}, true},
        {"mark minute 60", {{"ULMEN", "Version", 1}, {"Obj_20", "Metka", 1}, {"Obj_20", "Metka2Time_0", 1}, {"Obj_20", "Metka2Time_1", 60}}, true},
        {"tolerance 24 h", {{"ULMEN", "Version", 1}, {"Obj_20", "Metka", 1}, {"Obj_20", "MetkaDopuskTime_0", 24}}, true},
        {"marks unread without Metka", {{"ULMEN", "Version", 1}, {"Obj_20", "Metka2Time_0", 25}}, false},
        {"version 2 inputs keep no marks", {{"Obj_20", "Metka", 1}, {"Obj_20", "Metka2Time_0", 25}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Edits are saved in the file, so each case starts from a fresh copy. Otherwise the bad
        // hour of the first case would still be there and make the later cases that expect no
        // error fail.
        folder.copyFixture("complex_base.ini", "kavox.ini");
        editIni(folder, [&](kavox::IniFile& ini) {
            for (const auto& [sec, key, v] : c.keys) ini.writeInteger(sec, key, v);
        });
        if (c.raises) EXPECT_THROW(load(folder), ConfigTimeError);
        else EXPECT_NO_THROW(load(folder));
    }
}

// One object is skipped, so the nodes after it move up by one. The tables follow the tree
// (NodeIndex 35), while section still names the place in the ini (36). Code that goes back to the
// file has to use section.
TEST_F(BaseComplex, PlanTypeSkipsNetworkDevicesButMarksKeepTheirSection) {
    editIni(folder, [](kavox::IniFile& ini) { ini.writeInteger("PARAMS", "PlanType", 0); });
    const auto l = load(folder);
    ASSERT_EQ(l->tree.nodes.size(), 42u);
    EXPECT_EQ(l->tree.nodes[35].section, 36);  // tree index 35 was read from Obj_36
    EXPECT_EQ(l->tree.nodes[35].obj.Name, "UDP Brisa");
    EXPECT_EQ(l->tables.Kavo2Sys->Line[0].Dev[3].Inputs[0].NodeIndex, 35);
}

TEST_F(BaseComplex, LomarPortOutsideItsListHidesTheMatrix) {
    editIni(folder, [](kavox::IniFile& ini) { ini.writeInteger("LOMAR", "Port", 5); });
    const auto l = load(folder);
    EXPECT_EQ(l->settings.LomarPortNum, 0);
    EXPECT_FALSE(l->settings.LomarGroupVisible);
    EXPECT_TRUE(l->lomarTree.nodes.empty());
    EXPECT_TRUE(l->tables.LomarSys->Monitor[1].Camera[3]);  // the table is filled all the same
    // The same node has picture 26 when the port is valid.
    EXPECT_EQ(l->tree.nodes[24].picture, 25);
}

TEST_F(BaseComplex, EventRowLimit) {
    // Values 0 to 9 give (value + 1) million rows, so 2 is 3000000, and 10 lifts the limit.
    // Anything outside 0 to 10 falls back to one million.
    const std::pair<int, long long> cases[] = {{0, 1000000}, {2, 3000000}, {9, 10000000}, {10, kNoEventLimit},
                                               {11, 1000000}, {-1, 1000000}};
    for (const auto& [value, rows] : cases) {
        const int written = value;  // clang 14 takes no structured binding into a lambda
        editIni(folder, [&](kavox::IniFile& ini) { ini.writeInteger("BACKUP", "MaxBdStringCnt", written); });
        EXPECT_EQ(load(folder)->settings.MaxEventCount, rows) << value;
    }
}

TEST_F(BaseComplex, OperatorsAndPasswords) {
    std::string key, error;
    // The key file has to be in the program folder before the password is encoded, because the
    // loader must find the same key there to read it back.
    ASSERT_TRUE(kavox::EnsureScrambleKey(folder.path, key, &error)) << error;
    editIni(folder, [&](kavox::IniFile& ini) {
        // The password is scrambled as cp1251 bytes, and the loader gives it back in the encoding
        // of the other settings.
        ini.writeRaw("MYSQL", "Password", kavox::EncodeScrambled(kavox::text::toCp1251("тайна"), key));
    });
    auto l = load(folder);
    EXPECT_EQ(l->settings.MySqlPassword, "тайна");
    EXPECT_TRUE(l->problem.empty());

    // Without the key the password cannot be read: empty, and said so.
    fs::remove(folder.path + kavox::kScrambleKeyFile);
    l = load(folder);
    EXPECT_EQ(l->settings.MySqlPassword, "");
    EXPECT_NE(l->problem.find("kavox.key"), std::string::npos);

    // A value other than 0 is not enough to switch operators on: 2 leaves them disabled, and none
    // are loaded although the file still lists them.
    editIni(folder, [](kavox::IniFile& ini) { ini.writeInteger("OPERATORS", "Use", 2); });
    l = load(folder);
    EXPECT_FALSE(l->operators.Enabled);
    EXPECT_EQ(l->operators.Count, 0);
}

TEST(LoadConfig, FileWithoutKeysGivesTheServersDefaults) {
    ProgramFolder folder;
    // One section line is the least the loader accepts: a file without any is refused and would
    // give no defaults to check.
    std::ofstream(folder.ini()) << "[PARAMS]\r\n";
    const auto l = load(folder);
    const CoreSettings& s = l->settings;
    EXPECT_EQ(l->result, 1);
    EXPECT_EQ(s.PlanType, 2);
    EXPECT_EQ(s.LomarMtvPort, 1971);
    EXPECT_EQ(s.IntegrationPort, 1973);
    EXPECT_EQ(s.IntegrationKeepAlive, 10);
    EXPECT_EQ(s.MySqlHost, "localhost");
    EXPECT_EQ(s.MySqlPort, 3306);
    EXPECT_EQ(s.UlmenVersion, 2);
    EXPECT_EQ(s.UlmenMInterval, (std::array<int, 4>{30, 30, 30, 30}));
    EXPECT_EQ(s.UlmenMMaxErr, (std::array<int, 4>{60, 60, 60, 60}));
    EXPECT_EQ(s.UlmenMPortSpeed, 19200);
    EXPECT_EQ(s.AdamPortSpeed, 9600);
    EXPECT_EQ(s.TabloPortSpeed, 115200);
    EXPECT_EQ(s.AdamInterval, 100);
    EXPECT_EQ(s.BridgeTimeout, 50);
    EXPECT_EQ(s.PindarPort, 1975);
    EXPECT_EQ(s.BackupPath, folder.path + "Backup");
    EXPECT_EQ(s.MaxEventCount, 1000000);
    EXPECT_EQ(s.DevLinePath, "c:\\Program Files\\DevLine\\Line\\observer.exe");
    // The last of the 256 lines, to show that the defaults reach the whole table: 20000 / 50 =
    // 400.
    EXPECT_EQ(s.KavoNoAnswerTicks[255], 400);
    EXPECT_EQ(s.BrisaPauseInterval, 5);
    EXPECT_DOUBLE_EQ(l->tables.KavoSys->Uh, 5.0);
    EXPECT_FALSE(s.LomarGroupVisible);
    // The root is there even when the file lists no objects.
    ASSERT_EQ(l->tree.nodes.size(), 1u);
    EXPECT_EQ(l->tree.nodes[0].picture, 15);
    EXPECT_FALSE(l->operators.Enabled);
}

// The edition is handed to the loader and changes which keys are read. Its version-3 line fills
// the DarvoSys table, as version 1 does, and the types are not renumbered.
TEST(LoadConfig, LomarMUlmenEdition) {
    ProgramFolder folder;
    folder.copyFixture("complex_lmu.ini", "kavox.ini");
    folder.copyFixture("lomarmtv_cfg.ini", "lomarmtv_cfg.ini");
    std::unique_ptr<Loaded> l;
    ASSERT_NO_THROW(l = load(folder, kavox::kEditionLomarMUlmen));  // a bad mark is not read in this edition
    EXPECT_EQ(l->settings.UlmenVersion, 3);
    // Inputs 3 and 5 and output 1.
    EXPECT_EQ(l->settings.UlmenObjCount, 3);
    EXPECT_EQ(l->settings.BridgeSerNum, "0A 0B 0C 0D 0E");
    EXPECT_EQ(l->settings.BridgeSpeed, 1);
    EXPECT_EQ(l->settings.BridgeTimeout, 20);
    const TDarvoBl& b = l->tables.DarvoSys->Kanal[0].Bl[1];
    EXPECT_TRUE(l->tables.DarvoSys->Kanal[0].Present);
    EXPECT_TRUE(b.Sd[2].Present);
    EXPECT_EQ(b.Sd[2].NodeIndex, 2);
    EXPECT_EQ(b.Sd[2].Name, "СД 1-2-3");
    EXPECT_FALSE(b.Sd[2].AlarmMsgOn);       // the edition's inputs take fewer keys
    EXPECT_EQ(b.Sd[2].Description, "");
    EXPECT_FALSE(b.Sd[2].Metka);
    EXPECT_FALSE(l->tables.DarvoSys->AnyAlarmMsg);
    EXPECT_TRUE(b.Sd[4].Tordal);            // input 5, the tamper
    EXPECT_FALSE(b.Sd[4].DK);
    EXPECT_FALSE(b.Iu[1].Present);          // Tordal on input 5 marks no output
    EXPECT_TRUE(b.Iu[0].Present);
    EXPECT_EQ(b.Iu[0].AutoOff, 5);
    EXPECT_EQ(l->tree.nodes[2].picture, 6);
    EXPECT_EQ(l->tree.nodes[2].obj.Type, 3);
    EXPECT_EQ(l->tree.nodes[5].obj.Type, 42);
    EXPECT_EQ(l->tree.nodes[5].obj.Num2, 0);  // serial not in lomarmtv_cfg.ini: Num2 kept
}

// Ticks are 20000 / interval, or 25 with a block device, divided by the devices on the line and
// never left under 20. The quota is 500 / devices, and 0 for a line without any.
TEST(LoadConfig, NoAnswerTicksAndQuotaPerLine) {
    struct Case {
        int intervalMs;     // KavoPortInterval of line 2
        int sensors;        // type-1 sensors at addresses 1..n
        bool blockDevice;   // a type-26 block at address 101
        int ticks, quota;
    } cases[] = {
        {50, 3, false, 133, 166},    // 20000 / 50 = 400, over 3 devices
        {1000, 100, false, 20, 5},   // 20 / 100 = 0, raised to 20
        {20, 1, false, 400, 500},    // 20 ms counts as 50
        {50, 0, true, 25, 500},      // a block device starts from 25
        {50, 0, false, 400, 0},      // an empty line keeps its ticks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalMs);
        ProgramFolder folder;
        kavox::IniFile ini;
        ini.writeInteger("Kavo", "KavoPortInterval2", c.intervalMs);
        int n = 0;
        // Numbers the sections from 1 without gaps, so n can be written as Count afterwards. Num1
        // is the address and Num3 the line.
        auto add = [&](int type, int num1) {
            const std::string sec = "Obj_" + std::to_string(++n);
            ini.writeInteger(sec, "Type", type);
            ini.writeInteger(sec, "Num1", num1);
            ini.writeInteger(sec, "Num3", 2);
            ini.writeInteger(sec, "Level", 1);
        };
        for (int a = 1; a <= c.sensors; ++a) add(1, a);
        if (c.blockDevice) add(26, 101);
        ini.writeInteger("TREE", "Count", n);
        ASSERT_TRUE(ini.save(folder.ini()));
        const auto l = load(folder);
        EXPECT_EQ(l->settings.KavoNoAnswerTicks[1], c.ticks);
        EXPECT_EQ(l->settings.KavoLineQuota[1], c.quota);
    }
}

// 23:50 is still five minutes ahead of the clock, so the date stays the 16th. The base file's
// 23:30 has passed and goes to the 17th.
TEST(LoadConfig, NextAutomaticShiftTheSameDayWhenStillAhead) {
    ProgramFolder folder;
    kavox::IniFile ini;
    ini.writeInteger("MYSQL", "AutoDbStart", 1);
    ini.writeInteger("MYSQL", "AutoDbStartHour", 23);
    ini.writeInteger("MYSQL", "AutoDbStartMinute", 50);  // the fixture clock reads 23:45
    ASSERT_TRUE(ini.save(folder.ini()));
    EXPECT_NEAR(load(folder)->settings.NextAutoDbStart, kavox::EncodeDateTime({2026, 12, 16, 23, 50, 0, 0}), 1e-9);
}

// Channels count from 1, which leaves 0 to say that none was found. A file that cannot be opened
// gives the same 0, so the caller cannot tell the two apart.
TEST(FindCameraChannel, FirstSwitchedOnChannelOfTheMatchingDevice) {
    const std::string path = std::string(CONFIG_FIXTURES) + "/lomarmtv_cfg.ini";
    EXPECT_EQ(FindCameraChannel(path, "SN-1"), 1);
    EXPECT_EQ(FindCameraChannel(path, "SN-2"), 2);
    EXPECT_EQ(FindCameraChannel(path, "sn-2"), 0);  // compared exactly
    EXPECT_EQ(FindCameraChannel(path, "SN-3"), 0);
    EXPECT_EQ(FindCameraChannel("/nonexistent/lomarmtv_cfg.ini", "SN-1"), 0);
}
