/*
 * Computes where everything on the printed report goes and yields plain text boxes and lines. The
 * heading height from HeaderBandFor goes into ReportPagination, which works out page capacities
 * once; page() then derives any page from them by arithmetic. ComposePage takes such a page with
 * just its own rows and adds the margins to reach paper coordinates. The pagination and the page
 * must belong together, because the heading height is read from both.
 */
#include "journal/logic/reportlayout.h"

#include <algorithm>
#include <cmath>

namespace kavox::wardlog::report {

namespace {

// Band arithmetic is done in hundredths of a millimetre, so that a band that fits exactly is
// never lost to rounding.
int64_t hundredths(double mm) {
    return static_cast<int64_t>(std::llround(mm * 100.0));
}

constexpr double kBodyMm = kUsableHeightMm - kFooterBandMm;  // rows and bands end above the footer

// With the design heading band, 13.15 mm stand above the rows on the first page, leaving 159.45 of
// 172.6 mm, so 15 rows; later pages hold 16. The minimum of 1 keeps the page division in the
// constructor from dividing by zero when headings are very tall.
int capacity(double aboveRowsMm) {
    const int64_t free = hundredths(kBodyMm) - hundredths(aboveRowsMm);
    return static_cast<int>(std::max<int64_t>(1, free / hundredths(kRowBandMm)));
}

// With the design heading band, the signature block fits below at most 12 rows on the first page
// and 13 on a later one.
bool summaryFits(double aboveRowsMm, int rows) {
    return hundredths(aboveRowsMm) + rows * hundredths(kRowBandMm) + hundredths(kSummaryBandMm) <= hundredths(kBodyMm);
}

}  // namespace

double HeaderBandFor(double tallestHeadingMm) {
    const double cell = std::max(kHeadingCellMm, tallestHeadingMm);
    // Whole hundredths, rounded up, so that the band always holds its text.
    const double band = std::ceil((kHeaderBandMm - kHeadingCellMm + cell) * 100.0 - 1e-6) / 100.0;
    return std::max(kHeaderBandMm, band);
}

FontSpec FontOf(FontRole role) {
    switch (role) {
        case FontRole::Title:
            return {14, true, false};
        case FontRole::Heading:
            return {10, true, false};
        case FontRole::Cell:
            return {10, false, false};
        case FontRole::Caption:
            return {8, false, true};
        case FontRole::PageNumber:
            return {8, false, true};
    }
    return {10, false, false};
}

ReportTexts TextsFrom(const ViewerTexts& t, std::string date, std::string time) {
    ReportTexts r;
    r.title = t["InfoStr30"];
    // Column 0 has a fixed heading; the others take their text from the numbered grid keys, so the
    // index doubles as the key number.
    r.headings[0] = "N";
    for (int c = 1; c <= 6; ++c)
        r.headings[static_cast<std::size_t>(c)] = t["DBGrid1Columns" + std::to_string(c) + "TitleCaption"];
    r.captions = {t["InfoStr31"], t["InfoStr32"], t["InfoStr33"]};
    r.date = std::move(date);
    r.time = std::move(time);
    return r;
}

// The order must follow kColumns, since ComposePage pairs cells and columns by index.
std::array<std::string, 7> CellsOf(const WorkRow& row) {
    return {std::to_string(row.Ecnt), row.Edt, row.Ename, row.Dname, row.Comment, row.Comment2, row.OpFio};
}

ReportPagination::ReportPagination(int64_t rows, double headerBandMm)
    : rows_(std::max<int64_t>(0, rows)), headerMm_(std::max(kHeaderBandMm, headerBandMm)) {
    firstCap_ = capacity(kTitleBandMm + headerMm_);
    laterCap_ = capacity(headerMm_);
    double lastAbove = kTitleBandMm + headerMm_;
    // No rows also end up here, giving one page with headings and the signature block.
    if (rows_ <= firstCap_) {
        dataPages_ = 1;
        lastRows_ = static_cast<int>(rows_);
    } else {
        const int64_t rest = rows_ - firstCap_;
        // Division rounded up. For 40 rows, 25 remain after the first page, giving 2 later pages,
        // and the last of them holds 25 - 16 = 9 rows.
        const int64_t later = (rest + laterCap_ - 1) / laterCap_;
        dataPages_ = 1 + later;
        lastRows_ = static_cast<int>(rest - (later - 1) * laterCap_);
        lastAbove = headerMm_;
    }
    // The block may need a page even when all rows fit on one: 14 rows give one data page but two
    // pages in all.
    summaryOwnPage_ = !summaryFits(lastAbove, lastRows_);
    pageCount_ = dataPages_ + (summaryOwnPage_ ? 1 : 0);
}

ReportPage ReportPagination::page(int64_t index) const {
    ReportPage p;
    // An index out of range gives the nearest existing page; pageCount_ is at least 1, so the
    // bounds are valid.
    p.index = std::clamp<int64_t>(index, 0, pageCount_ - 1);
    p.title = p.index == 0;
    p.headerTopMm = p.title ? kTitleBandMm : 0.0;
    p.rowsTopMm = p.headerTopMm + headerMm_;
    p.footerTopMm = kBodyMm;
    if (p.index >= dataPages_) {  // the signature block alone
        p.firstRow = rows_;
        p.rowCount = 0;
    } else if (p.index == 0) {
        p.firstRow = 0;
        p.rowCount = static_cast<int>(std::min<int64_t>(rows_, firstCap_));
    } else {
        // Page index 2 starts at row 15 + 16 = 31, counted from 0; of 40 rows it then holds the
        // last 9.
        p.firstRow = firstCap_ + (p.index - 1) * laterCap_;
        p.rowCount = static_cast<int>(std::min<int64_t>(rows_ - p.firstRow, laterCap_));
    }
    p.summary = p.index == pageCount_ - 1;
    // With no rows on the page, the block starts directly below the headings.
    p.summaryTopMm = p.rowsTopMm + p.rowCount * kRowBandMm;
    return p;
}

PageItems ComposePage(const ReportPagination& pagination, const ReportPage& page, const ReportTexts& texts,
                      const std::vector<WorkRow>& rows) {
    PageItems out;
    const double left = kMarginLeftMm;
    const double top = kMarginTopMm;
    if (page.title)
        out.texts.push_back(
            {{left, top, kUsableWidthMm, kTitleTextMm}, texts.title, FontRole::Title, true, false, kFrameNone});

    // Headings: framed left, top and bottom; the last two on all sides, closing the row.
    const double cellMm = pagination.headerBandMm() - (kHeaderBandMm - kHeadingCellMm);
    const double headingTop = top + page.headerTopMm + (pagination.headerBandMm() - cellMm);
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        // A heading's right edge is normally drawn by its neighbour's left edge; c + 2 >= 7 picks
        // columns 5 and 6.
        const unsigned frame = c + 2 >= kColumns.size() ? unsigned(kFrameAll) : kFrameLeft | kFrameTop | kFrameBottom;
        out.texts.push_back({{left + kColumns[c].xMm, headingTop, kColumns[c].widthMm, cellMm},
                             texts.headings[c],
                             FontRole::Heading,
                             true,
                             false,
                             frame});
    }

