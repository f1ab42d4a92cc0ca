#include "server/entry/entry.h"
#include "tests/support/testfakes.h"

#include "common/inifile.h"
#include "common/prompt.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace kavox;
using namespace kavox::server;
namespace fs = std::filesystem;

namespace {

struct TempFolder : kavox::testsupport::TempFolder {
    // The path ends in a slash, so the tests append file names to it directly.
    TempFolder() : kavox::testsupport::TempFolder("kavox-entry", kavox::testsupport::PathEnd::Slash) {}
};

// Installs a prompt for one scope. The destructor sets null rather than the previous prompt, so
// guards must not be nested; declare it after its prompt so that it is destroyed first.
struct PromptGuard {
    explicit PromptGuard(Prompt* p) { SetPrompt(p); }
    ~PromptGuard() { SetPrompt(nullptr); }
};

}  // namespace

TEST(EntryTexts, DefaultsWithoutAFileAndPerKeyFromTheFile) {
    TempFolder home;
    EntryTexts t = ReadEntryTexts(home.path);
    EXPECT_EQ(t.msgStr1, "Программа уже запущена!");
    EXPECT_EQ(t.msgStr4, "Для работы программы необходимо завершить работу модуля \"Настройка\"!");
    EXPECT_EQ(t.msgStr5, "Для работы программы необходимо завершить работу модуля \"Настройка изделий\"!");
    EXPECT_EQ(t.warningMsg, "Предупреждение");

    IniFile ini;  // written in Windows-1251; section and key names in another letter case
    ini.writeString("app", "MSGSTR4", "Закройте настройку");
    ini.writeString("MsgString", "WarningMsg", "Внимание");
    ASSERT_TRUE(ini.save(home.path + "lang1.ini"));
    // Keys are looked up one by one: the two missing from the file keep their defaults.
    t = ReadEntryTexts(home.path);
    EXPECT_EQ(t.msgStr1, "Программа уже запущена!");
    EXPECT_EQ(t.msgStr4, "Закройте настройку");
    EXPECT_EQ(t.msgStr5, "Для работы программы необходимо завершить работу модуля \"Настройка изделий\"!");
    EXPECT_EQ(t.warningMsg, "Внимание");
}

TEST(EntryGuard, EscapingExceptionIsShownAndTheEntryReturnsTheFailureCode) {
    ScriptedPrompt prompt;
    PromptGuard guard(&prompt);
    prompt.expect("no tables", PromptButton::Ok, "Server").expect("Unknown exception", PromptButton::Ok, "Server");
    EXPECT_EQ(RunGuarded([] { throw std::runtime_error("no tables"); }), kExitRefused);
    // An int carries no what() text, hence the fixed wording expected above.
    EXPECT_EQ(RunGuarded([] { throw 42; }), kExitRefused);
    bool ran = false;
    EXPECT_EQ(RunGuarded([&ran] { ran = true; }), kExitClean);
    EXPECT_TRUE(ran);
    EXPECT_EQ(prompt.pending(), 0u);
    ASSERT_EQ(prompt.asked().size(), 2u);
    EXPECT_EQ(prompt.asked()[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompt.asked()[0].buttons, kButtonsOk);
}

TEST(EntryInstance, RefusedRuntimeFolderEndsTheStartWithItsReason) {
    TempFolder dir;
    fs::create_directory(dir.path + "real");
    // The link's target exists, so the refusal comes from the link itself.
    fs::create_directory_symlink(dir.path + "real", dir.path + "link");
    ::setenv("KAVOX_RUNTIME_DIR", (dir.path + "link").c_str(), 1);
    ScriptedPrompt prompt(ScriptedPrompt::OnUnexpected::Record);
    PromptGuard guard(&prompt);
    // The result is stored so that the variable is unset before an ASSERT can leave the test
    // early.
    const bool mayStart = TakeServerInstance(ReadEntryTexts(dir.path));
    ::unsetenv("KAVOX_RUNTIME_DIR");
    EXPECT_FALSE(mayStart);
    ASSERT_EQ(prompt.asked().size(), 1u);
    EXPECT_NE(prompt.asked()[0].text.find("символической ссылкой"), std::string::npos);
    // The folder has no lang1.ini, so this is the default caption.
    EXPECT_EQ(prompt.asked()[0].caption, "Предупреждение");
    EXPECT_EQ(prompt.asked()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(fs::is_empty(dir.path + "real"));  // no lock file made through the link
}
