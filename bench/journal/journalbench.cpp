/*
 * Gives the journal benchmarks repeatable events, a database of their own, a recorder on a
 * temporary shift table, and ways to time two workloads against each other. A typical run opens
 * BenchDatabase, builds a RecorderRig on its connection and passes the timing code to
 * measureInBothPlacements, which calls it once or twice. Databases, directories and CPU placement
 * are undone by destructors, so the objects must stay in scope for as long as the measurement uses
 * them.
 */
#include "bench/journal/journalbench.h"

#include "bench/support/benchsupport.h"
#include "common/db/eventsschema.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kavox::bench {

// The event depends on the arguments alone, so two sides given the same i handle the same data.
// For i = 130 the code is evenCode and the device numbers are 3, 3 and 5.
journal::EventArgs benchEvent(int i, int evenCode) {
    journal::EventArgs a;
    a.code = (i % 2) ? 20 : evenCode;
    a.devType = 3;
    a.num1 = 1 + i % 4;
    a.num2 = 1 + i % 128;
    a.num3 = 1 + i % 9;
    a.name = "Участок " + std::to_string(i);
    a.opFn = "Иванов";
    a.opN1 = "Иван";
    a.opN2 = "Иванович";
    return a;
}

// Ends after VALUES, ready for a tuple from rawEventTuple. The 18 columns here must keep the order
// in which that function writes its values.
std::string rawEventsInsertHead(const std::string& quotedDb) {
    return "INSERT INTO " + quotedDb +
           ".events (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3,"
           " dev_name, comment1, comment2, local_operator_fn, local_operator_n1, local_operator_n2,"
           " client_operator_fn, client_operator_n1, client_operator_n2, out_dev_type) VALUES ";
}

// Builds one parenthesised tuple without a trailing comma. Texts go through the connection's
// quote(); numbers are written as they are, and the comment and client operator columns are left
// empty.
std::string rawEventTuple(db::MySql& raw, int eventNum, const std::string& when, const std::string& eventName,
                          const journal::EventArgs& a) {
    const auto q = [&](const std::string& s) { return raw.quote(s); };
    return "(" + std::to_string(eventNum) + ", " + q(when) + ", " + std::to_string(a.code) + ", " + q(eventName) +
           ", " + std::to_string(a.devType) + ", " + std::to_string(a.num1) + ", " + std::to_string(a.num2) + ", " +
           std::to_string(a.num3) + ", " + q(a.name) + ", " + q("") + ", " + q("") + ", " + q(a.opFn) + ", " +
           q(a.opN1) + ", " + q(a.opN2) + ", " + q("") + ", " + q("") + ", " + q("") + ", 0)";
}

// An unset variable reads as an empty string, and an unset port as 0. Only the user name decides
// whether a server counts as configured.
std::optional<db::MySqlParams> testMySqlParams() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    db::MySqlParams p;
    p.host = env("KAVOX_TEST_MYSQL_HOST");
    p.port = static_cast<unsigned>(std::atoi(env("KAVOX_TEST_MYSQL_PORT").c_str()));
    p.socket = env("KAVOX_TEST_MYSQL_SOCKET");
    p.user = env("KAVOX_TEST_MYSQL_USER");
    p.password = env("KAVOX_TEST_MYSQL_PASSWORD");
    if (p.user.empty()) return std::nullopt;
    return p;
}

bool BenchDatabase::open(const std::string& tag, const char* who) {
    const auto p = testMySqlParams();
    if (!p) {
        std::printf("%s: KAVOX_TEST_MYSQL_* not set; start the test server first\n", who);
        return false;
    }
    if (mysql.connect(*p) != 0 || raw.connect(*p) != 0) {
        std::printf("%s: cannot connect: %s\n", who, mysql.errorText().c_str());
        return false;
    }
    name = "kavox_bench_" + tag + "_" + std::to_string(::getpid());
    // Set only once both connections stand; the destructor takes a non-empty value as the sign
    // that there is a database to drop.
    quoted = *db::QuoteIdentifier(name);
    mysql.execute("CREATE DATABASE " + quoted + " CHARACTER SET utf8mb4");
    mysql.execute(*journal::createEventsTableSql(name));
    return true;
}

