// The built wardlog as a whole program in a sandbox: a database port where nothing listens, a
// start against the test MariaDB with its shift list in the working table, a second instance
// refused, the window's frame kept over five starts on a screen with a window manager, and the
// server's "База данных" item starting it.
#include "common/db/mysqlconn.h"
#include "common/db/sqlitedb.h"
#include "common/processlauncher.h"
#include "journal/logic/journalquery.h"
#include "common/db/eventsschema.h"
#include "server/journalview/journalactions.h"
#include "common/inifile.h"
#include "framedscreen.h"
#include "tests/support/programsandbox.h"
#include "testdb.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace kavox;
using kavox::testsupport::ProgramSandbox;
using namespace std::chrono_literals;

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

// Closes the main window as the operator does (Alt+F4, Return on the question) and waits for the
// program's end: its exit status. A key that went astray (the box not yet focused) is typed again.
int closeConfirmed(const testsupport::FramedScreen& screen, ProgramSandbox& box, pid_t pid, unsigned long main) {
    auto asked = std::chrono::steady_clock::time_point{};
    box.waitFor(pid, [&] {
        const auto windows = screen.windowsOf(pid);
        bool question = false;
        for (unsigned long id : windows)
            if (id != main) {
                question = true;
                screen.press(id, "Return");
            }
        if (windows.empty()) return true;  // closed; the exit status is read below
        if (!question && std::chrono::steady_clock::now() - asked > 2s) {
            screen.press(main, "alt+F4");
            asked = std::chrono::steady_clock::now();
        }
        return false;
    }, 50ms);
    return box.waitExit(pid);
}

