// wardcore's main window at start-up: lang1.ini written when missing, then read; its caption and
// controls take their texts from the file.
#include "common/cp1251.h"
#include "tests/support/testfakes.h"
#include "common/lang/langdefaults.h"
#include "server/ui/mainform.h"
#include "common/prompt.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;
using kavox::server::TMainForm;

namespace {

const char kFailureText[] = "Ошибка при запуске программы. Восстановите конфигурацию!";

class MainFormLang : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_mainform_lang";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a caller's choice is kept
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    fs::path langPath() const { return home_ / "lang1.ini"; }

    void writeLang(const std::string& utf8) {
        std::ofstream out(langPath(), std::ios::binary | std::ios::trunc);
        out << kavox::text::toCp1251(utf8);
    }

    std::string readLang() const {
        std::ifstream in(langPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    kavox::testsupport::HomeFolder homeFolder_{"wardcore-mainform-lang"};
    const fs::path home_ = homeFolder_.path;
};

}  // namespace

TEST_F(MainFormLang, FreshFolderGetsTheDefaultFileAndItsCaption) {
    TMainForm form;
    ASSERT_TRUE(fs::exists(langPath()));
    EXPECT_EQ(readLang().rfind(kavox::text::toCp1251("[OWINDOWS]\r\npfrm_Caption=Подождите\r\n"), 0), 0u);
    EXPECT_EQ(form.windowTitle().toStdString(), "Сервер");
    EXPECT_EQ(form.LangTexts.Table1Str25, "Программа запущена");  // the file's text, not the built-in
    EXPECT_EQ(form.LangTexts.SetSobStr02, "Оператор");
}

TEST_F(MainFormLang, CaptionAndTextsComeFromAnExistingFile) {
    writeLang(
        "[MAINFORM]\r\nCAPTION=Пост №1\r\nControlItemCaption=Надзор\r\nSoundResetItemHint=Тишина\r\n"
        "DBGrid1Columns3TitleCaption=Где\r\n[MSGSTRING]\r\nWarningMsg=\r\n");
    const std::string before = readLang();
    TMainForm form;
    EXPECT_EQ(readLang(), before);  // an existing file is never rewritten
    EXPECT_EQ(form.windowTitle().toStdString(), "Пост №1");
    EXPECT_EQ(form.LangTexts.WarningMsg, "");                 // empty stays empty
    EXPECT_EQ(form.LangTexts.Table1Str25, "Модуль запущен");  // missing: built-in default

    // Controls built later take their texts when the window applies them.
    auto* controlItem = new QAction(&form);
    controlItem->setObjectName("ControlItem");
    auto* controlPdi = new QAction(&form);
    controlPdi->setObjectName("Control_pdi");
    auto* journalMenu = new QMenu(&form);
    journalMenu->setObjectName("ZhurnalItems");
    auto* tool1 = form.findChild<QAction*>("ToolButton1");  // the window's own sound reset button
    ASSERT_NE(tool1, nullptr);
    auto* journalBox = new QGroupBox(&form);
    journalBox->setObjectName("GroupBox3");
    auto* grid = new QTableView(&form);
    grid->setObjectName("DBGrid1");
    auto* model = new QStandardItemModel(0, 8, grid);
    model->setHeaderData(0, Qt::Horizontal, "N");
    grid->setModel(model);
    form.ApplyLangTexts();

    EXPECT_EQ(controlItem->text().toStdString(), "Надзор");
    EXPECT_EQ(controlPdi->text().toStdString(), "Надзор");
    EXPECT_EQ(controlItem->toolTip().toStdString(), "Снять с контроля/поставить под контроль объект");
    EXPECT_EQ(journalMenu->title().toStdString(), "Журнал");
    EXPECT_EQ(tool1->text().toStdString(), "Сброс звука");
    EXPECT_EQ(tool1->toolTip().toStdString(), "Тишина");
    EXPECT_EQ(journalBox->title().toStdString(), "Журнал событий");
    const auto header = [&](int c) { return model->headerData(c, Qt::Horizontal).toString().toStdString(); };
    EXPECT_EQ(header(0), "N");
    EXPECT_EQ(header(1), "Дата, время");
    EXPECT_EQ(header(3), "Где");
    EXPECT_EQ(header(7), "Клиент");
    EXPECT_FALSE(grid->isColumnHidden(6));
    EXPECT_TRUE(grid->isColumnHidden(7));
}

TEST_F(MainFormLang, FileThatCannotBeWrittenOrReadEndsTheStart) {
    // The start-up's guarded block shows the start-up failure text and ends the start.
    kavox::ScriptedPrompt prompt;
    kavox::SetPrompt(&prompt);
    prompt.expect(kFailureText, kavox::PromptButton::Ok).expect(kFailureText, kavox::PromptButton::Ok);

    // Something that is not a readable file stands where lang1.ini belongs.
    fs::create_directory(langPath());
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Ended) << "start-up went on with an unreadable language file";
    }

    // A program folder in which the file cannot be created (below a regular file).
    { std::ofstream(home_ / "plain") << "x"; }
    ::setenv("KAVOX_HOME", (home_ / "plain").c_str(), 1);
    {
        TMainForm form;
        EXPECT_TRUE(form.startup().Ended) << "start-up went on without a language file";
    }
    kavox::SetPrompt(nullptr);
    EXPECT_EQ(prompt.pending(), 0u);
    EXPECT_TRUE(prompt.failures().empty());
}
