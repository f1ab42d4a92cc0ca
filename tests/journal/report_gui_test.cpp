// The journal report drawn for real, offscreen: printed to PDF through the print path and read
// back with poppler's tools (page count and paper, the texts of every page in Cyrillic, where the
// words stand on the paper, page images kept in the build folder for a person to look at); a
// heading that needs two lines makes its band taller; the preview of 10,000 rows opens at 100 %
// and paints only the pages in view; the window's print and preview buttons.
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/lang/langfile.h"
#include "common/prompt.h"
#include "journal/ui/mainform.h"
#include "journal/ui/reportpreview.h"
#include "tests/server/journalview/guitestutil.h"
#include "tests/support/programsandbox.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"
#include "viewertestutil.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kavox;
using namespace kavox::wardlog;

namespace {

// Where the page images are kept for looking at.
std::string imageFolder() {
    const std::string dir = std::string(KAVOX_TEST_BIN_DIR) + "/../journal-report/";
    QDir().mkpath(QString::fromStdString(dir));
    return dir;
}

// Standard output of a poppler tool; fails the test when it cannot run.
std::string run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return p.readAllStandardOutput().toStdString();
}

void fill(WorkTable& table, int rows) {
    WorkTable::Fill f(table);
    for (int i = 1; i <= rows; ++i) {
        WorkRow r;
        r.Ecnt = i;
        char dt[32];
        std::snprintf(dt, sizeof dt, "2019-11-04 08:%02d:%02d", i / 60 % 60, i % 60);
        r.Edt = dt;
        r.Etype = 20;
        r.Ename = i % 2 ? "Тревога - СРАБОТКА" : "Норма";
        r.Dname = "Ворота № " + std::to_string(i);
        r.Comment = "Ветер";
        r.Comment2 = "Осмотр периметра";
        r.OpFio = "Иванов Иван";
        r.ClFio = "Клиентов";
        f.append(r);
    }
    f.commit();
}

// The viewer's texts with the title of grid column 2 changed through lang1.ini.
ViewerTexts textsWithChangedEventHeading(const std::string& folder) {
    const std::string lang = folder + "/lang1.ini";
    EXPECT_TRUE(writeFileAtomic(lang, text::toCp1251("[MAINFORM]\r\nDBGrid1Columns2TitleCaption=Что случилось\r\n")));
    lang::LangFile file;
    file.open(lang);
    ViewerTexts t;
    t.read(file);
    return t;
}

struct Word {
    std::string text;
    double xMm, yMm, x2Mm, y2Mm;  // from the paper's top-left corner
};

// Words of each page as pdftotext -bbox places them.
std::vector<std::vector<Word>> wordsOf(const std::string& pdf) {
    const QString html = QString::fromStdString(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")}));
    std::vector<std::vector<Word>> pages;
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    constexpr double kMmPerPt = 25.4 / 72.0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            pages.emplace_back();
            continue;
        }
        if (pages.empty()) continue;
        QString text = m.captured(5);
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        pages.back().push_back({text.toStdString(), m.captured(1).toDouble() * kMmPerPt,
                                m.captured(2).toDouble() * kMmPerPt, m.captured(3).toDouble() * kMmPerPt,
                                m.captured(4).toDouble() * kMmPerPt});
    }
    return pages;
}

// Page count and page size in points from pdfinfo.
struct PdfInfo {
    int pages = -1;
    double widthPt = 0, heightPt = 0;
};
PdfInfo infoOf(const std::string& pdf) {
    const QString info = QString::fromStdString(run(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf)}));
    PdfInfo out;
    const auto pages = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(info);
    if (pages.hasMatch()) out.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    if (size.hasMatch()) out.widthPt = size.captured(1).toDouble(), out.heightPt = size.captured(2).toDouble();
    return out;
}

