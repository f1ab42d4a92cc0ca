// Whole-program tests of wardcore's start-up and shut-down: the built program runs offscreen with
// a program folder, runtime folder and prompt log of its own; every process started here is
// stopped by its process id. The database case uses the private MariaDB of the test run.
#include "common/areas/areas.h"
#include "common/areas/planareas.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/installkey.h"
#include "common/db/eventsschema.h"
#include "common/sharedarea.h"
#include "tests/common/db/testdb.h"
#include "tests/support/childprocess.h"
#include "tests/support/programsandbox.h"
#include "tests/support/devsimprocess.h"
#include "tests/support/tcprelay.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavox::testsupport::freeLowPort;
using kavox::testsupport::readFile;

namespace {

constexpr auto kWait = 20s;

using Relay = kavox::testsupport::TcpRelay;
using Devsim = kavox::testsupport::DevsimProcess;

struct Event {
    int type;
    double dt;
    std::string name;
};

// Rows of a Today.Db in order.
std::vector<Event> shiftEvents(const std::string& path) {
    std::vector<Event> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT Type, Dt, Name FROM Today ORDER BY Cnt", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            out.push_back({sqlite3_column_int(st, 0), sqlite3_column_double(st, 1), name ? name : ""});
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::vector<int> types(const std::vector<Event>& events) {
    std::vector<int> t;
    for (const auto& e : events)
        t.push_back(e.type);
    return t;
}

// A program folder, a runtime folder and a prompt log of the test's own, for wardcore.
struct Sandbox : kavox::testsupport::ProgramSandbox {
    Sandbox() : ProgramSandbox("kavox-startup-e2e") {}

    // Starts wardcore (or a link to it named programName in the program folder).
    pid_t start(const std::string& programName = "") {
        return ProgramSandbox::start(kavox::testsupport::builtProgram("wardcore"), programName);
    }

    // The server-up flag of the state image, read as the plan window reads it.
    bool serverUp() {
        kavox::SharedArea area;
        if (!fs::exists(run + "/" + kavox::areas::kOprosAreaName)) return false;
        ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
        if (!area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes)) return false;
        return kavox::areas::serverRunning(*static_cast<const kavox::areas::TOprosImage*>(area.data()));
    }

    // Waits until the started server has set its server-up flag.
    bool waitUp(pid_t pid) {
        return waitFor(pid, [this] { return serverUp(); }, 20ms);
    }

    std::string shiftTable() const { return home + "/AppData/Today.Db"; }
};

// The JSON line of an error box with the default caption.
std::string errorBox(const std::string& text) {
    return "{\"caption\":\"Ошибка\",\"text\":\"" + text +
           "\",\"icon\":\"error\",\"buttons\":[\"OK\"],\"answer\":\"OK\"}";
}

std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WardcoreStartup, FailuresOfTheFirstPhaseEndTheStartWithTheirBox) {
    struct Case {
        const char* what;
        std::string ini;     // kavox.ini; empty: none
        bool appDataIsFile;  // AppData stands as a regular file
        std::string text;
    };
    const Case cases[] = {
        {"no kavox.ini", "", false, "Ошибка загрузки конфигурации!"},
        {"operators without entries", "[OPERATORS]\r\nUse=1\r\nCount=0\r\n", false,
         "В файле конфигурации отсутствует информация об операторах комплекса!"},
        {"work folder cannot be made", "[PARAMS]\r\nPlanType=2\r\n", true, "Отсутствует рабочий каталог программы!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        if (!c.ini.empty()) box.writeIni(c.ini);
        if (c.appDataIsFile) std::ofstream(box.home + "/AppData") << "x";
        const auto before = folderEntries(box.home);
        const pid_t pid = box.start();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(box.waitExit(pid), 1) << box.output();
        EXPECT_EQ(box.logLines(), std::vector<std::string>{errorBox(c.text)}) << box.output();
        // Nothing written but the language file.
        auto expected = before;
        expected.push_back("lang1.ini");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderEntries(box.home), expected);
        EXPECT_FALSE(box.serverUp());
    }
}

