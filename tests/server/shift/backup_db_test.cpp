// The backup of a new shift against the test run's MariaDB server and the real 7za and
// mariadb-dump: a table of a million rows and more trimmed to its limit, three rotating slots of
// archives and dumps over four backups, and no password file left behind, also when the backup
// fails.
#include "server/shift/backup.h"

#include "common/db/mysqlconn.h"
#include "common/db/eventsschema.h"
#include "server/tables/tables.h"
#include "tests/common/db/testdb.h"
#include "tests/server/journal/quietoutputs.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using kavox::db::MySql;
using kavox::db::MySqlResult;
using kavox::testsupport::PathEnd;
using kavox::testsupport::readFile;
using kavox::testsupport::TempFolder;

namespace {

// Serves both as the limit given to MakeBackup and as the base of the row count that the trim test
// loads, so the surplus to be deleted stays the same if this number changes.
constexpr long long kMillion = 1000000;
constexpr int kBatchRows = 25000;  // rows of one multi-row INSERT
// Upper bound for one run of the script. A run that ends sooner is noticed by the polling in
// backupAndWait, so the full time passes only when the script hangs.
constexpr auto kScriptWait = std::chrono::seconds(60);

// The option files the backup leaves in folder.
std::vector<std::string> optionFiles(const std::string& folder) {
    std::vector<std::string> out;
    // The iterator doesn't descend into subfolders, so only files directly in the folder count.
    // The rfind at position 0 is a "starts with" test.
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(".backup-mysql-", 0) == 0) out.push_back(e.path().string());
    return out;
}