const Word* find(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

struct ReportPdf : ::testing::Test {
    void SetUp() override {
        journalviewtest::app();
        table.create(folder.path + "/");
    }
    void TearDown() override { ::unsetenv(report::kPrintPdfVariable); }

    // Prints the table's report through the print path to a PDF named by the variable.
    std::string print(const ViewerTexts& texts, const std::string& name) {
        const std::string pdf = folder.path + "/" + name + ".pdf";
        ::setenv(report::kPrintPdfVariable, pdf.c_str(), 1);
        const ReportRenderer renderer(
            table.rowCount(), [&](int64_t first, int count) { return table.rowsAt(first, count); },
            report::TextsFrom(texts, "17.12.2026", "06:30:00"));
        PrintJob job = MakePrintJob(folder.path + "/");
        EXPECT_EQ(job.pdfFile.toStdString(), pdf);
        EXPECT_TRUE(RunPrintJob(job, renderer));
        expectedPages = renderer.pageCount();
        return pdf;
    }

    testsupport::TempFolder folder{"wardlog-report"};
    WorkTable table;
    int64_t expectedPages = 0;
};

TEST_F(ReportPdf, TwentyNineRowsMakeThreePagesWithTheirTextsInPlace) {
    fill(table, 29);
    const ViewerTexts texts = textsWithChangedEventHeading(folder.path);
    const std::string pdf = print(texts, "rows29");
    ASSERT_EQ(expectedPages, 3);

    const PdfInfo info = infoOf(pdf);
    EXPECT_EQ(info.pages, 3);
    EXPECT_NEAR(info.widthPt, 297 / 25.4 * 72, 1.0);  // A4 landscape
    EXPECT_NEAR(info.heightPt, 210 / 25.4 * 72, 1.0);

    // The text of each page (pages end with a form feed).
    const QStringList pages =
        QString::fromStdString(run(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")}))
            .split(QChar('\f'));
    ASSERT_GE(pages.size(), 3);
    auto has = [&](int page, const char* text) { return pages[page].contains(QString::fromUtf8(text)); };
    EXPECT_TRUE(has(0, "Отчет"));
    for (const char* heading : {"Дата, время", "Что случилось", "Объект", "Причина", "Принятые меры", "Оператор"})
        for (int p = 0; p < 3; ++p)
            EXPECT_TRUE(has(p, heading)) << heading << " on page " << p + 1;
    EXPECT_FALSE(has(0, "Событие"));  // the heading follows lang1.ini
    EXPECT_FALSE(has(1, "Отчет"));    // the title only on the first page
    EXPECT_TRUE(has(0, "Ворота № 1 ") || has(0, "Ворота № 1\n"));
    EXPECT_TRUE(has(0, "Ворота № 15"));
    EXPECT_FALSE(has(0, "Ворота № 16"));
    EXPECT_TRUE(has(1, "Ворота № 16"));
    EXPECT_TRUE(has(1, "Ворота № 29"));
    EXPECT_TRUE(has(1, "Тревога - СРАБОТКА"));
    EXPECT_TRUE(has(1, "Осмотр периметра"));
    EXPECT_TRUE(has(1, "Иванов Иван"));
    EXPECT_FALSE(has(1, "Клиентов"));  // the client operator is not printed
    EXPECT_FALSE(has(1, "подпись"));
    for (const char* s : {"подпись", "Ф.И.О.", "дата, время создания", "17.12.2026", "06:30:00"})
        EXPECT_TRUE(has(2, s)) << s;
    for (int p = 0; p < 3; ++p) {
        // The last line of a page is its number.
        const QStringList lines = pages[p].split(QChar('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last().trimmed(), QString::number(p + 1)) << "page " << p + 1;
    }

    // Where the words stand, in mm from the paper's corner.
    const auto words = wordsOf(pdf);
    ASSERT_EQ(words.size(), 3u);
    const Word* title = find(words[0], "Отчет");
    ASSERT_NE(title, nullptr);
    EXPECT_NEAR((title->xMm + title->x2Mm) / 2, 30 + 252 / 2.0, 1.0);  // centred over the usable width
    EXPECT_GT(title->yMm, 15 - 0.5);
    EXPECT_LT(title->y2Mm, 15 + 7.4);
    const Word* n = find(words[1], "N");
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR((n->xMm + n->x2Mm) / 2, 30 + 6.5, 1.0);  // centred in its 13 mm column
    EXPECT_GT(n->yMm, 15 + 0.95 - 0.5);
    EXPECT_LT(n->y2Mm, 15 + 5.75 + 0.5);
    const Word* first = find(words[1], "16");  // the first row of page 2: its number
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR((first->xMm + first->x2Mm) / 2, 30 + 6.5, 1.0);
    EXPECT_GT(first->yMm, 15 + 5.75);
    EXPECT_LT(first->y2Mm, 15 + 5.75 + 10);
    const Word* object = find(words[1], "Ворота");
    ASSERT_NE(object, nullptr);
    EXPECT_NEAR(object->xMm, 30 + 98 + 0.5, 1.0);  // left in its column, after the inner space
    const Word* number = find(words[2], "3");
    ASSERT_NE(number, nullptr);
    EXPECT_NEAR((number->xMm + number->x2Mm) / 2, 30 + 231 + 10.5, 1.0);
    EXPECT_GT(number->yMm, 15 + 172.6);
    EXPECT_LT(number->y2Mm, 195.0);
    const Word* date = find(words[2], "17.12.2026");
    ASSERT_NE(date, nullptr);
    EXPECT_NEAR((date->xMm + date->x2Mm) / 2, 30 + 130 + 12.5, 1.0);
    EXPECT_NEAR(date->yMm, 15 + 5.75 + 18, 2.0);  // the block under the headings of page 3

    // Page images for looking at: the margins are blank, the table is drawn.
    const std::string prefix = imageFolder() + "rows29";
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                     QString::fromStdString(pdf), QString::fromStdString(prefix)});
    for (int p = 1; p <= 3; ++p) {
        QImage img(QString::fromStdString(prefix + "-" + std::to_string(p) + ".png"));
        ASSERT_FALSE(img.isNull()) << p;
        EXPECT_NEAR(img.width(), 297 / 25.4 * 60, 2);
        EXPECT_NEAR(img.height(), 210 / 25.4 * 60, 2);
        const double pxPerMm = img.width() / 297.0;
        int marginInk = 0, tableInk = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                if (qGray(img.pixel(x, y)) > 128) continue;
                const double xm = x / pxPerMm, ym = y / pxPerMm;
                if (xm < 29 || xm > 283 || ym < 14 || ym > 196)
                    ++marginInk;
                else
                    ++tableInk;
            }
        EXPECT_EQ(marginInk, 0) << "page " << p;
        EXPECT_GT(tableInk, 500) << "page " << p;
    }
}

// An operator's name of three long words in its fixed cell: every pixel of it stays inside the
// cell's inner space (none on or below the cell's frame), and none is cut at that inner edge.
TEST(ReportCell, ALongOperatorNameFitsItsCellAndStaysInside) {
    journalviewtest::app();
    const std::string name = "Преображенский Александр Владимирович";
    constexpr double kPxPerMm = 8.0;
    auto paint = [&](const std::string& operatorName) {
        WorkRow r;
        r.Ecnt = 1;
        r.Edt = "2019-11-04 08:00:00";
        r.OpFio = operatorName;
        const ReportRenderer renderer(
            1, [&](int64_t, int) { return std::vector<WorkRow>{r}; }, report::TextsFrom(ViewerTexts(), "", ""));
        QImage page(static_cast<int>(report::kPageWidthMm * kPxPerMm), static_cast<int>(report::kPageHeightMm * kPxPerMm),
                    QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        renderer.paintPage(painter, 0, QPointF(0, 0), kPxPerMm);
        painter.end();
        return page;
    };
    const QImage with = paint(name), without = paint("");
    with.save(QString::fromStdString(imageFolder() + "long-operator-name.png"));

    // The cell of the name, as the page's items place it.
    WorkRow r;
    r.OpFio = name;
    const ReportRenderer renderer(1, nullptr, report::TextsFrom(ViewerTexts(), "", ""));
    const auto items = report::ComposePage(renderer.pagination(), renderer.pagination().page(0),
                                           report::TextsFrom(ViewerTexts(), "", ""), {r});
    const report::TextItem* cell = nullptr;
    for (const auto& t : items.texts)
        if (t.text == name) cell = &t;
    ASSERT_NE(cell, nullptr);
    const QRectF inner((cell->box.x + report::kTextPadXMm) * kPxPerMm, (cell->box.y + report::kTextPadYMm) * kPxPerMm,
                       (cell->box.w - 2 * report::kTextPadXMm) * kPxPerMm,
                       (cell->box.h - 2 * report::kTextPadYMm) * kPxPerMm);
    int outside = 0, ink = 0, lowest = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            ++ink;
            lowest = std::max(lowest, y);
            if (!inner.adjusted(-0.5, -0.5, 0.5, 0.5).contains(QPointF(x + 0.5, y + 0.5))) ++outside;
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0) << "pixels of the name outside its cell's inner space";
    // Ink in the inner space's last pixel rows would be a line cut at the edge.
    EXPECT_LT(lowest, static_cast<int>(inner.bottom()) - 1) << "the name is cut at the cell's bottom";
}

TEST_F(ReportPdf, AnEmptyTableGivesOnePageWithTitleHeadingsAndSignatureBlock) {
    const std::string pdf = print(ViewerTexts(), "empty");
    ASSERT_EQ(expectedPages, 1);
    EXPECT_EQ(infoOf(pdf).pages, 1);
    const QString text = QString::fromStdString(run(
        QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")}));
    for (const char* s : {"Отчет", "N", "Дата, время", "Событие", "Объект", "Причина", "Принятые меры", "Оператор",
                          "подпись", "Ф.И.О.", "дата, время создания", "17.12.2026", "06:30:00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                     QString::fromStdString(pdf), QString::fromStdString(imageFolder() + "empty")});
}

TEST_F(ReportPdf, AHeadingOfTwoLinesMakesItsBandTallerAndAllHeadingsFollow) {
    fill(table, 3);
    const ReportRenderer plain(3, {}, report::TextsFrom(ViewerTexts(), "", ""));
    EXPECT_DOUBLE_EQ(plain.pagination().headerBandMm(), report::kHeaderBandMm);
    report::ReportTexts texts = report::TextsFrom(ViewerTexts(), "17.12.2026", "06:30:00");
    texts.headings[6] = "Оператор смены";  // does not fit 29 mm on one line
    const ReportRenderer tall(
        3, [&](int64_t first, int count) { return table.rowsAt(first, count); }, texts);
    EXPECT_GT(tall.pagination().headerBandMm(), report::kHeaderBandMm + 3.0);  // one more line of 10 pt
    EXPECT_LT(tall.pagination().headerBandMm(), report::kHeaderBandMm + 5.0);

    const std::string pdf = folder.path + "/tall.pdf";
    ::setenv(report::kPrintPdfVariable, pdf.c_str(), 1);
    PrintJob job = MakePrintJob(folder.path + "/");
    ASSERT_TRUE(RunPrintJob(job, tall));
    const auto words = wordsOf(pdf);
    ASSERT_EQ(words.size(), 1u);
    const Word* second = find(words[0], "смены");  // on the heading's second line
    const Word* row = find(words[0], "1");
    ASSERT_TRUE(second && row);
    EXPECT_LT(second->y2Mm, 15 + 7.4 + tall.pagination().headerBandMm() + 0.3);
    EXPECT_GT(row->yMm, 15 + 7.4 + tall.pagination().headerBandMm());  // the rows start below it
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                     QString::fromStdString(pdf), QString::fromStdString(imageFolder() + "tall")});
}

// A long print shows the progress window (pages done of pages) over its owner and stops at
// Отмена: nothing is left under the file's name or its temporary one, and no box comes. Printed
// to the end, the file takes its name and a box tells where it is.
TEST_F(ReportPdf, ALongPrintShowsItsProgressAndCanBeCancelled) {
    fill(table, 10000);
    const ReportRenderer renderer(
        table.rowCount(), [&](int64_t first, int count) { return table.rowsAt(first, count); },
        report::TextsFrom(ViewerTexts(), "17.12.2026", "06:30:00"));
    ASSERT_EQ(renderer.pageCount(), 626);
    const std::string pdf = folder.path + "/long.pdf";
    ::setenv(report::kPrintPdfVariable, pdf.c_str(), 1);
    viewertest::RecordedPrompts prompts;
    QWidget owner;
    owner.resize(400, 300);
    owner.show();

    int valueAtCancel = -1;
    QString label;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = owner.findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible() || dialog->value() < 3 || valueAtCancel >= 0) return;
        valueAtCancel = dialog->value();
        label = dialog->labelText();
        EXPECT_EQ(dialog->maximum(), 626);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->cancel();
    });
    poll.start();
    PrintJob job = MakePrintJob(folder.path + "/");
    EXPECT_FALSE(RunPrintJob(job, renderer, &owner));
    poll.stop();
    EXPECT_GE(valueAtCancel, 3) << "no progress window was seen";
    EXPECT_TRUE(label.startsWith(QStringLiteral("Напечатано страниц: ")) && label.endsWith(QStringLiteral(" из 626")))
        << label.toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf + ".part")));
    EXPECT_TRUE(prompts.prompt.asked().empty());

    PrintJob again = MakePrintJob(folder.path + "/");
    EXPECT_TRUE(RunPrintJob(again, renderer, &owner));
    const std::string written = testsupport::readFile(pdf);
    EXPECT_EQ(written.rfind("%PDF", 0), 0u);
    EXPECT_NE(written.find("%%EOF", written.size() - 16), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf + ".part")));
    ASSERT_EQ(prompts.prompt.asked().size(), 1u);
    const std::string told = "Отчёт записан в файл " + pdf + ".";  // after "Принтер не найден. " without one
    const std::string& box = prompts.prompt.asked()[0].text;
    EXPECT_TRUE(box.size() >= told.size() && box.compare(box.size() - told.size(), told.size(), told) == 0) << box;
    EXPECT_EQ(prompts.prompt.asked()[0].icon, PromptIcon::Information);
}