// kavox.ini files that are no configuration: refused with the configuration box, exit code 1,
// and left byte-identical (nothing at all is written back).
TEST(WardcoreStartup, AConfigurationThatCannotBeReadIsRefusedAndNeverWritten) {
    const std::string plain = "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\n";
    std::string utf16 = "\xFF\xFE";  // as a text editor saves it
    for (char c : plain) utf16 += std::string{c, '\0'};
    std::string random;
    uint32_t x = 12345;
    for (int i = 0; i < 2 << 20; ++i) {
        x = x * 1664525u + 1013904223u;
        random += static_cast<char>(x >> 24);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"UTF-16", utf16}, {"UTF-8 with its mark", "\xEF\xBB\xBF" + plain}, {"2 MB of random bytes", random}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        { std::ofstream(box.home + "/kavox.ini", std::ios::binary) << c.bytes; }
        const pid_t pid = box.start();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(box.waitExit(pid), 1) << box.output();
        EXPECT_EQ(box.logLines(), std::vector<std::string>{errorBox("Ошибка загрузки конфигурации!")});
        EXPECT_NE(box.output().find("is not a configuration"), std::string::npos) << box.output();
        EXPECT_TRUE(readFile(box.home + "/kavox.ini") == c.bytes);
        EXPECT_FALSE(fs::exists(box.home + "/AppData"));
    }
}

// A file cut in the middle of a section runs with what it holds; its close adds no section.
TEST(WardcoreStartup, ACutConfigurationGetsNoNewSectionAtClose) {
    Sandbox box;
    box.writeIni(
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=3\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\nNum3=7\r\nLevel=1\r\n"
        "Name=Один\r\n[Obj_2]\r\nType=1\r\nNum1=5\r\nNu");
    const std::string before = readFile(box.home + "/kavox.ini");
    // Port 5 has no link: the box is answered "Ignore" by the log.
    const pid_t pid = box.start();
    ASSERT_TRUE(box.waitUp(pid)) << box.output();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    // The sensor of the line without its port is recorded as lost (10).
    EXPECT_EQ(types(shiftEvents(box.shiftTable())), (std::vector<int>{900, 902, 10, 903, 901}));
    const std::string after = readFile(box.home + "/kavox.ini");
    EXPECT_EQ(after.find("[Obj_3]"), std::string::npos) << after;
    // The marks of the sections it has are written back; nothing else changes.
    EXPECT_NE(after.find("Metka1Time_0=0"), std::string::npos) << after;
    EXPECT_EQ(after.rfind("[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=3\r\n", 0) == 0 ||
                  after.rfind("[PARAMS]\r\nPlanType=2\r\n\r\n[TREE]\r\nCount=3\r\n", 0) == 0,
              true)
        << after << "\nbefore:\n"
        << before;
}

// A stop signal while a start-up box waits for an operator who is not there (offscreen, no prompt
// log): the box closes, start-up ends through its failure path, what had started is closed
// cleanly, and the program exits 0 at once.
TEST(WardcoreStartup, StopSignalDuringAnUnansweredStartupBoxEndsTheStartCleanly) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Sandbox box;
        box.logPrompts = false;
        const int port = freeLowPort();
        ASSERT_GT(port, 0);
        // Kavo line on COM9, which has no link: the port box (Abort, Retry, Ignore) stays open.
        box.writeIni("[PARAMS]\r\nPlanType=2\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) +
                     "\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=9\r\nNum3=7\r\nLevel=1\r\nName=Датчик\r\n");
        const pid_t pid = box.start();
        ASSERT_GT(pid, 0);
        // The second phase is over once the start events are stored; the box follows the three
        // open tries of the port.
        ASSERT_TRUE(box.waitFor(pid, [&] { return types(shiftEvents(box.shiftTable())).size() >= 2; }))
            << box.output();
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(box.running(pid)) << box.output();

        ASSERT_EQ(::kill(pid, sig), 0);
        const auto sent = std::chrono::steady_clock::now();
        const int status = box.waitExit(pid);
        const auto took = std::chrono::steady_clock::now() - sent;
        EXPECT_EQ(status, 0) << box.output();
        // Before, the signal was held until somebody answered the box: the process never ended.
        EXPECT_LT(took, 3s) << "the stop waited for the box";
        // No alarm reset (903): the server never ran; the stop closed the start-up. The sensor of
        // the line without its port was recorded as lost (10) before the box.
        EXPECT_EQ(types(shiftEvents(box.shiftTable())), (std::vector<int>{900, 902, 10, 901}));
        EXPECT_EQ(readFile(box.home + "/wardcore.gs1"), "CLOSE");
        EXPECT_EQ(readFile(box.home + "/wardcore.gs2"), "CLOSE");
        EXPECT_FALSE(kavox::testsupport::acceptsConnections(port));
        EXPECT_FALSE(box.serverUp());
        EXPECT_FALSE(box.lockHeld("Kavox_wardcore_by_Orbel"));
    }
}

