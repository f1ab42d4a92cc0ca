// wardlog's window in-process and offscreen without a database: start-up texts, lists and
// controls, the close question, and what a confirmed close writes and removes.
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/prompt.h"
#include "journal/ui/mainform.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <QComboBox>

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
