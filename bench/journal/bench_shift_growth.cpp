// bench_shift_growth: whether recording an event gets slower as the shift table grows.
//
//   build/bin/bench_shift_growth
//
// A shift table is filled with unacknowledged rows of comment-bound codes without comments (the
// rows the unprocessed counters look at) up to 1,000, 10,000 and 100,000 rows; at each size
// 2,000 events go through Recorder::AddEvent (MySQL off: local row, counters, device block) and
// the time per event is printed. The ratio is the time per event at 100,000 rows over the time
// at 1,000 rows, measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <iterator>

#include "bench/support/benchsupport.h"
#include "bench/journal/journalbench.h"

using namespace kavox;
using Clock = std::chrono::steady_clock;
using kavox::bench::msSince;

namespace {

constexpr int kTimedEvents = 2000;
constexpr int kSizes[] = {1000, 10000, 100000};

// Appends rows to the table (one transaction) until it holds target rows.
void fillTo(journal::ShiftTable& table, int64_t target) {
    journal::ShiftRow r;
    r.Dt = 45000.5;
    r.Name = "Участок";
    r.Dtype = 3, r.Dnum1 = 1, r.Dnum2 = 2, r.Dnum3 = 3;
    r.OpFn = "Иванов", r.OpN1 = "Иван", r.OpN2 = "Иванович";
    for (int64_t i = table.rowCount(); i < target; ++i) {
        r.Type = (i % 3 == 0) ? 20 : (i % 3 == 1) ? 2 : 1;  // two thirds comment-bound
        table.append(r, false);
    }
    table.flush();
}

}  // namespace

int main() {
    bench::CountingOutputs out;
    bench::RecorderRig rig("kavox_bench_growth", out, nullptr);
    if (!rig.opened) {
        std::printf("shift growth: cannot create the shift table in %s\n", rig.dir.c_str());
        return 1;
    }
    double perEventMs[std::size(kSizes)] = {};
    int event = 0;
    for (std::size_t s = 0; s < std::size(kSizes); ++s) {
        fillTo(rig.table, kSizes[s]);
        const auto t0 = Clock::now();
        for (int i = 0; i < kTimedEvents; ++i) rig.rec.AddEvent(bench::benchEvent(event++, 2));  // both comment-bound
        perEventMs[s] = msSince(t0) / kTimedEvents;
        std::printf("shift growth: %7d rows: %.4f ms per AddEvent (MySQL off)\n", kSizes[s], perEventMs[s]);
    }
    const double ratio = perEventMs[std::size(kSizes) - 1] / perEventMs[0];
    std::printf("shift growth: time per event at %d rows / at %d rows = %.2f (goal: at most 1.2)\n",
                kSizes[std::size(kSizes) - 1], kSizes[0], ratio);
    return out.blocks == static_cast<std::size_t>(event) ? 0 : 1;
}
