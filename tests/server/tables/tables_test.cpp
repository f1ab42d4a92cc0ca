/*
 * Checks the values that the device tables hold after construction and after their reset calls,
 * and a few small conversions beside them. Table tests build a fresh DeviceTables and reach the
 * records through its members, so no state passes from one test to another. Within a test the
 * order matters: fields are changed first, then the reset or save call runs, and the checks
 * afterwards separate what was restored from what survived.
 */
#include "server/tables/tables.h"

#include <gtest/gtest.h>

using namespace kavox::tables;

TEST(KavoSys, ClearedDeviceRecordHoldsItsStartValues) {
    DeviceTables t;
    // The address is the second index plus one, so slot 100 holds 101 and slot 6 holds 7. The
    // reference lets the later writes and InitRecord act on the table's own record.
    TKavo_KoncentratorDev& d = t.KavoSys->Dev[255][100];
    EXPECT_EQ(d.Address, 101);
    EXPECT_EQ(t.KavoSys->Dev[3][6].Address, 7);
    EXPECT_EQ(d.Command, 34);
    EXPECT_EQ(d.RequestCode, 46);
    EXPECT_EQ(d.PortNum, 1);
    for (int e = 0; e < kKavoElements; ++e) {
        EXPECT_TRUE(d.Controlled[e]);
        EXPECT_TRUE(d.DkAllowed[e]);
        EXPECT_FALSE(d.ElemPresent[e]);
    }
    for (int v : d.LastStatus) EXPECT_EQ(v, -1);
    for (const auto& row : d.SensorFlags)
        for (int v : row) EXPECT_EQ(v, -1);
    for (const auto& row : d.SensorParams)
        for (int v : row) EXPECT_EQ(v, -1);
    EXPECT_EQ(d.LastMode, -1);
    EXPECT_EQ(d.LastExtra, -1);
    EXPECT_EQ(d.LastParam, -1);
    EXPECT_EQ(d.DevState, -1);
    EXPECT_EQ(d.DevPrevState, -1);
    EXPECT_DOUBLE_EQ(t.KavoSys->Uh, 5.0);

    // InitRecord leaves names, descriptions, positions and block arrays alone.
    d.InputName[3] = "Ворота";
    d.Description[3] = "север";
    d.Lat[3] = 55.5;
    d.Sections.resize(kBlockSections);
    // Command and State get values other than their start values, so the checks below prove that
    // InitRecord writes 34 and 0 again.
    d.Command = 33;
    d.State[3] = 2;
    d.InitRecord(101);
    EXPECT_EQ(d.InputName[3], "Ворота");
    EXPECT_EQ(d.Description[3], "север");
    EXPECT_EQ(d.Lat[3], 55.5);
    EXPECT_EQ(d.Sections.size(), 4u);
    EXPECT_EQ(d.Command, 34);
    EXPECT_EQ(d.State[3], 0);
}

TEST(KavoSys, LevelConversion) {
    EXPECT_DOUBLE_EQ(TKavo_KoncentratorDev::LevelOf(0), 5.0);
    EXPECT_DOUBLE_EQ(TKavo_KoncentratorDev::LevelOf(255), 0.0);
    TKavo_KoncentratorDev d;
    d.LevelRaw = 51;
    // The scale is inverted and linear: 5 - 51 * 5 / 255 = 4.0.
    EXPECT_DOUBLE_EQ(d.Level(), 4.0);
}

