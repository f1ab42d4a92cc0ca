// The built wardlog as a whole program in a sandbox: a database port where nothing listens, a
// start against the test MariaDB with its shift list in the working table, a second instance
// refused, and the server's "База данных" item starting it.
#include "common/db/mysqlconn.h"
#include "common/db/sqlitedb.h"
#include "common/processlauncher.h"
#include "journal/logic/journalquery.h"
#include "common/db/eventsschema.h"
#include "server/journalview/journalactions.h"
#include "tests/support/programsandbox.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace kavox;
using kavox::testsupport::ProgramSandbox;

namespace {

bool logHas(const ProgramSandbox& box, const std::string& part) {
    for (const auto& line : box.logLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

int64_t workRows(const ProgramSandbox& box) {
    db::SqliteDatabase db(box.home + "/AppData/DbTemp.Db", db::SqliteDatabase::OpenMode::ReadOnly);
    auto st = db.prepare("SELECT COUNT(*) FROM DbTemp");
    st.step();
    return st.columnInt64(0);
}

TEST(WardlogProgram, ADatabasePortWhereNothingListensShowsTheErrorAndEndsWithAnEmptyGrid) {
    ProgramSandbox box("wardlog-e2e");
    box.writeIni("[MYSQL]\nHost=127.0.0.1\nPort=" + std::to_string(testsupport::freeLowPort()) +
                 "\nLogin=nobody\nDbName=kavo_db0\n[TREE]\nCount=0\n");
    const pid_t pid = box.start(testsupport::builtProgram("wardlog"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(box.waitExit(pid), 1);
    EXPECT_TRUE(logHas(box, "Ошибка соединения с сервером баз данных MySQL! Код ошибки: 2002. Cообщение: "))
        << box.output();
    EXPECT_FALSE(logHas(box, "успешно"));
    EXPECT_EQ(workRows(box), 0);
}

class WardlogWithDatabase : public db::testing::MySqlTest {};

TEST_F(WardlogWithDatabase, ListsTheShiftsAndRefusesASecondInstance) {
    db::MySql admin;
    ASSERT_EQ(admin.connect(params()), 0u);
    ASSERT_TRUE(admin.execute(*journal::createEventsTableSql(scratchDb())));
    const std::string table = *wardlog::EventsTable(scratchDb());
    ASSERT_TRUE(admin.execute("INSERT INTO " + table +
                              " (event_num, event_dt, event_code) VALUES (1,'2019-11-04 08:00:00',902),"
                              "(2,'2019-11-04 08:01:00',20),(3,'2019-11-04 20:00:00',902),(4,'2019-11-04 20:00:05',1)"));
    ProgramSandbox box("wardlog-e2e-db");
    // The password goes in through the installation's own tool, scrambled with its key.
    box.writeIni("[MYSQL]\nHost=127.0.0.1\nPort=" + std::to_string(server().port) + "\nLogin=" + server().user +
                 "\nDbName=" + scratchDb() + "\n[TREE]\nCount=0\n");
    const std::string tool = "echo '" + server().password + "' | " + testsupport::builtProgram("kavox-password") +
                             " --home " + box.home + " > /dev/null";
    ASSERT_EQ(std::system(tool.c_str()), 0);

    const pid_t pid = box.start(testsupport::builtProgram("wardlog"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitFor(pid, [&] { return logHas(box, "Соединение с сервером баз данных MySQL успешно!"); }))
        << box.output();
    ASSERT_TRUE(box.waitFor(pid, [&] {
        try {
            return workRows(box) == 2;
        } catch (const std::exception&) {
            return false;
        }
    }));
    EXPECT_TRUE(box.lockHeld("Kavox_wardlog_by_Orbel"));

    const pid_t second = box.start(testsupport::builtProgram("wardlog"));
    EXPECT_EQ(box.waitExit(second), 1);
    EXPECT_TRUE(logHas(box, "Программа уже запущена!"));
    EXPECT_TRUE(box.running(pid));
    box.stop(pid);
}

// The server's menu item starts the viewer of its edition from the program folder.
class RecordingSpawn : public SpawnProcessLauncher {
public:
    pid_t startDetached(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
                        std::string* error) override {
        started = SpawnProcessLauncher::startDetached(program, args, workDir, error);
        return started;
    }
    pid_t started = -1;
};

TEST(WardlogProgram, TheServersDatabaseItemStartsTheViewerOfItsEdition) {
    ProgramSandbox box("wardlog-e2e-start");
    box.writeIni("[MYSQL]\nHost=127.0.0.1\nPort=" + std::to_string(testsupport::freeLowPort()) + "\n[TREE]\nCount=0\n");
    ASSERT_EQ(::symlink(testsupport::builtProgram("wardlog").c_str(), (box.home + "/wardlog_ulmen").c_str()), 0);
    ::setenv("KAVOX_HOME", box.home.c_str(), 1);
    ::setenv("KAVOX_RUNTIME_DIR", box.run.c_str(), 1);
    ::setenv("KAVOX_PROMPT_LOG", box.log.c_str(), 1);
    RecordingSpawn launcher;
    EXPECT_FALSE(journalview::StartViewer(box.home, 0, launcher));  // no plain wardlog in this folder
    ASSERT_TRUE(journalview::StartViewer(box.home, 1, launcher));
    ASSERT_GT(launcher.started, 0);
    // The started viewer ran: it showed its connect failure and ended.
    for (int i = 0; i < 400 && launcher.running(launcher.started); ++i) ::usleep(50000);
    EXPECT_FALSE(launcher.running(launcher.started));
    if (launcher.running(launcher.started)) launcher.end(launcher.started);
    EXPECT_TRUE(logHas(box, "Ошибка соединения с сервером баз данных MySQL!"));
    ::unsetenv("KAVOX_HOME");
    ::unsetenv("KAVOX_RUNTIME_DIR");
    ::unsetenv("KAVOX_PROMPT_LOG");
}

}  // namespace
