// The plan window's logic tick by tick, on an in-memory board with the areas in this process:
// start-up loading, view-mode rendering, blinking and selection, the edit-mode interpreter, the
// rescale and the mouse reports.
#include "plan/plancontroller.h"
#include "common/areas/planareas.h"
#include "common/areas/serverareas.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "tests/plan/fakeboard.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kavox;
using namespace kavox::areas;
using namespace kavox::plan;
using kavox::testsupport::FakeBoard;
using kavox::testsupport::FakeIcon;

namespace {

// The plan window's world: areas, kavox.ini, board, controller.
struct Plan {
    // Members are built in this order: the folder must exist before ini is formed from its path,
    // and board and ini before the controller that takes them. Destruction runs backwards, so the
    // controller goes first, while its board and areas are still alive.
    testsupport::TempFolder folder{"kavox-plan"};
    std::unique_ptr<TOprosImage> image = std::make_unique<TOprosImage>();
    std::unique_ptr<TOutObj> cfg = std::make_unique<TOutObj>();
    std::unique_ptr<TOutObj> plan = std::make_unique<TOutObj>();
    FakeBoard board;
    std::string ini = folder.path + "/kavox.ini";
    PlanController controller{board, ini};

    Plan() {
        *image = TOprosImage{};
        *cfg = TOutObj{};
        *plan = TOutObj{};
        // Only raw pointers are handed over; the fixture keeps ownership of the three areas. The
        // ticks read and write them directly, so a value stored by a test is seen at the next
        // tick.
        controller.attach(image.get(), cfg.get(), plan.get());
    }

    void writeIni(const std::string& utf8) const {
        // The tests write UTF-8 literals, while the file holds CP1251, so the text is converted
        // before parsing. A failed ASSERT leaves only this helper, not the test that called it.
        IniFile f;
        f.parse(text::toCp1251(utf8));
        ASSERT_TRUE(f.save(ini));
    }
    // Starts in view mode with the objects of the file.
    void startView(const std::string& objects) {
        // Both the file and the server mark must be in place before startUp, which reads the
        // objects once and returns false without a server. The empty plan path means that no
        // picture is loaded.
        writeIni(objects);
        setServerUp(*image, "");
        ASSERT_TRUE(controller.startUp());
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i)
            controller.tick();
    }
    // A missing name fails the test but still yields a shared dummy, so the following lines do not
    // dereference null. The reference is good only until that icon is destroyed.
    FakeIcon& icon(const std::string& name) {
        FakeIcon* i = board.icon(name);
        EXPECT_NE(i, nullptr) << name;
        static FakeIcon none;
        return i ? *i : none;
    }
    // The partner acknowledges a waiting report: its 6 is echoed, then its 0.
    void acknowledge() {
        // Needs a report 4 or 5 waiting in the plan's area. Each code gets its own tick, because
        // the controller sees only the value present when it ticks.
        storeCode(cfg->Command, 6);
        tick();
        EXPECT_EQ(loadCode(plan->Command), 6);
        storeCode(cfg->Command, 0);
        tick();
        EXPECT_EQ(loadCode(plan->Command), 0);
    }
    // Configurator's command: texts, then code.
    void command(int32_t code, const std::string& name, const std::string& status = "", const std::string& path = "",
                 int32_t index = 0, bool visible = true) {
        // The texts go between the begin and end marks and the code is stored last, so whoever
        // sees the new code finds its texts complete. Sending the same code twice in a row has no
        // effect unless a tick sees another code, such as 0, in between.
        beginTextWrite(*cfg);
        writeText(cfg->IconName, name);
        writeText(cfg->StatusText, status);
        writeText(cfg->IconPath, path);
        storeCode(cfg->ImageIndex, index);
        storeFlag(cfg->IconVisible, visible ? 1 : 0);
        endTextWrite(*cfg);
        storeCode(cfg->Command, code);
    }
};

// Gives one object section of kavox.ini; n must run from 1 up to the Count of the [TREE] section.
// Passing extra replaces the default, so it has to repeat IconVisible=1 if the icon is to show.
std::string obj(int n, int type, int num1, int num2, int num3, const std::string& extra = "IconVisible=1\r\n") {
    return "[Obj_" + std::to_string(n) + "]\r\nType=" + std::to_string(type) + "\r\nNum1=" + std::to_string(num1) +
           "\r\nNum2=" + std::to_string(num2) + "\r\nNum3=" + std::to_string(num3) + "\r\n" + extra;
}

// A picture from the built-in list has an empty path and an index; a picture from a file has the
// path and kNoPicture as its index.
PictureRef list(int index) {
    return PictureRef{"", index};
}

