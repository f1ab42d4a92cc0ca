// wardmap's window in the test process (offscreen), with the test partner in the same process:
// the view-mode start (fixed size, plan picture, icons, caption, status bar), the layout file,
// the failure to have the areas, and a close that saves the layout.
#include "common/inifile.h"
#include "common/prompt.h"
#include "plan/ui/mainform.h"
#include "tests/plan/planpartner.h"
#include "tests/plan/planscreen.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace kavox;
using kavox::testsupport::PlanPartner;

namespace {

// Each test gets its own home folder, runtime folder and scripted prompt. The form runs in this
// process, so a message box it asks for lands in prompt_ and can be checked.
class WardmapWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "test_wardmap_window";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A process can hold only one QApplication, so a second suite would reuse it. The platform
        // must be set before this constructor reads it.
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override { SetPrompt(&prompt_); }
    // prompt_ is destroyed after TearDown, so the global pointer is taken back first.
    void TearDown() override { SetPrompt(nullptr); }

    void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    QString status(plan::TMainForm& form, int panel) {
        const auto* label = form.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(panel));
        return label ? label->text() : QStringLiteral("<none>");
    }

    testsupport::HomeFolder home_{"kavox-map-home"};
    testsupport::RuntimeFolder runtime_{"kavox-map-rt"};
    ScriptedPrompt prompt_;
};

TEST_F(WardmapWindow, ViewModeStartShowsThePlanWithItsIconsInAFixedWindow) {
    PlanPartner partner;
    const std::string picture = home_.path + "/plan.png";
    ASSERT_TRUE(testsupport::writePlanPicture(picture, QColor(200, 220, 200), 900, 650));
    partner.serverUp(picture);
    // The first object's icon is looked up below as img_1_5_0_3: Type 1, Num1 5, Num2 0, Num3 3.
    // The second also asks for an icon, but its type rules it out.
    writeFile(
        home_.path + "/kavox.ini",
        "[TREE]\r\nCount=2\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum2=0\r\nNum3=3\r\nIconVisible=1\r\nX=100\r\nY=50\r\n"
        "[Obj_2]\r\nType=24\r\nIconVisible=1\r\n");
    testsupport::writeMapLayout(home_.path);

    plan::TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("План - r.12.11.2019"));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size with the server up";
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QWidget* panel = form.findChild<QWidget*>(QStringLiteral("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(panel->width(), 900) << "never smaller than the plan picture";
    EXPECT_GE(panel->height(), 650);
    EXPECT_EQ(status(form, 2).toStdString(), picture);
    // The caption is built from the panel's real size, which may exceed the picture's 900x650.
    EXPECT_EQ(status(form, 1), QStringLiteral("План: %1x%2").arg(panel->width()).arg(panel->height()));
    ASSERT_NE(form.findIcon("img_1_5_0_3"), nullptr);
    EXPECT_EQ(form.iconPos(form.findIcon("img_1_5_0_3")), (std::pair<int, int>{100, 50}));
    EXPECT_EQ(form.icons().size(), 1u) << "type 24 never has an icon";
    EXPECT_TRUE(prompt_.asked().empty());
}

TEST_F(WardmapWindow, WithoutLayoutFileTheWindowIsMaximisedAndTheCloseWritesTheLayout) {
    PlanPartner partner;
    partner.setMode(true);
    {
        // The block destroys the form before the layout is read, so the file must be complete by
        // then.
        plan::TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        EXPECT_NE(form.minimumSize(), form.maximumSize()) << "edit mode: resizable";
        form.show();
        QApplication::processEvents();
        form.close();
    }
    IniFile layout;
    ASSERT_TRUE(layout.load(home_.path + "/wardmap.ini"));
    // Only presence is checked here, because a left or top of 0 is a valid position. The width
    // must be above 0, and the default of 0 makes an unreadable value fail.
    for (const char* key : {"MainFormLeft", "MainFormTop", "MainFormWidth", "MainFormHeight"})
        EXPECT_TRUE(layout.valueExists("MAINFORM", key)) << key;
    EXPECT_GT(layout.readInteger("MAINFORM", "MainFormWidth", 0), 0);
}

TEST_F(WardmapWindow, LayoutFileIsAppliedInItsOrder) {
    PlanPartner partner;
    partner.setMode(true);
    // The four numbers all differ, so a swapped pair would show. The form is never shown, so
    // position and size are those FormCreate left.
    writeFile(home_.path + "/wardmap.ini",
              "[MAINFORM]\r\nMainFormLeft=30\r\nMainFormTop=40\r\nMainFormWidth=1000\r\nMainFormHeight=700\r\n");
    plan::TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(1000, 700));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

// Creating a folder below a regular file fails even for root, which a test based on permissions
// could not rely on.
TEST_F(WardmapWindow, AreasThatCannotBeHadEndTheStartWithItsBox) {
    // The runtime folder lies below a regular file, so no area can be made.
    writeFile(runtime_.path + "/file", "x");
    ::setenv("KAVOX_RUNTIME_DIR", (runtime_.path + "/file/run").c_str(), 1);
    // The answer is scripted before FormCreate, which asks during the start. No pending entry
    // afterwards proves that the box really came up.
    prompt_.expect("Ошибка выделения памяти!", PromptButton::Ok, "Ошибка");
    plan::TMainForm form;
    EXPECT_FALSE(form.FormCreate());
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_TRUE(prompt_.failures().empty());
}

}  // namespace
