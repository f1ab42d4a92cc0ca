// The journal report's layout without drawing: rows to pages (15 rows on the first page, 16 on
// later ones, the signature block on a page of its own when it does not fit), a taller heading
// band, the items of a page at their places on the paper, and where a print goes.
#include "journal/logic/reportlayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavox::wardlog;
using namespace kavox::wardlog::report;

namespace {

struct PaginationCase {
    int64_t rows;
    std::vector<int> rowsPerPage;  // the last entry's page carries the signature block
    double summaryTopMm;           // from the top margin, on the last page
};

TEST(ReportPaginationTest, RowsToPagesAndTheSignatureBlock) {
    const PaginationCase cases[] = {
        {0, {0}, 13.15},          // title and headings, no rows, the block below them
        {12, {12}, 133.15},       // the most rows that leave room for the block on page 1
        {13, {13, 0}, 5.75},      // the block moves to page 2, under the headings
        {15, {15, 0}, 5.75},      // a full first page
        {16, {15, 1}, 15.75},     // one row on page 2, the block below it
        {28, {15, 13}, 135.75},   // the most rows that leave room on page 2
        {29, {15, 14, 0}, 5.75},  // the block moves to page 3
        {31, {15, 16, 0}, 5.75}, {32, {15, 16, 1}, 15.75},
    };
    for (const PaginationCase& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows));
        const ReportPagination pages(c.rows);
        ASSERT_EQ(pages.pageCount(), static_cast<int64_t>(c.rowsPerPage.size()));
        int64_t next = 0;
        for (int64_t i = 0; i < pages.pageCount(); ++i) {
            const ReportPage p = pages.page(i);
            EXPECT_EQ(p.index, i);
            EXPECT_EQ(p.title, i == 0);
            EXPECT_EQ(p.rowCount, c.rowsPerPage[static_cast<std::size_t>(i)]);
            EXPECT_EQ(p.firstRow, next);
            EXPECT_DOUBLE_EQ(p.headerTopMm, i == 0 ? 7.4 : 0.0);
            EXPECT_DOUBLE_EQ(p.rowsTopMm, p.headerTopMm + 5.75);
            EXPECT_DOUBLE_EQ(p.footerTopMm, 172.6);
            EXPECT_EQ(p.summary, i + 1 == pages.pageCount());
            next += p.rowCount;
        }
        EXPECT_EQ(next, c.rows);
        const ReportPage last = pages.page(pages.pageCount() - 1);
        EXPECT_NEAR(last.summaryTopMm, c.summaryTopMm, 1e-9);
        EXPECT_LE(last.summaryTopMm + kSummaryBandMm, last.footerTopMm + 1e-9);
    }
}

TEST(ReportPaginationTest, AnyPageOfALargeReportAtOnceAndATallerHeadingBand) {
    // 10,000 rows: 15 + 624 x 16 + 1; the last row and the block share page 626.
    const ReportPagination big(10000);
    ASSERT_EQ(big.pageCount(), 626);
    EXPECT_EQ(big.page(625).firstRow, 9999);
    EXPECT_EQ(big.page(625).rowCount, 1);
    EXPECT_TRUE(big.page(625).summary);
    EXPECT_EQ(big.page(300).firstRow, 15 + 299 * 16);

    // The band grows with its tallest heading and never shrinks below its design height.
    EXPECT_DOUBLE_EQ(HeaderBandFor(3.0), 5.75);
    EXPECT_DOUBLE_EQ(HeaderBandFor(4.8), 5.75);
    EXPECT_DOUBLE_EQ(HeaderBandFor(14.4), 15.35);
    EXPECT_DOUBLE_EQ(HeaderBandFor(9.123), 10.08);  // rounded up to whole hundredths
    // Three-line headings: 14 rows on the first page, 15 on later ones.
    const ReportPagination tall(30, HeaderBandFor(14.4));
    EXPECT_EQ(tall.firstPageRows(), 14);
    EXPECT_EQ(tall.laterPageRows(), 15);
    ASSERT_EQ(tall.pageCount(), 3);
    EXPECT_EQ(tall.page(2).rowCount, 1);
    EXPECT_DOUBLE_EQ(tall.page(1).rowsTopMm, 15.35);
}

