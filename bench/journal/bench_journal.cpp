// bench_journal: what the recorder costs per event next to the cheapest way to store the same
// rows, and how long one keep-alive tick takes to push a packet to 1000 subscribed clients.
//
//   eval "$(scripts/mariadb-test-server.sh start)"; build/bin/bench_journal
//
// 1. 10,000 events through Recorder::AddEvent (local SQLite row written to disk, unprocessed
//    recount, MySQL INSERT, device block queued) against one multi-row INSERT of the same 10,000
//    rows into the same server; prints both times and their ratio.
// 2. 1000 TCP clients on 127.0.0.1 subscribe; one tick sends a packet of 10 device blocks to all;
//    prints the time of the tick and the time until every client has the whole packet.
#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/db/mysqlconn.h"
#include "server/integration/iserver.h"
#include "common/db/eventsschema.h"
#include "server/journal/recorder.h"
#include "bench/support/benchsupport.h"
#include "bench/journal/journalbench.h"
#include "server/tables/tables.h"

using namespace kavox;
using Clock = std::chrono::steady_clock;
using kavox::bench::msSince;

namespace {

constexpr int kEvents = 10000;
constexpr int kClients = 1000;

// Passes the recorder's device blocks and packets to an integration server and drops popups and
// video lines; the video link always reads as down. The caller must set server before the recorder
// runs, because the two forwarding overrides dereference it without a check.
struct QueueOutputs : journal::RecorderOutputs {
    integration::IntegrationServer* server = nullptr;
    void showPopup(const std::string&, const std::string&) override {}
    bool videoLinkConnected() const override { return false; }
    void sendVideoLine(const std::string&) override {}
    void queueDeviceBlock(const packet::Lines& b) override { server->queueDeviceBlock(b); }
    void pushPacket(const packet::Lines& p) override { server->pushNow(p); }
};

// Even i gets code 1 and odd i gets code 20, so half of the events carry each code.
journal::EventArgs eventNo(int i) { return kavox::bench::benchEvent(i, 1); }

// Times the same kEvents events twice through one recorder, MySQL off and then on, then writes the
// rows of the second pass back as one statement. Returns 1 before creating anything when no server
// is configured or reachable.
int recorderBench() {
    integration::IntegrationServer server;  // its queue only; it does not listen
    const auto p = kavox::bench::testMySqlParams();
    if (!p) {
        std::printf("recorder: KAVOX_TEST_MYSQL_* not set; start the test server first\n");
        return 1;
    }
    db::MySql mysql;
    if (mysql.connect(*p) != 0) {
        std::printf("recorder: cannot connect: %s\n", mysql.errorText().c_str());
        return 1;
    }
    // The process id in the name keeps two runs on the same server out of each other's database.
    const std::string dbName = "kavox_bench_" + std::to_string(::getpid());
    const std::string qdb = *db::QuoteIdentifier(dbName);
    mysql.execute("CREATE DATABASE " + qdb + " CHARACTER SET utf8mb4");
    mysql.execute(*journal::createEventsTableSql(dbName));

    QueueOutputs out;
    out.server = &server;
    kavox::bench::RecorderRig rig(dbName, out, &mysql);
    auto& settings = rig.settings;
    auto& rec = rig.rec;
    settings.MySqlUse = 1;
    settings.MySqlDbName = dbName;
    // This has to follow the rig's construction, since the RecorderRig constructor sets
    // MeasureRequired to true.
    settings.MeasureRequired = false;
    rec.initNextEventNum();

    // Without MySQL first: the local row and the queue alone.
    settings.MySqlUse = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kEvents; ++i) rec.AddEvent(eventNo(i));
    const double localMs = msSince(t0);
    settings.MySqlUse = 1;
    t0 = Clock::now();
    // Numbering restarts at 0, so both passes record identical events. The local rows of the first
    // pass are still in the shift table, so this pass starts on a table that already holds them.
    for (int i = 0; i < kEvents; ++i) rec.AddEvent(eventNo(i));
    const double recorderMs = msSince(t0);