// Messages that used to mislead: a stored password without the key that can read it is not a
// missing password; a port in use keeps its box and names the port and the reason in the log.
TEST(WardcoreStartup, UnreadablePasswordAndPortInUseAreToldAsTheyAre) {
    {
        Sandbox box;  // no kavox.key in the program folder
        box.writeIni(
            "[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nUse=1\r\nHost=127.0.0.1\r\nPort=3306\r\nLogin=kavox\r\n"
            "Password=abcdef\r\nDbName=kavox\r\n");
        const pid_t pid = box.start();
        EXPECT_EQ(box.waitExit(pid), 1) << box.output();
        const auto lines = box.logLines();
        ASSERT_EQ(lines.size(), 1u) << box.output();
        EXPECT_NE(lines[0].find("не может быть прочитан"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("kavox.key"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("не задан пароль"), std::string::npos) << lines[0];
    }
    {
        Sandbox box;
        const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int port = freeLowPort();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(held, 1), 0);
        box.writeIni("[PARAMS]\r\nPlanType=2\r\n[INTEGRATION]\r\nUse=1\r\nPort=" + std::to_string(port) + "\r\n");
        const pid_t pid = box.start();
        ASSERT_TRUE(box.waitUp(pid)) << box.output();
        ::kill(pid, SIGTERM);
        EXPECT_EQ(box.waitExit(pid), 0);
        ::close(held);
        EXPECT_EQ(box.logLines(),
                  std::vector<std::string>{errorBox("Ошибка определения сетевых параметров. Запуск сервера невозможен!")});
        const std::string out = box.output();
        EXPECT_NE(out.find("integration port " + std::to_string(port) + " cannot be used: "), std::string::npos) << out;
        // The reason in Qt's words (Russian, as the translation is loaded).
        EXPECT_NE(out.find("Адрес уже используется"), std::string::npos) << out;
    }
}

TEST(WardcoreStartup, NormalStartRunsAndSigtermClosesCleanly) {
    Sandbox box;
    const int port = freeLowPort();
    ASSERT_GT(port, 0);
    box.writeIni("[PARAMS]\r\nPlanType=2\r\nPlanPath=plan.bmp\r\n[INTEGRATION]\r\nUse=1\r\nPort=" +
                 std::to_string(port) + "\r\n");
    const pid_t pid = box.start();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.waitUp(pid)) << box.output();
    EXPECT_TRUE(kavox::testsupport::acceptsConnections(port));
    // A client's remote alarm reset is recorded as 1903 and clears nothing of the run.
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const std::string request = "<KavoPlusPacket type=\"AlarmsReset\"/>";
        ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (types(shiftEvents(box.shiftTable())).size() < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        ::close(fd);
    }
    EXPECT_TRUE(box.serverUp());
    {
        kavox::SharedArea area;
        ASSERT_TRUE(area.open(kavox::areas::kOprosAreaName, kavox::areas::kOprosAreaBytes));
        EXPECT_EQ(kavox::areas::planPath(*static_cast<const kavox::areas::TOprosImage*>(area.data())), "plan.bmp");
    }
    // A fresh table: the start event, then the new-shift event, named after the server.
    const auto started = shiftEvents(box.shiftTable());
    EXPECT_EQ(types(started), (std::vector<int>{900, 902, 1903}));
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started[0].name, "Оператор");
    const std::string stamp = readFile(box.home + "/wardcore.gs1");
    EXPECT_EQ(stamp.rfind("<SAVE>", 0), 0u) << stamp;

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    EXPECT_TRUE(box.logLines().empty()) << "a stop signal asks nothing";
    EXPECT_EQ(types(shiftEvents(box.shiftTable())), (std::vector<int>{900, 902, 1903, 903, 901}));
    EXPECT_EQ(readFile(box.home + "/wardcore.gs1"), "CLOSE");
    EXPECT_EQ(readFile(box.home + "/wardcore.gs2"), "CLOSE");
    EXPECT_FALSE(box.serverUp());
    EXPECT_FALSE(kavox::testsupport::acceptsConnections(port));
    EXPECT_TRUE(fs::exists(box.home + "/wardcore.ini"));

    // The next start after a confirmed close records no abnormal end.
    const pid_t again = box.start();
    ASSERT_TRUE(box.waitUp(again)) << box.output();
    EXPECT_EQ(types(shiftEvents(box.shiftTable())), (std::vector<int>{900, 902, 1903, 903, 901, 900}));
    ::kill(again, SIGINT);
    EXPECT_EQ(box.waitExit(again), 0);
}