TEST_F(ReportPdf, PreviewOfTenThousandRowsOpensAtOnceAndPaintsOnlyThePagesInView) {
    fill(table, 10000);
    int64_t rowsRead = 0;
    const ReportRenderer renderer(
        table.rowCount(),
        [&](int64_t first, int count) {
            rowsRead += count;
            return table.rowsAt(first, count);
        },
        report::TextsFrom(ViewerTexts(), "17.12.2026", "06:30:00"));
    ASSERT_EQ(renderer.pageCount(), 626);
    int jobs = 0;
    ReportPreview preview(renderer, [&] {
        ++jobs;
        PrintJob j;
        return j;
    });
    preview.resize(1200, 900);
    preview.show();
    journalviewtest::pump();
    const QImage first = preview.grab().toImage();
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.0);
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("PageCount"))->text().trimmed(), QStringLiteral("/ 626"));
    EXPECT_GE(preview.pages()->pagesPainted(), 1);
    EXPECT_LE(preview.pages()->pagesPainted(), 6);
    EXPECT_LE(rowsRead, 6 * 16);
    EXPECT_TRUE(first.save(QString::fromStdString(imageFolder() + "preview-first.png")));
    // At 100 % a page is as wide on the screen as on paper.
    EXPECT_NEAR(preview.pages()->pxPerMm(), preview.pages()->logicalDpiX() / 25.4, 1e-9);

    preview.lastPage();
    journalviewtest::pump();
    EXPECT_EQ(preview.pages()->currentPage(), 625);
    EXPECT_LE(preview.pages()->pagesPainted(), 12);
    EXPECT_LE(rowsRead, 12 * 16);
    EXPECT_TRUE(preview.grab().toImage().save(QString::fromStdString(imageFolder() + "preview-last.png")));

    preview.firstPage();
    preview.nextPage();
    preview.nextPage();
    journalviewtest::pump();
    EXPECT_EQ(preview.pages()->currentPage(), 2);
    preview.zoomIn();
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.5);
    EXPECT_EQ(preview.pages()->currentPage(), 2);  // the page stays in view
    preview.zoomOut();
    preview.zoomOut();
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
    preview.setZoom(10);
    EXPECT_DOUBLE_EQ(preview.zoom(), ReportPreview::kMaxZoom);
    EXPECT_EQ(jobs, 0);  // a printer is asked for only to print or set up a page
}

