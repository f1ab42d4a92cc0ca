// The shared-memory records: byte layout as the other programs see it, range checks, bounded
// texts, icon names, and the click protocol between the server's mailbox timer and the plan
// window's mailbox step.
#include "common/areas/areas.h"
#include "common/areas/planareas.h"
#include "common/areas/serverareas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace kavox::areas;

namespace {

// Assembles the code from single bytes, lowest address first, so the result depends on neither the
// host's byte order nor alignment: 04 03 02 01 reads as 0x01020304. The top byte is widened to
// uint32_t because shifting a promoted int by 24 would overflow for values from 0x80 up.
int32_t int32At(const void* area, std::size_t offset) {
    const auto* b = static_cast<const unsigned char*>(area) + offset;
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// The offsets are computed from the area's published layout, not from the struct, so a wrong
// array order or a wrong base offset shows here.
TEST(StateImage, CodesLandAtTheLayoutsByteOffsets) {
    auto image = std::make_unique<TOprosImage>();
    struct Case {
        const char* what;
        bool (*store)(TOprosImage&, int32_t);
        std::size_t offset;
    };
    const Case cases[] = {
        {"line 2 address index 3 element 4", [](TOprosImage& i, int32_t c) { return storeLineState(i, 2, 3, 4, c); },
         504 + ((2 * 101 + 3) * 12 + 4) * 4},
        {"last line element", [](TOprosImage& i, int32_t c) { return storeLineState(i, 255, 100, 11, c); },
         504 + ((255 * 101 + 100) * 12 + 11) * 4},
        {"block input c1 b5 k8", [](TOprosImage& i, int32_t c) { return storeBlockInput(i, 1, 5, 8, c); },
         1241592 + ((1 * 128 + 5) * 9 + 8) * 4},
        {"block output 3 of c3 b127", [](TOprosImage& i, int32_t c) { return storeBlockOutput(i, 3, 127, 2, c); },
         1260024 + ((3 * 128 + 127) * 3 + 2) * 4},
        {"block output 4 of c0 b1", [](TOprosImage& i, int32_t c) { return storeBlockOutput(i, 0, 1, 3, c); },
         1266168 + ((0 * 128 + 1) * 3 + 0) * 4},
        {"section 3 of line 255", [](TOprosImage& i, int32_t c) { return storeSectionState(i, 255, 3, c); },
         1272312 + (255 * 4 + 3) * 4},
    };
    // All four bytes differ, so a swapped byte order cannot pass, and the increment gives every
    // case its own value.
    int32_t code = 0x01020304;
    for (const auto& c : cases) {
        ASSERT_TRUE(c.store(*image, code)) << c.what;
        EXPECT_EQ(int32At(image.get(), c.offset), code) << c.what;
        ++code;
    }
    // The server flag is byte 0 and the path starts at byte 1. The four Cyrillic letters take one
    // byte each in the area, although the string passed in is UTF-8.
    setServerUp(*image, "C:\\plans\\план.bmp");
    const auto* bytes = reinterpret_cast<const unsigned char*>(image.get());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1), "C:\\plans\\\xEF\xEB\xE0\xED.bmp");  // Windows-1251
    EXPECT_EQ(bytes[501], 0);
    // Clearing the states also raises the reset flag, which is how the plan window learns of an
    // alarm reset.
    clearStates(*image);
    EXPECT_EQ(bytes[501], 1);
}

TEST(StateImage, IndexesOutsideTheTablesStoreNothingAndReadAsZero) {
    auto image = std::make_unique<TOprosImage>();
    const std::vector<std::vector<int>> lineCases = {{-1, 0, 0}, {256, 0, 0}, {0, 101, 0},
                                                     {0, -1, 0}, {0, 0, 12},  {0, 0, -1}};
    for (const auto& c : lineCases) {
        EXPECT_FALSE(storeLineState(*image, c[0], c[1], c[2], 7));
        EXPECT_EQ(lineState(*image, c[0], c[1], c[2]), 0);
    }
    // Only rows that are wrong for inputs and outputs alike belong here. The upper limits of the
    // last index differ, 0..8 for inputs and 0..5 for outputs, so they are tried separately below.
    const std::vector<std::vector<int>> blockCases = {{4, 0, 0}, {-1, 0, 0}, {0, 128, 0}, {0, 0, -1}};
    for (const auto& c : blockCases) {
        EXPECT_FALSE(storeBlockInput(*image, c[0], c[1], c[2], 7));
        EXPECT_FALSE(storeBlockOutput(*image, c[0], c[1], c[2], 7));
        EXPECT_EQ(blockInput(*image, c[0], c[1], c[2]), 0);
    }
    EXPECT_FALSE(storeBlockInput(*image, 0, 0, 9, 7));
    EXPECT_FALSE(storeBlockOutput(*image, 0, 0, 6, 7));
    EXPECT_EQ(blockOutput(*image, 0, 0, 6), 0);
    EXPECT_FALSE(storeSectionState(*image, 0, 4, 7));
    EXPECT_FALSE(storeSectionState(*image, 256, 0, 7));
    EXPECT_EQ(sectionState(*image, -1, 0), 0);

    // A false return does not prove that nothing was written, so the whole record is compared with
    // an untouched one.
    const auto zero = std::make_unique<TOprosImage>();
    EXPECT_EQ(std::memcmp(image.get(), zero.get(), sizeof(TOprosImage)), 0) << "an out-of-range store wrote";
}