// Nine objects leave four icons: objects 1, 2, 6 and 9. Objects 3 to 5 have types without an icon,
// 7 repeats the name of 6, and 8 is not visible.
TEST(PlanController, StartUpInViewModeShowsEveryVisibleObjectOnce) {
    Plan p;
    p.board.files = {"/plans/site.jpg", "/icons/gate.ico"};
    setServerUp(*p.image, "/plans/site.jpg");
    p.writeIni("[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=9\r\n" +
               obj(1, 3, 1, 12, 4, "IconVisible=1\r\nX=100\r\nY=50\r\n") + obj(2, 4, 1, 12, 5) + obj(3, 24, 0, 0, 0) +
               obj(4, 25, 0, 0, 0) + obj(5, 32, 0, 0, 0) +
               obj(6, 1, 5, 0, 3, "IconVisible=1\r\nIcon1Path=/icons/gate.ico\r\nX=7\r\nY=8\r\n") +
               obj(7, 1, 5, 0, 3, "IconVisible=1\r\nX=300\r\nY=300\r\n") + obj(8, 1, 6, 0, 3, "IconVisible=0\r\n") +
               obj(9, 100, 0, 0, 0));
    ASSERT_TRUE(p.controller.startUp());
    EXPECT_EQ(p.board.planPicture, "/plans/site.jpg");
    EXPECT_EQ(p.controller.planFile(), "/plans/site.jpg");
    EXPECT_EQ(p.board.status[2], "/plans/site.jpg");
    // Types 24, 25, 32 have none; the second object of one name adds no icon; IconVisible 0 none.
    EXPECT_EQ(p.board.iconCount(), 4u);
    // With version 2 the name of a block input starts with 33 instead of its type 3, and the three
    // numbers stay as they are.
    const FakeIcon& input = p.icon("img_33_1_12_4");
    EXPECT_EQ(input.left, 100);
    EXPECT_EQ(input.top, 50);
    EXPECT_EQ(input.picture, list(0));
    // Output 5 of a version 2 block belongs to the second group: the name starts with 44 and the
    // number becomes 5 - 3 = 2.
    EXPECT_EQ(p.icon("img_44_1_12_2").picture, list(28));
    EXPECT_EQ(p.icon("img_44_1_12_2").left, 10) << "X and Y default to 10";
    const FakeIcon& gate = p.icon("img_1_5_0_3");
    EXPECT_EQ(gate.picture, (PictureRef{"/icons/gate.ico", kNoPicture}));
    // The first object of a name wins: left is 7 from object 6, not 300 from object 7.
    EXPECT_EQ(gate.left, 7);
    // A type without a picture of its own takes what the template holds: the last list picture.
    EXPECT_EQ(p.icon("img_100_0_0_0").picture, list(28));
    // The model counts from 0: channel 1, block 12 and second-group output 2 are found at indices
    // 0, 11 and 1.
    EXPECT_TRUE(p.controller.model().ulmen()->Channels[0].Blocks[11].OutputsB[1].Present);
}

TEST(PlanController, StartUpWithoutServerLoadsNothingAndClosesAtTheFirstTickWithoutPartner) {
    Plan p;
    p.writeIni("[TREE]\r\nCount=1\r\n" + obj(1, 1, 5, 0, 3));
    // The file is valid and has a visible object, so the missing server mark alone makes the start
    // fail.
    EXPECT_FALSE(p.controller.startUp());
    EXPECT_EQ(p.board.iconCount(), 0u);
    p.tick();
    EXPECT_TRUE(p.board.closed);
    EXPECT_TRUE(p.controller.closed());
}

TEST(PlanController, ClosesWhenTheServerGoesDownButNotInEditMode) {
    Plan p;
    p.startView("");
    p.tick(3);
    EXPECT_FALSE(p.board.closed);
    setServerDown(*p.image);
    // The mode is set before the next tick on purpose: a tick that finds the server down and mode
    // 0 closes the window, as the end of this test shows.
    storeFlag(p.cfg->Mode, 1);
    p.tick(3);
    EXPECT_FALSE(p.board.closed) << "the configurator holds the edit mode";
    EXPECT_EQ(loadFlag(p.plan->Mode), 1) << "the mode is mirrored";
    storeFlag(p.cfg->Mode, 0);
    p.tick();
    EXPECT_TRUE(p.board.closed);
    EXPECT_EQ(loadFlag(p.plan->Mode), 0);
}

