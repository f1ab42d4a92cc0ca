// The backup script without a database: its text run by /bin/sh with stand-in archivers that
// record their arguments, a backup folder whose name the shell must not read as code, and the
// backup's failure box.
#include "server/shift/backup.h"

#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using kavox::testsupport::PathEnd;
using kavox::testsupport::readFile;
using kavox::testsupport::TempFolder;

namespace {

void writeFile(const std::string& path, const std::string& text, fs::perms mode = fs::perms::owner_read |
                                                                                  fs::perms::owner_write) {
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

// A stand-in for an outside program: appends its arguments, one per line, to <log>.
void standIn(const std::string& bin, const std::string& name, const std::string& log) {
    writeFile(bin + name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >>'" + log + "'; done\n",
              fs::perms::owner_all);
}

int runScript(const std::string& folder, const std::string& bin) {
    const std::string cmd = "cd '" + folder + "' && PATH='" + bin + "':/usr/bin:/bin /bin/sh backup.sh";
    return std::system(cmd.c_str());
}

}  // namespace

TEST(BackupScript, ABackupFolderNamedLikeShellCodeIsUsedLiterallyAndTheSlotsRotate) {
    TempFolder home("kavox-backup", PathEnd::Slash);
    const std::string bin = home.path + "bin/", log = home.path + "7za.log";
    fs::create_directories(bin);
    standIn(bin, "7za", log);
    // Quotes, a command substitution and a back-quoted command: none may run.
    const std::string backup = home.path + "Back up 'it' $(touch " + home.path + "ran1) `touch " + home.path + "ran2`";
    kavox::RecordingProcessLauncher launcher;
    kavox::SetProcessLauncher(&launcher);
    kavox::shift::BackupEnv env;
    env.programFolder = home.path;
    env.backupPath = backup;
    ASSERT_GT(kavox::shift::MakeBackup(env), 0);
    kavox::SetProcessLauncher(nullptr);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, "/bin/sh");
    EXPECT_EQ(launcher.starts[0].args, (std::vector<std::string>{home.path + "backup.sh"}));
    EXPECT_EQ(launcher.starts[0].workDir, home.path);

    const std::string script = readFile(home.path + "backup.sh");
    EXPECT_EQ(script.find("mariadb-dump"), std::string::npos) << "no dump without MySQL";
    for (const auto& e : fs::directory_iterator(home.path))
        EXPECT_EQ(e.path().filename().string().rfind(".backup-mysql-", 0), std::string::npos) << e.path();

    // Four runs; the stand-in archiver makes no file, so each run's slot is made here as 7za would.
    std::string expected;
    for (int run = 1; run <= 4; ++run) {
        ASSERT_EQ(runScript(home.path, bin), 0) << script;
        const int slot = run < 4 ? run : 3;
        const std::string archive = backup + "/config_" + std::to_string(slot) + ".7z";
        expected += "a\n" + archive + "\n@backup.lst\n";
        EXPECT_EQ(readFile(log), expected) << "run " << run;
        writeFile(archive, "run " + std::to_string(run));
    }
    EXPECT_EQ(readFile(backup + "/config_1.7z"), "run 2");
    EXPECT_EQ(readFile(backup + "/config_2.7z"), "run 3");
    EXPECT_EQ(readFile(backup + "/config_3.7z"), "run 4");
    EXPECT_FALSE(fs::exists(home.path + "ran1"));
    EXPECT_FALSE(fs::exists(home.path + "ran2"));
}

TEST(BackupScript, AScriptThatCannotBeWrittenShowsTheBoxAndStartsNothing) {
    TempFolder home("kavox-backup-fail", PathEnd::Slash);
    // Tests run as root: a folder below a regular file is what cannot be written.
    writeFile(home.path + "file", "x");
    kavox::ScriptedPrompt prompt;
    prompt.expect("Ошибка выполнения операции создания резервной копии!", kavox::PromptButton::Ok, "Ошибка");
    kavox::RecordingProcessLauncher launcher;
    kavox::SetPrompt(&prompt);
    kavox::SetProcessLauncher(&launcher);
    kavox::shift::BackupEnv env;
    env.programFolder = home.path + "file/";
    env.backupPath = home.path + "Backup";
    EXPECT_EQ(kavox::shift::MakeBackup(env), -1);
    kavox::SetProcessLauncher(nullptr);
    kavox::SetPrompt(nullptr);
    EXPECT_EQ(prompt.pending(), 0u);
    EXPECT_TRUE(launcher.starts.empty());
}
