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

// A stand-in for an outside program: appends its arguments, one per line, to <log>; a list file
// argument (@file) as @ and the file's lines joined by blanks.
void standIn(const std::string& bin, const std::string& name, const std::string& log) {
    writeFile(bin + name,
              "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in\n"
              "  @*) printf '@%s\\n' \"$(tr '\\n' ' ' <\"${a#@}\")\" ;;\n"
              "  *) printf '%s\\n' \"$a\" ;;\n"
              "esac >>'" + log + "'; done\n",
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
    writeFile(home.path + "backup.lst", "kavox.ini\n");
    writeFile(home.path + "kavox.ini", "[TREE]\r\nCount=0\r\n");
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
        expected += "a\n" + archive + "\n@kavox.ini \n";
        EXPECT_EQ(readFile(log), expected) << "run " << run;
        writeFile(archive, "run " + std::to_string(run));
    }
    EXPECT_EQ(readFile(backup + "/config_1.7z"), "run 2");
    EXPECT_EQ(readFile(backup + "/config_2.7z"), "run 3");
    EXPECT_EQ(readFile(backup + "/config_3.7z"), "run 4");
    EXPECT_FALSE(fs::exists(home.path + "ran1"));
    EXPECT_FALSE(fs::exists(home.path + "ran2"));
}

// With the real archiver: backup.lst (written on another system, CR LF) names optional files that
// a program folder may lack; the archive holds the files that exist and nothing is written to
// standard error (the archiver itself warns of every missing name there); a pattern brings its
// matches. An archiver that fails still says so there and the
// script ends with its failure.
TEST(BackupScript, TheListedFilesThatExistAreArchivedWithoutAWarning) {
    TempFolder home("kavox-backup-real", PathEnd::Slash);
    const std::string tmp = home.path + "tmp/";
    fs::create_directories(tmp);
    fs::create_directories(home.path + "Icons");
    writeFile(home.path + "kavox.ini", "[TREE]\r\nCount=0\r\n");
    writeFile(home.path + "lang1.ini", "[MSGSTRING]\r\n");
    writeFile(home.path + "Icons/alarm.wav", "RIFF");
    writeFile(home.path + "backup.lst", "kavox.ini\r\nlang1.ini\r\ncomment.lst\r\ncomment2.lst\r\nwardcore.ini\r\n");
    auto run = [&](const std::string& backup) {
        kavox::RecordingProcessLauncher launcher;
        kavox::SetProcessLauncher(&launcher);
        kavox::shift::BackupEnv env;
        env.programFolder = home.path;
        env.backupPath = backup;
        EXPECT_GT(kavox::shift::MakeBackup(env), 0);
        kavox::SetProcessLauncher(nullptr);
        const std::string cmd = "cd '" + home.path + "' && TMPDIR='" + tmp + "' /bin/sh backup.sh >'" + home.path +
                                "out' 2>'" + home.path + "err'";
        return std::system(cmd.c_str());
    };

    const std::string backup = home.path + "Backup";
    EXPECT_EQ(run(backup), 0);
    EXPECT_EQ(readFile(home.path + "err"), "");
    EXPECT_EQ(readFile(home.path + "out"), "");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the list is removed";
    const std::string listing = home.path + "listing";
    ASSERT_EQ(std::system(("7za l -slt '" + backup + "/config_1.7z' >'" + listing + "'").c_str()), 0);
    std::string paths = readFile(listing);
    for (const char* name : {"Path = kavox.ini\n", "Path = lang1.ini\n"})
        EXPECT_NE(paths.find(name), std::string::npos) << name << paths;
    for (const char* name : {"comment", "wardcore.ini"}) EXPECT_EQ(paths.find(name), std::string::npos) << name;

    // A pattern brings its matches; one that matches nothing is left out like a missing name.
    writeFile(home.path + "backup.lst", "kavox.ini\nIcons/*.wav\n*.bak\n");
    EXPECT_EQ(run(backup), 0);
    EXPECT_EQ(readFile(home.path + "err"), "");
    ASSERT_EQ(std::system(("7za l -slt '" + backup + "/config_2.7z' >'" + listing + "'").c_str()), 0);
    paths = readFile(listing);
    EXPECT_NE(paths.find("Path = Icons/alarm.wav\n"), std::string::npos) << paths;
    EXPECT_EQ(paths.find(".bak"), std::string::npos) << paths;

    // The backup folder cannot be made: the archiver fails, and says so.
    writeFile(home.path + "file", "x");
    EXPECT_NE(run(home.path + "file/Backup"), 0);
    EXPECT_NE(readFile(home.path + "err").find("Not a directory"), std::string::npos) << readFile(home.path + "err");
    EXPECT_TRUE(fs::is_empty(tmp));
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