TEST(Tables, BlockRecordsAndSnapshotsStartValues) {
    DeviceTables t;
    TDd dd;
    EXPECT_EQ(dd.Values[2][1], -1);
    EXPECT_TRUE(dd.Controlled);
    EXPECT_EQ(dd.LastState, -1);

    EXPECT_EQ(t.Kavo2Sys->Line.size(), 255u);
    EXPECT_EQ(t.Kavo2Sys->Line[254].PollOrder[100], -1);
    TAlarmUnit u;
    // Slot 0 is the current value and slot 1 the saved one. Starting slot 1 at -1 shows which
    // pairs SavePrevious copied.
    u.Values[0] = {7, -1};
    u.Values[2] = {8, -1};
    u.Values[9] = {9, -1};
    u.SavePrevious();
    EXPECT_EQ(u.Values[0][1], 7);
    EXPECT_EQ(u.Values[2][1], -1);  // pair 3 is not saved
    EXPECT_EQ(u.Values[9][1], 9);

    // Version 1 and version 2 block-line clears differ.
    const TDarvoBl& b1 = t.DarvoSys->Kanal[3].Bl[127];
    const TDarvoBl& b2 = t.DarvoSys2->Bl[3][127];
    EXPECT_EQ(t.DarvoSys->BlockList[3][127], -1);
    EXPECT_EQ(t.DarvoSys2->BlockList[3][127], 0);
    EXPECT_EQ(b1.NoAnswer, 1);
    EXPECT_EQ(b2.NoAnswer, 0);
    EXPECT_EQ(b2.Mode, 240);
    EXPECT_EQ(b1.Sd[8].Last[0], -1);
    EXPECT_EQ(b2.Sd[8].Last[0], 0);
    EXPECT_EQ(b1.Sd[8].Value, -1);
    EXPECT_EQ(b2.Sd[8].Value, 0);
    EXPECT_EQ(b2.Sd[8].Value2, -1);
    EXPECT_TRUE(b1.Sd[8].Flag5);
    EXPECT_FALSE(b2.Sd[8].Flag5);  // the version-2 clear leaves it at its construction value
    EXPECT_TRUE(b2.Sd[0].DK);
    EXPECT_EQ(b1.Iu[2].Last[1], -1);
    EXPECT_EQ(t.DarvoSys->CamSlots[3].Output, -1);
    // Intervals are kept in days; multiplying by 86400 gives seconds, and the tolerance absorbs
    // the rounding of the fraction.
    EXPECT_NEAR(t.DarvoSys->DkWaitShort * 86400.0, 4.75, 1e-9);
    EXPECT_NEAR(t.DarvoSys2->DkInterval[0] * 86400.0, 10.0, 1e-9);

    EXPECT_EQ(t.Adam4068Sys->Module[254].EventState[7], -1);
    EXPECT_EQ(t.Adam4068Sys->Module[254].PrevPolled[7], -1);
    EXPECT_DOUBLE_EQ(t.LomarSys->DwellTime, 2.5);

    t.DiagSnapshot->Address = 5;
    t.DiagSnapshot->Line = 7;
    t.DiagSnapshot->Level[1] = 3.3;
    // Entry 5 is zeroed because Reset gives it 1 while entry 4 gets 0.
    t.DiagSnapshot->Flags2[5] = 0;
    t.DiagSnapshot->Reset();
    EXPECT_EQ(t.DiagSnapshot->Address, 5);
    EXPECT_EQ(t.DiagSnapshot->Line, 7);
    EXPECT_EQ(t.DiagSnapshot->Level[1], 0.0);
    EXPECT_EQ(t.DiagSnapshot->Flags2[4], 0);
    EXPECT_EQ(t.DiagSnapshot->Flags2[5], 1);
    EXPECT_EQ(t.BodDiagSnapshot->Line, 1);
}

TEST(VoskelSys, OutputAddressing) {
    TVoskelSys v;
    v.ClearOutputs();
    // The result is the group's output bits without bit 7, which stays set in the image while an
    // output of the group is on: 0x81 returns 1, and clearing the last output leaves 0.
    EXPECT_EQ(v.SetOutput(1, true), 1);
    EXPECT_EQ(v.Image[2], 0x81);
    EXPECT_EQ(v.OutputOn(1), 1);
    EXPECT_EQ(v.SetOutput(2, true), 3);
    EXPECT_EQ(v.SetOutput(1, false), 2);
    EXPECT_EQ(v.Image[2], 0x82);
    EXPECT_EQ(v.SetOutput(2, false), 0);
    EXPECT_EQ(v.Image[2], 0);
    v.SetOutput(121, true);
    // Four outputs share a byte, and 120 outputs take a 32-byte block whose first two bytes are
    // skipped. Output 121 therefore lands at 32 + 2 = 34, and output 480 at 96 + 2 + 29 = 127, bit
    // 3.
    EXPECT_EQ(v.Image[34], 0x81);
    EXPECT_EQ(v.SetOutput(480, true), 8);
    EXPECT_EQ(v.Image[127], 0x88);
    // Points outside 1..480 touch nothing.
    const auto before = v.Image;
    EXPECT_EQ(v.SetOutput(0, true), 0);
    EXPECT_EQ(v.SetOutput(481, true), 0);
    EXPECT_EQ(v.OutputOn(-3), 0);
    EXPECT_EQ(v.Image, before);
}

TEST(AdamSys, AutoOffDelays) {
    EXPECT_EQ(AutoOffSeconds(0), 0);
    EXPECT_EQ(AutoOffSeconds(1), 5);
    EXPECT_EQ(AutoOffSeconds(4), 60);
    EXPECT_EQ(AutoOffSeconds(9), 3600);
    // An index outside the table falls back to 5 seconds, not to the 0 of index 0.
    EXPECT_EQ(AutoOffSeconds(10), 5);
    EXPECT_EQ(AutoOffSeconds(-1), 5);
}