TEST(PlanController, MissingConfigurationGivesNoIcons) {
    Plan p;
    // No kavox.ini is written here, so startUp meets a missing file and still succeeds. The plan
    // path is absent from board.files, which makes the controller drop it.
    setServerUp(*p.image, "/plans/none.jpg");
    ASSERT_TRUE(p.controller.startUp());
    EXPECT_EQ(p.board.iconCount(), 0u);
    EXPECT_EQ(p.controller.planFile(), "") << "a picture that names no file is not loaded";
    EXPECT_EQ(p.board.planPicture, "");
}

// Walks one input through norm (code 1, picture 1), alarm (code 10, picture 3) and back. The alarm
// is held in the icon's tag, so the picture does not follow the code back until a reset arrives.
TEST(PlanController, BlockInputAlarmStaysUntilTheReset) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 3, 1, 1, 1));
    FakeIcon& i = p.icon("img_33_1_1_1");
    // Store indices count from 0 while the object's numbers count from 1: input 1 of block 1 on
    // channel 1 is 0, 0, 0.
    storeBlockInput(*p.image, 0, 0, 0, 1);
    p.tick();
    EXPECT_EQ(i.picture, list(1));
    storeBlockInput(*p.image, 0, 0, 0, 10);
    p.tick();
    EXPECT_EQ(i.picture, list(3));
    EXPECT_EQ(i.tag, 1);
    storeBlockInput(*p.image, 0, 0, 0, 1);
    p.tick();
    EXPECT_EQ(i.picture, list(3)) << "back to norm keeps the alarm picture";
    EXPECT_EQ(i.tag, 1);
    // The code already reads 1 and does not change here, so the reset itself must redraw the input
    // from its current code.
    setResetFlag(*p.image, true);
    p.tick();
    EXPECT_EQ(i.picture, list(1));
    EXPECT_EQ(i.tag, 0);
    const int repaints = i.repaints;
    // ResetFlag is still set during these ticks; handling it by its level would repaint the icon
    // every time.
    p.tick(3);
    EXPECT_EQ(i.repaints, repaints) << "a reset once seen is not handled again";
}

TEST(PlanController, AlarmResetOfTheServerClearsStatesAndTheNextNormShows) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 3, 2, 3, 4));
    FakeIcon& i = p.icon("img_33_2_3_4");
    storeBlockInput(*p.image, 1, 2, 3, 21);
    p.tick();
    EXPECT_EQ(i.picture, list(2));
    EXPECT_EQ(i.tag, 1);
    clearStates(*p.image);  // the server's alarm reset: every code 0, ResetFlag 1
    p.tick();
    EXPECT_EQ(i.tag, 0);
    // Code 0 brings no picture of its own, so the reset clears the tag but the old picture 2 stays
    // until a real code arrives.
    EXPECT_EQ(i.picture, list(2));
    storeBlockInput(*p.image, 1, 2, 3, 1);
    p.tick();
    EXPECT_EQ(i.picture, list(1));
    EXPECT_EQ(i.tag, 0);
}

// Differs from a block input: for this line element a reset counts only when it comes with a
// changed state, so an alarm that still stands keeps blinking.
TEST(PlanController, LineElementInNoLinkKeepsBlinkingThroughAReset) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 1, 5, 2, 3));
    FakeIcon& i = p.icon("img_1_5_2_3");
    // Object numbers 5, 2, 3 are address, line and element. The line is used as it is, address and
    // element less 1, which gives 2, 4, 2 in the order of the call.
    storeLineState(*p.image, 2, 4, 2, 10);
    p.tick();
    EXPECT_EQ(i.picture, list(8));
    EXPECT_EQ(i.tag, 1);
    setResetFlag(*p.image, true);
    p.tick(2);
    EXPECT_EQ(i.tag, 1) << "an unchanged state is not handled by the reset";
    setResetFlag(*p.image, false);
    // The norm arrives while the flag is down, so it is noted but not shown: picture 8 and tag 1
    // hold.
    storeLineState(*p.image, 2, 4, 2, 1);
    p.tick(3);
    EXPECT_EQ(i.picture, list(8)) << "the alarm picture stays until the next reset";
    EXPECT_EQ(i.tag, 1);
    // The flag was lowered and seen low for three ticks, so raising it is a new reset. With the
    // norm now stored it brings picture 6 and ends the blinking.
    setResetFlag(*p.image, true);
    p.tick();
    EXPECT_EQ(i.picture, list(6));
    EXPECT_EQ(i.tag, 0);
}