// The member file of a 7z archive, extracted by 7za.
std::string extracted(const std::string& archive, const std::string& member) {
    std::string out;
    // With -so 7za writes the member to standard output instead of to disk. Error output is
    // dropped, so a missing archive or member gives an empty string, which then fails the caller's
    // comparison. The single quotes carry spaces in a path, but neither name may contain a single
    // quote itself.
    const std::string cmd = "7za x -so '" + archive + "' '" + member + "' 2>/dev/null";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf{};
        // Each round appends just the n bytes that were read, as the last block is usually shorter
        // than the buffer; a count of 0 ends the loop.
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

// Fixture that puts a journal table in the scratch database and a program folder in a temporary
// folder, then hands both to MakeBackup through env(). The tests differ in the launcher they set:
// a recording one shows what MakeBackup does by itself, while backupAndWait runs the script for
// real. TearDown takes back what outlives a test, namely the global launcher and prompt and the
// accounts on the server.
class BackupDb : public kavox::db::testing::MySqlTest {
protected:
    void SetUp() override {
        MySqlTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(mysql_.connect(params()), 0u) << mysql_.errorText();
        ASSERT_TRUE(mysql_.execute(*kavox::journal::createEventsTableSql(scratchDb()))) << mysql_.errorText();
        settings_.MySqlUse = 1;
        settings_.MySqlDbName = scratchDb();
        recorder_ = std::make_unique<kavox::journal::Recorder>(table_, &mysql_, texts_, settings_, lookup_, outputs_,
                                                               alarms_);
        // The temporary stream closes at the end of the statement, so the list is complete on disk
        // before a backup can read it. It names the one file whose content the tests look for in
        // the archives.
        std::ofstream(home_.path + "backup.lst") << "kavox.ini\n";
        kavox::SetPrompt(&prompt_);
    }
    void TearDown() override {
        // Both setters hold pointers to objects of one test. They are cleared here too because a
        // failed ASSERT leaves a test body early and the trim test never resets its launcher.
        kavox::SetProcessLauncher(nullptr);
        kavox::SetPrompt(nullptr);
        // The prompt only records unexpected questions; without this loop they would pass
        // unnoticed.
        for (const auto& f : prompt_.failures())
            ADD_FAILURE() << f;
        // Accounts belong to the server and not to a database, so they need their own removal,
        // while mysql_ is still connected.
        for (const auto& u : users_)
            mysql_.execute("DROP USER IF EXISTS " + u);
        MySqlTest::TearDown();
    }
    kavox::shift::BackupEnv env() {
        kavox::shift::BackupEnv e;
        e.programFolder = home_.path;
        e.backupPath = home_.path + "Backup";
        e.maxEventCount = kMillion;
        e.settings = &settings_;
        e.recorder = recorder_.get();
        e.mySql = &mysql_;
        e.host = server().host;
        e.port = static_cast<int>(server().port);
        e.login = server().user;
        e.password = server().password;
        return e;
    }
    // Gives -1 when there is no row or the value is NULL, as MIN over an empty table is. No count
    // or event number in these tests is negative, so -1 can't pass for a real result.
    long long scalar(const std::string& sql) {
        MySqlResult r;
        EXPECT_TRUE(mysql_.query(sql, r)) << mysql_.errorText();
        return r.rows.empty() || !r.rows[0][0] ? -1 : std::stoll(*r.rows[0][0]);
    }
    std::string events() const { return "`" + scratchDb() + "`.events"; }
    // A user that sees only the scratch database, with a password the shell and the option file
    // must both carry intact.
    std::pair<std::string, std::string> dumpUser() {
        // The process id keeps two test runs on one machine from creating the same account.
        const std::string name = "kavox_bk_" + std::to_string(::getpid());
        // Every special character has a way to break the value: the single quote ends a quoted
        // shell word, the dollar sign and backticks expand in the shell, and the double quote,
        // backslash and hash have a meaning in an option file.
        const std::string password = "pa'ss \"w\\o#rd $HOME `x`";
        // The server tells accounts apart by name and host. Depending on socket, TCP and name
        // resolution the same client counts as either host, so both get the account.
        for (const char* host : {"localhost", "127.0.0.1"}) {
            const std::string user = mysql_.quote(name) + "@" + mysql_.quote(host);
            // Noted before the CREATE, so that TearDown also covers a creation that fails halfway;
            // its DROP has IF EXISTS for that reason.
            users_.push_back(user);
            EXPECT_TRUE(mysql_.execute("CREATE USER " + user + " IDENTIFIED BY " + mysql_.quote(password)))
                << mysql_.errorText();
            EXPECT_TRUE(mysql_.execute("GRANT SELECT, LOCK TABLES, SHOW VIEW, TRIGGER, EVENT ON `" + scratchDb() +
                                       "`.* TO " + user))
                << mysql_.errorText();
        }
        return {name, password};
    }
    // MakeBackup with the real launcher; waits for the script. The script's process id.
    pid_t backupAndWait(const kavox::shift::BackupEnv& e) {
        kavox::SetProcessLauncher(&spawn_);
        const pid_t pid = kavox::shift::MakeBackup(e);
        const auto end = std::chrono::steady_clock::now() + kScriptWait;
        // A pid of 0 or less means that nothing was started, and the wait is skipped. The steady
        // clock keeps the deadline right when the system time is changed.
        while (pid > 0 && spawn_.running(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop ends either way, by the script's end or by the deadline, so only a script that
        // still runs is killed and reported.
        if (pid > 0 && spawn_.running(pid)) {
            spawn_.end(pid);
            ADD_FAILURE() << "backup.sh did not end";
        }
        kavox::SetProcessLauncher(nullptr);
        return pid;
    }

    TempFolder home_{"kavox-backup-db", PathEnd::Slash};
    MySql mysql_;
    kavox::journal::ShiftTable table_;
    kavox::journal::JournalTexts texts_;
    kavox::journal::RecorderSettings settings_;
    std::unique_ptr<kavox::tables::DeviceTables> tables_ = std::make_unique<kavox::tables::DeviceTables>();
    // Built from *tables_, so it must stay declared after tables_.
    kavox::journal::TablesLookup lookup_{*tables_, [](int) { return 0; }, [] { return 0; }};
    kavox::testsupport::QuietRecorderOutputs outputs_;
    kavox::journal::AlarmTransferQueue alarms_;
    // Declared after all the objects its constructor is given, so it is destroyed before them.
    std::unique_ptr<kavox::journal::Recorder> recorder_;
    kavox::ScriptedPrompt prompt_{kavox::ScriptedPrompt::OnUnexpected::Record};
    kavox::SpawnProcessLauncher spawn_;
    std::vector<std::string> users_;
};

}  // namespace

TEST_F(BackupDb, ANewShiftTrimsTheOldestRowsAboveTheLimitOfAMillion) {
    // The trim counts and deletes by the primary key only; the secondary indexes would only slow
    // the load of the million rows.
    for (const char* index : {"event_dt", "event_code", "dev_num1", "dev_num2", "dev_num3", "dev_type", "out_dev_type",
                              "local_operator_fn", "client_operator_fn"})
        ASSERT_TRUE(mysql_.execute("ALTER TABLE " + events() + " DROP INDEX " + index)) << mysql_.errorText();
    // Numbers run from 1 to 1000250. Trimming to 1000000 removes 1 to 250, which leaves 251 as the
    // smallest.
    const long long rows = kMillion + 250;
    for (long long first = 1; first <= rows; first += kBatchRows) {
        std::string sql = "INSERT INTO " + events() + "(event_num, event_dt) VALUES ";
        // The second condition cuts the last batch short: 40 full batches reach 1000000, and the
        // 41st starts at 1000001 and holds 250 rows.
        for (long long n = first; n < first + kBatchRows && n <= rows; ++n) {
            if (n != first) sql += ',';
            sql += "(" + std::to_string(n) + ",'2026-12-17 10:00:00')";
        }
        ASSERT_TRUE(mysql_.execute(sql)) << mysql_.errorText();
    }
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM " + events()), rows);

    // The script is written but not run here (its dump would copy the million rows).
    kavox::RecordingProcessLauncher launcher;
    // This launcher only records the start, so the row counts below show that MakeBackup trims the
    // table itself and not through the script.
    kavox::SetProcessLauncher(&launcher);
    ASSERT_GT(kavox::shift::MakeBackup(env()), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + events()), kMillion);
    EXPECT_EQ(scalar("SELECT MIN(event_num) FROM " + events()), 251) << "the 250 oldest rows go";
    EXPECT_EQ(scalar("SELECT MAX(event_num) FROM " + events()), rows);

    // The script names the option file; only the option file holds the password, readable by
    // its owner alone.
    const std::string script = readFile(home_.path + "backup.sh");
    const auto files = optionFiles(home_.path);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(script.find("OPT='" + files[0] + "'"), std::string::npos) << script;
    EXPECT_NE(script.find("mariadb-dump --defaults-extra-file=\"$OPT\""), std::string::npos) << script;
    // Needs a server account with a non-empty password, since an empty string is found in any
    // text.
    EXPECT_EQ(script.find(server().password), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    // The mask strips the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(files[0]).find("password=\"" + server().password + "\""), std::string::npos);
    // The script never ran, so the option file is still there and is removed by hand.
    fs::remove(files[0]);

    // At exactly the limit nothing more goes.
    ASSERT_GT(kavox::shift::MakeBackup(env()), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + events()), kMillion);
    EXPECT_EQ(scalar("SELECT MIN(event_num) FROM " + events()), 251);
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[1].args, (std::vector<std::string>{home_.path + "backup.sh"}));
}