TEST(WardcoreStartup, KilledServerIsRecordedAtTheNextStartWithItsLastStamp) {
    Sandbox box;
    box.writeIni("[PARAMS]\r\nPlanType=2\r\n");
    const pid_t pid = box.start();
    ASSERT_TRUE(box.waitUp(pid)) << box.output();
    box.stop(pid);
    // Both files hold a stamp; the later one (.gs2 when equal) dates the abnormal end.
    auto stampOf = [&](const char* ext) {
        const std::string s = readFile(box.home + "/wardcore" + ext);
        double v = 0;
        EXPECT_TRUE(kavox::ParseDateTime(s.substr(6, 19), v)) << s;
        return v;
    };
    const double last = std::max(stampOf(".gs1"), stampOf(".gs2"));

    const pid_t again = box.start();
    ASSERT_TRUE(box.waitUp(again)) << box.output();
    const auto events = shiftEvents(box.shiftTable());
    ASSERT_EQ(types(events), (std::vector<int>{900, 902, 904, 900}));
    EXPECT_NEAR(events[2].dt, last, 0.5 / 86400);
    EXPECT_LT(events[2].dt, events[3].dt + 1e-9);
    ::kill(again, SIGTERM);
    EXPECT_EQ(box.waitExit(again), 0);
}

TEST(WardcoreStartup, EditionFromProgramNameAndMarkerFiles) {
    // One object on Kavo line 3 whose port has no ports/COM3 link: only the base edition opens
    // Kavo lines and asks about the port (answered Ignore by the log). The Lomar-M-Ulmen edition
    // searches its bridge instead, in a bridge folder without devices, and reports it missing.
    const std::string ini =
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=1\r\nNum1=5\r\n"
        "Num3=3\r\nLevel=1\r\nName=Датчик\r\n[LOMARMULMEN]\r\nSerNum=01 02 03 04 05\r\n";
    struct Case {
        const char* program;  // link name; empty: wardcore itself
        const char* marker;   // marker file; empty: none
        int edition;
    };
    const Case cases[] = {
        {"", "", 0},
        {"wardcore_ulmen", "", 1},
        {"wardcore_lomarmulmen", "", 2},
        {"", "ulmen.ver", 1},
        {"", "lomarmulmen.ver", 2},
        {"wardcore_ulmen", "lomarmulmen.ver", 2},
        {"wardcore_Ulmen", "", 0},  // names are case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + "/" + c.marker);
        Sandbox box;
        box.writeIni(ini);
        fs::create_directories(box.root + "/bridges");
        ::setenv("SERBRIDGE_DIR", (box.root + "/bridges").c_str(), 1);  // inherited by the server
        if (*c.marker) std::ofstream(box.home + "/" + c.marker) << "";
        const pid_t pid = box.start(c.program);
        ::unsetenv("SERBRIDGE_DIR");
        ASSERT_TRUE(box.waitUp(pid)) << box.output();
        // The stop signal is served once start-up has run to its end; it asks nothing itself.
        ::kill(pid, SIGTERM);
        EXPECT_EQ(box.waitExit(pid), 0);
        const auto lines = box.logLines();
        if (c.edition == 1) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            if (c.edition == 0) {
                EXPECT_NE(lines[0].find("порта COM3"), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find("\"answer\":\"Ignore\""), std::string::npos) << lines[0];
            } else {
                EXPECT_NE(lines[0].find("Не найдено устройство Nuvik-U485 с серийным номером: 01 02 03 04 05"),
                          std::string::npos)
                    << lines[0];
            }
        }
        // The last-alive files carry the program's own name.
        const std::string name = *c.program ? c.program : "wardcore";
        EXPECT_EQ(readFile(box.home + "/" + name + ".gs1"), "CLOSE");
    }
}