// Code 136 overrides the held alarm without any reset, for block inputs and line elements alike;
// each kind has its own picture for it, 0 and 5.
TEST(PlanController, NotUnderControlStopsBlinkingAtOnce) {
    Plan p;
    p.startView("[TREE]\r\nCount=2\r\n" + obj(1, 3, 1, 1, 1) + obj(2, 1, 1, 0, 1));
    storeBlockInput(*p.image, 0, 0, 0, 10);
    storeLineState(*p.image, 0, 0, 0, 21);
    p.tick();
    EXPECT_EQ(p.icon("img_33_1_1_1").tag, 1);
    EXPECT_EQ(p.icon("img_1_1_0_1").tag, 1);
    storeBlockInput(*p.image, 0, 0, 0, 136);
    storeLineState(*p.image, 0, 0, 0, 136);
    p.tick();
    EXPECT_EQ(p.icon("img_33_1_1_1").picture, list(0));
    EXPECT_EQ(p.icon("img_33_1_1_1").tag, 0);
    EXPECT_EQ(p.icon("img_1_1_0_1").picture, list(5));
    EXPECT_EQ(p.icon("img_1_1_0_1").tag, 0);
}

TEST(PlanController, IconNamesOfTheViewMode) {
    Plan p;
    // Version 2 block lines; a type-29 unit with its section 2; an IP block input with its guard.
    p.startView("[TREE]\r\nCount=5\r\n" + obj(1, 4, 2, 5, 4) + obj(2, 29, 7, 0, 9) + obj(3, 30, 7, 200, 9) +
                obj(4, 11, 255, 1, 3, "IconVisible=1\r\nTordal=1\r\n") + obj(5, 12, 255, 1, 3));
    // Channel 2, block 5, output 4 is stored at 1, 4, 3, although the icon's name counts it as
    // output 1 of the second group (4 - 3).
    storeBlockOutput(*p.image, 1, 4, 3, 10);  // output 4: the second group's first
    // The line is the object's third number less 1, 9 - 1 = 8, and section 2 is index 1.
    storeSectionState(*p.image, 8, 1, 21);
    storeLineState(*p.image, 2, 100, 8, 100);  // guard of input 1 (the type-12 object 1)
    storeLineState(*p.image, 2, 100, 0, 1);
    p.tick();
    EXPECT_EQ(p.icon("img_44_2_5_1").picture, list(31));
    EXPECT_EQ(p.icon("img_30_7_200_9").picture, list(40)) << "section 2 reads SectionStates[line][1]";
    EXPECT_EQ(p.icon("img_11_255_1_3").picture, list(34)) << "protection device, guard off: slot 3";
    EXPECT_EQ(p.icon("img_12_255_1_3").picture, list(30)) << "output off: slot 2";
}

// Version 1 keeps types 3 and 4 and the plain output number in the names: output 5 is img_4_1_1_5,
// where version 2 gives img_44_1_1_2. The other tests leave out [ULMEN] and get the version 2
// names.
TEST(PlanController, BlockLineVersionOneNamesOutputsByTheirOwnNumber) {
    Plan p;
    p.startView("[ULMEN]\r\nVersion=1\r\n[TREE]\r\nCount=3\r\n" + obj(1, 4, 1, 1, 2) + obj(2, 4, 1, 1, 5) +
                obj(3, 3, 1, 1, 2));
    storeBlockOutput(*p.image, 0, 0, 1, 10);
    storeBlockOutput(*p.image, 0, 0, 4, 2);
    storeBlockInput(*p.image, 0, 0, 1, 1);
    p.tick();
    EXPECT_EQ(p.icon("img_4_1_1_2").picture, list(31));
    EXPECT_EQ(p.icon("img_4_1_1_5").picture, list(30));
    EXPECT_EQ(p.icon("img_3_1_1_2").picture, list(1));
}

TEST(PlanController, SlotFilesWinOverListPicturesWhileTheyExist) {
    Plan p;
    p.board.files = {"/i/1.ico", "/i/2.ico"};
    // Icon2Path names a file that exists and Icon3Path one that does not. Code 1 selects slot 2,
    // so the file is shown instead of list picture 6.
    p.startView("[TREE]\r\nCount=1\r\n" +
                obj(1, 1, 1, 0, 1, "IconVisible=1\r\nIcon2Path=/i/2.ico\r\nIcon3Path=/i/3.ico\r\n"));
    FakeIcon& i = p.icon("img_1_1_0_1");
    storeLineState(*p.image, 0, 0, 0, 1);
    p.tick();
    EXPECT_EQ(i.picture, (PictureRef{"/i/2.ico", kNoPicture}));
    p.board.files.erase("/i/2.ico");
    // The code has to change for the picture to be chosen again. Existence is asked at that moment
    // rather than remembered from the load, so the erased file gives way to the list.
    storeLineState(*p.image, 0, 0, 0, 101);
    p.tick();
    EXPECT_EQ(i.picture, list(6)) << "a file gone at the change gives the list picture";
}