// The window's buttons: print goes to the file that KAVOX_PRINT_PDF names, the preview opens
// modal at 100 % over the working table's rows.
TEST(ReportButtons, PrintAndPreviewOverTheWorkingTable) {
    journalviewtest::app();
    testsupport::HomeFolder home;
    testsupport::RuntimeFolder run_;
    ASSERT_TRUE(viewertest::WriteUnreachableDatabase(home.path));
    viewertest::RecordedPrompts prompts;
    {
        TMainForm form;
        form.FormCreate();  // no database: the connect box, the table stays empty
        fill(form.workTable(), 20);
        const std::string pdf = home.path + "/printed.pdf";
        ::setenv(report::kPrintPdfVariable, pdf.c_str(), 1);
        form.Button3Click();
        ::unsetenv(report::kPrintPdfVariable);
        EXPECT_EQ(infoOf(pdf).pages, 2);
        const std::string text = run(QStringLiteral("pdftotext"), {QString::fromStdString(pdf), QStringLiteral("-")});
        EXPECT_NE(text.find("Ворота № 20"), std::string::npos);

        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget());
            ASSERT_NE(preview, nullptr);
            seen = true;
            EXPECT_TRUE(preview->isModal());
            EXPECT_DOUBLE_EQ(preview->zoom(), 1.0);
            EXPECT_EQ(preview->findChild<QLabel*>(QStringLiteral("PageCount"))->text().trimmed(),
                      QStringLiteral("/ 2"));
            preview->reject();
        });
        form.Button2Click();
        EXPECT_TRUE(seen);
    }
}

}  // namespace