    // The same rows, written as one statement.
    db::MySqlResult rows;
    // The rows must be read before the DELETE below, as they are the source of the comparison
    // statement. SELECT * and an INSERT without a column list use the same column order, so the
    // cells line up without naming them.
    mysql.query("SELECT * FROM " + qdb + ".events ORDER BY event_num", rows);
    std::string sql = "INSERT INTO " + qdb + ".events VALUES ";
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        if (r) sql += ", ";
        sql += "(";
        for (std::size_t c = 0; c < rows.rows[r].size(); ++c) {
            if (c) sql += ", ";
            // Each cell is sent as a quoted string, numbers included, and NULL becomes an empty
            // string.
            sql += mysql.quote(rows.rows[r][c].value_or(""));
        }
        sql += ")";
    }
    // Emptying the table stays outside the timed part and lets the single statement store the same
    // event numbers again.
    mysql.execute("DELETE FROM " + qdb + ".events");
    t0 = Clock::now();
    const bool ok = mysql.execute(sql);
    const double rawMs = msSince(t0);

    std::printf("recorder: %d events through AddEvent, MySQL off (local row + queue): %.1f ms (%.3f ms/event)\n",
                kEvents, localMs, localMs / kEvents);
    std::printf("recorder: %d events through AddEvent (local row + MySQL + queue): %.1f ms (%.3f ms/event)\n",
                kEvents, recorderMs, recorderMs / kEvents);
    std::printf("recorder: one multi-row INSERT of the same %zu rows%s: %.1f ms\n", rows.rows.size(),
                ok ? "" : " (FAILED)", rawMs);
    std::printf("recorder: ratio recorder / raw insert = %.1f\n", rawMs > 0 ? recorderMs / rawMs : 0.0);

    mysql.execute("DROP DATABASE " + qdb);
    return 0;
}

// Runs the Qt event loop for at least ms milliseconds, in slices of up to 5 ms.
void pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Clients and server share this one thread, so the server makes progress only while processEvents
// runs. Every wait below therefore turns the event loop instead of sleeping.
int pushBench(integration::IntegrationServer& server) {
    // Port 0 lets the system pick a free port; serverPort() then tells the clients where to
    // connect.
    if (!server.listen(0)) {
        std::printf("push: cannot listen\n");
        return 1;
    }
    std::vector<int> fds;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.serverPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string subscribe = "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"10000\"/></Commands></KavoPlusPacket>";
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::send(fd, subscribe.data(), subscribe.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
        // connect() blocks, and the thread it would block is the one that has to accept. Running
        // the loop after clients 39, 79, 119 and so on takes pending connections out of the listen
        // queue before it fills.
        if (i % 40 == 39) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const auto wait0 = Clock::now();
    // Recounts all slots on each call. A subscription counts once the server has read and handled
    // the client's command, not when the client has sent it.
    auto subscribed = [&] {
        int n = 0;
        for (const auto& s : server.clients().Slot) n += s.Subscribed ? 1 : 0;
        return n;
    };
    while (subscribed() < kClients && msSince(wait0) < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (subscribed() < kClients) {
        std::printf("push: only %d of %d clients subscribed\n", subscribed(), kClients);
        return 1;
    }
    for (int i = 0; i < 10; ++i) {
        journal::EventArgs e = eventNo(i);
        server.queueDeviceBlock(packet::deviceBlock(packet::deviceLocated({i, 1, 3, e.num1, e.num2, e.num3, e.name}, 0, 0, ""),
                                                    packet::stateLine(20, "2024-03-07 09:05:04", "Тревога - СРАБОТКА")));
    }
    // Measured before the tick, while the ten blocks are still queued; this is the byte count each
    // client has to reach.
    const std::size_t packetBytes = packet::toWire(server.queuedText()).size();
    auto t0 = Clock::now();
    server.tick();
    const double tickMs = msSince(t0);
    // Until every client holds the whole packet (the event loop writes the buffered data).
    std::vector<std::size_t> got(fds.size(), 0);
    // Counts each client once: a client that has reached packetBytes is skipped from then on. With
    // a packet of 3000 bytes, reads of 2000 and 1000 raise done on the second read only.
    std::size_t done = 0;
    char buf[65536];
    while (done < fds.size() && msSince(t0) < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (got[i] >= packetBytes) continue;
            // MSG_DONTWAIT keeps a client without data from stalling the loop that feeds it. A
            // result of 0 or -1 adds nothing to got, and the client is tried again on the next
            // pass.
            const ssize_t n = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0 && (got[i] += static_cast<std::size_t>(n)) >= packetBytes) ++done;
        }
    }
    // Counted from the same t0 as the tick, so it includes the tick's own time. After a 20 s
    // timeout the printed done count is below kClients.
    const double deliveredMs = msSince(t0);
    std::printf("push: one tick to %d subscribed clients, packet of %zu bytes: tick %.2f ms, all delivered after %.2f ms (%zu/%d)\n",
                kClients, packetBytes, tickMs, deliveredMs, done, kClients);
    for (int fd : fds) ::close(fd);
    server.stopListening();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    // Both ends of every connection live in this process, so 1000 clients need about 2000
    // descriptors. The hard limit caps the request, because an unprivileged process cannot go
    // above it.
    rl.rlim_cur = std::min<rlim_t>(8192, rl.rlim_max);
    setrlimit(RLIMIT_NOFILE, &rl);
    integration::IntegrationServer server;
    int rc = recorderBench();
    // The push part runs even when the recorder part failed; the exit code is nonzero if either
    // did.
    rc |= pushBench(server);
    pump(10);
    return rc;
}
