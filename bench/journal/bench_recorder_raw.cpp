// bench_recorder_raw: one event through the recorder against one raw single-row INSERT of the
// same row through the client library, on the same MySQL server.
//
//   eval "$(scripts/mariadb-test-server.sh start)"; build/bin/bench_recorder_raw
//
// The recorder's event is the whole of Recorder::AddEvent: the local shift-table row written to
// the file, the unprocessed counters, the MySQL single-row INSERT and the device block of the
// integration packet. The raw side runs the INSERT text the recorder sends for the same row (same
// table, same values, a fresh event_num) through db::MySql::execute. The two run in alternating
// rounds so both see the same server and disk; the ratio is the recorder's rate over the raw
// rate (goal: at least 0.8).
#include <cstdio>
#include <string>
#include <unistd.h>

#include "common/datetime.h"
#include "common/db/eventsschema.h"
#include "bench/journal/journalbench.h"

using namespace kavox;

namespace {

constexpr int kRounds = 10;
constexpr int kEventsPerRound = 300;

journal::EventArgs eventNo(int i) { return bench::benchEvent(i % 1000, 2); }

}  // namespace

int main() {
    bench::BenchDatabase base;
    if (!base.open("raw", "recorder/raw")) return 1;
    db::MySql& mysql = base.mysql;
    db::MySql& raw = base.raw;
    const std::string& dbName = base.name;
    const std::string& qdb = base.quoted;

    int rc = 0;
    {
        bench::CountingOutputs out;
        bench::RecorderRig rig(dbName, out, &mysql);
        auto& settings = rig.settings;
        auto& rec = rig.rec;
        settings.MySqlUse = 1;
        settings.MySqlDbName = dbName;
        rec.initNextEventNum();

        // The raw statement: the same row as the recorder writes it, numbered far above the
        // recorder's numbers.
        const std::string when = FormatDateTime(45000.5);
        auto rawInsert = [&](int n, const journal::EventArgs& a) {
            return raw.execute(bench::rawEventsInsertHead(qdb) +
                               bench::rawEventTuple(raw, 1000000 + n, when, "Тревога - СРАБОТКА", a));
        };

        // One round of each to warm both paths up, not timed.
        int event = 0, rawEvent = 0;
        for (int i = 0; i < 100; ++i) {
            rec.AddEvent(eventNo(event++));
            if (!rawInsert(rawEvent, eventNo(rawEvent))) rc = 1;
            ++rawEvent;
        }
        // Rounds of each, alternating, timed; prints the recorder's rate over the raw rate.
        auto measure = [&](const char* how) {
            const auto [recorderMs, rawMs] = bench::timeAlternating(
                kRounds,
                [&] {
                    for (int i = 0; i < kEventsPerRound; ++i) rec.AddEvent(eventNo(event++));
                },
                [&] {
                    for (int i = 0; i < kEventsPerRound; ++i, ++rawEvent)
                        if (!rawInsert(rawEvent, eventNo(rawEvent))) rc = 1;
                });
            const int n = kRounds * kEventsPerRound;
            std::printf("recorder/raw (%s): %d events through AddEvent (local row + counters + MySQL row + packet "
                        "block): %.1f ms (%.4f ms/event)\n", how, n, recorderMs, recorderMs / n);
            std::printf("recorder/raw (%s): %d raw single-row INSERTs of the same row: %.1f ms (%.4f ms/row)\n", how,
                        n, rawMs, rawMs / n);
            std::printf("recorder/raw (%s): recorder rate / raw rate = %.2f (goal: at least 0.8)\n", how,
                        rawMs / recorderMs);
        };
        bench::measureInBothPlacements("recorder/raw", measure);
        if (settings.MySqlUse != 1 || rec.NextEventNum != event + 1) {
            std::printf("recorder/raw: the recorder's MySQL writes failed\n");
            rc = 1;
        }
    }
    return rc;
}