// The blink step falls on ticks 4, 9 and 14: hidden, shown, hidden. The ticks between them leave
// the visibility alone.
TEST(PlanController, BlinkingEveryFifthTick) {
    Plan p;
    p.startView("[TREE]\r\nCount=2\r\n" + obj(1, 1, 1, 0, 1) + obj(2, 1, 2, 0, 1));
    storeLineState(*p.image, 0, 0, 0, 10);
    FakeIcon& blinking = p.icon("img_1_1_0_1");
    FakeIcon& quiet = p.icon("img_1_2_0_1");
    // Hidden by hand to show that the blink step also makes every icon that is not blinking
    // visible again, so one that stopped in the hidden phase comes back.
    quiet.visible = false;
    p.tick(3);
    EXPECT_TRUE(blinking.visible);
    EXPECT_FALSE(quiet.visible);
    p.tick();  // the fourth view-mode tick: blink step, phase false
    EXPECT_FALSE(blinking.visible);
    EXPECT_TRUE(quiet.visible);
    p.tick(4);
    EXPECT_FALSE(blinking.visible);
    p.tick();
    EXPECT_TRUE(blinking.visible);
    p.tick(5);
    EXPECT_FALSE(blinking.visible);
}

TEST(PlanController, ServerSelectionAndClickHandshake) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 1, 1, 0, 1, "IconVisible=1\r\nX=50\r\nY=60\r\n"));
    writeTreeClick(*p.cfg, "img_1_1_0_1", true, "Датчик 1 (Норма)");
    p.tick();
    EXPECT_EQ(loadCode(p.plan->Command), 1);
    EXPECT_TRUE(p.board.frameShown);
    // The frame sits 3 pixels outside the icon on the left and top: 50 - 3 = 47 and 60 - 3 = 57.
    EXPECT_EQ(p.board.frameLeft, 47);
    EXPECT_EQ(p.board.frameTop, 57);
    EXPECT_EQ(p.board.front, "img_1_1_0_1");
    EXPECT_EQ(p.board.status[0], "Датчик 1 (Норма)");
    // A selection of an object without icon hides the frame.
    storeCode(p.cfg->Command, 0);
    // The 0 must be seen by a tick of its own; otherwise the next selection, again code 1, would
    // look like the command already echoed.
    p.tick();
    writeTreeClick(*p.cfg, "img_9_9_9_9", true, "Другой");
    p.tick();
    EXPECT_FALSE(p.board.frameShown);
    EXPECT_EQ(p.board.status[0], "Другой");
    storeCode(p.cfg->Command, 0);
    p.tick();
    // A click: report 4; while it waits no new command is carried out; 6 is echoed.
    FakeIcon& i = p.icon("img_1_1_0_1");
    // The report is written by the mouse call itself, without a tick, and stays until the partner
    // answers with 6.
    p.controller.mouseDown(&i, true, 5, 5);
    EXPECT_EQ(loadCode(p.plan->Command), 4);
    EXPECT_EQ(readText(p.plan->IconName), "img_1_1_0_1");
    p.controller.mouseMove(&i, 30, 30);
    EXPECT_EQ(i.left, 50) << "no dragging in view mode";
    p.controller.mouseUp(&i);
    EXPECT_EQ(loadCode(p.plan->Command), 4) << "no report 5 in view mode";
    // This command is overwritten by the 6 of acknowledge and is never carried out: the plan's
    // code stays 4 for both ticks.
    writeTreeClick(*p.cfg, "img_1_1_0_1", true, "Выбран");
    p.tick(2);
    EXPECT_EQ(loadCode(p.plan->Command), 4) << "a waiting report holds new commands";
    p.acknowledge();
}

