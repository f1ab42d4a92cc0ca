// The built wardcore started in an empty program folder writes lang1.ini; a later start leaves it
// as it is. Every process started here is stopped by its process id.
#include "common/cp1251.h"
#include "common/inifile.h"

#include "tests/support/programsandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavox::testsupport::readFile;

namespace {

struct Sandbox : kavox::testsupport::ProgramSandbox {
    Sandbox() : ProgramSandbox("kavox-wardcore-lang") {}

    pid_t start() { return ProgramSandbox::start(kavox::testsupport::builtProgram("wardcore")); }

    // Waits until p exists (the language file is renamed into place whole) or pid has ended.
    bool waitFor(const std::string& p, pid_t pid) {
        return ProgramSandbox::waitFor(pid, [&p] { return fs::exists(p); });
    }
};

}  // namespace

TEST(WardcoreLang, FreshStartWritesTheLanguageFileOnce) {
    Sandbox box;
    const std::string lang = box.home + "/lang1.ini";
    std::ofstream(box.home + "/kavox.ini") << "[PARAMS]\r\nPlanType=2\r\n";  // a complex without objects

    const pid_t first = box.start();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(box.waitFor(lang, first)) << box.output();
    // Let the start go on a moment: the server must still be running, not ended by a failure.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(box.running(first)) << box.output();
    box.stop(first);

    const std::string bytes = readFile(lang);
    EXPECT_EQ(bytes.rfind(kavox::text::toCp1251("[OWINDOWS]\r\npfrm_Caption=Подождите\r\n"), 0), 0u);
    kavox::IniFile ini;
    ini.parse(bytes);
    const std::vector<std::string> sections = {
        "OWINDOWS", "MAINFORM", "MSGSTRING", "TABLE1STRINGS", "SETSOBSTRINGS", "POPUPMENU1", "POPUPMENU2",
        "PLAN",     "DB",       "ABOUTDLG",  "OPERATORSDLG",  "WARDSETUP",     "MR",         "APP"};
    EXPECT_EQ(ini.sections(), sections);
    std::size_t keys = 0;
    for (const auto& s : sections)
        keys += ini.keys(s).size();
    EXPECT_EQ(keys, 343u);
    EXPECT_EQ(ini.readString("MAINFORM", "CAPTION", ""), "Сервер");

    // A second start reads the file and leaves it byte for byte, in place.
    struct stat st1 {};
    ASSERT_EQ(::stat(lang.c_str(), &st1), 0);
    const pid_t second = box.start();
    ASSERT_GT(second, 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(box.running(second)) << box.output();
    box.stop(second);
    struct stat st2 {};
    ASSERT_EQ(::stat(lang.c_str(), &st2), 0);
    EXPECT_EQ(st2.st_ino, st1.st_ino);
    EXPECT_EQ(readFile(lang), bytes);
}
