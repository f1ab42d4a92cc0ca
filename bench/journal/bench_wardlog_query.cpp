// wardlog's period query of 100,000 rows out of a 1,000,000-row `events` table, streamed into the
// working table and read to the grid's first screen, against the raw SELECT of the same rows by
// the client library (mysql_store_result, every cell touched). Prints both times, their ratio
// (goal: at most 2) and the growth of the resident size over the viewer's query (goal: under
// 50 MB). Needs the test MariaDB (KAVOX_TEST_MYSQL_*); the table is built once and kept.
#include "bench/support/benchsupport.h"
#include "common/prompt.h"
#include "journal/logic/journaldb.h"
#include "journal/ui/journalmodel.h"
#include "journalbench.h"
#include "common/db/eventsschema.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

using namespace kavox;

namespace {

constexpr int kTableRows = 1000000;
// 1,000,000 rows at 10,000 a day cover 100 days, from 2019-01-01 to 2019-04-10.
constexpr int kRowsPerDay = 10000;  // the period of ten days holds 100,000 rows
// Must divide kTableRows evenly. Otherwise the last batch overshoots, the row count never matches
// and the table is rebuilt on each run.
constexpr int kBatch = 5000;
// Carries no process id, so that later runs find the table again.
constexpr char kDbName[] = "kavox_bench_wardlog";

// Answers each question automatically, so no dialog can stop the run, and copies the text to
// stderr unless it contains the word for success.
struct QuietPrompt : Prompt {
    PromptButton ask(const PromptRequest& r) override {
        if (r.text.find("успешно") == std::string::npos) std::fprintf(stderr, "box: %s\n", r.text.c_str());
        return AutomaticAnswer(r);
    }
};

// Reuses the table when it holds exactly kTableRows rows. A missing table makes the query fail,
// and that or a half-built table leads to dropping and rebuilding the whole database. Only the
// count is compared: after changing the generated rows, drop the database by hand or the old rows
// stay in use.
bool ensureTable(db::MySql& c, const std::string& table) {
    db::MySqlResult res;
    if (c.query("SELECT COUNT(*) FROM " + table, res) && !res.rows.empty() && res.rows[0][0] &&
        std::stoll(*res.rows[0][0]) == kTableRows)
        return true;
    if (!c.execute(std::string("DROP DATABASE IF EXISTS ") + kDbName) ||
        !c.execute(std::string("CREATE DATABASE ") + kDbName + " CHARACTER SET utf8mb4") ||
        !c.execute(*journal::createEventsTableSql(kDbName)))
        return false;
    std::fprintf(stderr, "building the 1,000,000-row table once...\n");
    for (int first = 0; first < kTableRows; first += kBatch) {
        std::string sql = "INSERT INTO " + table +
                          " (event_num, event_dt, event_code, event_name, dev_type, dev_num1, dev_num2, dev_num3, "
                          "dev_name, local_operator_fn, local_operator_n1, local_operator_n2) VALUES ";
        for (int i = first; i < first + kBatch; ++i) {
            // Rows are 8 seconds apart, and the last of a day falls at 79,992 s, still inside its
            // 86,400 s. Row i = 123456 gets day 12 and second 27648, which is 2019-01-13 07:40:48.
            const int day = i / kRowsPerDay, second = (i % kRowsPerDay) * 8;
            // The longest row takes about 190 bytes, with two bytes per Cyrillic letter in UTF-8.
            // Longer texts need a larger buffer, since snprintf would cut the row and break the
            // statement.
            char row[256];
            std::snprintf(row, sizeof row,
                          "%s(%d,'2019-01-01 00:00:00' + INTERVAL %d DAY + INTERVAL %d SECOND,%d,'Тревога - СРАБОТКА',"
                          "3,%d,%d,%d,'Участок %d','Иванов','Иван','Иванович')",
                          i == first ? "" : ",", i + 1, day, second, 20 + i % 10, 1 + i % 4, 1 + i % 128, 1 + i % 9,
                          i % 1000);
            sql += row;
        }
        if (!c.execute(sql)) return false;
    }
    return true;
}

// Opens a connection of its own and starts the clock only after connecting. Returns -1 when
// connecting or the query fails, and then leaves rows untouched.
double rawSelectMs(const db::MySqlParams& p, const std::string& sql, long long& rows) {
    db::MySql c;
    if (c.connect(p) != 0) return -1;
    const auto t0 = std::chrono::steady_clock::now();
    MYSQL* m = c.handle();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) return -1;
    // Brings the whole result into client memory before the first row is read, so the transfer is
    // part of the measured time.
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned n = mysql_num_fields(res);
    std::size_t bytes = 0;
    rows = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* len = mysql_fetch_lengths(res);
        // A NULL cell has length 0 and adds nothing; any other cell adds its length plus one. The
        // check of bytes after the loop keeps this work from being optimised away.
        for (unsigned i = 0; i < n; ++i) bytes += len[i] + (row[i] ? 1 : 0);
        ++rows;
    }
    mysql_free_result(res);
    const double ms = bench::msSince(t0);
    if (bytes == 0) std::fprintf(stderr, "no bytes\n");
    return ms;
}

}  // namespace

