// The object context menu in the configurator's window (offscreen): what opening it on a node
// shows, the marks of the drawn items, a Quarn chosen through the menu clearing the partner's
// communication block, a switch-off time reaching both records of one output, and the reset of
// an icon's position reported to the plan window.
#include "common/areas/areas.h"
#include "common/prompt.h"
#include "setup/ui/mainform.h"
#include "tests/setup/setuprecords.h"
#include "tests/setup/setupwindowfixture.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class WardsetupMenu : public kavox::setup::testing::SetupWindowTest {
protected:
    // Puts a record under the root of the window's document (the tests select it with selectNode).
    TreeNode* put(TMainForm& form, ini::ObjectRecord r) {
        SetupObject o;
        o.rec = std::move(r);
        return form.document().tree.addChild(form.document().tree.root(), std::move(o), 7);
    }
    static ini::ObjectRecord rec(int type, int n1, int n2, int n3) {
        return kavox::setup::testing::rec(type, n1, n2, n3, "obj" + std::to_string(n3));
    }
};

}  // namespace

TEST_F(WardsetupMenu, OpeningAndChoosingItemsChangesTheRecords) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    form.Edition = kEditionUlmen;
    TreeNode* in1 = put(form, rec(3, 1, 2, 1));
    TreeNode* in4 = put(form, rec(3, 1, 2, 4));
    in4->obj.rec.ConnectBlock = true;
    TreeNode* relayA = put(form, rec(7, 1, 1, 2));
    TreeNode* relayB = put(form, rec(7, 1, 1, 2));

    // On the root: the tree items only.
    form.selectNode(form.document().tree.root());
    form.PopupMenu1Popup();
    ASSERT_NE(form.PopupMenu1, nullptr);
    EXPECT_TRUE(form.menuAction(MenuItem::ExpandTree)->isVisible());
    EXPECT_EQ(form.menuAction(MenuItem::ExpandTree)->text(), QStringLiteral("Развернуть дерево объектов"));
    EXPECT_FALSE(form.menuAction(MenuItem::IconVisible)->isVisible());

    // Input 1: the Quarn item without its mark, then chosen: mark shown, DK gone, partner cleared.
    form.selectNode(in1);
    form.PopupMenu1Popup();
    EXPECT_FALSE(form.menuAction(MenuItem::ExpandTree)->isVisible());
    QAction* tordal = form.menuAction(MenuItem::Tordal);
    ASSERT_TRUE(tordal->isVisible());
    EXPECT_TRUE(tordal->icon().isNull());
    EXPECT_TRUE(form.menuAction(MenuItem::Dk)->isVisible());
    EXPECT_EQ(form.menuAction(MenuItem::Dk)->text(), QStringLiteral("Выполнять команду ДК"));
    EXPECT_FALSE(form.menuAction(MenuItem::Dk)->icon().isNull()) << "DK is set: its mark shows";
    tordal->trigger();
    EXPECT_TRUE(in1->obj.rec.Tordal);
    EXPECT_FALSE(in1->obj.rec.DK);
    EXPECT_FALSE(in4->obj.rec.ConnectBlock);
    EXPECT_FALSE(tordal->icon().isNull());
    form.PopupMenu1Popup();
    EXPECT_FALSE(form.menuAction(MenuItem::Dk)->isVisible());

    // A relay output present twice: "5 мин." reaches both; the captions are the relay times.
    form.selectNode(relayA);
    form.PopupMenu1Popup();
    ASSERT_TRUE(form.menuAction(MenuItem::AutoOff)->isVisible());
    EXPECT_EQ(form.autoOffAction(1)->text(), QStringLiteral("5 сек."));
    EXPECT_TRUE(form.autoOffAction(0)->isChecked());
    form.autoOffAction(5)->trigger();
    EXPECT_EQ(relayA->obj.rec.AdamOff, 5);
    EXPECT_EQ(relayB->obj.rec.AdamOff, 5);
    EXPECT_TRUE(form.autoOffAction(5)->isChecked());
    EXPECT_FALSE(form.autoOffAction(0)->isChecked());

    // Reset of the icon position: command 8 with the icon's name; the record keeps X and Y.
    relayA->obj.rec.X = 300;
    form.menuAction(MenuItem::ResetIcon)->trigger();
    ASSERT_NE(form.cfgMap(), nullptr);
    EXPECT_EQ(form.cfgMap()->Command, areas::kCmdMoveIcon);
    EXPECT_EQ(areas::readText(form.cfgMap()->IconName), "img_7_1_1_2");
    EXPECT_EQ(relayA->obj.rec.X, 300);

    // The icon item hands the selected record to the icon dialog.
    int opened = 0;
    form.iconDialog = [&](ini::ObjectRecord& r) {
        ++opened;
        EXPECT_EQ(r.Type, 7);
    };
    form.menuAction(MenuItem::IconVisible)->trigger();
    EXPECT_EQ(opened, 1);
    form.close();
}