// The frame marks the selected object until another object is selected: neither the release of
// the button nor the handshake codes that follow a click or a selection (6, 0) hide it.
TEST(PlanController, TheFrameStaysOnTheSelectedIconUntilAnotherObjectIsSelected) {
    Plan p;
    p.startView("[TREE]\r\nCount=2\r\n" + obj(1, 1, 1, 0, 1, "IconVisible=1\r\nX=50\r\nY=60\r\n") +
                obj(2, 1, 2, 0, 1, "IconVisible=1\r\nX=200\r\nY=100\r\n"));
    FakeIcon& first = p.icon("img_1_1_0_1");
    // The click shows the frame at once, before the server has answered or any tick has run.
    p.controller.mouseDown(&first, true, 5, 5);
    p.controller.mouseUp(&first);
    EXPECT_TRUE(p.board.frameShown);
    // The server selects the clicked object in its tree and acknowledges: 6, then 0.
    p.acknowledge();
    // The partner's code is 0 during these ticks; a 0 ends the handshake and must not be taken as
    // an empty selection.
    p.tick(3);
    EXPECT_TRUE(p.board.frameShown) << "hidden by the handshake";
    EXPECT_EQ(p.board.frameLeft, 47);
    EXPECT_EQ(p.board.frameTop, 57);
    // The operator selects the other object in the server's tree: the frame moves to its icon and
    // stays there after the server's 0.
    writeTreeClick(*p.cfg, "img_1_2_0_1", true, "Датчик 2");
    p.tick();
    storeCode(p.cfg->Command, 0);
    p.tick(3);
    EXPECT_TRUE(p.board.frameShown);
    // The frame follows the new icon at the usual 3 pixel margin: 200 - 3 and 100 - 3.
    EXPECT_EQ(p.board.frameLeft, 197);
    EXPECT_EQ(p.board.frameTop, 97);
    // An object without an icon on the plan: the frame goes.
    writeTreeClick(*p.cfg, "img_9_9_9_9", true, "Другой");
    p.tick();
    EXPECT_FALSE(p.board.frameShown);
}

TEST(PlanController, ARightButtonReportsNothing) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 1, 1, 0, 1));
    // The second argument says whether it is the left button; with false the command code stays at
    // 0.
    p.controller.mouseDown(&p.icon("img_1_1_0_1"), false, 1, 1);
    EXPECT_EQ(loadCode(p.plan->Command), 0);
}

TEST(PlanController, EditModeAddUpdateMoveRemove) {
    Plan p;
    p.board.files = {"/i/a.ico", "/i/b.ico"};
    // Neither a server nor a startUp is needed: in edit mode the attached areas are enough, and
    // icons come only from commands.
    storeFlag(p.cfg->Mode, 1);
    p.command(2, "img_1_5_0_3", "Добавлен", "/i/a.ico");
    p.tick();
    EXPECT_EQ(loadCode(p.plan->Command), 2);
    FakeIcon& i = p.icon("img_1_5_0_3");
    EXPECT_EQ(i.left, 20);
    EXPECT_EQ(i.top, 20);
    EXPECT_EQ(i.picture, (PictureRef{"/i/a.ico", kNoPicture}));
    EXPECT_TRUE(p.board.frameShown);
    EXPECT_EQ(p.board.frameLeft, 17);
    EXPECT_EQ(p.board.status[0], "Добавлен");
    // The code 2 still stands in the configurator's area. The controller compares it with its own
    // echo and does nothing while the two are equal.
    p.tick(2);
    EXPECT_EQ(p.board.createdCount, 1) << "an echoed command is not repeated";
    // Code 2 again (through 0) with another picture: only the picture changes.
    storeCode(p.cfg->Command, 0);
    p.tick();
    // Moved away from 20, 20 so that an update which also reset the position would be noticed.
    p.board.moveIcon(&i, 200, 100);
    p.command(2, "img_1_5_0_3", "", "/i/b.ico");
    p.tick();
    EXPECT_EQ(p.board.createdCount, 1);
    EXPECT_EQ(i.picture, (PictureRef{"/i/b.ico", kNoPicture}));
    EXPECT_EQ(i.left, 200);
    // Command 1 in edit mode with a list picture out of range gives picture 0.
    p.command(1, "img_3_1_1_1", "", "/i/none.ico", 75);
    p.tick();
    EXPECT_EQ(p.icon("img_3_1_1_1").picture, list(0));
    // Not visible: only the frame goes.
    p.command(2, "img_3_1_1_2", "", "", 4, false);
    p.tick();
    EXPECT_EQ(p.board.icon("img_3_1_1_2"), nullptr);
    EXPECT_FALSE(p.board.frameShown);
    // 8 moves to 20, 20 with the frame.
    p.command(8, "img_1_5_0_3");
    p.tick();
    EXPECT_EQ(i.left, 20);
    EXPECT_EQ(i.top, 20);
    EXPECT_TRUE(p.board.frameShown);
    // 3 removes it and hides the frame; for a name that is no icon it removes nothing.
    p.command(3, "img_1_5_0_3");
    p.tick();
    EXPECT_EQ(p.board.icon("img_1_5_0_3"), nullptr);
    EXPECT_FALSE(p.board.frameShown);
    EXPECT_EQ(loadCode(p.plan->Command), 3);
    // An unknown name is still echoed, which lets the partner go on; the one icon left is
    // img_3_1_1_1.
    p.command(8, "img_7_7_7_7");
    p.tick();
    EXPECT_EQ(loadCode(p.plan->Command), 8);
    EXPECT_EQ(p.board.iconCount(), 1u);
    // Edit mode neither renders states nor blinks.
    storeLineState(*p.image, 0, 0, 0, 10);
    // In view mode ten ticks would include two blink steps, at ticks 4 and 9.
    p.tick(10);
    EXPECT_TRUE(p.icon("img_3_1_1_1").visible);
}

