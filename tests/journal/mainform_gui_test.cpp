// wardlog's window in-process and offscreen without a database: start-up texts, lists and
// controls, the close question, and what a confirmed close writes and removes; every text of the
// window, the connection dialog and the report preview readable at their default sizes.
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/prompt.h"
#include "journal/ui/mainform.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include "journal/ui/mysqldlg.h"
#include "journal/ui/reportpreview.h"
#include "textroom.h"
#include "viewertestutil.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavox;
using namespace kavox::wardlog;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

TEST(MainFormGui, StartsWithoutADatabaseAndClosesOnlyWhenConfirmed) {
    journalviewtest::app();
    testsupport::HomeFolder home;
    testsupport::RuntimeFolder run;
    const std::string folder = home.path + "/";
    IniFile ini;
    ini.writeString("MYSQL", "Host", "127.0.0.1");
    ini.writeInteger("MYSQL", "Port", testsupport::freeLowPort());
    ASSERT_TRUE(ini.save(folder + "kavox.ini"));
    ASSERT_TRUE(IniFile().save(folder + "ulmen.ver"));
    const std::string unsorted = text::toCp1251("птица\r\nВетер\r\nавария\r\n");
    ASSERT_TRUE(writeFileAtomic(folder + "comment.lst", unsorted));

    ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
    SetPrompt(&prompt);
    ViewerTexts texts;
    {
        TMainForm form;
        EXPECT_FALSE(form.FormCreate());  // the failed connect asks the program to end
        ASSERT_EQ(prompt.asked().size(), 1u);
        EXPECT_EQ(prompt.asked()[0].text.rfind(texts["InfoStr2"], 0), 0u);
        EXPECT_EQ(form.Edition, 1);
        EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("ComboBox4"))->count(), 3);
        EXPECT_EQ(form.ReasonList, (std::vector<std::string>{"авария", "Ветер", "птица"}));
        EXPECT_EQ(form.statusPanel0(), QString());
        form.KeepAliveTimerTimer();
        EXPECT_EQ(form.statusPanel0(), QStringLiteral("iServer: -"));
        EXPECT_TRUE(exists(folder + "AppData/DbTemp.Db"));

        form.show();
        prompt.expect(texts["MsgStr12"], PromptButton::No, texts["WarningMsg"]);
        form.close();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(exists(folder + "AppData/DbTemp.Db"));
        EXPECT_FALSE(exists(folder + "wardlog.ini"));
        EXPECT_EQ(testsupport::readFile(folder + "comment.lst"), unsorted);

        form.N3Click();
        prompt.expect(texts["MsgStr12"], PromptButton::Yes, texts["WarningMsg"]);
        form.close();
        EXPECT_FALSE(form.isVisible());
    }
    SetPrompt(nullptr);
    // Only the connect box came unscripted (its text was checked above); the close questions came
    // as scripted.
    EXPECT_EQ(prompt.failures().size(), 1u);
    EXPECT_EQ(prompt.pending(), 0u);
    EXPECT_FALSE(exists(folder + "AppData/DbTemp.Db"));
    EXPECT_TRUE(exists(folder + "wardlog.ini"));
    EXPECT_EQ(testsupport::readFile(folder + "comment.lst"), text::toCp1251("авария\r\nВетер\r\nптица\r\n"));
    EXPECT_EQ(testsupport::readFile(folder + "comment2.lst"), "");
    EXPECT_TRUE(exists(folder + "comment2.lst"));
}

}  // namespace