TEST_F(WardsetupMenu, LyrneImportReplacesTheTreeByThePointsOfTheFile) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    put(form, rec(7, 1, 1, 2));
    const std::string file = box_.home + "/site.lgp";
    {
        std::ofstream f(file, std::ios::binary);
        f << "object=\r\nname=Gate 1\r\ndesc=North\r\nphispointtype=CO\r\npointid=17\r\nend\r\n"
             "object=\r\nname=Door\r\nphispointtype=CD\r\npointid=18\r\nend\r\n"
             "object=\r\nname=\xc2\xee\xf0\xee\xf2\xe0\r\nphispointtype=CO\r\npointid=19\r\nend\r\n";
    }
    // Cancelled, or an empty file: nothing changes.
    form.chooseLyrneFile = [] { return std::string(); };
    form.LyrneImportItemClick();
    EXPECT_EQ(form.document().tree.count(), 2);
    const std::string empty = box_.home + "/empty.lgp";
    std::ofstream(empty).close();
    form.chooseLyrneFile = [&] { return empty; };
    form.LyrneImportItemClick();
    EXPECT_EQ(form.document().tree.count(), 2);

    form.chooseLyrneFile = [&] { return file; };
    form.LyrneImportItemClick();
    const auto nodes = form.document().tree.nodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1]->obj.rec.Name, "Gate 1");
    EXPECT_EQ(nodes[1]->obj.rec.IconPath[0], "17");
    EXPECT_EQ(nodes[1]->obj.rec.IconPath[1], "North");
    EXPECT_EQ(nodes[2]->obj.rec.Name, "Ворота");
    EXPECT_EQ(nodes[2]->obj.rec.Type, 100);
    EXPECT_EQ(nodes[2]->picture, 7);
    ASSERT_EQ(form.ObjTree->topLevelItemCount(), 1);
    EXPECT_EQ(form.ObjTree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(form.document().tree.selected(), form.document().tree.root());
    form.close();
}

TEST_F(WardsetupMenu, AdministratorKeyGroupWritesAndChecksAKeyOnADrive) {
    TMainForm form;
    ASSERT_TRUE(form.FormCreate());
    ASSERT_FALSE(form.KeyGenGroupBox->isHidden());
    const std::string drive = box_.home + "/drive/";
    ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
    form.ComboBox9->addItem(QString::fromStdString(drive));
    form.ComboBox9->setCurrentIndex(form.ComboBox9->count() - 1);
    prompt_.expect("Файл аудита создан", PromptButton::Ok, "Информация");
    form.BitBtn8->click();
    form.BitBtn9->click();
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("2.00"));
    EXPECT_FALSE(form.Edit5->text().isEmpty());
    // The drive gone: both buttons say so and the fields are cleared.
    form.ComboBox9->setItemText(form.ComboBox9->currentIndex(), QString::fromStdString(drive + "gone/"));
    prompt_.expect("Диск не найден!", PromptButton::Ok, "Ошибка");
    form.BitBtn9->click();
    EXPECT_TRUE(form.Edit4->text().isEmpty());
    EXPECT_EQ(prompt_.pending(), 0u);
    EXPECT_TRUE(prompt_.failures().empty());
    form.close();
}