TEST(WardcoreStartup, ProcessingUnitThatNeverAcknowledgesItsSetUpIsReportedOnce) {
    // A Brisa-M unit at address 5 of line 3: acknowledged, or silent.
    const std::string ini =
        "[PARAMS]\r\nPlanType=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=26\r\nNum1=5\r\n"
        "Num3=3\r\nLevel=1\r\nName=БОД\r\n";
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "acknowledges" : "silent");
        Sandbox box;
        box.writeIni(ini);
        Devsim sim(box.home, {"kavo 3", answers ? "dev 3 5 ack all" : "dev 3 5 silent"});
        ASSERT_TRUE(sim.ready);
        const pid_t pid = box.start();
        ASSERT_TRUE(box.waitUp(pid)) << box.output();
        ::kill(pid, SIGTERM);
        EXPECT_EQ(box.waitExit(pid), 0);
        const auto lines = box.logLines();
        if (answers) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], errorBox("Нет связи с БОД Brisa-М/Tavel-М по порту COM3!"));
        }
    }
}


class WardcoreStartupDb : public kavox::db::testing::MySqlTest {
protected:
    // kavox.ini of a complex without objects whose journal is the scratch database, reached
    // through port; the password scrambled with the program folder's own key.
    ::testing::AssertionResult writeDatabaseIni(const Sandbox& box, int port) {
        std::string key, error;
        if (!kavox::EnsureScrambleKey(box.home + "/", key, &error))
            return ::testing::AssertionFailure() << "no scramble key: " << error;
        box.writeIni("[PARAMS]\r\nPlanType=2\r\n[MYSQL]\r\nUse=1\r\nHost=127.0.0.1\r\nPort=" +
                     std::to_string(port) + "\r\nLogin=" + server().user + "\r\nPassword=" +
                     kavox::text::toUtf8(kavox::EncodeScrambled(kavox::text::toCp1251(server().password), key)) +
                     "\r\nDbName=" + scratchDb() + "\r\n");
        return ::testing::AssertionSuccess();
    }
};

TEST_F(WardcoreStartupDb, StartAndStopEventsReachTheJournalDatabase) {
    kavox::db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*kavox::journal::createEventsTableSql(scratchDb()))) << db.errorText();
    // A row left by an earlier shift: the next number follows it.
    ASSERT_TRUE(db.execute("INSERT INTO events (event_num, event_dt, event_code) VALUES (41, NOW(), 900)"))
        << db.errorText();

    Relay relay(static_cast<int>(server().port));
    ASSERT_GT(relay.port(), 0);
    Sandbox box;
    ASSERT_TRUE(writeDatabaseIni(box, relay.port()));
    const pid_t pid = box.start();
    ASSERT_TRUE(box.waitUp(pid)) << box.output() << "\n" << readFile(box.log);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(box.waitExit(pid), 0) << box.output();
    EXPECT_TRUE(box.logLines().empty()) << readFile(box.log);

    kavox::db::MySqlResult rows;
    ASSERT_TRUE(db.query("SELECT event_num, event_code, dev_name FROM events ORDER BY event_num", rows))
        << db.errorText();
    std::vector<std::string> got;
    for (const auto& r : rows.rows)
        got.push_back(*r[0] + ":" + *r[1]);
    EXPECT_EQ(got, (std::vector<std::string>{"41:900", "42:900", "43:902", "44:903", "45:901"}));
    ASSERT_EQ(rows.rows.size(), 5u);
    EXPECT_EQ(rows.rows[1][2].value_or(""), "Оператор");
}

TEST_F(WardcoreStartupDb, EventsTableOfAnotherStructureEndsTheStart) {
    kavox::db::MySql db;
    ASSERT_EQ(db.connect(params()), 0u) << db.errorText();
    ASSERT_TRUE(db.execute(*kavox::journal::createEventsTableSql(scratchDb()))) << db.errorText();
    ASSERT_TRUE(db.execute("ALTER TABLE events ADD COLUMN extra INT")) << db.errorText();
    Relay relay(static_cast<int>(server().port));
    Sandbox box;
    ASSERT_TRUE(writeDatabaseIni(box, relay.port()));
    const pid_t pid = box.start();
    EXPECT_EQ(box.waitExit(pid), 1);
    const auto lines = box.logLines();
    ASSERT_EQ(lines.size(), 1u) << box.output();
    EXPECT_NE(lines[0].find("Ошибка структуры базы данных!"), std::string::npos) << lines[0];
    EXPECT_FALSE(box.serverUp());
}

}  // namespace