// A screen with a window manager for the programs this test starts (DISPLAY and the xcb platform
// for its children while it lives).
struct OnScreen : testsupport::FramedScreen {
    OnScreen() {
        ::setenv("DISPLAY", name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~OnScreen() {
        ::unsetenv("DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
};

// A picture kept in the build folder for the one who reads the report.
std::string artefact(const std::string& name) {
    return std::string(KAVOX_TEST_ARTIFACT_DIR) + "/" + name;
}

// A window face with text on it: mostly light (the face) with some dark pixels (the letters). A
// window that was never painted shows the black of the screen behind it.
bool showsText(const QImage& image) {
    if (image.isNull()) return false;
    int light = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = qGray(image.pixel(x, y));
            light += v > 180;
            dark += v < 90;
        }
    return light > image.width() * image.height() / 2 && dark > 20;
}

class WardlogWithDatabase : public db::testing::MySqlTest {
protected:
    // A journal of two shifts, and the sandbox's kavox.ini pointing at it.
    void prepare(ProgramSandbox& box) {
        db::MySql admin;
        ASSERT_EQ(admin.connect(params()), 0u);
        ASSERT_TRUE(admin.execute(*journal::createEventsTableSql(scratchDb())));
        const std::string table = *wardlog::EventsTable(scratchDb());
        ASSERT_TRUE(admin.execute("INSERT INTO " + table +
                                  " (event_num, event_dt, event_code) VALUES (1,'2019-11-04 08:00:00',902),"
                                  "(2,'2019-11-04 08:01:00',20),(3,'2019-11-04 20:00:00',902),"
                                  "(4,'2019-11-04 20:00:05',1)"));
        // The password goes in through the installation's own tool, scrambled with its key.
        box.writeIni("[MYSQL]\nHost=127.0.0.1\nPort=" + std::to_string(server().port) + "\nLogin=" + server().user +
                     "\nDbName=" + scratchDb() + "\n[TREE]\nCount=0\n");
        const std::string tool = "echo '" + server().password + "' | " + testsupport::builtProgram("kavox-password") +
                                 " --home " + box.home + " > /dev/null";
        ASSERT_EQ(std::system(tool.c_str()), 0);
    }
};

TEST_F(WardlogWithDatabase, ListsTheShiftsAndRefusesASecondInstance) {
    ProgramSandbox box("wardlog-e2e-db");
    prepare(box);
    if (HasFatalFailure()) return;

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

// On a screen with a window manager, five starts and confirmed closes: the window's frame (title
// bar included) stands where the layout file put it, and the file gets the same bounds back.
TEST_F(WardlogWithDatabase, TheFrameStaysWhereItWasSavedOverFiveStarts) {
    ProgramSandbox box("wardlog-e2e-place");
    prepare(box);
    if (HasFatalFailure()) return;
    OnScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    box.logPrompts = false;  // real boxes on that screen, answered with the keyboard
    const testsupport::ScreenRect saved{0, 0, 800, 600};
    std::ofstream(box.home + "/wardlog.ini")
        << "[MAINFORM]\r\nMainFormMaximixed=0\r\nMainFormLeft=0\r\nMainFormTop=0\r\nMainFormWidth=800\r\n"
           "MainFormHeight=600\r\n";
    const std::string caption = "База данных - release 04.11.2019";

    for (int round = 1; round <= 5; ++round) {
        const pid_t pid = box.start(testsupport::builtProgram("wardlog"));
        ASSERT_GT(pid, 0);
        // The connect box is confirmed; then the main window is found and its frame read.
        unsigned long main = 0;
        testsupport::ScreenRect frame;
        box.waitFor(pid, [&] {
            for (unsigned long id : screen.windowsOf(pid)) {
                if (screen.titleOf(id) != caption)
                    screen.press(id, "Return");
                else
                    main = id;
            }
            return main != 0 && screen.frameOf(main, frame) && frame == saved;
        }, 50ms);
        EXPECT_EQ(frame, saved) << "round " << round << box.output();
        ASSERT_NE(main, 0u) << "round " << round;
        ASSERT_EQ(closeConfirmed(screen, box, pid, main), 0) << "round " << round;
        IniFile layout;
        ASSERT_TRUE(layout.load(box.home + "/wardlog.ini"));
        const testsupport::ScreenRect written{layout.readInteger("MAINFORM", "MainFormLeft", -1),
                                              layout.readInteger("MAINFORM", "MainFormTop", -1),
                                              layout.readInteger("MAINFORM", "MainFormWidth", -1),
                                              layout.readInteger("MAINFORM", "MainFormHeight", -1)};
        EXPECT_EQ(written, saved) << "round " << round;
    }
}

// The wait window of a query that waits on a locked table is drawn (its text on its face), and it
// is gone before the no-data box of a query without rows comes.
TEST_F(WardlogWithDatabase, TheWaitWindowIsDrawnAndClosedBeforeTheNoDataBox) {
    ProgramSandbox box("wardlog-e2e-wait");
    prepare(box);
    if (HasFatalFailure()) return;
    db::MySql locker;
    ASSERT_EQ(locker.connect(params()), 0u);
    ASSERT_TRUE(locker.execute("DELETE FROM events WHERE event_code = 902"));  // the shift list comes empty
    OnScreen screen;
    ASSERT_FALSE(screen.name().empty()) << "Xvfb with openbox did not start";
    box.logPrompts = false;
    ASSERT_TRUE(locker.execute("LOCK TABLES events WRITE"));
    const pid_t pid = box.start(testsupport::builtProgram("wardlog"));
    ASSERT_GT(pid, 0);

    // The connect box is confirmed; the shift list then waits on the lock behind "Подождите".
    unsigned long wait = 0;
    box.waitFor(pid, [&] {
        for (unsigned long id : screen.windowsOf(pid)) {
            const std::string title = screen.titleOf(id);
            if (title == "Подождите") wait = id;
            else if (title == "wardlog") screen.press(id, "Return");
        }
        return wait != 0;
    }, 50ms);
    ASSERT_NE(wait, 0u) << box.output();
    const std::string shot = box.root + "/wait.png";
    bool drawn = false;
    box.waitFor(pid, [&] {
        screen.output({"import", "-window", std::to_string(wait), shot});
        return drawn = showsText(QImage(QString::fromStdString(shot)));
    }, 100ms);
    screen.output({"import", "-window", "root", artefact("wardlog-wait-window.png")});
    EXPECT_TRUE(drawn) << "the wait window is blank; see " << artefact("wardlog-wait-window.png");

    // The lock goes: no rows, and the wait window has closed before the no-data box shows.
    ASSERT_TRUE(locker.execute("UNLOCK TABLES"));
    unsigned long noData = 0;
    bool waitShownWithBox = false;
    box.waitFor(pid, [&] {
        bool waitShown = false;
        for (unsigned long id : screen.windowsOf(pid)) {
            const std::string title = screen.titleOf(id);
            if (title == "Подождите") waitShown = true;
            if (title == "Предупреждение") noData = id;
        }
        waitShownWithBox = noData != 0 && waitShown;
        return noData != 0;
    }, 50ms);
    ASSERT_NE(noData, 0u) << box.output();
    EXPECT_FALSE(waitShownWithBox);
    screen.output({"import", "-window", "root", artefact("wardlog-no-data.png")});
    screen.press(noData, "Return");
    unsigned long main = 0;
    box.waitFor(pid, [&] {
        for (unsigned long id : screen.windowsOf(pid))
            if (screen.titleOf(id) == "База данных - release 04.11.2019") main = id;
        return main != 0;
    }, 50ms);
    ASSERT_NE(main, 0u);
    EXPECT_EQ(closeConfirmed(screen, box, pid, main), 0);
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