BenchDatabase::~BenchDatabase() {
    if (!quoted.empty()) mysql.execute("DROP DATABASE " + quoted);
}

// The recorder is wired to the rig's own table, settings and lookup, so the rig must outlive its
// use. The directory has to exist before the table is opened in it, and opened reports whether
// that worked. Callers adjust the settings after construction.
RecorderRig::RecorderRig(const std::string& name, journal::RecorderOutputs& outputs, db::MySql* mySql)
    : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
      tables(std::make_unique<kavox::tables::DeviceTables>()),
      lookup(*tables, [](int) { return 0; }, [] { return 0; }),
      rec(table, mySql, texts, settings, lookup, outputs, alarms) {
    std::filesystem::create_directories(dir);
    opened = table.open(dir.string());
    settings.IntegrationUse = true;
    settings.ReasonRequired = true;
    settings.MeasureRequired = true;
}

// The table is closed before its directory is deleted. The error_code overload reports a failed
// removal without throwing, which a destructor must not do.
RecorderRig::~RecorderRig() {
    table.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

namespace {

// Every thread of the test MariaDB on the CPUs of set; true when at least one was placed.
bool placeServer(const cpu_set_t& set) {
    const char* pid = std::getenv("KAVOX_TEST_MYSQL_PID");
    if (!pid || !*pid) return false;
    bool placed = false;
    std::error_code ec;
    // Affinity belongs to a thread, not to a process, so each entry under task is set by itself.
    // If the directory cannot be read, the loop has no entries and the result is false.
    for (const auto& task : std::filesystem::directory_iterator(std::filesystem::path("/proc") / pid / "task", ec)) {
        const auto tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
        // A tid of 0 would mean the calling thread, so a name that does not parse as a number is
        // skipped.
        if (tid > 0 && sched_setaffinity(tid, sizeof set, &set) == 0) placed = true;
    }
    return placed;
}

// The range excludes end: cpusFrom(4, 8) holds CPUs 4 to 7.
cpu_set_t cpusFrom(int first, int end) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = first; c < end; ++c) CPU_SET(c, &set);
    return set;
}

int onlineCpus() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace

// Splits the CPUs in two: with 8, the server gets 4 to 7 and the calling thread 0 to 3. Below 4
// CPUs nothing is moved and the destructor has nothing to undo.
ServerOnOwnCpus::ServerOnOwnCpus() {
    const int cpus = onlineCpus();
    if (cpus < 4) return;
    // The old mask must be saved before anything moves. moved_ is set even if placing then fails,
    // so a partial move is undone too.
    sched_getaffinity(0, sizeof own_, &own_);
    moved_ = true;
    const cpu_set_t low = cpusFrom(0, cpus / 2);
    // The calling thread moves only if at least one server thread was placed.
    placed_ = placeServer(cpusFrom(cpus / 2, cpus)) && sched_setaffinity(0, sizeof low, &low) == 0;
}

// The calling thread gets its saved mask back, while the server is spread over all online CPUs.
ServerOnOwnCpus::~ServerOnOwnCpus() {
    if (!moved_) return;
    sched_setaffinity(0, sizeof own_, &own_);
    placeServer(cpusFrom(0, onlineCpus()));
}

// The first measurement must finish before placement is constructed, because its constructor moves
// the threads. The object lives until the function returns, so the second measurement runs
// entirely under the split.
void measureInBothPlacements(const char* name, const std::function<void(const char* how)>& measure) {
    measure("scheduler's placement");
    const ServerOnOwnCpus placement;
    if (placement.placed())
        measure("server on CPUs of its own");
    else
        std::printf("%s: the server could not be given CPUs of its own; second measurement left out\n", name);
}

// Switching sides in every round spreads slow changes in server or disk load over both totals,
// instead of charging them to whichever side ran last.
AlternatingTimes timeAlternating(int rounds, const std::function<void()>& first, const std::function<void()>& second) {
    AlternatingTimes t;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        first();
        t.firstMs += msSince(t0);
        t0 = std::chrono::steady_clock::now();
        second();
        t.secondMs += msSince(t0);
    }
    return t;
}

}  // namespace kavox::bench
