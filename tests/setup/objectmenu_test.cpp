// The object tree's context menu without a window: visibility and ticks per object, the record
// changes of opening it, the Quarn / communication-block pairs, the switch-off codes of a device
// present twice, and the mark of the drawn items.
#include "setup/objectmenu.h"
#include "setup/typecatalog.h"

#include "tests/setup/setuprecords.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavox;
using namespace kavox::setup;
using kavox::setup::testing::rec;

namespace {

// The names stand in the numeric order of the menu items, since shown() passes the loop index. A
// new item needs its name at the same position: a slot left out at the end would be a null
// pointer, which shown() would then append to a string.
const char* itemName(int i) {
    static const char* const k[kMenuItemCount] = {"Expand",  "Collapse", "Sep",      "Icon",         "Dk",
                                                  "Tordal",  "Metka",    "Hodan11",  "Hodan12",      "Hodan21",
                                                  "Hodan22", "AutoOff",  "AlarmMsg", "ConnectBlock", "Reset"};
    return k[i];
}

// The visible items in menu order, a '+' after the ticked ones.
std::string shown(const MenuState& m) {
    std::string s;
    for (int i = 0; i < kMenuItemCount; ++i) {
        // Hidden items are dropped before their tick is read, so a tick left on an invisible item
        // does not count as a difference.
        if (!m.items[i].visible) continue;
        if (!s.empty()) s += ' ';
        s += itemName(i);
        if (m.items[i].checked) s += '+';
    }
    return s;
}

// Covers the four flags that opening may bring into line; Hodan and AlarmMsgOn are seen only
// through the ticks in the menu string. A true flag prints as 1.
std::string flags(const ini::ObjectRecord& r) {
    return "DK=" + std::to_string(r.DK) + " Tordal=" + std::to_string(r.Tordal) + " Metka=" + std::to_string(r.Metka) +
           " CB=" + std::to_string(r.ConnectBlock);
}

// One opening of the menu: the record and edition going in, then the two strings expected out. The
// rows are filled by position, so a new field must be added to every row at the same place.
struct OpenCase {
    const char* what;
    int type, num2, num3, edition;
    bool tordal, connectBlock, metka, hodan, dk, alarm;
    // Given apart from the type, because groups below the root are also records of type 0.
    bool root;
    const char* menu;   // visible items, ticked with '+'
    const char* after;  // the record's flags after opening
};

}  // namespace