namespace {

// The main window at the layout's default size with a row in the grid, then the connection dialog
// and the report preview: no text is cut, the preview button has its full caption, and the date
// column shows the whole date and time; the file keeps the widths in its own units.
// The working table of the window holds this one row, and the grid shows it.
void showOneRow(TMainForm& form, const WorkRow& row) {
    {
        WorkTable::Fill fill(form.workTable());
        fill.append(row);
        fill.commit();
    }
    form.model()->reload();
}

TEST(MainFormGui, EveryTextFitsAtTheDefaultSizes) {
    journalviewtest::app();
    testsupport::HomeFolder home;
    testsupport::RuntimeFolder run;
    ASSERT_TRUE(viewertest::WriteUnreachableDatabase(home.path));
    viewertest::RecordedPrompts prompts;
    ScriptedPrompt& prompt = prompts.prompt;

    TMainForm form;
    form.FormCreate();  // no database: the connect box, and the window stays for this test
    WorkRow r;
    r.Ecnt = 1;
    r.Edt = "2019-11-04 08:00:00";
    r.Etype = 20;
    r.Ename = "Тревога - СРАБОТКА";
    r.OpFio = "Преображенский Александр Владимирович";
    showOneRow(form, r);
    form.show();
    QApplication::processEvents();
    auto* preview = form.findChild<QPushButton*>(QStringLiteral("Button2"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), QStringLiteral("Предварительный просмотр"));
    const auto cut = testsupport::FindCutTexts(&form);
    EXPECT_TRUE(cut.empty()) << testsupport::DescribeCutTexts(cut);
    // The date column as wide as its content needs, or wider.
    const int dateWidth = form.grid()->columnWidth(1);
    form.grid()->resizeColumnToContents(1);
    EXPECT_GE(dateWidth, form.grid()->columnWidth(1)) << "the date column hides the time";
    form.grid()->setColumnWidth(1, dateWidth);

    ViewerSettings settings;
    bool accepted = false;
    TMySQLDlg dialog(settings, accepted, form.Texts, QStringLiteral("Соединение"), &form);
    dialog.show();
    QApplication::processEvents();
    const auto dialogCut = testsupport::FindCutTexts(&dialog);
    EXPECT_TRUE(dialogCut.empty()) << testsupport::DescribeCutTexts(dialogCut);
    dialog.hide();

    const auto report = form.prepareReport();
    ReportPreview view(*report, [] { return PrintJob(); }, &form);
    view.show();
    QApplication::processEvents();
    const auto previewCut = testsupport::FindCutTexts(&view);
    EXPECT_TRUE(previewCut.empty()) << testsupport::DescribeCutTexts(previewCut);
    view.hide();

    // A confirmed close writes the Part's widths back, not the scaled ones.
    prompt.expect(form.Texts["MsgStr12"], PromptButton::Yes, form.Texts["WarningMsg"]);
    form.close();
    IniFile layout;
    ASSERT_TRUE(layout.load(home.path + "/wardlog.ini"));
    EXPECT_EQ(layout.readInteger("DBGRIDEH1", "C2_Width", -1), 100);
    EXPECT_EQ(layout.readInteger("DBGRIDEH1", "C3_Width", -1), 170);
}

}  // namespace

namespace {

// The grid's rows grow with the font of the layout file: at each size a row is as high as its
// cell's text needs, and the default font keeps the usual row.
TEST(MainFormGui, RowsFollowTheGridFont) {
    journalviewtest::app();
    std::vector<int> heights;
    for (const int points : {8, 12, 16}) {
        SCOPED_TRACE(points);
        testsupport::HomeFolder home;
        testsupport::RuntimeFolder run;
        ASSERT_TRUE(viewertest::WriteUnreachableDatabase(home.path));
        IniFile layout;
        layout.writeInteger("DBGRIDEH1", "Font", points);
        ASSERT_TRUE(layout.save(home.path + "/wardlog.ini"));
        viewertest::RecordedPrompts prompts;
        TMainForm form;
        form.FormCreate();  // no database: the connect box, and the window stays for this test
        WorkRow r;
        r.Ecnt = 1;
        r.Edt = "2019-11-04 08:00:00";
        r.Ename = "Тревога - СРАБОТКА";
        r.Dname = "Ворота Йу";  // a capital with a mark and a descender
        showOneRow(form, r);
        form.show();
        QApplication::processEvents();
        QTableView* grid = form.grid();
        EXPECT_EQ(grid->font().pointSize(), points);
        const int need = static_cast<QAbstractItemView*>(grid)->sizeHintForRow(0);  // text, margins, grid line
        EXPECT_GE(grid->rowHeight(0), need);
        EXPECT_LE(grid->rowHeight(0), std::max(18, need + 4)) << "needed " << need;  // no more than a few pixels over
        if (points > 8) {
            EXPECT_GT(grid->rowHeight(0), heights.back());
        }
        heights.push_back(grid->rowHeight(0));
        prompts.prompt.expect(form.Texts["MsgStr12"], PromptButton::Yes, form.Texts["WarningMsg"]);
        form.close();
    }
}

}  // namespace
