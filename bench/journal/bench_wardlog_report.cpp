// wardlog's journal report of 10,000 rows from the working table: laying it out (headings
// measured, rows paginated), printing every page to a PDF file through the print path, and the
// preview's first screen. Prints the times (median of 3), the pages printed per second and the
// ratio of the preview's first screen to the whole print. No database server is needed.
#include "bench/support/benchsupport.h"
#include "journal/logic/reportlayout.h"
#include "journal/ui/reportpreview.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace kavox;
using namespace kavox::wardlog;

namespace {

constexpr int kRows = 10000;

// Writes all rows through one Fill and commits after the last append. Names and comments vary with
// i so that rows differ in content: row 60 has the longer event name and both comments empty.
void fill(WorkTable& table) {
    WorkTable::Fill f(table);
    for (int i = 1; i <= kRows; ++i) {
        WorkRow r;
        r.Ecnt = i;
        char dt[32];
        // The day stays within 1 to 28, so the date is valid for every i. Row 7325 becomes
        // 2019-11-03 02:05:05. Times do not rise steadily with i: at 1440 the hour returns to 0
        // while the day is still 1.
        std::snprintf(dt, sizeof dt, "2019-11-%02d %02d:%02d:%02d", 1 + i / 3600 % 28, i / 60 % 24, i % 60, i % 60);
        r.Edt = dt;
        r.Etype = 20 + i % 10;
        r.Ename = i % 3 ? "Тревога - СРАБОТКА" : "Неисправность линии связи с блоком";
        r.Dname = "Участок периметра № " + std::to_string(i % 1000);
        r.Comment = i % 4 ? "Ветер" : "";
        r.Comment2 = i % 5 ? "Осмотр периметра" : "";
        r.OpFio = "Иванов Иван Иванович";
        f.append(r);
    }
    f.commit();
}

// Takes a copy, so the caller's order survives the sort. The vector must not be empty; an even
// count yields the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kavox-bench-report/";
    std::filesystem::create_directories(folder);
    const std::string pdf = folder + "report.pdf";
    ::setenv(report::kPrintPdfVariable, pdf.c_str(), 1);

    WorkTable table;
    table.create(folder);
    fill(table);
    const ViewerTexts texts;
    // The renderer gets its rows through this callback, which holds the table by reference, so the
    // table must outlive each renderer and stay filled until the last run ends.
    auto source = [&](int64_t first, int count) { return table.rowsAt(first, count); };

    std::vector<double> layoutMs, printMs, previewMs;
    int64_t pages = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        // Pagination happens in the constructor, so building the renderer is the layout time. The
        // fixed date and time give each run the same heading texts.
        const ReportRenderer renderer(table.rowCount(), source, report::TextsFrom(texts, "17.12.2026", "06:30:00"));
        layoutMs.push_back(bench::msSince(t0));
        pages = renderer.pageCount();

        t0 = std::chrono::steady_clock::now();
        // Setting up the print job is counted as part of printing.
        PrintJob job = MakePrintJob(folder);
        if (!PrintReport(renderer, *job.printer)) {
            std::fprintf(stderr, "bench_wardlog_report: the PDF could not be written\n");
            return 1;
        }
        printMs.push_back(bench::msSince(t0));

        t0 = std::chrono::steady_clock::now();
        // Declared after the renderer it is given, so it is destroyed first at the end of each
        // run.
        ReportPreview preview(renderer, {});
        preview.resize(1200, 900);
        preview.show();
        // grab() paints the widget at once, without waiting for the event loop, so the time below
        // includes the painting.
        preview.grab();  // the first screen painted
        previewMs.push_back(bench::msSince(t0));
    }
    const double print = median(printMs);
    std::printf("rows %d, pages %lld, PDF %.1f MB\n", kRows, static_cast<long long>(pages),
                QFileInfo(QString::fromStdString(pdf)).size() / 1048576.0);
    std::printf("layout (headings measured, rows paginated): %8.2f ms (median of 3)\n", median(layoutMs));
    std::printf("print every page to PDF:                    %8.1f ms (median of 3)\n", print);
    std::printf("pages printed per second:                   %8.0f\n", pages / (print / 1000.0));
    std::printf("preview open, first screen painted:         %8.1f ms (median of 3)\n", median(previewMs));
    std::printf("ratio preview first screen / whole print:   %8.4f\n", median(previewMs) / print);
    table.drop();
    std::filesystem::remove(pdf);
    return 0;
}