TEST(SetupMenu, OpeningShowsTicksAndBringsFlagsIntoLine) {
    // The edition decides part of the menu: a type 4 output gets AutoOff under U but not under B,
    // and a type 3 input loses AlarmMsg under LU.
    constexpr int B = kEditionBase, U = kEditionUlmen, LU = kEditionLomarMUlmen, TV = kEditionLomarMTv;
    // clang-format off
    const OpenCase cases[] = {
        {"input 2 with a Quarn: DK cleared, no DK item", 3, 1, 2, U, true, false, false, false, true, false, false,
         "Icon Tordal+ Hodan12 AlarmMsg Reset", "DK=0 Tordal=1 Metka=0 CB=0"},
        {"input 5 with a communication block: no Hodan and DK items", 3, 1, 5, B, false, true, false, true, true, false, false,
         "Icon AlarmMsg ConnectBlock+ Reset", "DK=0 Tordal=0 Metka=0 CB=1"},
        {"input 1 plain: Hodan item ticked as the flag", 3, 1, 1, U, false, false, false, true, true, true, false,
         "Icon Dk+ Tordal Hodan11+ AlarmMsg+ Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"guard-tour mark clears the Quarn", 3, 1, 3, U, true, false, true, false, true, false, false,
         "Icon Tordal+ Hodan21 AlarmMsg Reset", "DK=0 Tordal=1 Metka=0 CB=0"},
        {"mark without Quarn: Tordal cleared, DK shown", 3, 1, 3, U, false, false, true, false, true, false, false,
         "Icon Dk+ Tordal Hodan21 AlarmMsg Reset", "DK=1 Tordal=0 Metka=1 CB=0"},
        {"tamper input 9: no DK item", 3, 1, 9, U, false, false, false, false, true, false, false,
         "Icon AlarmMsg Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"type 33 takes no Hodan items", 33, 1, 2, TV, false, false, false, true, false, false, false,
         "Icon Dk Tordal AlarmMsg Reset", "DK=0 Tordal=0 Metka=0 CB=0"},
        {"edition 2 input 1 with a Quarn", 3, 1, 1, LU, true, false, false, false, true, false, false,
         "Icon Tordal+ Reset", "DK=0 Tordal=1 Metka=0 CB=0"},
        {"edition 2 input 2: no Quarn item", 3, 1, 2, LU, false, false, false, false, true, false, false,
         "Icon Dk+ Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"relay output", 7, 1, 1, B, false, false, false, false, true, false, false,
         "Icon AutoOff Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"block-line output in edition 1", 4, 1, 1, U, false, false, false, false, true, false, false,
         "Icon AutoOff Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"block-line output in edition 0: icon only", 4, 1, 1, B, false, false, false, false, true, false, false,
         "Icon Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"line device 2: DK item", 2, 3, 1, B, false, false, false, false, true, false, false,
         "Icon Dk+ Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"line device 1: alarm pop-up, no DK", 1, 3, 1, B, false, false, false, false, true, true, false,
         "Icon AlarmMsg+ Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"type 11 channel 2 with a Quarn: no DK, record kept", 11, 2, 1, B, true, false, false, false, true, false, false,
         "Icon Tordal+ AlarmMsg Reset", "DK=1 Tordal=1 Metka=0 CB=0"},
        {"type 11 channel 5: DK without Quarn item", 11, 5, 1, B, false, false, false, false, true, false, false,
         "Icon Dk+ AlarmMsg Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"section detector 28: no icon and no reset", 28, 1, 1, B, false, false, false, false, true, true, false,
         "AlarmMsg+", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"camera of the outside video system", 42, 1, 1, TV, false, false, false, false, true, false, false,
         "Icon AutoOff Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"monitor type 15", 15, 1, 1, B, false, false, false, false, true, false, false,
         "Icon Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"root group: tree items, no icon", 0, 0, 0, B, false, false, false, false, true, false, true,
         "Expand Collapse Sep", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"processing unit 26: icon", 26, 1, 1, B, false, false, false, false, true, false, false,
         "Icon Reset", "DK=1 Tordal=0 Metka=0 CB=0"},
        {"display board 71: nothing", 71, 1, 1, B, false, false, false, false, true, false, false,
         "", "DK=1 Tordal=0 Metka=0 CB=0"},
    };
    // clang-format on
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh menu for each case, so nothing shown by the case before can leak in; reuse of
        // one MenuState has its own tests below.
        MenuState m;
        ini::ObjectRecord r = rec(c.type, 1, c.num2, c.num3);
        // All flags come from the row and replace whatever rec() set. This has to happen before
        // opening, which reads and may change them.
        r.Tordal = c.tordal;
        r.ConnectBlock = c.connectBlock;
        r.Metka = c.metka;
        r.Hodan = c.hodan;
        r.DK = c.dk;
        r.AlarmMsgOn = c.alarm;
        // Opening writes to both the menu and the record, so both are compared. A type 3 input
        // with Tordal goes in with DK=1 and comes out with DK=0 and no Dk item, while type 11
        // channel 2 with Tordal hides the item but keeps DK=1. With Tordal and Metka both set,
        // Tordal stays and Metka is cleared; Metka alone stays set.
        OpenObjectMenu(m, r, c.root, c.edition);
        EXPECT_EQ(shown(m), c.menu);
        EXPECT_EQ(flags(r), c.after);
        // Filled in on every opening, even where no item is visible, as for type 71.
        EXPECT_EQ(m.metkaCaption, "Отметка часового");
    }
}

TEST(SetupMenu, OpeningOnTheRootAfterAnObjectHidesWhatTheObjectShowed) {
    // The same MenuState serves all three openings, so each one must also switch items off, not
    // only on.
    MenuState m;
    // Input 5 is used because its menu has the ConnectBlock item; input 1 would not show it.
    ini::ObjectRecord in = rec(3, 1, 1, 5);
    in.ConnectBlock = false;
    OpenObjectMenu(m, in, false, kEditionUlmen);
    // An ASSERT, since the check after the second opening proves nothing unless the item was
    // visible first.
    ASSERT_TRUE(m[MenuItem::ConnectBlock].visible);
    ini::ObjectRecord group = rec(0, 0, 0, 0);
    OpenObjectMenu(m, group, true, kEditionUlmen);
    EXPECT_EQ(shown(m), "Expand Collapse Sep");
    // The way back: the tree items shown for the root must go again for an object.
    OpenObjectMenu(m, in, false, kEditionUlmen);
    EXPECT_FALSE(m[MenuItem::ExpandTree].visible);
}

