// The configurator (offscreen, in this process) with the built wardmap in edit mode beside it on
// a private Xvfb display: an opened configuration shows its icons; a click on the plan selects the
// node; a drag sets its X and Y; deleting a group sends its removal series and the plan drops the
// group's icons; each exchange ends with both codes back at 0. Screenshots stay in the build
// folder (screenshots/).
#include "common/areas/areas.h"
#include "common/inifile.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "setup/ui/mainform.h"
#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using namespace kavox;
using kavox::setup::SetupObject;
using kavox::setup::TMainForm;
using kavox::setup::TreeNode;
using kavox::testsupport::pixelIs;

namespace {

constexpr auto kWait = 15s;
const QColor kPlanColor(235, 240, 225);

bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = kWait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TreeNode* put(TMainForm& form, TreeNode* parent, int type, int n1, int n2, int n3, const char* name, int x, int y) {
    SetupObject o;
    o.rec.Type = type;
    o.rec.Num1 = n1;
    o.rec.Num2 = n2;
    o.rec.Num3 = n3;
    o.rec.Name = name;
    o.rec.IconVisible = true;
    o.rec.X = x;
    o.rec.Y = y;
    return form.document().tree.addChild(parent, std::move(o), 7);
}

}  // namespace

TEST(WardsetupWardmap, ClicksDragsAndAGroupsRemovalSeriesBetweenTheTwoPrograms) {
    static int argc = 1;
    static char name[] = "test_wardsetup_wardmap";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);

    testsupport::ProgramSandbox box("kavox-setup-map");
    testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    ::setenv("KAVOX_HOME", box.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);
    testsupport::writeMapLayout(box.home);
    ASSERT_TRUE(testsupport::writePlanPicture(box.home + "/plan.png", kPlanColor, 640, 480));
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    RecordingProcessLauncher launcher;
    SetProcessLauncher(&launcher);

    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.show();

    // A saved configuration with the plan in use: a group with two Ulmen-M sensors, a relay output.
    TreeNode* root = form.document().tree.root();
    TreeNode* group = put(form, root, 0, 0, 0, 0, "Север", 40, 40);
    group->obj.rec.IconVisible = false;
    put(form, group, 3, 1, 1, 1, "Датчик 1", 100, 100);
    put(form, group, 3, 1, 1, 2, "Датчик 2", 200, 100);
    put(form, root, 7, 12, 3, 0, "Реле", 300, 100);
    form.document().cfg.setInteger("PARAMS", "PlanType", 0);
    form.document().cfg.value("PARAMS", "PlanPath") = box.home + "/plan.png";
    form.chooseFile = [&](bool, const std::string&) { return box.home + "/kavox.ini"; };
    ASSERT_TRUE(form.FileSaveItemClick());

    // Open: edit mode on, wardmap asked for (this test starts it, on the private display).
    ASSERT_TRUE(form.FileOpenItemClick());
    ASSERT_EQ(form.cfgMap()->Mode, 1);
    ASSERT_EQ(form.cfgMap()->ReloadCounter, 2);
    ASSERT_EQ(launcher.starts.size(), 1u);
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const pid_t map = box.start(testsupport::builtProgram("wardmap"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_GT(map, 0);
    for (int left : {100, 200})
        ASSERT_TRUE(serveUntil([&] { return testsupport::waitPicture(x, left, 100, 0, 50ms); })) << box.output();
    ASSERT_TRUE(serveUntil([&] { return testsupport::waitPicture(x, 300, 100, 28, 50ms); })) << box.output();
    const auto& cfg = *form.cfgMap();
    SharedArea planArea;
    ASSERT_TRUE(planArea.open(areas::kPlanAreaName, areas::kMailboxAreaBytes));
    const auto& plan = *static_cast<const areas::TOutObj*>(planArea.data());
    auto idle = [&] { return areas::loadCode(cfg.Command) == 0 && areas::loadCode(plan.Command) == 0; };
    ASSERT_TRUE(serveUntil(idle));

    // A click on the second sensor's icon selects its node.
    ASSERT_TRUE(x.click(216, 116));
    ASSERT_TRUE(serveUntil([&] { return form.document().tree.selected()->obj.rec.Name == "Датчик 2"; }));
    EXPECT_EQ(form.document().tree.selected()->obj.rec.X, 200);
    ASSERT_TRUE(serveUntil(idle)) << "the handshake returns to 0/0";

    // A drag of the relay's icon selects it and sets its X and Y.
    ASSERT_TRUE(x.drag(316, 116, 416, 216));
    ASSERT_TRUE(serveUntil([&] { return form.document().tree.selected()->obj.rec.Name == "Реле"; }));
    ASSERT_TRUE(serveUntil([&] { return form.document().tree.selected()->obj.rec.X == 400; }));
    EXPECT_EQ(form.document().tree.selected()->obj.rec.Y, 200);
    ASSERT_TRUE(serveUntil(idle));
    testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, "wardsetup_wardmap_before_delete.png");

    // Deleting the group: two reports 7 (one per sensor), then 3; the plan drops both icons and
    // keeps the relay's.
    TreeNode* g = form.document().tree.find([](const TreeNode& n) { return n.obj.rec.Name == "Север"; });
    ASSERT_NE(g, nullptr);
    form.selectNode(g);
    ASSERT_TRUE(serveUntil(idle));
    form.BitBtn2Click();
    EXPECT_EQ(form.document().tree.count(), 2);
    EXPECT_TRUE(form.CfgTimer->isActive()) << "the timer runs again after the series";
    for (int left : {100, 200})
        EXPECT_TRUE(serveUntil([&] { return pixelIs(x.grab(), left + 16, 101, kPlanColor); })) << left;
    QImage shot;
    EXPECT_TRUE(serveUntil([&] { return testsupport::waitPicture(x, 400, 200, 28, 50ms, &shot); }));
    testsupport::keepScreenshot(shot, KAVOX_TEST_ARTIFACT_DIR, "wardsetup_wardmap_after_delete.png");
    EXPECT_TRUE(serveUntil(idle)) << "the handshake returns to 0/0";

    // The configurator closes: edit mode off, and wardmap closes with the server not running.
    form.close();
    EXPECT_EQ(box.waitExit(map), 0) << box.output();
    EXPECT_TRUE(prompt.failures().empty());
    SetPrompt(nullptr);
    SetProcessLauncher(nullptr);
}