TEST(PlanController, RemovalSeriesRemovesOneNamePerTick) {
    Plan p;
    storeFlag(p.cfg->Mode, 1);
    // The first name is the beginning of the second, so removal must compare whole names: taking
    // out ..._15 has to leave ..._1 in place.
    for (const char* name : {"img_3_1_1_1", "img_3_1_1_15", "img_3_1_1_5"})
        p.board.createIcon(name, 40, 40, list(0));
    p.command(7, "img_3_1_1_15");
    p.tick();
    EXPECT_EQ(loadCode(p.plan->Command), 7) << "echoed first";
    EXPECT_NE(p.board.icon("img_3_1_1_15"), nullptr) << "removed at the following tick";
    p.tick();
    EXPECT_EQ(p.board.icon("img_3_1_1_15"), nullptr);
    // Code 7 stands for the whole series and is not sent again; only the name changes, and each
    // tick removes the icon whose name it finds.
    beginTextWrite(*p.cfg);
    writeText(p.cfg->IconName, "img_3_1_1_5");
    endTextWrite(*p.cfg);
    p.tick();
    EXPECT_EQ(p.board.icon("img_3_1_1_5"), nullptr);
    EXPECT_NE(p.board.icon("img_3_1_1_1"), nullptr);
    // A name caught while its writer is at work is left for the next tick.
    beginTextWrite(*p.cfg);
    writeText(p.cfg->IconName, "img_3_1_1_1");
    p.tick();
    EXPECT_NE(p.board.icon("img_3_1_1_1"), nullptr);
    endTextWrite(*p.cfg);
    p.tick();
    EXPECT_EQ(p.board.icon("img_3_1_1_1"), nullptr);
}

// The value asks for a phase rather than counting: 1 clears the plan, 2 loads it from kavox.ini.
// Each is echoed and carried out once.
TEST(PlanController, ReloadCounterClearsAndReloads) {
    Plan p;
    p.writeIni("[TREE]\r\nCount=1\r\n" + obj(1, 1, 1, 0, 1, "IconVisible=1\r\nX=70\r\nY=80\r\n"));
    storeFlag(p.cfg->Mode, 1);
    // Put on the board directly and absent from the file, so its disappearance can only come from
    // the clearing.
    p.board.createIcon("img_2_2_2_2", 1, 1, list(0));
    p.tick();
    EXPECT_EQ(p.board.iconCount(), 1u) << "0 asks nothing";
    storeCode(p.cfg->ReloadCounter, 1);
    p.tick();
    EXPECT_EQ(p.board.iconCount(), 0u);
    EXPECT_EQ(loadCode(p.plan->ReloadCounter), 1);
    storeCode(p.cfg->ReloadCounter, 2);
    p.tick();
    ASSERT_EQ(p.board.iconCount(), 1u);
    EXPECT_EQ(p.icon("img_1_1_0_1").left, 70);
    EXPECT_EQ(loadCode(p.plan->ReloadCounter), 2);
    // Two creations so far, the one by hand and the one loaded; the single destruction at the end
    // shows that the loaded icon was never cleared.
    const int created = p.board.createdCount;
    p.tick(3);
    EXPECT_EQ(p.board.createdCount, created) << "left alone while the value stays 2";
    EXPECT_EQ(p.board.destroyedCount, 1);
}

