// Every window of the configurator at its default size, offscreen: no label, button, box title,
// tab title or column title whose text is wider than its room. The main window is checked page by
// page in each of the four editions, without and with the language file, with each kind of object
// panel; then its dialogs.
#include "common/edition.h"
#include "common/lang/langdefaults.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/mainform.h"
#include "setup/ui/mysqldlg.h"
#include "setup/ui/operatordlg.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/support/textroom.h"

#include <QComboBox>
#include <QTabWidget>

#include <fstream>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;
using kavox::testsupport::DescribeCutTexts;
using kavox::testsupport::FindCutTexts;

namespace {

class WardsetupTextRoom : public kavox::setup::testing::SetupWindowTest {};

void expectRoom(QWidget* w, const std::string& what) {
    QApplication::processEvents();
    const auto cut = FindCutTexts(w);
    EXPECT_TRUE(cut.empty()) << what << ":\n" << DescribeCutTexts(cut);
}

}  // namespace

TEST_F(WardsetupTextRoom, EveryPageOfEveryEditionAndEveryObjectPanel) {
    const std::pair<int, const char*> editions[] = {{kEditionBase, ""},
                                                    {kEditionUlmen, "ulmen.ver"},
                                                    {kEditionLomarMUlmen, "lomarmulmen.ver"},
                                                    {kEditionLomarMTv, "lomarmtv.ver"}};
    // Each edition with the built-in texts and with those of the language file the server writes.
    for (const auto& [edition, marker] : editions)
      for (const bool langFile : {false, true}) {
        SCOPED_TRACE(std::to_string(edition) + (langFile ? " with lang1.ini" : " without lang1.ini"));
        for (const char* m : {"ulmen.ver", "lomarmulmen.ver", "lomarmtv.ver", "lang1.ini"})
            std::remove((box_.home + "/" + m).c_str());
        if (*marker) writeFile(marker, "");
        if (langFile) ASSERT_TRUE(lang::WriteLangDefaults(box_.home + "/lang1.ini"));
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        ASSERT_EQ(form.Edition, edition);
        form.show();
        for (int i = 0; i < form.SettingsPages->count(); ++i) {
            if (!form.SettingsPages->isTabVisible(i)) continue;
            form.SettingsPages->setCurrentIndex(i);
            expectRoom(&form, "page " + form.SettingsPages->tabText(i).toStdString());
        }
        form.SettingsPages->setCurrentIndex(0);
        for (int pos = 0; pos < form.ComboBox16->count(); ++pos) {
            form.ComboBox16->setCurrentIndex(pos);
            emit form.ComboBox16->activated(pos);
            expectRoom(&form, "type " + form.ComboBox16->itemText(pos).toStdString());
        }
        form.close();
    }
}

TEST_F(WardsetupTextRoom, Dialogs) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.show();
    // The icon dialog of each kind of row set: plain, protection device, communication block.
    for (auto [type, tordal, block] : {std::tuple{1, false, false}, std::tuple{3, true, false},
                                       std::tuple{3, false, true}, std::tuple{2, true, false}}) {
        ini::ObjectRecord r;
        r.Type = type;
        r.Tordal = tordal;
        r.ConnectBlock = block;
        r.IconVisible = true;
        TIconDlg dlg(r, &form);
        dlg.show();
        expectRoom(&dlg, "icon dialog of type " + std::to_string(type));
    }
    operators::TSysOperatorList list;
    for (auto mode : {OperatorDlgMode::Add, OperatorDlgMode::Edit, OperatorDlgMode::Delete}) {
        TOperatorDlg dlg(&form, QStringLiteral("Добавить"), mode, list, 0, OperatorTexts{});
        dlg.show();
        expectRoom(&dlg, "operator dialog");
    }
    // The database dialog as a refused connection leaves it (nothing listens on port 1).
    db::MySqlParams server;
    server.host = "127.0.0.1";
    server.port = 1;
    TMySQLDlg dlg(server, kEditionBase, &form);
    dlg.show();
    expectRoom(&dlg, "database dialog");
    DbAdmin admin;
    for (auto mode : {UserDlgMode::ChangePassword, UserDlgMode::Create, UserDlgMode::Delete}) {
        TUserDlg user(admin, mode, "user", &form);
        user.show();
        expectRoom(&user, "user dialog");
    }
    form.close();
}
