/*
 * Shows a report as a scrollable column of pages and sends it to a printer or a PDF file.
 * ReportPreview wires its toolbar to ReportPageView, which turns the vertical scroll value into a
 * page index and back, so the scroll bar, page box and page buttons share one position. Zoom is
 * held by the view too, and the window reads it back from there. A PrintJob is made on first need,
 * kept by the window and handed to RunPrintJob. Page indexes count from 0 in the view and from 1
 * in the page box.
 */
#include "journal/ui/reportpreview.h"

#include "common/prompt.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kavox::wardlog {

namespace {

const QPageLayout kReportPage(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));

constexpr int kPrintProgressAfterMs = 300;  // a print that takes longer shows its progress window

// Must stay ascending: zoomIn takes the first step above the current zoom, zoomOut the first below
// it from the end.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0};

}  // namespace

// An empty path from PdfTargetFor means the default printer, any other path a PDF file. noPrinter
// is kept apart from that choice, so RunPrintJob mentions a missing printer only when there was
// none.
PrintJob MakePrintJob(const std::string& programFolder) {
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string pdf =
        report::PdfTargetFor(std::getenv(report::kPrintPdfVariable), !printer.isNull(), programFolder, local);
    PrintJob job;
    job.noPrinter = printer.isNull();
    if (pdf.empty()) {
        job.printer = std::make_unique<QPrinter>(printer, QPrinter::HighResolution);
    } else {
        job.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job.printer->setOutputFormat(QPrinter::PdfFormat);
        // A non-empty pdfFile is what tells RunPrintJob that the job goes to a file.
        job.pdfFile = QString::fromStdString(pdf);
        job.printer->setOutputFileName(job.pdfFile);
    }
    job.printer->setDocName(QStringLiteral("wardlog"));
    job.printer->setFullPage(true);
    job.printer->setPageLayout(kReportPage);
    return job;
}

// Returns true only for a completed print. A cancelled one returns false without a box, since the
// user already knows; a job without a printer does the same.
bool RunPrintJob(PrintJob& job, const ReportRenderer& renderer, QWidget* owner) {
    if (!job.printer) return false;
    const bool toFile = !job.pdfFile.isEmpty();
    const QString partFile = job.pdfFile + QStringLiteral(".part");
    if (toFile) {
        // The pages go to a ".part" file first, so a cancelled or failed print leaves an earlier
        // report under the final name untouched. A leftover of a previous run is cleared here.
        QFile::remove(partFile);
        job.printer->setOutputFileName(partFile);
    }
    const int64_t pages = renderer.pageCount();
    // The dialog counts in int; a report of more pages than that is counted in steps.
    const int64_t step = std::max<int64_t>(1, pages / INT_MAX + 1);
    QProgressDialog progress(QString(), QStringLiteral("Отмена"), 0, static_cast<int>(pages / step), owner);
    progress.setWindowTitle(QStringLiteral("Печать"));
    progress.setWindowModality(Qt::WindowModal);  // setValue then serves the windows' events
    progress.setMinimumDuration(kPrintProgressAfterMs);
    // Without these two, the dialog would reset itself on reaching its maximum, while its state is
    // still read after the last page.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    const bool printed = PrintReport(renderer, *job.printer, [&](int64_t done) {
        progress.setLabelText(QStringLiteral("Напечатано страниц: %1 из %2").arg(done).arg(pages));
        progress.setValue(static_cast<int>(done / step));
        // setValue has just served the events, so a click on the cancel button is seen here, after
        // the page that was being printed. Returning false asks PrintReport to stop.
        if (!progress.wasCanceled()) return true;
        if (!toFile) job.printer->abort();  // nothing of a cancelled print goes to the printer
        return false;
    });
    // Read before close(), because closing a QProgressDialog counts as cancelling it.
    const bool cancelled = progress.wasCanceled();
    progress.close();
    if (!toFile) {
        if (!printed && !cancelled)
            ShowPrompt("Не удалось напечатать отчёт на принтере " + job.printer->printerName().toStdString() + ".",
                       "Печать", PromptIcon::Error);
        return printed;
    }
    // The job may be printed again from the preview, so its printer gets the final name back
    // whatever the outcome.
    job.printer->setOutputFileName(job.pdfFile);
    const std::string name = QDir::toNativeSeparators(job.pdfFile).toStdString();
    if (printed) {
        // QFile::rename does not overwrite, so the old report has to go first, and only once the
        // new one is complete.
        QFile::remove(job.pdfFile);
        if (QFile::rename(partFile, job.pdfFile)) {
            std::fprintf(stderr, "wardlog: the report went to the file %s\n", name.c_str());
            ShowPrompt((job.noPrinter ? std::string("Принтер не найден. ") : std::string()) + "Отчёт записан в файл " +
                           name + ".",
                       "Печать", PromptIcon::Information);
            return true;
        }
    }
    // Reached after a cancel, a failed print or a failed rename; only the last two show a box.
    QFile::remove(partFile);
    if (!cancelled) ShowPrompt("Не удалось записать отчёт в файл " + name + ".", "Печать", PromptIcon::Error);
    return false;
}