int main() {
    const auto server = bench::testMySqlParams();
    if (!server) {
        std::fprintf(stderr, "bench_wardlog_query: no test MariaDB (KAVOX_TEST_MYSQL_*)\n");
        return 1;
    }
    QuietPrompt prompt;
    SetPrompt(&prompt);
    const std::string table = *wardlog::EventsTable(kDbName);
    {
        db::MySql admin;
        if (admin.connect(*server) != 0 || !ensureTable(admin, table)) {
            std::fprintf(stderr, "cannot build the table: %s\n", admin.errorText().c_str());
            return 1;
        }
    }
    // 11 to 20 January are days 10 to 19 of the table, so the period selects event numbers 100001
    // to 200000.
    wardlog::Selection s;
    s.mode = 1;
    s.from = {2019, 1, 11};
    s.to = {2019, 1, 20};
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kavox-bench-wardlog/";
    std::filesystem::create_directories(folder);

    wardlog::ViewerTexts texts;
    wardlog::JournalDb jdb(texts);
    db::MySqlParams p = *server;
    p.database = kDbName;
    if (!jdb.connectDb(p)) return 1;
    // The raw side and the viewer run this same text, so the ratio compares handling of the same
    // rows.
    const std::string sql = wardlog::SelectEventsSql(jdb.conn(), table, s);
    wardlog::WorkTable work;
    work.create(folder);
    wardlog::JournalModel model(work);

    long long rawRows = 0;
    rawSelectMs(p, sql, rawRows);  // warm the server's caches
    std::vector<double> raw, viewer;
    long rssBefore = 0, rssGrowthKiB = 0;
    int64_t viewerRows = 0;
    for (int run = 0; run < 3; ++run) {
        raw.push_back(rawSelectMs(p, sql, rawRows));
        // Read after the raw SELECT has freed its result, so that buffer is not counted as the
        // viewer's. The largest growth of the three runs is reported.
        rssBefore = bench::residentKiB();
        const auto t0 = std::chrono::steady_clock::now();
        viewerRows = wardlog::SelectEventsInto(jdb, work, sql).rows;
        model.reload();
        // Counting valid cells makes the model deliver the 40 rows within the timed part and shows
        // whether the screen was complete.
        int cells = 0;
        for (int r = 0; r < 40; ++r)  // the first screen
            for (int c = 0; c < wardlog::JournalModel::kColumnCount; ++c)
                cells += model.data(model.index(r, c), Qt::DisplayRole).isValid() ? 1 : 0;
        viewer.push_back(bench::msSince(t0));
        rssGrowthKiB = std::max(rssGrowthKiB, bench::residentKiB() - rssBefore);
        if (cells != 40 * wardlog::JournalModel::kColumnCount) std::fprintf(stderr, "first screen incomplete\n");
    }
    // With three runs, index 1 after sorting is the median; changing the number of runs means
    // changing that index and the printed text.
    std::sort(raw.begin(), raw.end());
    std::sort(viewer.begin(), viewer.end());
    std::printf("rows: raw %lld, viewer %lld (of %d)\n", rawRows, static_cast<long long>(viewerRows), kTableRows);
    std::printf("raw SELECT (store_result, all cells):   %8.1f ms (median of 3)\n", raw[1]);
    std::printf("viewer query to the first screen:      %8.1f ms (median of 3)\n", viewer[1]);
    std::printf("ratio viewer / raw: %.2f (goal: at most 2)\n", viewer[1] / raw[1]);
    std::printf("resident size growth over a query: %.1f MB (goal: under 50 MB)\n", rssGrowthKiB / 1024.0);
    work.drop();
    SetPrompt(nullptr);
    return 0;
}