    // Rows are indexed from the start of the vector, not by firstRow; the smaller count prevents
    // reading past its end.
    const int count = std::min<int>(page.rowCount, static_cast<int>(rows.size()));
    for (int r = 0; r < count; ++r) {
        const auto cells = CellsOf(rows[static_cast<std::size_t>(r)]);
        const double y = top + page.rowsTopMm + r * kRowBandMm;
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            out.texts.push_back({{left + kColumns[c].xMm, y, kColumns[c].widthMm, kRowBandMm},
                                 cells[c],
                                 FontRole::Cell,
                                 kColumns[c].centred,
                                 false,
                                 kFrameAll});
    }

    if (page.summary) {
        const double s = top + page.summaryTopMm;
        constexpr double kCaptionMm = 4.0;
        struct Sign {
            double y, x, len;
            std::size_t caption;
        };
        // Each entry gives the line's drop from the block's top, its offset from the left margin,
        // its length and its caption's index. The first line runs from 160 to 209 mm on the paper.
        for (const Sign& g : {Sign{9.4, 130, 49, 0}, Sign{9.4, 180, 70, 1}, Sign{24, 130, 50, 2}}) {
            out.lines.push_back({left + g.x, s + g.y, left + g.x + g.len, s + g.y, kSignLineWidthMm});
            // The caption starts one pen width below the line's centre, so the stroke does not run
            // into its box.
            out.texts.push_back({{left + g.x, s + g.y + kSignLineWidthMm, g.len, kCaptionMm},
                                 texts.captions[g.caption],
                                 FontRole::Caption,
                                 true,
                                 false,
                                 kFrameNone});
        }
        out.texts.push_back({{left + 130, s + 18, 25, 5}, texts.date, FontRole::Cell, true, false, kFrameNone});
        out.texts.push_back({{left + 155, s + 18, 25, 5}, texts.time, FontRole::Cell, true, false, kFrameNone});
    }

    // The box ends at 231 + 21 = 252 mm, the right edge of the usable width. The printed number
    // counts from 1.
    out.texts.push_back({{left + 231, top + page.footerTopMm + 1.2, 21, 5},
                         std::to_string(page.index + 1),
                         FontRole::PageNumber,
                         true,
                         true,
                         kFrameNone});
    return out;
}

std::string PdfTargetFor(const char* pdfVariable, bool printerExists, const std::string& programFolder,
                         const std::tm& now) {
    if (pdfVariable && *pdfVariable) return pdfVariable;
    if (printerExists) return {};
    char name[64];
    // Gives a name such as "report_2024-03-05_14-07-09.pdf"; hyphens replace colons in the time,
    // and two prints within the same second get the same name.
    std::strftime(name, sizeof name, "report_%Y-%m-%d_%H-%M-%S.pdf", &now);
    return programFolder + name;
}

}  // namespace kavox::wardlog::report
