// The configurator's window on a private Xvfb display with a complex opened: the screenshot is
// kept in the build folder (screenshots/wardsetup_complex.png), and what it shows is checked on
// the widgets (tree, description line, panel of the selected kind); then the object menu and the
// plan icon dialog of a block-line input (wardsetup_menu.png, wardsetup_icondlg.png), and each page
// of the settings area (wardsetup_settings_<n>.png); then every page of every edition
// (wardsetup_<edition>_<n>.png).
#include "common/prompt.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/mainform.h"
#include "tests/plan/planscreen.h"
#include "tests/plan/xdisplay.h"
#include "tests/setup/typing.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using namespace kavox;
using kavox::setup::TMainForm;
using kavox::setup::TreeNode;

namespace {

// The program folder and runtime folder of a sandbox for the window about to be made.
void useSandbox(const testsupport::ProgramSandbox& box) {
    ::setenv("KAVOX_HOME", box.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);
}

// Windows of this process go to display x.
std::unique_ptr<QApplication> applicationOn(const testsupport::XDisplay& x) {
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "test_wardsetup_screen";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// Serves the window for d.
void pump(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
}

// Every settings page the window offers: laid out within the window (nothing squeezed below its
// minimum), its screenshot kept as <prefix><page>.png.
void checkPages(TMainForm& form, const testsupport::XDisplay& x, const std::string& prefix) {
    for (int i = 0; i < form.SettingsPages->count(); ++i) {
        if (!form.SettingsPages->isTabVisible(i)) continue;
        form.SettingsPages->setCurrentIndex(i);
        pump(300ms);
        const QWidget* page = form.SettingsPages->currentWidget();
        SCOPED_TRACE(form.SettingsPages->tabText(i).toStdString());
        EXPECT_LE(page->minimumSizeHint().height(), page->height());
        EXPECT_LE(page->minimumSizeHint().width(), page->width());
        testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, prefix + std::to_string(i) + ".png");
    }
}

}  // namespace

TEST(WardsetupScreen, ConfiguratorWithAnOpenedComplex) {
    testsupport::ProgramSandbox box("kavox-setup-screen");
    testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    useSandbox(box);
    const auto app = applicationOn(x);
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    std::ofstream(box.home + "/kavox.ini", std::ios::binary)
        << "[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=7\r\n"
           "[Obj_1]\r\nType=0\r\nLevel=1\r\nName=\xCF\xE5\xF0\xE8\xEC\xE5\xF2\xF0\r\n"
           "[Obj_2]\r\nType=3\r\nNum1=1\r\nNum2=2\r\nNum3=3\r\nLevel=2\r\nName=\xC2\xEE\xF0\xEE\xF2\xE0\r\nIconVisible="
           "1\r\n"
           "[Obj_3]\r\nType=4\r\nNum1=1\r\nNum2=2\r\nNum3=5\r\nLevel=3\r\nName=\xD1\xE8\xF0\xE5\xED\xE0\r\n"
           "[Obj_4]\r\nType=1\r\nNum1=5\r\nNum3=3\r\nLevel=2\r\nName=Kavo 5\r\n"
           "[Obj_5]\r\nType=26\r\nNum1=2\r\nNum3=4\r\nLevel=2\r\nName=\xC1\xCE\xC4 2\r\n"
           "[Obj_6]\r\nType=27\r\nNum1=2\r\nNum2=100\r\nNum3=4\r\nLevel=3\r\nName=\xD3\xF7\xE0\xF1\xF2\xEE\xEA 1\r\n"
           "[Obj_7]\r\nType=25\r\nLevel=1\r\nName=\xCA\xE0\xEC\xE5\xF0\xE0\r\nIcon1Path=10.0.0.7\r\n";
    {
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.move(0, 0);
        form.show();
        form.chooseFile = [&](bool, const std::string&) { return box.home + "/kavox.ini"; };
        ASSERT_TRUE(form.FileOpenItemClick());
        TreeNode* kavo = form.document().tree.find([](const TreeNode& n) { return n.obj.rec.Type == 1; });
        ASSERT_NE(kavo, nullptr);
        form.selectNode(kavo);
        form.ComboBox16->setCurrentIndex(7);
        emit form.ComboBox16->activated(7);
        pump(2s);
        EXPECT_EQ(form.StaticText1->text(), QStringLiteral("Kavo-Mirta:5 Кан:3"));
        EXPECT_EQ(form.ObjTree->topLevelItem(0)->childCount(), 2);
        EXPECT_EQ(form.document().portOwner[3], setup::kPortKavo);
        testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, "wardsetup_complex.png");

        TreeNode* input = form.document().tree.find([](const TreeNode& n) { return n.obj.rec.Type == 3; });
        ASSERT_NE(input, nullptr);
        form.selectNode(input);
        form.PopupMenu1Popup();
        form.PopupMenu1->popup(form.ObjTree->viewport()->mapToGlobal(QPoint(120, 40)));
        pump(700ms);
        EXPECT_TRUE(form.menuAction(setup::MenuItem::Tordal)->isVisible());
        EXPECT_TRUE(form.menuAction(setup::MenuItem::Hodan21)->isVisible());
        testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, "wardsetup_menu.png");
        form.PopupMenu1->hide();

        setup::TIconDlg dlg(input->obj.rec, &form);
        dlg.move(0, 0);
        dlg.show();
        pump(700ms);
        EXPECT_EQ(dlg.labels[1]->text(), QStringLiteral("2. Норма"));
        testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, "wardsetup_icondlg.png");
        dlg.close();

        checkPages(form, x, "wardsetup_settings_");
        form.close();
    }
    EXPECT_TRUE(prompt.failures().empty());
    SetPrompt(nullptr);
}