TEST_F(BackupDb, FourBackupsKeepTheThreeNewestArchivesAndDumpsAndNoPasswordFile) {
    const auto [user, password] = dumpUser();
    ASSERT_TRUE(mysql_.execute("CREATE TABLE `" + scratchDb() + "`.marker(generation INT)")) << mysql_.errorText();
    auto e = env();
    e.login = user;
    e.password = password;
    const auto generation = [](int g) { return "generation " + std::to_string(g); };
    // The dump puts a line break after VALUES and a semicolon after the last row, so this text
    // matches only a table whose single row is g.
    const auto markerRow = [](int g) { return "INSERT INTO `marker` VALUES\n(" + std::to_string(g) + ");"; };
    for (int g = 1; g <= 4; ++g) {
        std::ofstream(home_.path + "kavox.ini", std::ios::trunc) << generation(g);
        // Emptied first, so each dump holds one generation and can't match an older one.
        ASSERT_TRUE(mysql_.execute("DELETE FROM `" + scratchDb() + "`.marker"));
        ASSERT_TRUE(mysql_.execute("INSERT INTO `" + scratchDb() + "`.marker VALUES (" + std::to_string(g) + ")"));
        ASSERT_GT(backupAndWait(e), 0);
        EXPECT_TRUE(optionFiles(home_.path).empty()) << "backup " << g;
        // The first three backups fill the slots 1 to 3 in order. The fourth finds no free slot,
        // so its result is checked after the loop.
        if (g <= 3) {
            EXPECT_EQ(extracted(e.backupPath + "/config_" + std::to_string(g) + ".7z", "kavox.ini"), generation(g));
            EXPECT_NE(readFile(e.backupPath + "/mysql_" + std::to_string(g) + ".sql")
                          .find(markerRow(g)),
                      std::string::npos)
                << "dump " << g;
        }
    }
    // The fourth backup dropped the first; the others moved down one slot.
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string n = std::to_string(slot);
        // Slot 1 must now hold generation 2, slot 2 generation 3 and slot 3 generation 4.
        EXPECT_EQ(extracted(e.backupPath + "/config_" + n + ".7z", "kavox.ini"), generation(slot + 1)) << slot;
        const std::string dump = readFile(e.backupPath + "/mysql_" + n + ".sql");
        EXPECT_NE(dump.find(markerRow(slot + 1)), std::string::npos)
            << slot;
        EXPECT_NE(dump.find("CREATE TABLE `events`"), std::string::npos) << slot;
    }
    EXPECT_FALSE(fs::exists(e.backupPath + "/config_4.7z"));
    EXPECT_FALSE(fs::exists(e.backupPath + "/mysql_4.sql"));
}

