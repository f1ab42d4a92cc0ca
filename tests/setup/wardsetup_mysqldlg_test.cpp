// The database administration dialogs offscreen, without exec(), against the test server: the
// grids after opening, a journal database created, used and deleted through the buttons, a user
// created and removed through the user dialog, and a refused connection.
#include "common/prompt.h"
#include "setup/typecatalog.h"
#include "setup/ui/mysqldlg.h"
#include "testdb.h"
#include "tests/support/testfakes.h"
#include "tests/support/textroom.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class MySqlDialog : public db::testing::MySqlTest {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_wardsetup_mysqldlg";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        db::testing::MySqlTest::SetUp();
        SetPrompt(&prompt_);
    }
    void TearDown() override {
        SetPrompt(nullptr);
        db::testing::MySqlTest::TearDown();
    }
    static int rowOf(QTableWidget* grid, const std::string& text, int column = 0) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, column) && grid->item(r, column)->text().toStdString() == text) return r;
        return -1;
    }

    ScriptedPrompt prompt_;
};

}  // namespace

TEST_F(MySqlDialog, DatabaseAndUserThroughTheButtons) {
    TMySQLDlg dlg(server(), kEditionBase);
    EXPECT_TRUE(dlg.Label1->isHidden());
    EXPECT_EQ(dlg.ComboBox1->count(), 4);
    EXPECT_EQ(dlg.ComboBox1->currentText(), QStringLiteral("kavo_db0"));
    EXPECT_GE(dlg.AdvStringGrid1->rowCount(), 1);

    // The offered names are fixed; this test makes its own name in the list to stay apart from
    // other runs on the same server.
    const std::string name = db::testing::UniqueDatabaseName("kavo_db");
    dlg.ComboBox1->addItem(QString::fromStdString(name));
    dlg.ComboBox1->setCurrentIndex(4);
    prompt_.expect("База данных создана!", PromptButton::Ok);
    // The databases grid's one column fills the grid, also after "Добавить" refilled it.
    dlg.show();
    QApplication::processEvents();
    auto fillsTheGrid = [](QTableWidget* g) {
        const int last = g->columnCount() - 1;
        return g->horizontalHeader()->sectionViewportPosition(last) + g->columnWidth(last) == g->viewport()->width();
    };
    EXPECT_TRUE(fillsTheGrid(dlg.AdvStringGrid2));
    dlg.Button4->click();
    QApplication::processEvents();
    EXPECT_TRUE(fillsTheGrid(dlg.AdvStringGrid2)) << dlg.AdvStringGrid2->columnWidth(0) << " of "
                                                  << dlg.AdvStringGrid2->viewport()->width();
    const int row = rowOf(dlg.AdvStringGrid2, name);
    ASSERT_GE(row, 0);
    dlg.AdvStringGrid2->setCurrentCell(row, 0);
    dlg.Button6->click();
    EXPECT_EQ(dlg.chosenDatabase, name);

    // Deleting asks first; No keeps it, Yes drops it.
    prompt_.expect("База данных будет удалена и все данные утеряны. Удалить базу данных?", PromptButton::No);
    dlg.Button5->click();
    EXPECT_GE(rowOf(dlg.AdvStringGrid2, name), 0);
    prompt_.expect("База данных будет удалена и все данные утеряны. Удалить базу данных?", PromptButton::Yes);
    prompt_.expect("База данных удалена!", PromptButton::Ok);
    dlg.AdvStringGrid2->setCurrentCell(rowOf(dlg.AdvStringGrid2, name), 0);
    dlg.Button5->click();
    EXPECT_LT(rowOf(dlg.AdvStringGrid2, name), 0);

    // A user through the user dialog: two rows, then removed.
    const std::string login = "op'" + std::to_string(::getpid() % 100000);
    dlg.userDialog = [&](TUserDlg& u) {
        EXPECT_TRUE(u.Edit1->isEnabled());
        u.Edit1->setText(QString::fromStdString(login));
        u.Edit2->setText(QStringLiteral("p'w"));
        u.Edit3->setText(QStringLiteral("p'w"));
        u.OKBtn->click();
    };
    prompt_.expect("Новый пользователь БД создан!", PromptButton::Ok);
    dlg.Button1->click();
    QApplication::processEvents();
    EXPECT_TRUE(fillsTheGrid(dlg.AdvStringGrid1));
    int users = 0;
    for (int r = 0; r < dlg.AdvStringGrid1->rowCount(); ++r)
        users += dlg.AdvStringGrid1->item(r, 0) && dlg.AdvStringGrid1->item(r, 0)->text().toStdString() == login;
    EXPECT_EQ(users, 2);

    dlg.AdvStringGrid1->setCurrentCell(rowOf(dlg.AdvStringGrid1, login), 0);
    dlg.userDialog = [&](TUserDlg& u) {
        EXPECT_FALSE(u.Edit1->isEnabled());
        EXPECT_FALSE(u.Edit2->isEnabled());
        EXPECT_EQ(u.Edit1->text().toStdString(), login);
        u.OKBtn->click();
    };
    prompt_.expect("Пользователь БД удален!", PromptButton::Ok);
    dlg.Button2->click();
    EXPECT_LT(rowOf(dlg.AdvStringGrid1, login), 0);
    EXPECT_TRUE(prompt_.failures().empty());
    EXPECT_EQ(prompt_.pending(), 0u);
}

TEST_F(MySqlDialog, RefusedConnectionLeavesOnlyTheErrorAndOk) {
    db::MySqlParams p = server();
    p.password = "wrong password";
    TMySQLDlg dlg(p, kEditionUlmen);
    EXPECT_FALSE(dlg.Label1->isHidden());
    EXPECT_TRUE(dlg.Label1->text().startsWith(QStringLiteral("Ошибка соединения с сервером баз данных MySQL!")));
    EXPECT_TRUE(dlg.GroupBox1->isHidden());
    EXPECT_FALSE(dlg.GroupBox2->isEnabled());
}

// At its first size the dialog shows every column title and every cell of the users grid whole
// ("Доступ" was cut).
TEST_F(MySqlDialog, TheUsersGridShowsItsColumnsWhole) {
    TMySQLDlg dlg(server(), kEditionBase);
    dlg.show();
    QApplication::processEvents();
    const auto cut = testsupport::FindCutTexts(dlg.AdvStringGrid1);
    EXPECT_TRUE(cut.empty()) << testsupport::DescribeCutTexts(cut);
    QTableWidget* g = dlg.AdvStringGrid1;
    for (int r = 0; r < g->rowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            if (QTableWidgetItem* item = g->item(r, c))
                EXPECT_LE(g->fontMetrics().horizontalAdvance(item->text()) + 8, g->columnWidth(c))
                    << item->text().toStdString();
    const int right = g->horizontalHeader()->sectionViewportPosition(2) + g->columnWidth(2);
    EXPECT_LE(right, g->viewport()->width()) << "the last column ends inside the grid";
}