TEST(StateImage, AlarmResetClearsEveryCodeAndSetsTheFlag) {
    auto image = std::make_unique<TOprosImage>();
    setServerUp(*image, "plan.bmp");
    storeLineState(*image, 0, 0, 0, 12);
    storeLineState(*image, 255, 100, 11, kStateNotUnderControl);
    storeBlockInput(*image, 3, 127, 8, 20);
    storeBlockOutput(*image, 2, 2, 5, 21);
    storeSectionState(*image, 10, 2, 22);
    clearStates(*image);

    // The expected image goes through the same setServerUp, so the comparison also requires that
    // the server flag and the plan path survive the clearing.
    auto expected = std::make_unique<TOprosImage>();
    setServerUp(*expected, "plan.bmp");
    expected->ResetFlag = 1;
    EXPECT_EQ(std::memcmp(image.get(), expected.get(), sizeof(TOprosImage)), 0);
    EXPECT_TRUE(resetFlagSet(*image));
    setResetFlag(*image, false);
    EXPECT_FALSE(resetFlagSet(*image));
}

TEST(TextFields, LongTextsKeep499BytesAndForeignFieldsAreBounded) {
    auto image = std::make_unique<TOprosImage>();
    // Filled with non-zero bytes first; in a fresh, zeroed image the check of byte 499 would pass
    // even if no terminator were written.
    std::memset(image->PlanPath, 'x', sizeof image->PlanPath);
    const std::string longPath(600, 'p');
    setServerUp(*image, longPath);
    EXPECT_EQ(planPath(*image), std::string(499, 'p'));
    EXPECT_EQ(image->PlanPath[499], 0);

    // Cyrillic counts one byte per character on the wire.
    std::string cyr;
    // 600 letters are 1200 bytes in UTF-8 but 600 in the area. The limit of 499 applies to the
    // converted text, so 499 letters come back as 998 bytes; cutting the UTF-8 text first would
    // lose about half of them.
    for (int i = 0; i < 600; ++i)
        cyr += "Ж";
    TOutObj box{};
    writeText(box.StatusText, cyr);
    std::string back = readText(box.StatusText);
    EXPECT_EQ(back.size(), 499u * 2);

    // A field another program filled to the end without a zero byte.
    std::memset(box.IconName, 'q', sizeof box.IconName);
    // The reader has to stop by the field's length here, or it would run on into whatever follows
    // the field.
    EXPECT_EQ(readText(box.IconName), std::string(499, 'q'));
}

