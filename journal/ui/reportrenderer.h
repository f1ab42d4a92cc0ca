// The journal report drawn with QPainter: the page items of reportlayout.h painted in
// millimetres on any device (a printer, a PDF writer, a preview on the screen). A renderer holds
// only the pagination and the texts; it reads the rows of a page from the working table when that
// page is painted, so a report of any size is ready at once and costs one page at a time.
#pragma once

#include "journal/logic/reportlayout.h"

#include <QFont>
#include <QPointF>

#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace kavox::wardlog {

class ReportRenderer {
public:
    // Up to count rows from position first of the working table.
    using RowSource = std::function<std::vector<WorkRow>(int64_t first, int count)>;

    // rows: the working table's row count now. The heading band is measured here (a heading that
    // needs two lines makes it taller), then the rows are paginated.
    ReportRenderer(int64_t rows, RowSource source, report::ReportTexts texts);

    const report::ReportPagination& pagination() const { return pagination_; }
    int64_t pageCount() const { return pagination_.pageCount(); }
    const report::ReportTexts& texts() const { return texts_; }

    // Paints page index with the paper's top-left corner at origin (device pixels), pxPerMm
    // device pixels to the millimetre. Point sizes follow the same scale (on a screen at 200 %
    // the text is twice its printed size).
    void paintPage(QPainter& painter, int64_t index, QPointF origin, double pxPerMm) const;

    // The report's font of a role at a scale (1 = its printed size on the painter's device).
    static QFont fontFor(report::FontRole role, double scale = 1.0);

private:
    report::ReportTexts texts_;
    RowSource source_;
    report::ReportPagination pagination_;
};

// Paints every page onto a paged device (a printer or a PDF writer set to the full page, so that
// its origin is the paper's corner); progress is called before each page with the pages done so
// far and stops the print when it returns false. False when painting could not start (the device
// could not be opened), could not go on, or was stopped.
bool PrintReport(const ReportRenderer& renderer, QPagedPaintDevice& device,
                 const std::function<bool(int64_t pagesDone)>& progress = {});

}  // namespace kavox::wardlog
