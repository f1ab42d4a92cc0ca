// The journal report as data, without any drawing: the page geometry in millimetres, the bands,
// the columns and the signature block; the pagination of the working table's rows into pages
// (any page found in constant time, so a report of any size is never laid out whole); and the
// items of one page (framed text boxes and lines at their places on the paper), which a painter
// draws as they are.
//
// Pages are A4 landscape with margins left 30, right 15, top and bottom 15 mm. Every page has the
// column headings at its top and the page number at its bottom; the first page starts with the
// title; after the last row comes the signature block, on a page of its own (with the headings)
// when it does not fit below the last row.
#pragma once

#include "journal/logic/viewertexts.h"
#include "journal/logic/worktable.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kavox::wardlog::report {

// Paper and margins.
inline constexpr double kPageWidthMm = 297.0;
inline constexpr double kPageHeightMm = 210.0;
inline constexpr double kMarginLeftMm = 30.0;
inline constexpr double kMarginRightMm = 15.0;
inline constexpr double kMarginTopMm = 15.0;
inline constexpr double kMarginBottomMm = 15.0;
inline constexpr double kUsableWidthMm = kPageWidthMm - kMarginLeftMm - kMarginRightMm;    // 252
inline constexpr double kUsableHeightMm = kPageHeightMm - kMarginTopMm - kMarginBottomMm;  // 180

// Band heights.
inline constexpr double kTitleBandMm = 7.4;
inline constexpr double kHeaderBandMm = 5.75;  // grows when a heading needs more lines
inline constexpr double kRowBandMm = 10.0;
inline constexpr double kSummaryBandMm = 30.7;
inline constexpr double kFooterBandMm = 7.4;
// Heights of the title text and of a heading cell of one line; a heading cell sits at the
// bottom of its band, so that it meets the first row.
inline constexpr double kTitleTextMm = 6.0;
inline constexpr double kHeadingCellMm = 4.8;
// Inner space of a text box between its frame and its text.
inline constexpr double kTextPadXMm = 0.5;
inline constexpr double kTextPadYMm = 0.25;
// Pen widths: one and two pixels of a 96-dpi screen.
inline constexpr double kFrameWidthMm = 25.4 / 96.0;
inline constexpr double kSignLineWidthMm = 2.0 * 25.4 / 96.0;

// The band of a heading row whose tallest heading text needs textMm (its inner space included):
// the design height, or more when the text does not fit the one-line cell.
double HeaderBandFor(double tallestHeadingMm);

// The fonts of the report; every text is "Microsoft Sans Serif", black.
enum class FontRole { Title, Heading, Cell, Caption, PageNumber };
struct FontSpec {
    double pointSize;
    bool bold;
    bool italic;
};
FontSpec FontOf(FontRole role);
inline constexpr char kFontFamily[] = "Microsoft Sans Serif";

// A column of the rows: its place from the left margin, the element name of its heading and
// whether its texts are centred.
struct Column {
    const char* heading;  // element name
    double xMm;
    double widthMm;
    bool centred;
};
inline constexpr std::array<Column, 7> kColumns{{
    {"Memo3", 0, 13, true},      // event number
    {"Memo5", 13, 33, false},    // date and time
    {"Memo7", 46, 52, false},    // event
    {"Memo9", 98, 41, false},    // object
    {"Memo11", 139, 42, false},  // reason
    {"Memo13", 181, 42, false},  // measures taken
    {"Memo1", 223, 29, false},   // operator
}};

// Texts of the report: title, the seven headings, the three signature captions, and the date
// and time at which the report is prepared.
struct ReportTexts {
    std::string title;
    std::array<std::string, 7> headings;
    std::array<std::string, 3> captions;
    std::string date;  // dd.MM.yyyy
    std::string time;  // hh:mm:ss
};
// From the viewer's texts: title InfoStr30, "N" and the titles of grid columns 1 to 6, captions
// InfoStr31 to InfoStr33.
ReportTexts TextsFrom(const ViewerTexts& t, std::string date, std::string time);

// The printed fields of a row, in column order (the client operator is not printed).
std::array<std::string, 7> CellsOf(const WorkRow& row);

// One page: which rows it holds and where its bands stand, in mm from the top margin.
struct ReportPage {
    int64_t index = 0;       // from 0
    bool title = false;      // the first page
    double headerTopMm = 0;  // the headings' band
    double rowsTopMm = 0;    // the first row
    int64_t firstRow = 0;    // position in the working table
    int rowCount = 0;
    bool summary = false;  // the signature block is on this page
    double summaryTopMm = 0;
    double footerTopMm = 0;
};

class ReportPagination {
public:
    // rows: the working table's row count; headerBandMm: the heading band (HeaderBandFor).
    explicit ReportPagination(int64_t rows, double headerBandMm = kHeaderBandMm);

    int64_t rows() const { return rows_; }
    int64_t pageCount() const { return pageCount_; }
    double headerBandMm() const { return headerMm_; }
    // Rows that the first and each later page can hold.
    int firstPageRows() const { return firstCap_; }
    int laterPageRows() const { return laterCap_; }
    // Page index, 0 <= index < pageCount().
    ReportPage page(int64_t index) const;

private:
    int64_t rows_;
    double headerMm_;
    int firstCap_, laterCap_;
    int64_t dataPages_;    // pages that hold rows (at least one, also for no rows)
    int lastRows_;         // rows on the last of them
    bool summaryOwnPage_;  // the signature block did not fit below the last row
    int64_t pageCount_;
};

// Text box edges that carry a frame.
enum Frame : unsigned {
    kFrameNone = 0,
    kFrameLeft = 1,
    kFrameTop = 2,
    kFrameRight = 4,
    kFrameBottom = 8,
    kFrameAll = 15
};

// A box in mm from the paper's top-left corner.
struct BoxMm {
    double x, y, w, h;
};
struct TextItem {
    BoxMm box;
    std::string text;
    FontRole font;
    bool centred;   // else left-aligned
    bool vcentred;  // else at the top
    unsigned frame;
};
struct LineItem {
    double x1, y1, x2, y2;  // mm from the paper's top-left corner
    double widthMm;
};
struct PageItems {
    std::vector<TextItem> texts;
    std::vector<LineItem> lines;
};

// The items of a page (the block's last element, an empty note line, draws nothing and is left out). rows: the page's
// rows (page.rowCount of them, from page.firstRow).
PageItems ComposePage(const ReportPagination& pagination, const ReportPage& page, const ReportTexts& texts,
                      const std::vector<WorkRow>& rows);

// Where a print goes: empty for the default printer, else the PDF file to write. The file named by
// the variable KAVOX_PRINT_PDF (pdfVariable, may be null) when it is set and not empty, printer or
// not, so that a test never prints on paper; with no printer and no such file,
// "report_yyyy-MM-dd_hh-mm-ss.pdf" in the program folder (given with its '/').
inline constexpr char kPrintPdfVariable[] = "KAVOX_PRINT_PDF";
std::string PdfTargetFor(const char* pdfVariable, bool printerExists, const std::string& programFolder,
                         const std::tm& now);

}  // namespace kavox::wardlog::report