TEST(IconNames, FormatAndParse) {
    // Type 43 with a last number of 5 is named as type 44 with 5 - 3 = 2, while 3 keeps type 43
    // and its own number. clickedObject undoes this, so both directions must change together.
    EXPECT_EQ(iconName(43, 1, 5, 5), "img_44_1_5_2");
    EXPECT_EQ(iconName(43, 1, 5, 3), "img_43_1_5_3");
    EXPECT_EQ(iconName(1, 12, 101, 0), "img_1_12_101_0");

    struct Case {
        const char* name;
        IconAddress clicked;
    };
    // Reading a type 44 name adds 3 to the last number. For 2147483647 that sum does not fit an
    // int, so the whole address becomes zero, unlike a name with a bad field, which keeps the
    // numbers read before it. Text after the last number is ignored.
    const Case cases[] = {
        {"img_44_1_5_2", {43, 1, 5, 5}},
        {"img_43_1_5_2", {43, 1, 5, 2}},
        {"img_3_1_x_2", {3, 1, 0, 0}},      // a field that does not parse, and those after it, stay 0
        {"img_ 7_-1_+2_3", {7, -1, 2, 3}},  // blanks and signs as a %d scan takes them
        {"img_5_6", {5, 6, 0, 0}},
        {"IMG_5_6_7_8", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
        {"img_99999999999_1_1_1", {0, 0, 0, 0}},  // does not fit an int
        {"img_44_1_1_2147483647", {0, 0, 0, 0}},  // no object can have this address
        {"img_12_1_2_3trailing", {12, 1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clickedObject(c.name), c.clicked) << c.name;
}

TEST(StatusText, TitleOnlyForTypedObjects) {
    EXPECT_EQ(objectStatusText("Периметр", "Сектор", 0), "Периметр");
    EXPECT_EQ(objectStatusText("Зона 1", "Извещатель", 1), "Зона 1 (Извещатель)");
}

// A small tree of objects and a recording main window for the mailbox timer.
struct TreeObject {
    int type, num1, num2, num3;
    const char* name;
    const char* title;
    bool iconVisible;
};

// Stands in for the server's window: cfgTimerTick calls it during a click, and it writes its
// answer into the same cfg mailbox the timer is working on. It holds cfg by reference, so the
// mailbox must outlive it.
class FakeMainWindow : public MailboxHost {
public:
    FakeMainWindow(TOutObj& cfg, std::vector<TreeObject> tree) : cfg_(cfg), tree_(std::move(tree)) {}
    void resetDiagnostics() override { ++diagnosticsResets; }
    void selectObject(const IconAddress& a) override {
        ++selectCalls;
        // All four numbers must match and the first match wins. Without a match the mailbox stays
        // untouched, but the call has already been counted.
        for (const auto& o : tree_) {
            if (o.type == a.type && o.num1 == a.num1 && o.num2 == a.num2 && o.num3 == a.num3) {
                selected = &o;
                writeTreeClick(cfg_, iconName(o.type, o.num1, o.num2, o.num3), o.iconVisible,
                               objectStatusText(o.name, o.title, o.type));
                return;
            }
        }
    }
    int diagnosticsResets = 0;
    int selectCalls = 0;
    // Points into tree_, so it stays valid only because the tree is not changed after
    // construction.
    const TreeObject* selected = nullptr;

private:
    TOutObj& cfg_;
    std::vector<TreeObject> tree_;
};

// Two one-way mailboxes: the server's timer writes cfg, the plan window writes plan, and each side
// answers by changing its own code. The pair from codes() is server first, plan window second.
struct MailboxPair {
    std::unique_ptr<TOprosImage> image = std::make_unique<TOprosImage>();
    TOutObj cfg{};
    TOutObj plan{};
    std::pair<int, int> codes() const { return {cfg.Command, plan.Command}; }
};

TEST(Mailbox, ClickRunsThroughTheFiveStepsAndShowsTheSelection) {
    MailboxPair m;
    setServerUp(*m.image, "plan.bmp");
    FakeMainWindow window(m.cfg, {{1, 1, 1, 0, "Линия 1", "Линия", true},
                                  {43, 1, 5, 5, "Выход 5", "Выход", true},
                                  {43, 1, 5, 5, "Дубль", "Выход", true}});
    using P = std::pair<int, int>;

    reportIconClick(m.plan, "img_44_1_5_2");
    EXPECT_EQ(m.codes(), P(0, 4));
    // writeTreeClick, called through selectObject, leaves the select code in cfg, so the timer has
    // to write the acknowledge code 6 after the selection.
    EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::ClickAnswered);
    EXPECT_EQ(m.codes(), P(6, 4));
    ASSERT_NE(window.selected, nullptr);
    EXPECT_STREQ(window.selected->name, "Выход 5") << "the first node in tree order is taken";
    EXPECT_EQ(window.diagnosticsResets, 1);
    EXPECT_EQ(readText(m.cfg.IconName), "img_44_1_5_2");

    // The window only echoes the 6 here. The new status text already lies in cfg but is not taken
    // until the server's code returns to 0.
    PlanViewStep step = planViewTick(*m.image, m.cfg, m.plan);
    EXPECT_FALSE(step.executed);
    EXPECT_EQ(m.codes(), P(6, 6));
    EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::EchoCleared);
    EXPECT_EQ(m.codes(), P(0, 6));
    step = planViewTick(*m.image, m.cfg, m.plan);
    EXPECT_EQ(m.codes(), P(0, 0));
    EXPECT_TRUE(step.executed);
    EXPECT_EQ(step.statusText, "Выход 5 (Выход)");
    // Idle from here on: one comparison per tick on both sides.
    EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::EchoCleared);
    EXPECT_FALSE(planViewTick(*m.image, m.cfg, m.plan).executed);
    EXPECT_EQ(m.codes(), P(0, 0));
    EXPECT_EQ(window.selectCalls, 1);
}

