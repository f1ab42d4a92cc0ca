// What the journal benchmarks share: the event mix, the test MariaDB's parameters, and a recorder
// over a fresh shift table in a folder of its own with empty device tables.
#pragma once

#include <sched.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/db/mysqlconn.h"
#include "server/journal/recorder.h"
#include "server/journal/shifttable.h"
#include "server/tables/tables.h"

namespace kavox::bench {

// Event i of the mix: codes 20 and evenCode in turn, addresses and names varying.
journal::EventArgs benchEvent(int i, int evenCode);

// The raw side of a benchmark: the INSERT head naming the events table's columns (quotedDb is a
// back-quoted database name), and one row's tuple as the recorder writes it (texts quoted for
// raw's connection, no comments, no client operator, out type 0).
std::string rawEventsInsertHead(const std::string& quotedDb);
std::string rawEventTuple(db::MySql& raw, int eventNum, const std::string& when, const std::string& eventName,
                          const journal::EventArgs& a);

// Two connections to the test MariaDB (the recorder's and the raw side's) and a fresh database
// with the events table, named after tag and the process; dropped by the destructor. open()
// prints why it failed, prefixed with who.
struct BenchDatabase {
    bool open(const std::string& tag, const char* who);
    ~BenchDatabase();
    db::MySql mysql, raw;
    std::string name, quoted;
};

// The test MariaDB named by KAVOX_TEST_MYSQL_*; nullopt when the variables are not set.
std::optional<db::MySqlParams> testMySqlParams();

// Outputs that count the device blocks and drop everything else.
struct CountingOutputs : journal::RecorderOutputs {
    std::size_t blocks = 0;
    void showPopup(const std::string&, const std::string&) override {}
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const packet::Lines&) override { ++blocks; }
    void pushPacket(const packet::Lines&) override {}
};

// A recorder with the integration server's block on, over a new shift table in a temporary
// folder named after name and the process (removed with the rig). settings may be changed
// before and between events.
struct RecorderRig {
    RecorderRig(const std::string& name, journal::RecorderOutputs& outputs, db::MySql* mySql);
    ~RecorderRig();
    RecorderRig(const RecorderRig&) = delete;
    RecorderRig& operator=(const RecorderRig&) = delete;

    std::filesystem::path dir;
    journal::ShiftTable table;
    bool opened = false;
    journal::JournalTexts texts;
    journal::RecorderSettings settings;
    std::unique_ptr<kavox::tables::DeviceTables> tables;
    journal::TablesLookup lookup;
    journal::AlarmTransferQueue alarms;
    journal::Recorder rec;
};

// The recorder sends a MySQL statement and writes the shift table while the server stores the
// rows. A socket wake-up asks the kernel to run the server's thread on the sender's CPU, and
// where the kernel sees no cache shared between CPUs (virtual machines that report none) it keeps
// it there: the server waits for the recorder to block and nothing overlaps. While this lives,
// the test MariaDB's threads (KAVOX_TEST_MYSQL_PID) run on the upper half of the CPUs and this
// thread on the lower half, as on a host that reports its caches; the destructor gives both
// every CPU back. placed() is false when that could not be done (fewer than four CPUs, no PID).
class ServerOnOwnCpus {
public:
    ServerOnOwnCpus();
    ~ServerOnOwnCpus();
    ServerOnOwnCpus(const ServerOnOwnCpus&) = delete;
    ServerOnOwnCpus& operator=(const ServerOnOwnCpus&) = delete;
    bool placed() const { return placed_; }

private:
    bool placed_ = false;
    bool moved_ = false;  // something was moved: the destructor puts it back
    cpu_set_t own_{};
};

// Runs measure(how) as the scheduler places the threads, then again with the test MariaDB's
// threads on CPUs of their own (ServerOnOwnCpus); when they cannot be placed, a line starting
// with name says that the second measurement is left out.
void measureInBothPlacements(const char* name, const std::function<void(const char* how)>& measure);

// Times rounds of two sides in turn (first, second, first, ...), each call one round; the
// milliseconds each side took in all.
struct AlternatingTimes {
    double firstMs = 0, secondMs = 0;
};
AlternatingTimes timeAlternating(int rounds, const std::function<void()>& first, const std::function<void()>& second);

}  // namespace kavox::bench