TEST(ReportPageItems, HeadingsRowsSignatureAndPageNumberAtTheirPlaces) {
    ReportTexts texts;
    texts.title = "Отчет";
    texts.headings = {"N", "Дата, время", "Событие", "Объект", "Причина", "Принятые меры", "Оператор"};
    texts.captions = {"подпись", "Ф.И.О.", "дата, время создания"};
    texts.date = "17.12.2026";
    texts.time = "06:30:00";
    WorkRow a;
    a.Ecnt = 41;
    a.Edt = "2019-11-04 08:01:00";
    a.Ename = "Тревога";
    a.Dname = "Ворота";
    a.Comment = "Ветер";
    a.Comment2 = "Осмотр";
    a.OpFio = "Иванов";
    a.ClFio = "not printed";
    WorkRow b = a;
    b.Ecnt = 42;

    const ReportPagination pages(2);
    const PageItems items = ComposePage(pages, pages.page(0), texts, {a, b});
    auto find = [&](const std::string& text) -> const TextItem* {
        for (const TextItem& t : items.texts)
            if (t.text == text) return &t;
        return nullptr;
    };
    const TextItem* title = find("Отчет");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->box.x, 30);
    EXPECT_DOUBLE_EQ(title->box.y, 15);
    EXPECT_DOUBLE_EQ(title->box.w, 252);
    EXPECT_EQ(title->font, FontRole::Title);
    EXPECT_TRUE(title->centred);

    // Headings: at the columns from the left margin, meeting the first row; the last two closed
    // on the right.
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const TextItem* h = find(texts.headings[c]);
        ASSERT_NE(h, nullptr) << c;
        EXPECT_DOUBLE_EQ(h->box.x, 30 + kColumns[c].xMm);
        EXPECT_DOUBLE_EQ(h->box.w, kColumns[c].widthMm);
        EXPECT_NEAR(h->box.y + h->box.h, 15 + 13.15, 1e-9);
        EXPECT_DOUBLE_EQ(h->box.h, 4.8);
        EXPECT_EQ(h->frame, c >= 5 ? unsigned(kFrameAll) : kFrameLeft | kFrameTop | kFrameBottom) << c;
        EXPECT_EQ(h->font, FontRole::Heading);
    }
    // Rows: 10 mm each, every cell framed; the number centred, the rest left; no client column.
    const TextItem* n42 = find("42");
    ASSERT_NE(n42, nullptr);
    EXPECT_DOUBLE_EQ(n42->box.y, 15 + 13.15 + 10);
    EXPECT_DOUBLE_EQ(n42->box.h, 10);
    EXPECT_TRUE(n42->centred);
    EXPECT_EQ(n42->frame, unsigned(kFrameAll));
    const TextItem* op = find("Иванов");
    ASSERT_NE(op, nullptr);
    EXPECT_DOUBLE_EQ(op->box.x, 30 + 223);
    EXPECT_FALSE(op->centred);
    EXPECT_EQ(find("not printed"), nullptr);

    // The signature block below the second row: three lines, their captions under them, the date
    // and the time.
    const double s = 15 + 13.15 + 20;
    ASSERT_EQ(items.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(items.lines[0].x1, 160);
    EXPECT_DOUBLE_EQ(items.lines[0].x2, 209);
    EXPECT_DOUBLE_EQ(items.lines[0].y1, s + 9.4);
    EXPECT_DOUBLE_EQ(items.lines[1].x1, 210);
    EXPECT_DOUBLE_EQ(items.lines[1].x2, 280);
    EXPECT_DOUBLE_EQ(items.lines[2].y1, s + 24);
    EXPECT_DOUBLE_EQ(items.lines[2].x2, 210);
    const TextItem* caption = find("Ф.И.О.");
    ASSERT_NE(caption, nullptr);
    EXPECT_DOUBLE_EQ(caption->box.x, 210);
    EXPECT_DOUBLE_EQ(caption->box.w, 70);
    EXPECT_GT(caption->box.y, s + 9.4);
    EXPECT_EQ(caption->font, FontRole::Caption);
    const TextItem* date = find("17.12.2026");
    const TextItem* time = find("06:30:00");
    ASSERT_TRUE(date && time);
    EXPECT_DOUBLE_EQ(date->box.x, 160);
    EXPECT_DOUBLE_EQ(time->box.x, 185);
    EXPECT_DOUBLE_EQ(date->box.y, s + 18);

    // The page number in its box at 231 mm from the left margin, at the foot of the page.
    const TextItem* number = find("1");
    ASSERT_NE(number, nullptr);
    EXPECT_DOUBLE_EQ(number->box.x, 261);
    EXPECT_DOUBLE_EQ(number->box.w, 21);
    EXPECT_GE(number->box.y, 15 + 172.6);
    EXPECT_LE(number->box.y + number->box.h, 195);
    EXPECT_EQ(number->font, FontRole::PageNumber);

    // A later page: no title, no block when it is not the last.
    const ReportPagination three(29);
    const PageItems second = ComposePage(three, three.page(1), texts, std::vector<WorkRow>(14, a));
    for (const TextItem& t : second.texts)
        EXPECT_NE(t.text, "Отчет");
    EXPECT_TRUE(second.lines.empty());
}

TEST(ReportPrintTarget, DefaultPrinterNamedFileOrDatedFile) {
    std::tm now{};
    now.tm_year = 2026 - 1900;
    now.tm_mon = 11;
    now.tm_mday = 17;
    now.tm_hour = 6;
    now.tm_min = 5;
    now.tm_sec = 9;
    struct Case {
        const char* variable;
        bool printer;
        std::string target;
    } cases[] = {
        {nullptr, true, ""},
        {"", true, ""},
        {"/tmp/a.pdf", true, "/tmp/a.pdf"},
        {"/tmp/a.pdf", false, "/tmp/a.pdf"},
        {nullptr, false, "/opt/kavox/report_2026-12-17_06-05-09.pdf"},
        {"", false, "/opt/kavox/report_2026-12-17_06-05-09.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfTargetFor(c.variable, c.printer, "/opt/kavox/", now), c.target)
            << (c.variable ? c.variable : "(unset)") << " printer " << c.printer;
}

}  // namespace