TEST_F(BackupDb, AFailedBackupLeavesNoPasswordFile) {
    std::ofstream(home_.path + "kavox.ini") << "x";
    // A regular file, so that no folder can be created below it in the second case.
    std::ofstream(home_.path + "file") << "x";
    struct Case {
        const char* what;
        std::string password;
        std::string backupPath;
        bool startFails;
    };
    // The first two cases fail inside the running script, so MakeBackup still returns a process
    // id; in the third no script runs at all. Only the first case can therefore write a dump to
    // home_.path + "Backup", which the check after the loop relies on.
    const Case cases[] = {
        {"wrong password", "not the password", home_.path + "Backup", false},
        {"backup folder below a file", server().password, home_.path + "file/Backup", false},
        {"script not started", server().password, home_.path + "Backup", true},
    };
    for (const auto& c : cases) {
        auto e = env();
        e.password = c.password;
        e.backupPath = c.backupPath;
        if (c.startFails) {
            kavox::RecordingProcessLauncher failing;
            failing.failStarts = true;
            kavox::SetProcessLauncher(&failing);
            EXPECT_LE(kavox::shift::MakeBackup(e), 0) << c.what;
            // Cleared before the local launcher goes out of scope.
            kavox::SetProcessLauncher(nullptr);
        } else {
            EXPECT_GT(backupAndWait(e), 0) << c.what;
        }
        EXPECT_TRUE(optionFiles(home_.path).empty()) << c.what;
        EXPECT_EQ(settings_.MySqlUse, 1) << c.what;  // the trim's connection is the server's, not the dump's
    }
    // The wrong password gave an empty dump, not the journal.
    EXPECT_EQ(readFile(home_.path + "Backup/mysql_1.sql").find("CREATE TABLE"), std::string::npos);
}
