#include "journal/ui/reportrenderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace kavox::wardlog {

namespace {

using namespace report;

// The report's family is substituted by a font with Cyrillic letters when the system lacks it
// (the program sets the same substitution at its start).
void ensureFontSubstitution() {
    const QString family = QString::fromLatin1(kFontFamily);
    if (QFont::substitutes(family).isEmpty()) QFont::insertSubstitution(family, QStringLiteral("DejaVu Sans"));
}

constexpr double kMeasureDpi = 1200.0;

int textFlags(const TextItem& t) {
    return (t.centred ? Qt::AlignHCenter : Qt::AlignLeft) | (t.vcentred ? Qt::AlignVCenter : Qt::AlignTop) |
           Qt::TextWordWrap;
}

// The tallest heading text in mm, its inner space included, as the one-line cells would wrap it.
double tallestHeadingMm(const ReportTexts& texts) {
    QImage reference(1, 1, QImage::Format_Mono);
    reference.setDotsPerMeterX(static_cast<int>(kMeasureDpi / 0.0254));
    reference.setDotsPerMeterY(static_cast<int>(kMeasureDpi / 0.0254));
    const QFontMetricsF fm(ReportRenderer::fontFor(FontRole::Heading), &reference);
    const double pxPerMm = kMeasureDpi / 25.4;
    double tallest = 0;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const double width = (kColumns[c].widthMm - 2 * kTextPadXMm) * pxPerMm;
        const QRectF need = fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                                            QString::fromStdString(texts.headings[c]));
        tallest = std::max(tallest, need.height() / pxPerMm + 2 * kTextPadYMm);
    }
    return tallest;
}

constexpr double kFitStep = 0.05;     // of the design size, per try
constexpr double kMinFitScale = 0.6;  // a text is never set smaller than this share of its size

// Whether the text, wrapped at word boundaries, fits the box: its lines within the height and no
// word wider than the box (a word broken inside is no fit).
bool fits(const QFontMetricsF& fm, const QRectF& box, int flags, const QString& text) {
    if (fm.boundingRect(box, flags, text).height() > box.height() + 0.01) return false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > box.width() + 0.01) return false;
    return true;
}

}  // namespace

ReportRenderer::ReportRenderer(int64_t rows, RowSource source, ReportTexts texts)
    : texts_(std::move(texts)),
      source_(std::move(source)),
      pagination_(rows, (ensureFontSubstitution(), HeaderBandFor(tallestHeadingMm(texts_)))) {}

QFont ReportRenderer::fontFor(FontRole role, double scale) {
    ensureFontSubstitution();
    const FontSpec spec = FontOf(role);
    QFont f(QString::fromLatin1(kFontFamily));
    f.setPointSizeF(spec.pointSize * scale);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setHintingPreference(QFont::PreferNoHinting);  // the same line breaks at every resolution
    return f;
}

void ReportRenderer::paintPage(QPainter& painter, int64_t index, QPointF origin, double pxPerMm) const {
    const ReportPage page = pagination_.page(index);
    std::vector<WorkRow> rows;
    if (page.rowCount > 0 && source_) rows = source_(page.firstRow, page.rowCount);
    const PageItems items = ComposePage(pagination_, page, texts_, rows);

    // Point sizes are given for the device's own resolution; on a zoomed screen they scale too.
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 96.0;
    const double fontScale = pxPerMm * 25.4 / dpi;
    auto at = [&](double xMm, double yMm) { return QPointF(origin.x() + xMm * pxPerMm, origin.y() + yMm * pxPerMm); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QPen frame(Qt::black, kFrameWidthMm * pxPerMm, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter.setBrush(Qt::NoBrush);

    FontRole current = FontRole::Cell;
    QFont font = fontFor(current, fontScale);
    painter.setFont(font);
    QFontMetricsF metrics(font, painter.device());
    for (const TextItem& t : items.texts) {
        const QRectF box(at(t.box.x, t.box.y), at(t.box.x + t.box.w, t.box.y + t.box.h));
        if (t.frame != kFrameNone) {
            painter.setPen(frame);
            if (t.frame == kFrameAll) {
                painter.drawRect(box);
            } else {
                if (t.frame & kFrameLeft) painter.drawLine(box.topLeft(), box.bottomLeft());
                if (t.frame & kFrameTop) painter.drawLine(box.topLeft(), box.topRight());
                if (t.frame & kFrameRight) painter.drawLine(box.topRight(), box.bottomRight());
                if (t.frame & kFrameBottom) painter.drawLine(box.bottomLeft(), box.bottomRight());
            }
        }
        if (t.text.empty()) continue;
        if (t.font != current) {
            current = t.font;
            font = fontFor(current, fontScale);
            painter.setFont(font);
            metrics = QFontMetricsF(font, painter.device());
        }
        const QRectF inner =
            box.adjusted(kTextPadXMm * pxPerMm, kTextPadYMm * pxPerMm, -kTextPadXMm * pxPerMm, -kTextPadYMm * pxPerMm);
        const QString text = QString::fromStdString(t.text);
        const int flags = textFlags(t);
        painter.setPen(Qt::black);
        // A text taller or wider than its fixed box (a long operator's name in its cell) is set in
        // a smaller size until it fits, down to kMinFitScale; what still does not fit is cut at the
        // inner edge, so no text is drawn over the frame or outside the cell.
        if (fits(metrics, inner, flags, text)) {
            painter.drawText(inner, flags, text);
            continue;
        }
        QFont smaller = font;
        for (double s = 1.0 - kFitStep; s >= kMinFitScale - 1e-9; s -= kFitStep) {
            smaller = fontFor(current, fontScale * s);
            if (fits(QFontMetricsF(smaller, painter.device()), inner, flags, text)) break;
        }
        painter.save();
        painter.setFont(smaller);
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.drawText(inner, flags, text);
        painter.restore();
    }
    for (const LineItem& l : items.lines) {
        painter.setPen(QPen(Qt::black, l.widthMm * pxPerMm, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(at(l.x1, l.y1), at(l.x2, l.y2));
    }
    painter.restore();
}

bool PrintReport(const ReportRenderer& renderer, QPagedPaintDevice& device,
                 const std::function<bool(int64_t pagesDone)>& progress) {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double pxPerMm = device.logicalDpiX() / 25.4;
    for (int64_t i = 0; i < renderer.pageCount(); ++i) {
        if ((progress && !progress(i)) || (i > 0 && !device.newPage())) {
            painter.end();
            return false;
        }
        renderer.paintPage(painter, i, QPointF(0, 0), pxPerMm);
    }
    if (progress) progress(renderer.pageCount());
    return painter.end();
}

}  // namespace kavox::wardlog