// --- the pages

ReportPageView::ReportPageView(const ReportRenderer& renderer, QWidget* parent)
    : QAbstractScrollArea(parent), renderer_(renderer) {
    setObjectName(QStringLiteral("ReportPages"));
    // paintEvent fills the exposed area itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    updateScrollBars();
}

// At 96 dpi and zoom 1 this is 96 / 25.4, about 3.78 pixels, so 200 mm take 756 pixels. The
// horizontal dpi serves both directions, which keeps the page's proportions.
double ReportPageView::pxPerMm() const {
    return logicalDpiX() / 25.4 * zoom_;
}
int ReportPageView::pageWidthPx() const {
    return static_cast<int>(std::lround(report::kPageWidthMm * pxPerMm()));
}
int ReportPageView::pageHeightPx() const {
    return static_cast<int>(std::lround(report::kPageHeightMm * pxPerMm()));
}

void ReportPageView::setZoom(double factor) {
    factor = std::clamp(factor, ReportPreview::kMinZoom, ReportPreview::kMaxZoom);
    if (factor == zoom_) return;
    // Taken before the zoom changes, as the scroll value means another page under the new page
    // height. The ranges must also be updated before showPage, or the scroll bar would cut the new
    // value to its old range.
    const int64_t page = currentPage();
    zoom_ = factor;
    updateScrollBars();
    showPage(page);
    viewport()->update();
}

// A stride is one page and the gap above it; one more gap closes the column. With 3 pages of 800
// pixels, gaps of 10 and a view 600 high, the total is 2440 and the scroll range 0 to 1840. The
// sum is 64-bit and is cut to what a scroll bar can hold.
void ReportPageView::updateScrollBars() {
    const int64_t stride = pageHeightPx() + kGapPx;
    const int64_t total = renderer_.pageCount() * stride + kGapPx;
    const QSize vp = viewport()->size();
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<int64_t>(total - vp.height(), 0, INT_MAX)));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    horizontalScrollBar()->setRange(0, std::max(0, pageWidthPx() + 2 * kGapPx - vp.width()));
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
}

// With a stride of 810 and a view 600 high, page 1 becomes current at scroll value 610, as 610 +
// 200 reaches 810. The renderer must have at least one page, since the clamp needs an upper bound
// of 0 or more.
int64_t ReportPageView::currentPage() const {
    const int64_t stride = pageHeightPx() + kGapPx;
    // The page that fills the top third of the view.
    const int64_t y = verticalScrollBar()->value() + viewport()->height() / 3;
    return std::clamp<int64_t>(y / stride, 0, renderer_.pageCount() - 1);
}

// Out-of-range indexes are clamped, so the previous and next buttons need no checks of their own
// at the ends.
void ReportPageView::showPage(int64_t index) {
    index = std::clamp<int64_t>(index, 0, renderer_.pageCount() - 1);
    const int64_t stride = pageHeightPx() + kGapPx;
    verticalScrollBar()->setValue(static_cast<int>(std::min<int64_t>(index * stride, INT_MAX)));
}

void ReportPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Qt calls this when either scroll bar moves. The whole view is repainted instead of shifting
// pixels, and the signal goes out even if the page is still the same.
void ReportPageView::scrollContentsBy(int, int) {
    viewport()->update();
    emit currentPageChanged(currentPage());
}

void ReportPageView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(128, 128, 128));
    const int w = pageWidthPx(), h = pageHeightPx();
    const int64_t stride = h + kGapPx;
    const int64_t top = verticalScrollBar()->value();
    const int vpw = viewport()->width();
    // A page that fits with its gaps is centred; a wider one follows the horizontal scroll bar.
    const int x = vpw > w + 2 * kGapPx ? (vpw - w) / 2 : kGapPx - horizontalScrollBar()->value();
    const QRect exposed = event->rect();
    // Starts at the first page that can reach the exposed area and stops below it, so the cost
    // does not grow with the report's length. With scroll value 1000, gap 10 and stride 810, 990 /
    // 810 gives page 1, drawn from y = -180.
    for (int64_t i = std::max<int64_t>(0, (top + exposed.top() - kGapPx) / stride); i < renderer_.pageCount(); ++i) {
        const int64_t y = kGapPx + i * stride - top;
        if (y > exposed.bottom()) break;
        const QRect page(x, static_cast<int>(y), w, h);
        if (!page.intersects(exposed)) continue;
        p.fillRect(page, Qt::white);
        p.setPen(QColor(64, 64, 64));
        // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, hence the
        // adjustment.
        p.drawRect(page.adjusted(0, 0, -1, -1));
        p.save();
        p.setClipRect(page.intersected(exposed));
        renderer_.paintPage(p, i, QPointF(page.topLeft()), pxPerMm());
        p.restore();
        ++painted_;
    }
}

// --- the window

