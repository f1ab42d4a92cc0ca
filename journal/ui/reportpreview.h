// Printing the journal report and its preview window.
//
// A print goes to the system's default printer without a dialog, A4 landscape over the full
// page; where no printer exists it goes to a PDF file (see report::PdfTargetFor), which standard
// error names. The preview opens at 100 % and paints only the pages in view, each when it comes
// into view, so a report of thousands of pages opens at once; it offers printing, zoom, page
// setup and page navigation, and no editing of the pages.
#pragma once

#include "journal/ui/reportrenderer.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QSpinBox;

namespace kavox::wardlog {

// The printer of one print: the default printer, or a PDF printer writing pdfFile.
struct PrintJob {
    std::unique_ptr<QPrinter> printer;
    QString pdfFile;        // empty for the default printer
    bool noPrinter = false;  // the file stands in for a printer the system lacks
};
// The job for a print now, programFolder given with its '/'.
PrintJob MakePrintJob(const std::string& programFolder);
// Prints every page under a progress window (pages done of pages, with Отмена) that keeps the
// owner's windows painted. A file is written under a temporary name and takes its own name only
// when complete, so a cancelled or failed print leaves nothing under it; a box tells where a
// written file is, or that it could not be written. False when nothing was printed.
bool RunPrintJob(PrintJob& job, const ReportRenderer& renderer, QWidget* owner = nullptr);

// The pages of a report one under another, at a zoom; only the pages in view are painted.
class ReportPageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kGapPx = 12;

    ReportPageView(const ReportRenderer& renderer, QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    void setZoom(double factor);
    // The page at the top of the view, from 0.
    int64_t currentPage() const;
    void showPage(int64_t index);
    // Pages painted since the view was made (each painting of a page counts).
    int64_t pagesPainted() const { return painted_; }
    double pxPerMm() const;

signals:
    void currentPageChanged(qint64 index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBars();
    int pageWidthPx() const;
    int pageHeightPx() const;

    const ReportRenderer& renderer_;
    double zoom_ = 1.0;
    int64_t painted_ = 0;
};

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    using JobFactory = std::function<PrintJob()>;
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    // makeJob gives the printer of the preview's print and page setup (made when first needed).
    ReportPreview(const ReportRenderer& renderer, JobFactory makeJob, QWidget* parent = nullptr);
    ~ReportPreview() override;

    ReportPageView* pages() const { return view_; }
    double zoom() const { return view_->zoom(); }
    void setZoom(double factor);
    // The toolbar's commands.
    void print();
    void pageSetup();
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();

private:
    PrintJob& job();
    void showZoom();

    const ReportRenderer& renderer_;
    JobFactory makeJob_;
    PrintJob job_;
    ReportPageView* view_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageCount_ = nullptr;
};

}  // namespace kavox::wardlog
