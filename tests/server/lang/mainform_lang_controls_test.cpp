// Every key of the server's [MAINFORM] and [POPUPMENU2] sections edited in lang1.ini: after the
// start each control of the window shows its key's text, also the controls built late in the
// start-up (journal, diagnostics, settings, the Ulmen menu, the comment menus).
#include "common/cp1251.h"
#include "server/lang/langtexts.h"
#include "server/ui/mainform.h"
#include "tests/server/startup/mainformfixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTableView>

#include <fstream>
#include <string>
#include <string_view>

using kavox::server::TMainForm;

namespace {

// The keys of the written file that the server does not read: no control carries them.
bool notRead(std::string_view key) {
    for (std::string_view k : {"SoundSetupItemCaption", "SoundSetupItemHint", "ScItemCaption", "SdItemCaption",
                               "HelpItemCaption", "HelpItemHint"})
        if (k == key) return true;
    return false;
}

std::string textOf(QObject* o, bool hint) {
    if (auto* a = qobject_cast<QAction*>(o)) return (hint ? a->toolTip() : a->text()).toStdString();
    if (auto* m = qobject_cast<QMenu*>(o)) return (hint ? m->menuAction()->statusTip() : m->title()).toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return (hint ? g->toolTip() : g->title()).toStdString();
    if (auto* l = qobject_cast<QLabel*>(o)) return (hint ? l->toolTip() : l->text()).toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return (hint ? b->toolTip() : b->text()).toStdString();
    return "<no text of " + o->objectName().toStdString() + ">";
}

class MainFormLangControls : public kavox::testsupport::MainFormFixture {};

}  // namespace

TEST_F(MainFormLangControls, EveryKeyOfTheFileReachesItsControl) {
    std::ofstream(home_ + "kavox.ini", std::ios::binary) << "[PARAMS]\r\nPlanType=2\r\n";
    // Each key's text names the key, so that a text on the wrong control shows.
    std::string mainform = "[MAINFORM]\r\n", popup = "[POPUPMENU2]\r\n";
    for (const auto& k : kavox::server::lang::ServerLangKeys()) {
        const std::string line = std::string(k.key) + "=Т " + k.key + "\r\n";
        if (std::string_view(k.section) == "MAINFORM") mainform += line;
        if (std::string_view(k.section) == "POPUPMENU2") popup += line;
    }
    for (const char* k : {"SoundSetupItemCaption", "SoundSetupItemHint", "HelpItemHint"})
        mainform += std::string(k) + "=Т " + k + "\r\n";
    std::ofstream(home_ + "lang1.ini", std::ios::binary) << kavox::text::toCp1251(mainform + popup);

    TMainForm form;
    ASSERT_TRUE(form.startup().Running);
    EXPECT_TRUE(form.LangTextFaults.empty()) << ::testing::PrintToString(form.LangTextFaults);

    auto expectText = [&](const std::string& control, bool hint, const std::string& want) {
        QObject* o = form.findChild<QObject*>(QString::fromStdString(control));
        ASSERT_NE(o, nullptr) << "no control " << control;
        EXPECT_EQ(textOf(o, hint), want) << control << (hint ? " hint" : " caption");
    };
    auto* grid = form.findChild<QTableView*>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    int checked = 0;
    for (const auto& k : kavox::server::lang::ServerLangKeys()) {
        const std::string_view section = k.section, key = k.key;
        const std::string text = "Т " + std::string(key);
        if (section == "POPUPMENU2") {
            const bool add = key == "PupStr9";
            expectText(add ? "AddPrichina_pdi" : "DelPrichina_pdi", false, text);
            expectText(add ? "AddMera_pdi" : "DelMera_pdi", false, text);
            ++checked;
            continue;
        }
        if (section != "MAINFORM" || notRead(key)) continue;
        ++checked;
        if (key == "CAPTION") {
            EXPECT_EQ(form.windowTitle().toStdString(), text + " - r.05.12.2019");
        } else if (key.starts_with("DBGrid1Columns")) {
            const int column = key[14] - '0';
            EXPECT_EQ(grid->model()->headerData(column, Qt::Horizontal).toString().toStdString(), text) << key;
        } else if (key.ends_with("Caption")) {
            expectText(std::string(key.substr(0, key.size() - 7)), false, text);
        } else if (key.ends_with("Hint")) {
            expectText(std::string(key.substr(0, key.size() - 4)), true, text);
        } else {
            expectText(std::string(key), false, text);
        }
    }
    EXPECT_EQ(checked, 54);  // 52 [MAINFORM] keys and the two of [POPUPMENU2]
    // The controls that take another control's texts.
    expectText("Control_pdi", false, "Т ControlItemCaption");
    expectText("ToolButton1", false, "Т SoundResetItemCaption");
    expectText("ToolButton1", true, "Т SoundResetItemHint");
    expectText("ToolButton2", false, "Т AlarmResetItemCaption");
    expectText("ToolButton2", true, "Т AlarmResetItemHint");
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "N");
    EXPECT_TRUE(grid->isColumnHidden(7));
    // Keys that the server does not read reach no control.
    EXPECT_EQ(form.findChild<QObject*>("SoundSetupItem"), nullptr);
    form.FormClose(false);
}