TEST(PlanController, EditModePlanPicture) {
    Plan p;
    storeFlag(p.cfg->Mode, 1);
    p.board.files = {"/plans/a.jpg"};
    beginTextWrite(*p.cfg);
    writeText(p.cfg->PlanPath, "/plans/none.jpg");
    endTextWrite(*p.cfg);
    p.tick();
    EXPECT_EQ(p.board.planPicture, "");
    beginTextWrite(*p.cfg);
    writeText(p.cfg->PlanPath, "/plans/a.jpg");
    endTextWrite(*p.cfg);
    p.tick();
    EXPECT_EQ(p.board.planPicture, "/plans/a.jpg");
    EXPECT_EQ(p.board.status[2], "/plans/a.jpg");
    EXPECT_EQ(p.board.status[1], "План: 800x600");
    // Empties only the fake's record, not what the controller remembers, so a second load of the
    // same path would show up here.
    p.board.planPicture.clear();
    p.tick();
    EXPECT_EQ(p.board.planPicture, "") << "loaded once";
    // A reload with 2 empties the plan file, so the picture is loaded anew.
    storeCode(p.cfg->ReloadCounter, 2);
    // One tick does both: the reload forgets the plan file, then the unchanged path in the
    // configurator's area counts as new.
    p.tick();
    EXPECT_EQ(p.board.planPicture, "/plans/a.jpg");
}

TEST(PlanController, DragInEditModeStopsAtThePanelEdgesAndReportsFive) {
    Plan p;
    storeFlag(p.cfg->Mode, 1);
    p.tick();  // mirrors the mode
    FakeIcon* i = static_cast<FakeIcon*>(p.board.createIcon("img_1_1_0_1", 700, 500, list(5)));
    // The point 10, 12 is where the icon is gripped. Each move shifts it by the pointer's distance
    // from that point: left + x - 10, top + y - 12.
    p.controller.mouseDown(i, true, 10, 12);
    EXPECT_EQ(loadCode(p.plan->Command), 4);
    EXPECT_TRUE(p.board.frameShown);
    // 700 + 200 - 10 = 890 would leave the panel, so the icon stops at 800 - 32 = 768.
    p.controller.mouseMove(i, 200, 12);  // far beyond the right edge
    EXPECT_EQ(i->left, 800 - 32);
    EXPECT_EQ(p.board.frameLeft, 800 - 32 - 3) << "the frame follows";
    // Only the vertical part moves: 500 + 300 - 12 = 788 is cut to 600 - 32 = 568.
    p.controller.mouseMove(i, 10, 300);
    EXPECT_EQ(i->top, 600 - 32);
    p.controller.mouseMove(i, -2000, -2000);
    EXPECT_EQ(i->left, 0);
    EXPECT_EQ(i->top, 0);
    // From the corner 0, 0 this gives 60 - 10 = 50 and 42 - 12 = 30, the position the release
    // reports.
    p.controller.mouseMove(i, 60, 42);
    // Report 5 replaces the report 4 of the press, which was never acknowledged; the partner has
    // to answer only the last one.
    p.controller.mouseUp(i);
    EXPECT_EQ(loadCode(p.plan->Command), 5);
    EXPECT_EQ(loadCode(p.plan->X), 50);
    EXPECT_EQ(loadCode(p.plan->Y), 30);
    EXPECT_EQ(readText(p.plan->IconName), "img_1_1_0_1");
    p.controller.mouseMove(i, 100, 100);
    EXPECT_EQ(i->left, 50) << "released: no more dragging";
    p.acknowledge();
}

TEST(PlanController, ResizeMovesIconsProportionallyAtTheNextTick) {
    Plan p;
    p.startView("[TREE]\r\nCount=1\r\n" + obj(1, 1, 1, 0, 1, "IconVisible=1\r\nX=100\r\nY=99\r\n"));
    // The resize call carries the size as arguments, while the board answers panelSize from these
    // members, so a test has to keep the two equal.
    p.board.panelWidth = 800;
    p.board.panelHeight = 600;
    p.controller.panelResized(800, 600);  // the first resize only takes the size
    p.tick();
    EXPECT_EQ(p.icon("img_1_1_0_1").left, 100);
    p.board.panelWidth = 1200;
    p.board.panelHeight = 700;
    p.controller.panelResized(1200, 700);
    EXPECT_EQ(p.board.status[1], "План: 1200x700");
    EXPECT_EQ(p.icon("img_1_1_0_1").left, 100) << "moved by the tick, not the resize";
    // Scaled by new over old size: 100 x 1200 / 800 = 150 across, 99 x 700 / 600 = 115.5 down.
    p.tick();
    EXPECT_EQ(p.icon("img_1_1_0_1").left, 150);
    EXPECT_EQ(p.icon("img_1_1_0_1").top, 115) << "99 x 7/6 = 115.5, cut toward zero";
    // The pending rescale is used up by the tick before; applied again it would give 225.
    p.tick();
    EXPECT_EQ(p.icon("img_1_1_0_1").left, 150) << "once per resize";
}

}  // namespace
