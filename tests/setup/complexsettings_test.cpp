// The settings of the complex without a window: who owns which COM port, the Kavo line port as a
// selector of speed and interval, the Ulmen version, the Lomar-M-TV device file, the bridge
// search, and a save / open round trip of what the controls changed.
#include "setup/complexsettings.h"
#include "tests/support/tempfolder.h"

#include "tests/setup/setuprecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace kavox;
using namespace kavox::setup;
using kavox::setup::testing::rec;

namespace {

// A fixed folder name for documents that are built in memory; the round-trip tests save into
// temporary folders of their own.
const std::string kFolder = "/opt/kavox/";

// Binary mode keeps the line ends as the cases spell them: "\r\n", "\n" and a lone "\r" are part
// of what is tested.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

}  // namespace

TEST(SetupSettings, SubsystemPortListsRefuseTakenPortsAndPicturesFollow) {
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    // An object of type 7 is painted 7 while the relay list holds a port and 6 while it holds
    // none.
    TreeNode* relay = doc.tree.addChild(doc.tree.root(), SetupObject{rec(7, 1, 1, 1)}, 6);
    SettingsTexts t;
    t.InfoStr93 = "port busy";  // the keyed text; the relay and Voskel lists keep the built-in one
    SettingsMessage msg;

    // The result is the entry the list should show afterwards: the chosen port when it was free,
    // or 0 when another subsystem owns it.
    EXPECT_EQ(ChooseSubsystemPort(doc, PortList::Adam, 3, t, &msg), 3);
    EXPECT_FALSE(msg.shown());
    EXPECT_EQ(doc.portOwner[3], kPortAdam);
    EXPECT_EQ(relay->picture, 7);

    struct Case {
        const char* what;
        PortList list;
        int chosen;
        int shownAfter;
        const char* text;
    };
    // The cases run in order on one document and build on each other: port 3 is already the
    // relay's, and the last case finds port 4 taken because the case before it gave that port to
    // Ulmen.
    const Case cases[] = {
        {"Voskel on the relay port: back to none", PortList::Voskel, 3, 0, "Этот порт уже используется!"},
        {"relay list on the port it holds", PortList::Adam, 3, 3, "Этот порт уже используется!"},
        {"Lomar on the relay port", PortList::Lomar, 3, 0, "port busy"},
        {"Ulmen channel 2 on a free port", PortList::Ulmen2, 4, 4, ""},
        {"display board on the Ulmen port", PortList::Tablo, 4, 0, "port busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the text of an earlier refusal would still be there when the
        // free-port case expects none.
        msg = {};
        EXPECT_EQ(ChooseSubsystemPort(doc, c.list, c.chosen, t, &msg), c.shownAfter);
        EXPECT_EQ(msg.text, c.text);
        // The document must agree with the returned entry: a list refused for another's port holds
        // nothing, while the relay list that picks its own port again gets the box but keeps port
        // 3.
        EXPECT_EQ(HeldPort(doc, c.list), c.shownAfter);
    }
    // Neither refused list took the port over from its owner.
    EXPECT_EQ(doc.portOwner[3], kPortAdam);
    EXPECT_EQ(doc.portOwner[4], kPortUlmen);

    // Moving the relay list frees its old port; switching it off repaints the output.
    EXPECT_EQ(ChooseSubsystemPort(doc, PortList::Adam, 5, t, &msg), 5);
    EXPECT_EQ(doc.portOwner[3], kPortFree);
    // Entry 0 means no port: it releases port 5 and needs no free port of its own.
    EXPECT_EQ(ChooseSubsystemPort(doc, PortList::Adam, 0, t, &msg), 0);
    EXPECT_EQ(doc.portOwner[5], kPortFree);
    EXPECT_EQ(relay->picture, 6);
}

TEST(SetupSettings, KavoPortSelectsWhoseSpeedAndIntervalAreEdited) {
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    SettingsTexts t;
    SettingsMessage msg;

    // Nothing chosen: speed and interval are refused with a box.
    EXPECT_FALSE(SetKavoSpeed(doc, 0, 2, &msg));
    EXPECT_EQ(msg.text, "Не выбран COM-порт!");
    msg = {};
    EXPECT_FALSE(SetKavoInterval(doc, 0, "120", &msg));
    EXPECT_EQ(msg.text, "Не выбран COM-порт!");

    KavoPortView v = ChooseKavoPort(doc, 5, t, &msg);
    EXPECT_EQ(v.entry, 5);
    EXPECT_EQ(doc.portOwner[5], kPortKavo);
    // The setter takes a list entry, not a speed, so 19200 is translated first; it comes back
    // below as entry 2.
    ASSERT_TRUE(SetKavoSpeed(doc, 5, KavoSpeedEntry(19200), nullptr));
    ASSERT_TRUE(SetKavoInterval(doc, 5, "120", nullptr));
    // Too large, zero, negative, trailing letter, empty: each is refused without a box, unlike the
    // missing port above. The interval of 120 set before must outlast them, which is checked when
    // port 5 is chosen again.
    for (const char* ignored : {"5000", "0", "-5", "12a", ""}) {
        msg = {};
        EXPECT_FALSE(SetKavoInterval(doc, 5, ignored, &msg)) << ignored;
        EXPECT_FALSE(msg.shown()) << ignored;
    }
    // Speed and interval belong to the port: port 6 shows its own 4800, and going back to port 5
    // brings back 19200 and 120. Choosing a port that is already a Kavo port is no conflict.
    v = ChooseKavoPort(doc, 6, t, &msg);
    EXPECT_EQ(v.speedEntry, KavoSpeedEntry(4800));
    v = ChooseKavoPort(doc, 5, t, &msg);
    EXPECT_EQ(v.speedEntry, 2);  // "19200"
    EXPECT_EQ(v.interval, 120);

    // A port of another subsystem: back to "ВЫКЛ" with the box.
    msg = {};
    // Port 7 must have another owner before the Kavo list tries it.
    ChooseSubsystemPort(doc, PortList::Voskel, 7, t, nullptr);
    v = ChooseKavoPort(doc, 7, t, &msg);
    EXPECT_EQ(v.entry, 0);
    EXPECT_EQ(msg.text, t.InfoStr93);

    // Stored speeds map to their entries; unknown ones to "4800"; entries out of range store 4800.
    EXPECT_EQ(KavoSpeedEntry(250000), 6);
    EXPECT_EQ(KavoSpeedEntry(1200), 0);
    // An entry past the end of the list is accepted, not refused, and stored as 4800. The arrays
    // count from 0, so port 6 is at index 5.
    ASSERT_TRUE(SetKavoSpeed(doc, 6, 9, nullptr));
    EXPECT_EQ(doc.cfg.kavoPortSpeed[5], 4800);
}

TEST(SetupSettings, UlmenVersionKeepsPortsAndReturnsToLoadedIntervals) {
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    SettingsTexts t;
    // Taken before anything changes, since these are the values that a change of version goes back
    // to.
    const UlmenLoaded loaded = LoadedUlmen(doc);
    // The argument is a list entry, not the version number: entry 0 is version 2 and entry 1 is
    // version 1.
    UlmenView v = ChangeUlmenVersion(doc, 0, loaded, t);
    EXPECT_EQ(v.channel1Caption, "Канал 1");
    EXPECT_TRUE(v.channelsShown);

    doc.cfg.setInteger("ULMEN", "UlmenM_Interval2", 700);  // typed in between
    v = ChangeUlmenVersion(doc, 1, loaded, t);
    EXPECT_EQ(v.version, 1);
    EXPECT_FALSE(v.channelsShown);
    EXPECT_EQ(v.channel1Caption, "");
    EXPECT_EQ(doc.cfg.integer("ULMEN", "Version"), 1);
    // Chosen while version 1 is active, so that the next change can show that the port is carried
    // over to version 2.
    ChooseSubsystemPort(doc, PortList::Ulmen1, 9, t, nullptr);

    v = ChangeUlmenVersion(doc, 0, loaded, t);
    EXPECT_EQ(v.version, 2);
    EXPECT_EQ(v.ports[0], 9);
    EXPECT_EQ(v.intervals[1], loaded.intervals[1]);
    // Guards the line above: if the loaded interval happened to be 700, equality would not tell a
    // reset from a value left alone.
    EXPECT_NE(v.intervals[1], 700);
    // The reset reaches the settings as well as the view, so a later save would not write the
    // typed 700.
    EXPECT_EQ(doc.cfg.integer("ULMEN", "UlmenM_Interval2"), loaded.intervals[1]);
}

TEST(SetupSettings, DeviceFileFillsTheCameraDeviceList) {
    testsupport::TempFolder dir("setup-devices", testsupport::PathEnd::Slash);
    struct Case {
        const char* file;
        std::vector<std::string> items;
    };
    // A device without a serial number is left out; when none remains, the list holds the one "not
    // defined" item. Numbers follow the position in the list and not the section: in the second
    // case DEVICE_1 becomes 1, in the third DEVICE_2 becomes 2. The third case also shows that the
    // gap at DEVICE_1 does not end the reading and that "\n" or "\r" alone ends a line.
    const Case cases[] = {
        {"[DEVICE_0]\r\nName=A\r\n[DEVICE_1]\r\nName=B\r\n", {"Не определено"}},
        {"[DEVICE_0]\r\nName=X\r\n[DEVICE_1]\r\nName=A\r\nSerNum=12\r\n", {"1-A(12)"}},
        {"[DEVICE_0]\nName=B\nSerNum=7\n[DEVICE_2]\rName=C\rSerNum=9\r", {"1-B(7)", "2-C(9)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(dir.path + "lomarmtv_cfg.ini", c.file);
        auto devices = ReadLomarMtvDevices(dir.path + "lomarmtv_cfg.ini");
        ASSERT_TRUE(devices);
        EXPECT_EQ(LomarMtvDeviceItems(*devices), c.items);
    }

    // The mode list: a missing file sends it back to its first entry and keeps the devices.
    SetupDocument doc;
    // The folder still holds the file of the last case, with its two devices.
    NewDocument(doc, dir.path, "Система");
    TreeNode* cam = doc.tree.addChild(doc.tree.root(), SetupObject{rec(51, 1, 1, 1)}, 8);
    std::vector<LomarMtvDevice> devices;
    SettingsTexts t;
    SettingsMessage msg;
    EXPECT_EQ(ChangeVideoMode(doc, 2, kEditionLomarMTv, dir.path, devices, t, &msg), 2);
    EXPECT_EQ(devices.size(), 2u);
    // The camera is painted 9 while a video mode is on; the failed change below returns it to 8.
    EXPECT_EQ(cam->picture, 9);
    testsupport::TempFolder empty("setup-nodevices", testsupport::PathEnd::Slash);
    // The empty folder has no device file, so the mode falls back to entry 0 and the stored "Use"
    // becomes 0, although the device list read before stays filled.
    EXPECT_EQ(ChangeVideoMode(doc, 1, kEditionLomarMTv, empty.path, devices, t, &msg), 0);
    EXPECT_EQ(msg.text, "Файл lomarmtv_cfg.ini не найден!");
    EXPECT_EQ(devices.size(), 2u);
    EXPECT_EQ(cam->picture, 8);
    EXPECT_EQ(doc.cfg.integer("LOMARMTV", "Use"), 0);
}

TEST(SetupSettings, BridgeSearchListsTheDevicesThatAnswer) {
    // Stands in for the bridge reader: 0 means the device answered, anything else is an error.
    // Bytes 3 to 7 make up the listed text, so device 2 gives 3 + 32 = 35 = 0x23 first and the
    // 0xAB set at byte 7 last. Indexes from 4 up would answer too, so the two results also show
    // that the search stops before them.
    const auto twoDevices = [](int index, unsigned char* b) {
        if (index == 1 || index == 3) return 2;
        for (int i = 0; i < 128; ++i)
            b[i] = static_cast<unsigned char>(i + index * 16);
        b[7] = 0xAB;
        return 0;
    };
    EXPECT_EQ(SearchBridges(twoDevices), (std::vector<std::string>{"03 04 05 06 AB", "23 24 25 26 AB"}));
    // No answer at all gives an empty list.
    EXPECT_TRUE(SearchBridges([](int, unsigned char*) { return 2; }).empty());
}

TEST(SetupSettings, HostNameAndOperatorCells) {
    const auto name = LocalHostName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    // The literal text "(null)" becomes a single space, not an empty string; a real name passes
    // unchanged.
    EXPECT_EQ(OperatorCellText("(null)"), " ");
    EXPECT_EQ(OperatorCellText("Иванов"), "Иванов");
}

TEST(SetupSettings, WhatTheControlsChangedSurvivesSaveAndOpen) {
    testsupport::TempFolder dir("setup-settings-roundtrip", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    doc.tree.addChild(doc.tree.root(), SetupObject{rec(7, 1, 1, 1)}, 6);
    SettingsTexts t;
    ASSERT_EQ(ChooseSubsystemPort(doc, PortList::Adam, 3, t, nullptr), 3);
    // The three lists and the Kavo line take different ports, since a shared one would be refused
    // and nothing of it would reach the file.
    ASSERT_EQ(ChooseSubsystemPort(doc, PortList::Ulmen3, 8, t, nullptr), 8);
    ASSERT_EQ(ChooseSubsystemPort(doc, PortList::Voskel, 11, t, nullptr), 11);
    ChooseKavoPort(doc, 5, t, nullptr);
    ASSERT_TRUE(SetKavoSpeed(doc, 5, 5, nullptr));  // 115200
    ASSERT_TRUE(SetKavoInterval(doc, 5, "120", nullptr));
    // Done after the Ulmen port is chosen: port 8 of channel 3 must survive both the change to
    // version 1 and the save.
    ChangeUlmenVersion(doc, 1, LoadedUlmen(doc), t);

    std::string error;
    ASSERT_TRUE(SaveDocument(doc, dir.path + "kavox.ini", dir.path, &error)) << error;
    SetupDocument opened;
    NewDocument(opened, kFolder, "Система");
    ASSERT_TRUE(OpenDocument(opened, dir.path + "kavox.ini", kFolder, "Система", dir.path, &error)) << error;
    EXPECT_EQ(HeldPort(opened, PortList::Adam), 3);
    EXPECT_EQ(HeldPort(opened, PortList::Ulmen3), 8);
    EXPECT_EQ(HeldPort(opened, PortList::Voskel), 11);
    // Opening must rebuild the table of owners too; with the port numbers alone, a taken port
    // would look free to the other lists.
    EXPECT_EQ(opened.portOwner[3], kPortAdam);
    EXPECT_EQ(opened.portOwner[8], kPortUlmen);
    EXPECT_EQ(opened.portOwner[11], kPortVoskel);
    // Port 5 is at index 4 of the Kavo arrays.
    EXPECT_EQ(opened.cfg.kavoPortSpeed[4], 115200);
    EXPECT_EQ(opened.cfg.kavoPortInterval[4], 120);
    EXPECT_EQ(opened.cfg.integer("ULMEN", "Version"), 1);
    // Index 0 is the root, so the first object added is at 1.
    EXPECT_EQ(opened.tree.at(1)->picture, 7);  // the relay output's port is set
    // The reopened Kavo port shows what was stored.
    const KavoPortView v = ChooseKavoPort(opened, 5, t, nullptr);
    EXPECT_EQ(v.speedEntry, 5);
    EXPECT_EQ(v.interval, 120);
}

// A port change paints each object as Open paints it for the same settings: sensors and outputs
// by their own channel, the Ulmen camera (41) by the second channel, display-board sections (71)
// 15 with a port and 6 without.
TEST(SetupSettings, PicturesAfterAPortChangeAreThoseOpenGives) {
    testsupport::TempFolder dir("setup-settings-pictures", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    // The second number of the record is the channel: sensor1 is on channel 1, sensor2 and output2
    // are on channel 2.
    TreeNode* sensor1 = doc.tree.addChild(doc.tree.root(), SetupObject{rec(3, 1, 1, 1)}, 6);
    TreeNode* sensor2 = doc.tree.addChild(doc.tree.root(), SetupObject{rec(3, 2, 1, 1)}, 6);
    TreeNode* output2 = doc.tree.addChild(doc.tree.root(), SetupObject{rec(4, 2, 1, 1)}, 6);
    TreeNode* camera = doc.tree.addChild(doc.tree.root(), SetupObject{rec(41, 1, 1, 1)}, 8);
    TreeNode* board = doc.tree.addChild(doc.tree.root(), SetupObject{rec(71, 1, 0, 0)}, 6);
    // The order matters: it is that of the picture columns below and of the positions in the
    // reopened tree.
    const std::vector<TreeNode*> nodes{sensor1, sensor2, output2, camera, board};
    SettingsTexts t;

    struct Step {
        const char* what;
        PortList list;
        int port;
        std::vector<int> pictures;  // sensor1, sensor2, output2, camera, board
    };
    // The steps add up on one document. Channel 2 on a port lights sensor2, output2 and the
    // camera; turning it off in the last step takes them back to 6, 6 and 8, while sensor1 keeps
    // the 7 it got from channel 1.
    const Step steps[] = {
        {"channel 2 on COM4", PortList::Ulmen2, 4, {6, 7, 7, 9, 6}},
        {"display board on COM6", PortList::Tablo, 6, {6, 7, 7, 9, 15}},
        {"channel 1 on COM7", PortList::Ulmen1, 7, {7, 7, 7, 9, 15}},
        {"channel 2 off", PortList::Ulmen2, 0, {7, 6, 6, 8, 15}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(ChooseSubsystemPort(doc, s.list, s.port, t, nullptr), s.port);
        std::vector<int> pictures;
        for (TreeNode* n : nodes)
            pictures.push_back(n->picture);
        EXPECT_EQ(pictures, s.pictures);

        std::string error;
        ASSERT_TRUE(SaveDocument(doc, dir.path + "kavox.ini", dir.path, &error)) << error;
        // A new document for each step, so its pictures come from the saved file and not from the
        // step before.
        SetupDocument opened;
        ASSERT_TRUE(OpenDocument(opened, dir.path + "kavox.ini", kFolder, "Система", dir.path, &error)) << error;
        std::vector<int> reopened;
        // Starts at 1 to pass over the root.
        for (std::size_t i = 1; i <= nodes.size(); ++i)
            reopened.push_back(opened.tree.at(static_cast<int>(i))->picture);
        EXPECT_EQ(reopened, s.pictures);
    }
}
