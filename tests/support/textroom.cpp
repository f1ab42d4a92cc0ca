#include "textroom.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <QtMath>

#include <algorithm>

namespace kavox::testsupport {
namespace {

// Wide enough that no style's minimum button width applies when the style adds its frame and margins.
constexpr int kProbeWidthPx = 1000;

std::string WidgetPath(const QWidget* w, const QWidget* root) {
    std::string path;
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        const QString name = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                        : p->objectName();
        path = path.empty() ? name.toStdString() : name.toStdString() + "/" + path;
        if (p == root) break;
    }
    return path;
}

// Width of w that its ancestors up to the window (or to a scroll area's viewport, which shows the
// rest by scrolling) leave visible.
int VisibleWidth(const QWidget* w, const QWidget* root) {
    QRect visible = w->rect();
    const QWidget* child = w;
    for (const QWidget* p = w->parentWidget(); p != nullptr && !child->isWindow(); p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area != nullptr && area->viewport() == p) break;
        visible &= QRect(p->mapTo(w->window(), QPoint(0, 0)) - w->mapTo(w->window(), QPoint(0, 0)), p->size());
        child = p;
        if (child == root) break;
    }
    return visible.isEmpty() ? 0 : visible.width();
}

// What part of the widget's width its parents clip off.
int ClippedWidth(const QWidget* w, const QWidget* root) { return w->width() - VisibleWidth(w, root); }

// Frame and margins a style puts around a control's contents, across.
int StyleChromeWidth(const QWidget* w, QStyle::ContentsType type, const QStyleOption& opt) {
    return w->style()->sizeFromContents(type, &opt, QSize(kProbeWidthPx, opt.fontMetrics.height()), w).width() -
           kProbeWidthPx;
}

void Add(std::vector<CutText>& out, const QWidget* w, const QWidget* root, const QString& suffix, const QString& text,
         int needed, int room) {
    if (needed <= room) return;
    out.push_back(CutText{WidgetPath(w, root) + suffix.toStdString(), text.toStdString(), needed, room});
}

void CheckLabel(std::vector<CutText>& out, const QLabel* label, const QWidget* root) {
    if (label->text().isEmpty()) return;
    const QFontMetrics fm = label->fontMetrics();
    // The same room QLabel lays its text in: contents less margin, less the indent (half an 'x' when
    // framed and no indent is given).
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0) indent = fm.horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (indent > 0) room.setWidth(room.width() - indent);
    const int roomWidth = room.width() - ClippedWidth(label, root);

    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    QString shown = label->text();
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        shown = doc.toPlainText();
        if (label->wordWrap()) doc.setTextWidth(std::max(roomWidth, 1));
        needed = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    } else {
        int flags = Qt::TextExpandTabs;
        if (label->buddy() != nullptr) flags |= Qt::TextShowMnemonic;
        if (label->wordWrap()) {
            flags |= Qt::TextWordWrap;
            needed = fm.boundingRect(QRect(0, 0, std::max(roomWidth, 1), 1 << 20), flags, shown).size();
        } else {
            needed = fm.size(flags, shown);
        }
    }
    if (label->wordWrap() && needed.width() <= roomWidth) {
        Add(out, label, root, {}, shown, needed.height(), room.height());
        return;
    }
    Add(out, label, root, {}, shown, needed.width(), roomWidth);
}

int IconPart(const QAbstractButton* b) { return b->icon().isNull() ? 0 : b->iconSize().width() + 4; }

void CheckButton(std::vector<CutText>& out, const QAbstractButton* b, const QWidget* root) {
    if (b->text().isEmpty()) return;
    const QFontMetrics fm = b->fontMetrics();
    const int needed = fm.size(Qt::TextShowMnemonic, b->text()).width();
    int room = b->width() - ClippedWidth(b, root);

    if (const auto* push = qobject_cast<const QPushButton*>(b)) {
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = push->text();
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (push->autoDefault() || push->isDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        if (push->menu() != nullptr) opt.features |= QStyleOptionButton::HasMenu;
        room -= StyleChromeWidth(push, QStyle::CT_PushButton, opt) + IconPart(push);
        if (push->menu() != nullptr) room -= push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, push);
    } else if (qobject_cast<const QCheckBox*>(b) != nullptr || qobject_cast<const QRadioButton*>(b) != nullptr) {
        const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        room -= StyleChromeWidth(b, radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, opt) + IconPart(b);
    } else if (const auto* tool = qobject_cast<const QToolButton*>(b)) {
        Qt::ToolButtonStyle style = tool->toolButtonStyle();
        if (style == Qt::ToolButtonFollowStyle)
            style = Qt::ToolButtonStyle(tool->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, tool));
        if (style == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;  // the text is not shown
        QStyleOptionToolButton opt;
        opt.initFrom(tool);
        opt.text = tool->text();
        opt.icon = tool->icon();
        opt.iconSize = tool->iconSize();
        opt.toolButtonStyle = style;
        opt.subControls = QStyle::SC_ToolButton;
        if (tool->popupMode() == QToolButton::MenuButtonPopup) {
            opt.subControls |= QStyle::SC_ToolButtonMenu;
            opt.features |= QStyleOptionToolButton::MenuButtonPopup;
            room -= tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, tool);
        }
        room -= StyleChromeWidth(tool, QStyle::CT_ToolButton, opt);
        if (style == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull()) room -= IconPart(tool);
    } else {
        return;  // a button of its own kind draws its text its own way
    }
    Add(out, b, root, {}, b->text(), needed, room);
}