TEST(SetupMenu, SwitchOffCaptionsFollowTheObjectAndTickTheRecordsCode) {
    MenuState m;
    ini::ObjectRecord camera = rec(42, 1, 1, 1);
    // The code is also the index into autoOff and autoOffCaptions, so 3 ticks entry 3. Camera
    // captions count hours up to code 8, which is why entry 9 is hidden.
    camera.AdamOff = 3;
    OpenObjectMenu(m, camera, false, kEditionLomarMTv);
    EXPECT_EQ(m.autoOffCaptions[1], "1 час");
    EXPECT_EQ(m.autoOffCaptions[8], "8 часов");
    EXPECT_FALSE(m.autoOff[9].visible);
    EXPECT_TRUE(m.autoOff[3].checked);

    // A relay output opened after the camera reads the relay times again, all ten shown.
    ini::ObjectRecord relay = rec(7, 1, 2, 1);
    relay.AdamOff = 12;  // outside 0..9: "Выкл" ticked
    // The menu still holds the camera's captions and its hidden entry 9, so this opening must
    // restore both.
    OpenObjectMenu(m, relay, false, kEditionBase);
    EXPECT_EQ(m.autoOffCaptions, RelayAutoOffCaptions());
    // Spelled out besides the comparison above, so that a change inside RelayAutoOffCaptions()
    // itself is noticed too.
    EXPECT_EQ(m.autoOffCaptions[1], "5 сек.");
    EXPECT_EQ(m.autoOffCaptions[9], "1 час.");
    for (int code = 0; code < kAutoOffCodeCount; ++code) {
        EXPECT_TRUE(m.autoOff[code].visible) << code;
        EXPECT_EQ(m.autoOff[code].checked, code == 0) << code;
    }
}

TEST(SetupMenu, QuarnAndCommunicationBlockOfOneBlockExcludeEachOther) {
    SetupTree tree;
    tree.reset("Система");
    TreeNode* group = tree.addChild(tree.root(), SetupObject{rec(0, 0, 0, 0)}, 4);
    // Num2 is the block and Num3 the input: in1 and in4 are inputs 1 and 4 of block 2, otherBlock4
    // is input 4 of block 3.
    TreeNode* in1 = tree.addChild(group, SetupObject{rec(3, 1, 2, 1)}, 7);
    TreeNode* in4 = tree.addChild(group, SetupObject{rec(3, 1, 2, 4)}, 7);
    TreeNode* otherBlock4 = tree.addChild(group, SetupObject{rec(3, 1, 3, 4)}, 7);
    // Written straight into the records, so no exclusion rule runs yet and the pair's starting
    // state is ours to choose.
    in4->obj.rec.ConnectBlock = true;
    otherBlock4->obj.rec.ConnectBlock = true;
    in1->obj.rec.Metka = true;

    MenuState m;
    OpenObjectMenu(m, in1->obj.rec, false, kEditionUlmen);
    // Turns Tordal on for input 1, which clears that record's DK and Metka, sets picture 49 and
    // takes ConnectBlock from input 4 of the same block. Callers must expect records other than
    // the chosen one to change.
    EXPECT_TRUE(ChooseMenuFlag(m, tree, *in1, MenuItem::Tordal));
    EXPECT_TRUE(in1->obj.rec.Tordal);
    EXPECT_FALSE(in1->obj.rec.DK);
    EXPECT_FALSE(in1->obj.rec.Metka);
    EXPECT_EQ(in1->obj.ImageIndex, 49);
    EXPECT_FALSE(in4->obj.rec.ConnectBlock);
    EXPECT_TRUE(otherBlock4->obj.rec.ConnectBlock) << "another block keeps its communication block";
    // The drawn mark is worked out from the record, not from MenuState, so it is right after a
    // choice without opening the menu again.
    EXPECT_TRUE(MenuMarkShown(MenuItem::Tordal, in1->obj.rec));
    EXPECT_FALSE(MenuMarkShown(MenuItem::Dk, in1->obj.rec));

    OpenObjectMenu(m, in4->obj.rec, false, kEditionUlmen);
    // The same rule from the other side: ConnectBlock on input 4 takes Tordal from input 1.
    EXPECT_TRUE(ChooseMenuFlag(m, tree, *in4, MenuItem::ConnectBlock));
    EXPECT_TRUE(in4->obj.rec.ConnectBlock);
    EXPECT_EQ(in4->obj.ImageIndex, 56);
    EXPECT_FALSE(in1->obj.rec.Tordal);

    // Clearing the block again: the block-line picture returns, the partner is left alone.
    OpenObjectMenu(m, in4->obj.rec, false, kEditionUlmen);
    EXPECT_TRUE(ChooseMenuFlag(m, tree, *in4, MenuItem::ConnectBlock));
    EXPECT_FALSE(in4->obj.rec.ConnectBlock);
    EXPECT_EQ(in4->obj.ImageIndex, 0);

    // A Hodan item clears Quarn and mark; its mark follows the record's flag.
    in1->obj.rec.Tordal = true;
    OpenObjectMenu(m, in1->obj.rec, false, kEditionUlmen);
    // The result is false here, as for Dk and AlarmMsgOn below, while the Tordal and ConnectBlock
    // choices in this test return true.
    EXPECT_FALSE(ChooseMenuFlag(m, tree, *in1, MenuItem::Hodan11));
    EXPECT_TRUE(in1->obj.rec.Hodan);
    EXPECT_FALSE(in1->obj.rec.Tordal);
    // Asked for Hodan22 although input 1 was given Hodan11: both items draw their mark from the
    // one Hodan flag, whatever the input number.
    EXPECT_TRUE(MenuMarkShown(MenuItem::Hodan22, in1->obj.rec));

    // Type 11 loses its Quarn: picture 10.
    TreeNode* line = tree.addChild(group, SetupObject{rec(11, 1, 2, 1)}, 7);
    line->obj.rec.Tordal = true;
    OpenObjectMenu(m, line->obj.rec, false, kEditionBase);
    EXPECT_TRUE(ChooseMenuFlag(m, tree, *line, MenuItem::Tordal));
    EXPECT_FALSE(line->obj.rec.Tordal);
    EXPECT_EQ(line->obj.ImageIndex, 10);

    // DK and the alarm pop-up are plain toggles.
    OpenObjectMenu(m, line->obj.rec, false, kEditionBase);
    EXPECT_FALSE(ChooseMenuFlag(m, tree, *line, MenuItem::Dk));
    EXPECT_FALSE(line->obj.rec.DK);
    EXPECT_FALSE(ChooseMenuFlag(m, tree, *line, MenuItem::AlarmMsgOn));
    EXPECT_TRUE(line->obj.rec.AlarmMsgOn);
}