TEST(Mailbox, ClicksThatNameNoObjectAreStillAcknowledged) {
    // The first name parses to an address the tree lacks, so the lookup runs and finds nothing;
    // the other two yield type 0.
    for (const char* name : {"img_7_9_9_9", "img_0_1_1_1", "garbage"}) {
        MailboxPair m;
        FakeMainWindow window(m.cfg, {{1, 1, 1, 0, "Линия 1", "Линия", true}});
        reportIconClick(m.plan, name);
        EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::ClickAnswered) << name;
        EXPECT_EQ(m.cfg.Command, kCmdAcknowledge) << name;
        EXPECT_EQ(window.selected, nullptr) << name;
        EXPECT_EQ(window.diagnosticsResets, 1) << name;
        // Type 0 is never looked up at all.
        EXPECT_EQ(window.selectCalls, std::string(name) == "img_7_9_9_9" ? 1 : 0) << name;
    }
}

TEST(Mailbox, WithoutAPlanWindowTheServerKeepsItsLastCode) {
    MailboxPair m;
    FakeMainWindow window(m.cfg, {});
    writeTreeClick(m.cfg, "img_1_1_1_0", true, "Линия 1 (Линия)");
    for (int tick = 0; tick < 5; ++tick)
        EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::Idle);
    // The code is held until it is echoed, so a plan window started later still finds the last
    // selection.
    EXPECT_EQ(m.cfg.Command, kCmdSelectIcon);
    // A report other than a click (a move, only meaningful in edit mode) is left alone too.
    m.plan.Command = kReportIconMoved;
    EXPECT_EQ(cfgTimerTick(m.cfg, m.plan, window), MailboxTick::Idle);
    EXPECT_EQ(m.cfg.Command, kCmdSelectIcon);
    EXPECT_EQ(window.diagnosticsResets, 0);
}

TEST(Mailbox, TreeClickSelectsTheIconOnlyWhenItIsVisible) {
    for (bool visible : {true, false}) {
        MailboxPair m;
        // A zero server flag outside edit mode would make the tick ask the window to close.
        setServerUp(*m.image, "");
        writeTreeClick(m.cfg, iconName(43, 2, 7, 6), visible, "Выход 6 (Выход)");
        const PlanViewStep step = planViewTick(*m.image, m.cfg, m.plan);
        EXPECT_TRUE(step.executed);
        // Visibility decides only this flag; the name, the status text and the echo come through
        // either way.
        EXPECT_EQ(step.selectIcon, visible);
        EXPECT_EQ(step.iconName, "img_44_2_7_3");
        EXPECT_EQ(step.statusText, "Выход 6 (Выход)");
        EXPECT_EQ(m.plan.Command, kCmdSelectIcon) << "the plan window echoes the command";
    }
}

TEST(Mailbox, PlanWindowClosesWhenTheServerIsDownAndLeavesEditModeAlone) {
    MailboxPair m;
    EXPECT_TRUE(planViewTick(*m.image, m.cfg, m.plan).close) << "neither server nor configurator";
    setServerUp(*m.image, "plan.bmp");
    EXPECT_FALSE(planViewTick(*m.image, m.cfg, m.plan).close);
    setServerDown(*m.image);
    EXPECT_TRUE(planViewTick(*m.image, m.cfg, m.plan).close);

    // The server is still down at this point, so it is edit mode alone that keeps the window open.
    // The mode is copied to the plan mailbox, but the command is neither run nor echoed.
    m.cfg.Mode = 1;
    m.cfg.Command = kCmdCreateIcon;
    const PlanViewStep step = planViewTick(*m.image, m.cfg, m.plan);
    EXPECT_TRUE(step.editMode);
    EXPECT_FALSE(step.close);
    EXPECT_EQ(m.plan.Mode, 1);
    EXPECT_EQ(m.plan.Command, 0);
}

}  // namespace
