// The plan window's rules as tables: state to picture (block-line and line-device elements), the
// edit-mode command steps, icon names, first pictures and the plan-model entries of objects.
#include "plan/planmailbox.h"
#include "plan/planmodel.h"
#include "plan/planrender.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kavox::plan;

namespace {

// In the slot column this means the renderer names no new picture; the tag is still compared.
constexpr int N = kNoSlot;
using Kind = BlockElementKind;

// One input and the three results expected from it. A tag of 1 marks an element that blinks;
// resetSeen, that it has already dealt with the standing reset.
struct BlockCase {
    const char* what;
    BlockElementIn in;
    int slot;
    int tag;
    bool resetSeen;
};

// The first two numbers are the new code and the one handled before; swapped by mistake they still
// compile and test another case.
BlockElementIn input(int32_t state, int32_t last, int tag, bool reset = false, bool resetSeen = false,
                     bool tordal = false, int32_t guard = 0) {
    BlockElementIn in;
    in.kind = Kind::Input;
    in.state = state;
    in.lastState = last;
    in.tag = tag;
    in.reset = reset;
    in.resetSeen = resetSeen;
    in.tordal = tordal;
    in.guard = guard;
    return in;
}

// Changes only the kind after input(), so tordal stays false and guard 0 for outputs.
BlockElementIn output(int32_t state, int32_t last, int tag, bool reset = false, bool resetSeen = false) {
    BlockElementIn in = input(state, last, tag, reset, resetSeen);
    in.kind = Kind::Output;
    return in;
}

// Calls the renderer directly, so a row may hold values blockElementHandled would turn away, such
// as state 1 after 1 with the reset seen. The effect of a reset shows with code 10: normally it
// gives slot 3 and tag 1, with a fresh reset slot 3 and tag 0.
TEST(PlanRules, BlockLineElementsByState) {
    const BlockCase cases[] = {
        // Inputs without a protection device.
        {"norm while quiet", input(1, 0, 0), 1, 0, false},
        {"norm while blinking keeps the alarm picture", input(1, 10, 1), N, 1, false},
        {"no link blinks", input(10, 1, 0), 3, 1, false},
        {"fault 11 blinks", input(11, 1, 0), 4, 1, false},
        {"fault 13 blinks", input(13, 1, 0), 4, 1, false},
        {"alarm 21 blinks", input(21, 1, 0), 2, 1, false},
        {"alarm 21 while blinking: no change", input(21, 10, 1), N, 1, false},
        {"alarm 20 blinks", input(20, 1, 0), 2, 1, false},
        {"136 stops blinking", input(136, 10, 1), 0, 0, false},
        {"unknown code: no change", input(55, 1, 0), N, 0, false},
        // The reset: the tag clears first, so the quiet rows apply and nothing blinks.
        {"reset with norm shows norm", input(1, 1, 1, true, false), 1, 0, true},
        {"reset while no link stays, no blink", input(10, 10, 1, true, false), 3, 0, true},
        {"alarm after a seen reset: state change forgets it", input(21, 1, 0, false, true), 2, 1, false},
        {"reset seen and state unchanged keeps seen", input(1, 1, 0, false, true), 1, 0, true},
        // Inputs with a protection device: the guard output decides the quiet pictures.
        {"tordal norm, guard 1", input(1, 0, 0, false, false, true, 1), 2, 0, false},
        {"tordal norm, guard 2", input(1, 0, 0, false, false, true, 2), 0, 0, false},
        {"tordal norm, other guard", input(1, 0, 0, false, false, true, 7), N, 0, false},
        {"tordal no link", input(10, 1, 0, false, false, true), 4, 1, false},
        {"tordal fault", input(11, 1, 0, false, false, true), 5, 1, false},
        {"tordal 21, guard 1", input(21, 1, 0, false, false, true, 1), 1, 0, false},
        {"tordal 21, guard 2", input(21, 1, 0, false, false, true, 2), 3, 0, false},
        {"tordal 20: no change", input(20, 1, 0, false, false, true, 1), N, 0, false},
        {"tordal 136", input(136, 1, 1, false, false, true), 0, 0, false},
        // Outputs.
        {"output no link blinks", output(10, 1, 0), 3, 1, false},
        {"output on", output(1, 10, 1), 1, 0, false},
        {"output 2", output(2, 1, 0), 2, 0, false},
        {"output unknown", output(136, 1, 0), N, 0, false},
        {"output reset", output(10, 10, 1, true, false), 3, 0, true},
        {"output forgets a seen reset at every handling", output(10, 1, 0, false, true), 3, 1, false},
    };
    for (const auto& c : cases) {
        const BlockElementOut out = renderBlockElement(c.in);
        EXPECT_EQ(out.slot, c.slot) << c.what;
        EXPECT_EQ(out.tag, c.tag) << c.what;
        EXPECT_EQ(out.resetSeen, c.resetSeen) << c.what;
    }
}

// The arguments are state, last state, reset and resetSeen. A changed code is enough by itself (10
// after 1); an unchanged one needs a reset not yet seen, so a standing reset flag is not handled
// again at every pass.
TEST(PlanRules, BlockLineElementIsHandledOnChangeOrUnseenReset) {
    EXPECT_TRUE(blockElementHandled(10, 1, false, false));
    EXPECT_FALSE(blockElementHandled(1, 1, false, false));
    EXPECT_TRUE(blockElementHandled(1, 1, true, false));
    EXPECT_FALSE(blockElementHandled(1, 1, true, true));
    EXPECT_FALSE(blockElementHandled(1, 1, false, true));
}

// updateLast tells whether the code counts as handled. It is false when norm meets a blinking
// element, so the same code comes up again. It does not follow from the slot: a protected norm
// with guard 5 gives N and still true.
struct LineCase {
    const char* what;
    LineElementIn in;
    int slot;
    int tag;
    bool updateLast;
};

// Unlike in input(), the second number is the tag, not the last code.
LineElementIn line(int32_t state, int tag, int element = 0, bool reset = false, bool tordal = false,
                   int32_t guard = 0) {
    LineElementIn in;
    in.state = state;
    in.tag = tag;
    in.element = element;
    in.reset = reset;
    in.tordal = tordal;
    in.guard = guard;
    return in;
}

// These rules differ from the block lines where they look alike. Code 10 with a reset and tag 1
// keeps tag 1 here, while a block-line input ends with 0. The guard codes are 100 and 101 instead
// of 1 and 2. Code 100 depends on the element: 3 gives slot 0, 8 gives slot 2.
TEST(PlanRules, LineDeviceElementsByState) {
    const LineCase cases[] = {
        {"norm", line(1, 0), 1, 0, true},
        {"norm while blinking: handled again", line(1, 1), N, 1, false},
        {"no link blinks, also while blinking", line(10, 1), 3, 1, true},
        {"alarm 21", line(21, 0), 2, 1, true},
        {"alarm 20", line(20, 0), 2, 1, true},
        {"alarm while blinking: held", line(20, 1), N, 1, false},
        {"off, element below 8", line(100, 0, 3), 0, 0, true},
        {"off, element 8 and up", line(100, 0, 8), 2, 0, true},
        {"on", line(101, 0), 1, 0, true},
        {"on while blinking: held", line(101, 1), N, 1, false},
        {"fault 11", line(11, 0), 4, 1, true},
        {"fault 12", line(12, 0), 4, 1, true},
        {"fault 18", line(18, 0), 4, 1, true},
        {"136 while blinking", line(136, 1), 0, 0, true},
        {"unknown code: repainted only", line(0, 0), N, 0, false},
        {"reset clears the tag first", line(1, 1, 0, true), 1, 0, true},
        {"no link through a reset keeps blinking", line(10, 1, 0, true), 3, 1, true},
        // Protection devices.
        {"tordal norm, guard off", line(1, 0, 0, false, true, 100), 3, 0, true},
        {"tordal norm, guard on", line(1, 0, 0, false, true, 101), 1, 0, true},
        {"tordal norm, other guard", line(1, 0, 0, false, true, 5), N, 0, true},
        {"tordal no link", line(10, 0, 0, false, true), 5, 1, true},
        {"tordal alarm, guard off", line(21, 0, 0, false, true, 100), 2, 0, true},
        {"tordal alarm 20, guard on", line(20, 0, 0, false, true, 101), 4, 0, true},
        {"tordal alarm while blinking", line(21, 1, 0, false, true, 100), N, 1, false},
    };
    for (const auto& c : cases) {
        const LineElementOut out = renderLineElement(c.in);
        EXPECT_EQ(out.slot, c.slot) << c.what;
        EXPECT_EQ(out.tag, c.tag) << c.what;
        EXPECT_EQ(out.updateLast, c.updateLast) << c.what;
    }
}

// p is the plan window's own code, c the partner's. Equal codes mean the command is already done,
// so 2 and 2 give None; 7 and 7 still removes, since a removal series keeps its code while the
// names change. While report 4 or 5 stands, the codes 0, 1 and 2 tried here do nothing, and 6
// acknowledges it.
TEST(PlanRules, EditModeCommandSteps) {
    struct Case {
        int32_t p, c;
        EditAction action;
    };
    const Case cases[] = {
        {0, 0, EditAction::None},        {0, 1, EditAction::Execute},     {0, 2, EditAction::Execute},
        {0, 3, EditAction::Execute},     {0, 8, EditAction::Execute},     {0, 9, EditAction::Execute},
        {2, 0, EditAction::Execute},     {2, 2, EditAction::None},        {0, 7, EditAction::Execute},
        {7, 7, EditAction::RemoveChild}, {4, 7, EditAction::RemoveChild}, {5, 7, EditAction::RemoveChild},
        {4, 6, EditAction::Acknowledge}, {5, 6, EditAction::Acknowledge}, {6, 6, EditAction::None},
        {4, 1, EditAction::None},        {5, 2, EditAction::None},        {4, 4, EditAction::None},
        {4, 0, EditAction::None},        {6, 0, EditAction::Execute},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editCommandStep(c.p, c.c), c.action) << "plan " << c.p << ", partner " << c.c;
}

// An existing file wins over the index, so gate.ico with 7 gives the path and kNoPicture.
// Otherwise the index counts: 60 is kept, while 61 and the negative ones fall back to picture 0.
TEST(PlanRules, PictureOfAnIconCommand) {
    const auto exists = [](const std::string& p) { return p == "/icons/gate.ico"; };
    struct Case {
        std::string path;
        int32_t index;
        PictureRef picture;
    };
    const Case cases[] = {
        {"/icons/gate.ico", 7, {"/icons/gate.ico", kNoPicture}},
        {"/icons/missing.ico", 7, {"", 7}},
        {"", 60, {"", 60}},
        {"", 61, {"", 0}},
        {"", -1, {"", 0}},
        {"", -5, {"", 0}},
    };
    for (const auto& c : cases) {
        EditCommand cmd;
        cmd.iconPath = c.path;
        cmd.imageIndex = c.index;
        EXPECT_EQ(commandPictureOf(cmd, exists), c.picture) << c.path << " " << c.index;
    }
}

// With 2 as first argument, type 3 is written as 33 and type 4 is split by output: output 5
// becomes 44 with number 2 (5 - 3), output 3 becomes 43 with number 3. With 1, type and numbers
// stay as given.
TEST(PlanRules, IconNamesOfObjects) {
    EXPECT_EQ(objectIconName(2, 3, 1, 12, 4), "img_33_1_12_4");
    EXPECT_EQ(objectIconName(2, 4, 1, 12, 5), "img_44_1_12_2");
    EXPECT_EQ(objectIconName(2, 4, 2, 7, 3), "img_43_2_7_3");
    EXPECT_EQ(objectIconName(1, 4, 2, 7, 5), "img_4_2_7_5");
    EXPECT_EQ(objectIconName(1, 3, 1, 12, 4), "img_3_1_12_4");
    EXPECT_EQ(objectIconName(2, 1, 5, 0, 3), "img_1_5_0_3");
    EXPECT_EQ(objectIconName(2, 0, 0, 0, 0), "img_0_0_0_0");
}

// The flags change the picture for some types. Type 11 gives 49 with tordal and 10 without. Type 3
// with both flags gives 49, so tordal wins over connectBlock, which alone gives 56 for type 33.
TEST(PlanRules, FirstPictureOfANewIcon) {
    struct Case {
        int type;
        bool tordal, connectBlock;
        int picture;
    };
    const Case cases[] = {
        {1, false, false, 5},   {8, false, false, 5},   {9, false, false, 5},          {21, false, false, 5},
        {91, false, false, 5},  {111, false, false, 5}, {2, false, false, 10},         {11, true, false, 49},
        {11, false, false, 10}, {10, false, false, 15}, {3, true, true, 49},           {33, false, true, 56},
        {3, false, false, 0},   {4, false, false, 28},  {7, false, false, 28},         {12, false, false, 28},
        {43, false, false, 28}, {44, false, false, 28}, {5, false, false, 48},         {6, false, false, 48},
        {24, false, false, 48}, {25, false, false, 48}, {32, false, false, 48},        {41, false, false, 48},
        {42, false, false, 48}, {51, false, false, 48}, {14, false, false, 38},        {17, false, false, 38},
        {30, false, false, 38}, {31, false, false, 38}, {26, false, false, 50},        {29, false, false, 50},
        {27, false, false, 43}, {28, false, false, 43}, {0, false, false, kNoPicture}, {100, false, false, kNoPicture},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstPicture(c.type, c.tordal, c.connectBlock), c.picture) << "type " << c.type;
    // firstPicture returns 48 for these three types too, so a picture number does not prove that
    // an object has an icon.
    for (int t : {24, 25, 32})
        EXPECT_TRUE(neverHasIcon(t));
    // 23 and 26 are the neighbours of 24 and 25, so a range drawn too wide fails here.
    for (int t : {1, 3, 4, 23, 26})
        EXPECT_FALSE(neverHasIcon(t));
}

// The numbers change meaning with the type: address, element and line for a line device, but
// channel, block and input or output for a block line. IconPath keeps its default; tests that need
// paths fill it afterwards.
PlanObject object(int type, int num1, int num2, int num3, bool tordal = false, bool connectBlock = false) {
    PlanObject o;
    o.Type = type;
    o.Num1 = num1;
    o.Num2 = num2;
    o.Num3 = num3;
    o.Tordal = tordal;
    o.ConnectBlock = connectBlock;
    return o;
}

const auto kNoFiles = [](const std::string&) { return false; };

// All rows share one model, and the three with Num1 255 land in the same device, at elements 2, 7
// and 9. Line is Num3 - 1 and address Num1 - 1, but 255 goes to index 100, as 101 does. Type 12
// sits in a type 11 device behind its eight elements: Num2 2 gives 8 + 2 - 1 = 9. Type 1 takes
// Num2 as the element unchanged.
TEST(PlanRules, ModelEntriesOfLineDevices) {
    PlanModel m;
    // type, Num1, Num2, Num3 -> line, address index, element, device type, slot pictures.
    struct Case {
        PlanObject o;
        int line, address, element, deviceType;
        std::vector<int> pictures;
        bool tordal;
    };
    const Case cases[] = {
        {object(1, 5, 0, 3), 2, 4, 0, 1, {5, 6, 7, 8, 9, -1, -1, -1}, false},
        {object(111, 101, 11, 256), 255, 100, 11, 111, {5, 6, 7, 8, 9, -1, -1, -1}, false},
        {object(10, 7, 12, 1), 0, 6, 11, 10, {15, 16, 17, 18, 19, 20, 21, -1}, false},
        {object(26, 3, 0, 9), 8, 2, 0, 26, {50, 51, 52, 53, 54, -1, -1, -1}, false},
        {object(11, 255, 3, 7, true), 6, 100, 2, 11, {49, 32, 33, 34, 35, 36, -1, -1}, true},
        {object(11, 255, 8, 7), 6, 100, 7, 11, {10, 11, 12, 13, 14, -1, -1, -1}, false},
        {object(12, 255, 2, 7), 6, 100, 9, 11, {28, 29, 30, 31, -1, -1, -1, -1}, false},
        // A Gulen takes the line devices' pictures; a concentrator's input n is element n - 1.
        {object(9, 2, 0, 1), 0, 1, 0, 9, {5, 6, 7, 8, 9, -1, -1, -1}, false},
        {object(2, 1, 12, 2), 1, 0, 11, 2, {10, 11, 12, 13, 14, -1, -1, -1}, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(m.addObject(c.o, kNoFiles)) << "type " << c.o.Type;
        const auto* dev = m.kavo()->device(c.line, c.address);
        ASSERT_NE(dev, nullptr);
        EXPECT_TRUE(dev->Present);
        EXPECT_EQ(dev->Type, c.deviceType) << "type " << c.o.Type;
        const TDd& e = dev->Elements[static_cast<std::size_t>(c.element)];
        EXPECT_TRUE(e.Present) << "type " << c.o.Type;
        EXPECT_EQ(e.Tordal, c.tordal);
        EXPECT_EQ(std::vector<int>(e.Pictures.ImageIndex.begin(), e.Pictures.ImageIndex.end()), c.pictures)
            << "type " << c.o.Type;
    }
    EXPECT_TRUE(m.kavo()->Present);
}

TEST(PlanRules, SectionsTakeTheirDeviceFromTheirUnit) {
    PlanModel m;
    PlanObject section = object(30, 4, 200, 2);
    section.IconPath = {"/a.ico", "", "/c.ico", "", "/e.ico", "/f.ico", "", ""};
    // kNoFiles would reject every path, so the paths found below show that no check was applied.
    ASSERT_TRUE(m.addObject(section, kNoFiles));
    const auto* dev = m.kavo()->device(1, 3);
    ASSERT_NE(dev, nullptr);
    EXPECT_FALSE(dev->Present) << "a section alone makes no device present";
    const TDd& e = dev->Elements[2];
    EXPECT_TRUE(e.Present);
    EXPECT_EQ(e.Pictures.ImageIndex[0], 38);
    EXPECT_EQ(e.Pictures.ImageIndex[4], 42);
    // Section paths are taken as read, without a file check, for slots 0..4 only.
    EXPECT_EQ(e.Pictures.iconPath(0), "/a.ico");
    EXPECT_EQ(e.Pictures.iconPath(4), "/e.ico");
    EXPECT_EQ(e.Pictures.iconPath(5), "");
    // dev was fetched before this call and is read after it, so the test also relies on addObject
    // leaving existing devices in place in memory.
    ASSERT_TRUE(m.addObject(object(29, 4, 0, 2), kNoFiles));
    EXPECT_TRUE(dev->Present);
    EXPECT_EQ(dev->Type, 29);
    EXPECT_TRUE(dev->Elements[2].Present) << "the unit keeps its section";
}

TEST(PlanRules, SlotPathsOnlyFromExistingFiles) {
    PlanModel m;
    PlanObject o = object(3, 1, 1, 1);
    o.IconPath = {"/p/1.ico", "/p/2.ico", "/p/none.ico", "", "/p/5.ico", "/p/6.ico", "/p/7.ico", ""};
    const auto exists = [](const std::string& p) { return p != "/p/none.ico"; };
    ASSERT_TRUE(m.addObject(o, exists));
    const auto& sd = m.ulmen()->Channels[0].Blocks[0].Inputs[0];
    std::vector<std::string> paths;
    for (int k = 0; k < kPictureSlots; ++k)
        paths.push_back(sd.Pictures.iconPath(k));
    // Slot 2 is empty because its file is missing, but slot 6 although /p/7.ico passes the check:
    // this input takes paths for slots 0 to 5.
    EXPECT_EQ(paths, (std::vector<std::string>{"/p/1.ico", "/p/2.ico", "", "", "/p/5.ico", "/p/6.ico", "", ""}));
}

// Channel, block and input are each the number less one: 4, 128, 1 gives
// Channels[3].Blocks[127].Inputs[0]. Outputs form groups of three, so 5 goes to OutputsB[5 - 4]
// and 3 to OutputsA[3 - 1]. Three of the objects share block 11 and must not wipe each other.
TEST(PlanRules, ModelEntriesOfBlockLines) {
    PlanModel m;
    ASSERT_TRUE(m.addObject(object(3, 1, 12, 4), kNoFiles));
    ASSERT_TRUE(m.addObject(object(33, 2, 1, 9, true), kNoFiles));
    ASSERT_TRUE(m.addObject(object(3, 4, 128, 1, false, true), kNoFiles));
    ASSERT_TRUE(m.addObject(object(4, 1, 12, 5), kNoFiles));
    ASSERT_TRUE(m.addObject(object(43, 1, 12, 3), kNoFiles));
    const TUlmenSys& u = *m.ulmen();
    EXPECT_TRUE(u.Present);
    const auto& b = u.Channels[0].Blocks[11];
    EXPECT_TRUE(u.Channels[0].Present);
    EXPECT_TRUE(b.Present);
    EXPECT_TRUE(b.Inputs[3].Present);
    EXPECT_EQ(b.Inputs[3].Pictures.ImageIndex[0], 0);
    EXPECT_TRUE(b.OutputsB[1].Present) << "output 5 is the second of the second group";
    EXPECT_EQ(b.OutputsB[1].Pictures.ImageIndex[3], 31);
    EXPECT_TRUE(b.OutputsA[2].Present);
    const auto& tordal = u.Channels[1].Blocks[0].Inputs[8];
    EXPECT_TRUE(tordal.Tordal);
    EXPECT_EQ(tordal.Pictures.ImageIndex[5], 55);
    const auto& connect = u.Channels[3].Blocks[127].Inputs[0];
    EXPECT_TRUE(connect.ConnectBlock);
    EXPECT_EQ(connect.Pictures.ImageIndex[0], 56);
    EXPECT_EQ(connect.Pictures.ImageIndex[4], 60);
}

TEST(PlanRules, ObjectsOutsideTheTablesGetNoModelEntry) {
    PlanModel m;
    const PlanObject outside[] = {
        object(1, 5, 0, 0),
        object(1, 5, 0, 257),
        object(1, 0, 0, 1),
        object(1, 102, 0, 1),
        object(1, 5, 12, 1),
        object(1, 5, -1, 1),
        object(10, 5, 0, 1),
        object(10, 5, 13, 1),
        object(2, 5, 0, 1),
        object(2, 5, 13, 1),
        object(11, 255, 0, 1),
        object(11, 255, 9, 1),
        object(12, 255, 0, 1),
        object(12, 255, 5, 1),
        object(27, 1, 0, 1),
        object(27, 1, 500, 1),
        object(3, 0, 1, 1),
        object(3, 5, 1, 1),
        object(3, 1, 0, 1),
        object(3, 1, 129, 1),
        object(3, 1, 1, 0),
        object(3, 1, 1, 10),
        object(4, 1, 1, 7),
        object(43, 1, 1, 0),
        object(26, 1, 12, 1),
        object(5, 1, 1, 1),
        object(1, -2147483647 - 1, 0, 1),
    };
    for (const auto& o : outside)
        EXPECT_FALSE(m.addObject(o, kNoFiles)) << o.Type << " " << o.Num1 << "/" << o.Num2 << "/" << o.Num3;
    // A refused object must not count as a change of the model.
    EXPECT_EQ(m.generation(), 0u);
    // A table that was never created and one not marked present are equally good here.
    EXPECT_TRUE(m.ulmen() == nullptr || !m.ulmen()->Present);
    EXPECT_TRUE(m.kavo() == nullptr || !m.kavo()->Present);
}

}  // namespace