TEST(SetupMenu, SwitchOffCodeReachesEveryRecordOfTheSameOutput) {
    SetupTree tree;
    tree.reset("Система");
    TreeNode* g1 = tree.addChild(tree.root(), SetupObject{rec(0, 0, 0, 0)}, 4);
    TreeNode* g2 = tree.addChild(tree.root(), SetupObject{rec(0, 0, 0, 0)}, 4);
    // a and b share type and all three numbers but sit in different groups, as when one output is
    // drawn twice; other differs only in Num3.
    TreeNode* a = tree.addChild(g1, SetupObject{rec(7, 1, 2, 3)}, 7);
    TreeNode* b = tree.addChild(g2, SetupObject{rec(7, 1, 2, 3)}, 7);
    TreeNode* other = tree.addChild(g2, SetupObject{rec(7, 1, 2, 4)}, 7);
    MenuState m;
    OpenObjectMenu(m, a->obj.rec, false, kEditionBase);
    // The code is written to the chosen record and to its twin found elsewhere in the tree, so the
    // two places cannot disagree about one output. Output 4 keeps 0.
    ChooseAutoOff(m, tree, *a, 5);  // "5 мин."
    EXPECT_EQ(a->obj.rec.AdamOff, 5);
    EXPECT_EQ(b->obj.rec.AdamOff, 5);
    EXPECT_EQ(other->obj.rec.AdamOff, 0);
    // Opening on the twin ticks code 5 from its own record, which shows the value was stored there
    // and not just in the menu.
    OpenObjectMenu(m, b->obj.rec, false, kEditionBase);
    EXPECT_TRUE(m.autoOff[5].checked);
}

TEST(SetupMenu, CaptionsOfTheDrawnItemsComeFromTheTexts) {
    // A default-made MenuTexts already holds the built-in captions that are expected below.
    MenuTexts t;
    EXPECT_EQ(MenuCaption(MenuItem::Dk, t), "Выполнять команду ДК");
    EXPECT_EQ(MenuCaption(MenuItem::Hodan21, t), "Hodan - Датчик 1 второго фланга");
    // MenuCaption reads the text at each call, so a changed field shows at once, with no menu to
    // open again.
    t.Tordal_pdiCaption = "Quarn";
    EXPECT_EQ(MenuCaption(MenuItem::Tordal, t), "Quarn");
    EXPECT_EQ(MenuCaption(MenuItem::ResetIcon, t), "Сбросить кординаты иконки");
}
