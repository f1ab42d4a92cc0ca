// bench_shift_growth: whether recording an event gets slower as the shift table grows.
//
//   build/bin/bench_shift_growth [--whole-reload]
//
// A shift table is filled with unacknowledged rows of comment-bound codes without comments (the
// rows the unprocessed counters look at) up to 1,000, 10,000 and 100,000 rows. At each size
// events go through Recorder::AddEvent (MySQL off: local row, counters, device block), first
// through the recorder alone, then with the main window's journal view over the table (shown
// offscreen, 1000 x 600): every stored row reaches the view as it reaches the window
// (TJournalView::ShowNewRows, then the counters), and the view paints before the next event.
// The time per event is printed for both; the ratios are the time per event at 100,000 rows over
// the time at 1,000 rows, measured in the same run.
//
// --whole-reload: the view reads the whole table at every event (TJournalView::Refresh), as the
// window did before it took only the new rows; fewer events are timed, since each one reads
// every row.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "bench/support/benchsupport.h"
#include "bench/journal/journalbench.h"
#include "server/ui/journalview.h"

using namespace kavox;
using Clock = std::chrono::steady_clock;
using kavox::bench::msSince;

namespace {

constexpr int kRecorderEvents = 2000;  // timed events per size, recorder alone
constexpr int kViewEvents = 300;       // ... through the journal view
constexpr int kWholeReloadEvents = 10; // ... through the journal view reading every row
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

// The recorder's outputs as the main window has them: a stored row reaches the journal view.
struct ViewOutputs : bench::CountingOutputs {
    server::TJournalView* view = nullptr;
    bool wholeReload = false;
    void showUnprocessed(const std::optional<journal::UnprocessedCounts>& counts) override {
        if (!view) return;
        if (wholeReload)
            view->Refresh();
        else
            view->ShowNewRows();
        view->ShowUnprocessed(counts);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool wholeReload = argc > 1 && std::strcmp(argv[1], "--whole-reload") == 0;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    ViewOutputs out;
    out.wholeReload = wholeReload;
    bench::RecorderRig rig("kavox_bench_growth", out, nullptr);
    if (!rig.opened) {
        std::printf("shift growth: cannot create the shift table in %s\n", rig.dir.c_str());
        return 1;
    }
    server::JournalViewContext ctx;
    ctx.Table1 = &rig.table;
    ctx.JournalTexts = &rig.texts;
    ctx.Settings = &rig.settings;
    server::TJournalView view(ctx);
    view.resize(1000, 600);
    view.show();
    QApplication::processEvents();

    const int viewEvents = wholeReload ? kWholeReloadEvents : kViewEvents;
    double recorderMs[std::size(kSizes)] = {}, viewMs[std::size(kSizes)] = {};
    int event = 0;
    for (std::size_t s = 0; s < std::size(kSizes); ++s) {
        fillTo(rig.table, kSizes[s]);
        out.view = nullptr;
        auto t0 = Clock::now();
        for (int i = 0; i < kRecorderEvents; ++i) rig.rec.AddEvent(bench::benchEvent(event++, 2));  // both comment-bound
        recorderMs[s] = msSince(t0) / kRecorderEvents;

        // The view takes the rows stored meanwhile (untimed), then follows each event.
        out.view = &view;
        view.Refresh();
        QApplication::processEvents();
        t0 = Clock::now();
        for (int i = 0; i < viewEvents; ++i) {
            rig.rec.AddEvent(bench::benchEvent(event++, 2));
            QApplication::processEvents();  // the grid paints the new row
        }
        viewMs[s] = msSince(t0) / viewEvents;
        std::printf("shift growth: %7d rows: %.4f ms per AddEvent (MySQL off), %.4f ms through the journal view%s\n",
                    kSizes[s], recorderMs[s], viewMs[s], wholeReload ? " (whole reload)" : "");
    }
    const std::size_t last = std::size(kSizes) - 1;
    std::printf("shift growth: time per event at %d rows / at %d rows = %.2f recorder alone, %.2f through the "
                "journal view%s (goal: at most 1.2)\n",
                kSizes[last], kSizes[0], recorderMs[last] / recorderMs[0], viewMs[last] / viewMs[0],
                wholeReload ? " (whole reload)" : "");
    const bool shown = view.model()->rowCount() == static_cast<int>(rig.table.rowCount());
    if (!shown) std::printf("shift growth: the view holds %d rows, the table %lld\n", view.model()->rowCount(),
                            static_cast<long long>(rig.table.rowCount()));
    return out.blocks == static_cast<std::size_t>(event) && shown ? 0 : 1;
}