void CheckGroupBox(std::vector<CutText>& out, const QGroupBox* box, const QWidget* root) {
    if (box->title().isEmpty()) return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.textAlignment = Qt::AlignLeft;
    opt.rect = QRect(0, 0, kProbeWidthPx, box->height());  // wide, so the style places the title at its margin
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isFlat()) opt.features |= QStyleOptionFrame::Flat;
    // The margin the style keeps at the left of a plain title, kept on the right as well; a check box
    // moves the title right.
    const int margin = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box).left();
    int start = margin;
    if (box->isCheckable()) {
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        start = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box).left();
    }
    const int needed = box->fontMetrics().size(Qt::TextShowMnemonic, box->title()).width();
    Add(out, box, root, {}, box->title(), needed, box->width() - ClippedWidth(box, root) - start - margin);
}

void CheckTabBar(std::vector<CutText>& out, const QTabBar* bar, const QWidget* root) {
    const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
                          bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
    const QFontMetrics fm = bar->fontMetrics();
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        const QRect rect = bar->tabRect(i);
        if (text.isEmpty() || !bar->isTabVisible(i) || !rect.intersects(bar->rect())) continue;
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.shape = bar->shape();
        opt.text = text;
        opt.rect = rect;
        int chrome = bar->style()->pixelMetric(vertical ? QStyle::PM_TabBarTabVSpace : QStyle::PM_TabBarTabHSpace,
                                                &opt, bar);
        const QSize probe = vertical ? QSize(fm.height(), kProbeWidthPx) : QSize(kProbeWidthPx, fm.height());
        const QSize styled = bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, probe, bar);
        chrome += vertical ? styled.height() - kProbeWidthPx : styled.width() - kProbeWidthPx;
        if (!bar->tabIcon(i).isNull()) chrome += bar->iconSize().width() + 4;
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
            const QWidget* button = bar->tabButton(i, side);
            if (button != nullptr && !button->isHidden()) chrome += (vertical ? button->height() : button->width()) + 4;
        }
        const int length = vertical ? rect.height() : rect.width();
        const int needed = fm.size(Qt::TextShowMnemonic, text).width();
        Add(out, bar, root, QStringLiteral(" [tab %1]").arg(i), text, needed, length - chrome);
    }
}

void CheckHeader(std::vector<CutText>& out, const QHeaderView* header, const QWidget* root) {
    const QAbstractItemModel* model = header->model();
    if (model == nullptr) return;
    const Qt::Orientation orientation = header->orientation();
    for (int section = 0; section < header->count(); ++section) {
        const int size = header->sectionSize(section);
        if (header->isSectionHidden(section) || size <= 0) continue;
        const QString text = model->headerData(section, orientation, Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const QVariant fontData = model->headerData(section, orientation, Qt::FontRole);
        const QFont font = fontData.canConvert<QFont>() ? qvariant_cast<QFont>(fontData) : header->font();
        const QFontMetrics fm(font);

        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.fontMetrics = fm;
        opt.section = section;
        opt.orientation = orientation;
        opt.text = text;
        opt.rect = orientation == Qt::Horizontal ? QRect(0, 0, size, header->height()) : QRect(0, 0, header->width(), size);
        const QVariant alignment = model->headerData(section, orientation, Qt::TextAlignmentRole);
        opt.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : header->defaultAlignment();
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            opt.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                   : QStyleOptionHeader::SortUp;
        int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        const QVariant decoration = model->headerData(section, orientation, Qt::DecorationRole);
        if (decoration.isValid() && !decoration.isNull())
            room -= header->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, header) +
                    header->style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, header);
        const int needed = fm.size(0, text).width();
        const QString where = orientation == Qt::Horizontal ? QStringLiteral(" [column %1]") : QStringLiteral(" [row %1]");
        Add(out, header, root, where.arg(section), text, needed, room);
    }
}

void CheckWidget(std::vector<CutText>& out, const QWidget* w, const QWidget* root) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        CheckLabel(out, label, root);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        CheckButton(out, button, root);
    } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        CheckGroupBox(out, box, root);
    } else if (const auto* bar = qobject_cast<const QTabBar*>(w)) {
        CheckTabBar(out, bar, root);
    } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
        CheckHeader(out, header, root);
    }
}

}  // namespace

std::vector<CutText> FindCutTexts(QWidget* root) {
    std::vector<CutText> out;
    if (root == nullptr || root->isHidden()) return out;
    CheckWidget(out, root, root);
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isVisibleTo(root)) CheckWidget(out, w, root);
    }
    return out;
}

std::string DescribeCutTexts(const std::vector<CutText>& cut) {
    std::string text;
    for (const CutText& c : cut) {
        text += c.where + ": \"" + c.text + "\" needs " + std::to_string(c.neededPx) + " px, has " +
                std::to_string(c.roomPx) + " px\n";
    }
    return text;
}

}  // namespace kavox::testsupport