ReportPreview::ReportPreview(const ReportRenderer& renderer, JobFactory makeJob, QWidget* parent)
    : QDialog(parent), renderer_(renderer), makeJob_(std::move(makeJob)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Предварительный просмотр"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("PreviewToolBar"));
    view_ = new ReportPageView(renderer_, this);

    auto act = [&](const QString& text, const char* name, void (ReportPreview::*slot)()) {
        QAction* a = bar->addAction(text, this, slot);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    act(QStringLiteral("Печать"), "PrintAction", &ReportPreview::print);
    act(QStringLiteral("Параметры страницы"), "PageSetupAction", &ReportPreview::pageSetup);
    bar->addSeparator();
    act(QStringLiteral("−"), "ZoomOutAction", &ReportPreview::zoomOut);
    zoomBox_ = new QComboBox(bar);
    zoomBox_->setObjectName(QStringLiteral("ZoomBox"));
    for (double z : kZoomSteps)
        zoomBox_->addItem(QString::number(std::lround(z * 100)) + QStringLiteral(" %"), z);
    bar->addWidget(zoomBox_);
    act(QStringLiteral("+"), "ZoomInAction", &ReportPreview::zoomIn);
    bar->addSeparator();
    act(QStringLiteral("|<"), "FirstPageAction", &ReportPreview::firstPage);
    act(QStringLiteral("<"), "PreviousPageAction", &ReportPreview::previousPage);
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("PageBox"));
    pageBox_->setRange(1, static_cast<int>(std::min<int64_t>(renderer_.pageCount(), INT_MAX)));
    bar->addWidget(pageBox_);
    pageCount_ = new QLabel(QStringLiteral(" / %1 ").arg(renderer_.pageCount()), bar);
    pageCount_->setObjectName(QStringLiteral("PageCount"));
    bar->addWidget(pageCount_);
    act(QStringLiteral(">"), "NextPageAction", &ReportPreview::nextPage);
    act(QStringLiteral(">|"), "LastPageAction", &ReportPreview::lastPage);
    bar->addSeparator();
    QAction* close = bar->addAction(QStringLiteral("Закрыть"), this, &QDialog::reject);
    close->setObjectName(QStringLiteral("CloseAction"));
    layout->addWidget(bar);
    layout->addWidget(view_, 1);

    // activated fires for the user's choice only, so showZoom can set the box without starting
    // another zoom.
    connect(zoomBox_, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    connect(pageBox_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int page) {
        if (view_->currentPage() != page - 1) view_->showPage(page - 1);
    });
    connect(view_, &ReportPageView::currentPageChanged, this, [this](qint64 page) {
        // Without the blocker, scrolling would change the box, and the box could in turn make the
        // view jump to a page's top.
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(static_cast<int>(page + 1));
    });
    showZoom();

    // A page at 100 % and the toolbar, within the screen.
    QSize want(view_->logicalDpiX() / 25.4 * report::kPageWidthMm + 2 * ReportPageView::kGapPx + 24,
               view_->logicalDpiY() / 25.4 * report::kPageHeightMm + 2 * ReportPageView::kGapPx + 60);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) want = want.boundedTo(screen->availableSize() * 0.95);
    resize(want);
}

ReportPreview::~ReportPreview() = default;

// The view may clamp the factor, so the box is set from the view's zoom, not from the argument.
void ReportPreview::setZoom(double factor) {
    view_->setZoom(factor);
    showZoom();
}

void ReportPreview::showZoom() {
    const int at = zoomBox_->findData(view_->zoom());
    if (at >= 0)
        zoomBox_->setCurrentIndex(at);
    else
        zoomBox_->setEditText(QString::number(std::lround(view_->zoom() * 100)) + QStringLiteral(" %"));
}

// The small margin keeps rounding from choosing the current step again: 1.0 goes to 1.5. At 4.0 no
// step is larger and nothing happens.
void ReportPreview::zoomIn() {
    for (double z : kZoomSteps)
        if (z > view_->zoom() + 1e-9) return setZoom(z);
}

void ReportPreview::zoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < view_->zoom() - 1e-9) return setZoom(*it);
}

void ReportPreview::firstPage() {
    view_->showPage(0);
}
void ReportPreview::previousPage() {
    view_->showPage(view_->currentPage() - 1);
}
void ReportPreview::nextPage() {
    view_->showPage(view_->currentPage() + 1);
}
void ReportPreview::lastPage() {
    view_->showPage(renderer_.pageCount() - 1);
}

// Made on the first print or page setup and then reused, so settings chosen in the page setup
// carry over to later prints. If no printer came of it, the next call tries again.
PrintJob& ReportPreview::job() {
    if (!job_.printer && makeJob_) job_ = makeJob_();
    return job_;
}

// The result is not needed here: RunPrintJob shows its own boxes, and the preview stays open
// either way.
void ReportPreview::print() {
    RunPrintJob(job(), renderer_, this);
}

void ReportPreview::pageSetup() {
    PrintJob& j = job();
    if (!j.printer) return;
    QPageSetupDialog dialog(j.printer.get(), this);
    // The dialog writes accepted settings straight into the job's printer, so its result is not
    // checked.
    dialog.exec();
}

}  // namespace kavox::wardlog