// Every settings page of every edition at the window's default size: a screenshot each
// (wardsetup_<edition>_<page>.png), each page laid out within the window.
TEST(WardsetupScreen, EverySettingsPageOfEveryEdition) {
    testsupport::XDisplay x;
    ASSERT_FALSE(x.name().empty()) << "no Xvfb";
    const auto app = applicationOn(x);
    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    // The edition's marker file in the program folder ("" for the base edition).
    const std::pair<const char*, const char*> editions[] = {
        {"base", ""}, {"ulmen", "ulmen.ver"}, {"lomarmulmen", "lomarmulmen.ver"}, {"lomarmtv", "lomarmtv.ver"}};
    for (const auto& [edition, marker] : editions) {
        SCOPED_TRACE(edition);
        testsupport::ProgramSandbox box(std::string("kavox-setup-pages-") + edition);
        useSandbox(box);
        if (*marker) std::ofstream(box.home + "/" + marker) << "";
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.move(0, 0);
        form.show();
        checkPages(form, x, std::string("wardsetup_") + edition + "_");
        if (*marker == 0) {
            // Bad input as an installer types it: a keep-alive of 99 s (20..40) and a port of
            // five digits are refused with the field's sign; a good port is taken.
            form.SettingsPages->setCurrentWidget(form.VideoGroupBox->parentWidget());
            setup::testing::typeInto(form.CSpinEdit9, QStringLiteral("99"));
            setup::testing::typeInto(form.CSpinEdit10, QStringLiteral("57567"));
            setup::testing::typeInto(form.CSpinEdit1, QStringLiteral("2005"));
            pump(300ms);
            EXPECT_TRUE(form.CSpinEdit9->signShown());
            EXPECT_EQ(form.CSpinEdit9->value(), 20);
            EXPECT_TRUE(form.CSpinEdit10->signShown());
            EXPECT_EQ(form.CSpinEdit10->value(), 1973) << "never cut to four digits";
            EXPECT_FALSE(form.CSpinEdit1->signShown());
            EXPECT_EQ(form.CSpinEdit1->value(), 2005);
            testsupport::keepScreenshot(x.grab(), KAVOX_TEST_ARTIFACT_DIR, "wardsetup_base_bad_input.png");
        }
        form.close();
    }
    EXPECT_TRUE(prompt.failures().empty());
    SetPrompt(nullptr);
}
