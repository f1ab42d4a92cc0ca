// kavox-password run as an installer runs it: the password goes in on standard input, and the
// server's loader then reads the same password with the installation key the tool made.
#include "tests/support/childprocess.h"
#include "server/config/loadconfig.h"
#include "common/inifile.h"
#include "common/installkey.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs the tool on folder with input as its standard input; its exit status.
int runTool(const std::string& folder, const std::string& input) {
    const std::string in = folder + "stdin.txt";
    std::ofstream(in, std::ios::binary) << input;
    const std::string tool = kavox::testsupport::builtProgram("kavox-password");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(in.c_str(), O_RDONLY);
        ::dup2(fd, 0);
        ::execl(tool.c_str(), tool.c_str(), "--home", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return kavox::testsupport::waitExit(pid, 10s);
}

std::unique_ptr<kavox::config::CoreSettings> load(const std::string& folder) {
    auto settings = std::make_unique<kavox::config::CoreSettings>();
    kavox::tables::DeviceTables tables;
    kavox::config::ObjectTreeModel tree;
    kavox::config::LomarTreeModel lomarTree;
    kavox::operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    kavox::config::LoadEnv env;
    env.ProgramFolder = folder;
    EXPECT_EQ(
        kavox::config::LoadConfig(folder + "kavox.ini", env, {*settings, tables, tree, lomarTree, operators, udp}),
        1);
    return settings;
}

}  // namespace

TEST(KavoxPassword, WrittenPasswordIsReadByTheServer) {
    kavox::testsupport::TempFolder dir("kavox-password", kavox::testsupport::PathEnd::Slash);
    // The file came with a password and check of another installation's key: both are replaced.
    std::ofstream(dir.path + "kavox.ini", std::ios::binary)
        << "[MYSQL]\r\nUse=1\r\nLogin=kavox\r\nPassword=old\r\nPasswordCheck="
        << kavox::ScrambleKeyCheck("other1") << "\r\n";
    // Cyrillic, blanks inside and a character that scrambles below 0x20 for some keys.
    const std::string password = "пароль с пробелом #1";
    ASSERT_EQ(runTool(dir.path, password + "\n"), 0);
    EXPECT_TRUE(fs::exists(dir.path + kavox::kScrambleKeyFile));
    kavox::IniFile ini;
    ASSERT_TRUE(ini.load(dir.path + "kavox.ini"));
    EXPECT_NE(ini.readString("MYSQL", "Password", ""), password);  // never in the clear
    EXPECT_EQ(ini.readString("MYSQL", "Login", ""), "kavox");
    std::string key;
    ASSERT_TRUE(kavox::LoadScrambleKey(dir.path, key));
    EXPECT_EQ(ini.readString("MYSQL", "PasswordCheck", ""), kavox::ScrambleKeyCheck(key));
    const auto settings = load(dir.path);
    EXPECT_EQ(settings->MySqlPassword, password);
    EXPECT_FALSE(settings->MySqlPasswordUnreadable);

    // No password, or a file that is no configuration: refused, nothing written.
    const std::string before = [&] {
        std::string b;
        kavox::readFile(dir.path + "kavox.ini", b);
        return b;
    }();
    EXPECT_EQ(runTool(dir.path, ""), 1);
    std::string after;
    ASSERT_TRUE(kavox::readFile(dir.path + "kavox.ini", after));
    EXPECT_EQ(after, before);
    std::ofstream(dir.path + "kavox.ini", std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF[MYSQL]\r\n";
    EXPECT_EQ(runTool(dir.path, password + "\n"), 1);
}
