/*
 * Finds texts in a Qt widget tree that do not fit where they are drawn. FindCutTexts walks the
 * visible widgets, CheckWidget picks a check by class, and the check compares the text's size in
 * the font used with the room left by frames, icons and, for many kinds, clipping parents; Add
 * keeps the texts that need more than they have. Frames and margins are asked of the widget's
 * QStyle through option structures filled from the widget, so results depend on the style and
 * fonts in use. Geometry is read as it stands, so layouts must be done first.
 */
#include "textroom.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <QtMath>

#include <algorithm>

namespace kavox::testsupport {
namespace {

// Wide enough that no style's minimum button width applies when the style adds its frame and margins.
constexpr int kProbeWidthPx = 1000;

// Walks up from w and puts each name in front, so the path reads from root down, such as
// "dialog/QGroupBox/okButton"; a widget without an object name appears by its class name.
std::string WidgetPath(const QWidget* w, const QWidget* root) {
    std::string path;
    for (const QWidget* p = w; p != nullptr; p = p->parentWidget()) {
        const QString name = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                        : p->objectName();
        path = path.empty() ? name.toStdString() : name.toStdString() + "/" + path;
        // Tested after the name was added, so root is part of the path.
        if (p == root) break;
    }
    return path;
}

// Width of w that its ancestors up to the window (or to a scroll area's viewport, which shows the
// rest by scrolling) leave visible.
int VisibleWidth(const QWidget* w, const QWidget* root) {
    QRect visible = w->rect();
    const QWidget* child = w;
    // A widget that is a window of its own is not clipped by its parent, so the walk ends there.
    for (const QWidget* p = w->parentWidget(); p != nullptr && !child->isWindow(); p = p->parentWidget()) {
        // p is a viewport when its parent is a scroll area that names it as such.
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area != nullptr && area->viewport() == p) break;
        // The parent's rectangle in w's own coordinates, from the difference of both positions in
        // the window. A widget 50 px wide at x = 80 in a parent 100 px wide meets a rectangle from
        // -80 to 19, which leaves 20 px visible.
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
    // The style answers with the probe's width plus what it adds, so the difference is the
    // addition: 1016 for a probe of 1000 means 16 px.
    return w->style()->sizeFromContents(type, &opt, QSize(kProbeWidthPx, opt.fontMetrics.height()), w).width() -
           kProbeWidthPx;
}

void Add(std::vector<CutText>& out, const QWidget* w, const QWidget* root, const QString& suffix, const QString& text,
         int needed, int room) {
    // A text that needs exactly its room fits. The room can be negative, when frames and clipping
    // take more than the whole width; such a text is reported as well.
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
    // Pixels hidden by parents count as lost room, whichever side they are on.
    const int roomWidth = room.width() - ClippedWidth(label, root);

    // An AutoText label decides by the same Qt test whether its text is markup. Taken for plain
    // text, its tags would be measured as if they were drawn.
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    QString shown = label->text();
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // A document has a margin of its own by default, which would be added to the size needed.
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        shown = doc.toPlainText();
        // A text width of -1 means no wrapping to a document, so a label with no room left is
        // measured at 1 px instead.
        if (label->wordWrap()) doc.setTextWidth(std::max(roomWidth, 1));
        // idealWidth is the width the text really uses, not the one set above; a word that cannot
        // be broken makes it larger than the room. Fractions are rounded up so that no part of a
        // pixel is lost.
        needed = QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
    } else {
        int flags = Qt::TextExpandTabs;
        // With a buddy the '&' marks a shortcut letter and takes no width; without one it is drawn
        // as it stands.
        if (label->buddy() != nullptr) flags |= Qt::TextShowMnemonic;
        if (label->wordWrap()) {
            flags |= Qt::TextWordWrap;
            // The rectangle is about a million pixels high, so the wrapped text is limited in
            // width alone and its full height comes back.
            needed = fm.boundingRect(QRect(0, 0, std::max(roomWidth, 1), 1 << 20), flags, shown).size();
        } else {
            needed = fm.size(flags, shown);
        }
    }
    // Wrapped text that keeps to the width can only be cut below, so heights are compared. When a
    // single word is wider than the room, the widths are compared further down instead.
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
    // The '&' of a shortcut takes no width: "&Save" is measured as "Save".
    const int needed = fm.size(Qt::TextShowMnemonic, b->text()).width();
    int room = b->width() - ClippedWidth(b, root);

    if (const auto* push = qobject_cast<const QPushButton*>(b)) {
        // The option repeats the button's state because a style may add a different frame to a
        // flat, default or menu button. Without these flags the room would be worked out for
        // another kind of button.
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
        // For these two kinds the style's addition includes the indicator and its gap to the text,
        // so neither is taken off separately.
        const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        room -= StyleChromeWidth(b, radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, opt) + IconPart(b);
    } else if (const auto* tool = qobject_cast<const QToolButton*>(b)) {
        // A button may leave the choice to the style, so the real arrangement has to be asked for
        // before deciding whether its text shows.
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
        // In this mode a separate arrow part stands beside the button and takes its width from the
        // text.
        if (tool->popupMode() == QToolButton::MenuButtonPopup) {
            opt.subControls |= QStyle::SC_ToolButtonMenu;
            opt.features |= QStyleOptionToolButton::MenuButtonPopup;
            room -= tool->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, tool);
        }
        room -= StyleChromeWidth(tool, QStyle::CT_ToolButton, opt);
        // Only an icon beside the text takes width from it; an icon above the text takes height.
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
    // A box 200 px wide with a margin of 8 and a title starting at 28 behind its check box leaves
    // 200 - 28 - 8 = 164 px.
    Add(out, box, root, {}, box->title(), needed, box->width() - ClippedWidth(box, root) - start - margin);
}

void CheckTabBar(std::vector<CutText>& out, const QTabBar* bar, const QWidget* root) {
    // Tabs at the west or east side run their text along the tab's height, so there height takes
    // the part of width in the sums below.
    const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
                          bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
    const QFontMetrics fm = bar->fontMetrics();
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        const QRect rect = bar->tabRect(i);
        // Tabs scrolled wholly out of the bar are left out, as are hidden ones and those without
        // text.
        if (text.isEmpty() || !bar->isTabVisible(i) || !rect.intersects(bar->rect())) continue;
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.shape = bar->shape();
        opt.text = text;
        opt.rect = rect;
        int chrome = bar->style()->pixelMetric(vertical ? QStyle::PM_TabBarTabVSpace : QStyle::PM_TabBarTabHSpace,
                                                &opt, bar);
        // The probe is long in the direction of the text, so that a minimum tab size of the style
        // does not hide what it adds.
        const QSize probe = vertical ? QSize(fm.height(), kProbeWidthPx) : QSize(kProbeWidthPx, fm.height());
        const QSize styled = bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, probe, bar);
        chrome += vertical ? styled.height() - kProbeWidthPx : styled.width() - kProbeWidthPx;
        if (!bar->tabIcon(i).isNull()) chrome += bar->iconSize().width() + 4;
        // Widgets placed in the tab, such as a close button, take their length from the text too,
        // with 4 px more for each.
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
        // A model may give a section a font of its own, for example a bold one, which needs more
        // width than the header's font.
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
        // The arrow belongs to the sorted section alone, and a style can keep room for it in the
        // label's rectangle. Ascending maps to SortDown, as QHeaderView does it.
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
            opt.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                   : QStyleOptionHeader::SortUp;
        int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        const QVariant decoration = model->headerData(section, orientation, Qt::DecorationRole);
        if (decoration.isValid() && !decoration.isNull())
            room -= header->style()->pixelMetric(QStyle::PM_SmallIconSize, &opt, header) +
                    header->style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, header);
        // No mnemonic flag here: an '&' in a header's text counts with its width.
        const int needed = fm.size(0, text).width();
        const QString where = orientation == Qt::Horizontal ? QStringLiteral(" [column %1]") : QStringLiteral(" [row %1]");
        Add(out, header, root, where.arg(section), text, needed, room);
    }
}

// Widest line of a cell's or item's text, px.
int TextWidth(const QFontMetrics& fm, const QString& text) {
    // Lines are measured one by one because horizontalAdvance takes a text as a single line. An
    // empty text gives 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The room an item view's delegate leaves a cell's text: the style's text rectangle of the cell
// (less its margins and any picture), px.
int CellTextRoom(const QAbstractItemView* view, const QModelIndex& index, const QRect& cell, const QFont& font) {
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.rect = cell;
    opt.font = font;
    opt.fontMetrics = QFontMetrics(font);
    opt.features = QStyleOptionViewItem::HasDisplay;
    opt.text = index.data(Qt::DisplayRole).toString();
    const QVariant decoration = index.data(Qt::DecorationRole);
    // The picture is announced in the option, so the style itself moves the text rectangle past
    // it; the same goes for the check box below.
    if (decoration.isValid() && !decoration.isNull()) {
        opt.features |= QStyleOptionViewItem::HasDecoration;
        opt.decorationSize = view->iconSize().isValid() ? view->iconSize()
                                                        : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                                view->style()->pixelMetric(QStyle::PM_SmallIconSize));
    }
    if (index.flags() & Qt::ItemIsUserCheckable) opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The style draws the text inside its text rectangle less a margin at either side (the focus
    // frame's and one pixel), as the item views' own drawing does.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).width() - 2 * margin;
}

// The model's font for the cell when it gives one, else the view's; the text and its room must
// both be measured with it.
QFont CellFont(const QAbstractItemView* view, const QModelIndex& index) {
    const QVariant f = index.data(Qt::FontRole);
    return f.canConvert<QFont>() ? qvariant_cast<QFont>(f) : view->font();
}

// The cells of a table: each text against its column (its span) as the grid draws it, the grid
// line off. Hidden rows and columns are left out; cells scrolled out of view are not (their
// column is as narrow there as here).
void CheckTableCells(std::vector<CutText>& out, const QTableView* table, const QWidget* root) {
    const QAbstractItemModel* model = table->model();
    if (model == nullptr) return;
    const int grid = table->showGrid() ? 1 : 0;
    for (int row = 0; row < model->rowCount(table->rootIndex()); ++row) {
        if (table->isRowHidden(row)) continue;
        for (int column = 0; column < model->columnCount(table->rootIndex()); ++column) {
            if (table->isColumnHidden(column)) continue;
            const QModelIndex index = model->index(row, column, table->rootIndex());
            const QString text = index.data(Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            // A spanning cell is as wide as the columns it covers, which visualRect gives. For a
            // plain cell the column's width is enough and does not depend on scrolling.
            const int width = table->columnSpan(row, column) > 1 || table->rowSpan(row, column) > 1
                                  ? table->visualRect(index).width()
                                  : table->columnWidth(column);
            if (width <= 0) continue;
            const QFont font = CellFont(table, index);
            // With the grid shown, a column of 80 px leaves a cell of 79.
            const int room = CellTextRoom(table, index, QRect(0, 0, width - grid, table->rowHeight(row)), font);
            Add(out, table, root, QStringLiteral(" [row %1, column %2]").arg(row).arg(column), text,
                TextWidth(QFontMetrics(font), text), room);
        }
    }
}

// The items of a list that cannot scroll sideways: each text against the viewport's width (a
// list that scrolls shows a long item by scrolling).
void CheckListItems(std::vector<CutText>& out, const QListView* list, const QWidget* root) {
    const QAbstractItemModel* model = list->model();
    if (model == nullptr) return;
    // Checked are lists whose sideways scroll bar is switched off and lists that wrap their items;
    // others are left out.
    if (list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !list->isWrapping()) return;
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
        if (list->isRowHidden(row)) continue;
        const QModelIndex index = model->index(row, list->modelColumn(), list->rootIndex());
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        QRect cell = list->visualRect(index);
        // An item's rectangle can reach past the viewport, where nothing is drawn: 300 px from the
        // left edge of a 120 px viewport become 120. A negative left edge counts as 0, so it adds
        // no room.
        cell.setWidth(std::min(cell.width(), list->viewport()->width() - std::max(0, cell.left())));
        const QFont font = CellFont(list, index);
        Add(out, list, root, QStringLiteral(" [item %1]").arg(row), text, TextWidth(QFontMetrics(font), text),
            CellTextRoom(list, index, QRect(QPoint(0, 0), cell.size()), font));
    }
}

// A list box shows any of its items in its field: each must fit there. A box the operator types
// in shows what was typed and is left out.
void CheckComboItems(std::vector<CutText>& out, const QComboBox* box, const QWidget* root) {
    if (box->isEditable()) return;
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = false;
    opt.frame = box->hasFrame();
    opt.iconSize = box->iconSize();
    opt.subControls = QStyle::SC_All;
    // The style draws the shown item in the edit field, one pixel in at either side.
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    const int clipped = ClippedWidth(box, root);
    const QFontMetrics fm = box->fontMetrics();
    for (int i = 0; i < box->count(); ++i) {
        const QString text = box->itemText(i);
        if (text.isEmpty()) continue;
        // A field of 100 px that no parent clips leaves 98 for the text; an item with a 16 px icon
        // keeps 98 - 20 = 78.
        int room = field.width() - 2 - clipped;
        if (!box->itemIcon(i).isNull()) room -= box->iconSize().width() + 4;
        Add(out, box, root, QStringLiteral(" [item %1]").arg(i), text, TextWidth(fm, text), room);
    }
}

// A text placed by hand in a titled group box must start below the box's title and frame line
// (the box's contents rectangle), or their lines cross its upper pixels.
void CheckBelowBoxTitle(std::vector<CutText>& out, const QWidget* w, const QWidget* root, const QString& text) {
    const auto* box = qobject_cast<const QGroupBox*>(w->parentWidget());
    // A window may have the box as its parent without lying inside it, so its position says
    // nothing about the title.
    if (box == nullptr || box->title().isEmpty() || text.isEmpty() || w->isWindow()) return;
    const int contentsTop = box->contentsRect().top();
    // The two numbers are heights here, not widths: a label at y = 12 in a box whose contents
    // start at 18 is reported as needing 18 and having 12.
    if (w->y() < contentsTop)
        out.push_back(CutText{WidgetPath(w, root) + " [under the box's title]", text.toStdString(), contentsTop, w->y()});
}

void CheckItems(std::vector<CutText>& out, const QWidget* w, const QWidget* root) {
    if (const auto* table = qobject_cast<const QTableView*>(w)) {
        CheckTableCells(out, table, root);
    } else if (const auto* list = qobject_cast<const QListView*>(w)) {
        // The list that drops down from a combo box has the box as its parent or as its parent's
        // parent. It is skipped because CheckComboItems measures the same items against the field.
        if (qobject_cast<const QComboBox*>(list->parentWidget()) == nullptr &&
            (list->parentWidget() == nullptr || qobject_cast<const QComboBox*>(list->parentWidget()->parentWidget()) == nullptr))
            CheckListItems(out, list, root);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        CheckComboItems(out, combo, root);
    }
}

void CheckWidget(std::vector<CutText>& out, const QWidget* w, const QWidget* root, TextKinds kinds) {
    if (kinds == TextKinds::CaptionsAndItems) CheckItems(out, w, root);
    // This check stands apart from the chain below, so one label or button can be reported twice,
    // once for its place under a title and once for its size.
    if (const auto* label = qobject_cast<const QLabel*>(w)) CheckBelowBoxTitle(out, label, root, label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) CheckBelowBoxTitle(out, button, root, button->text());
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

std::vector<CutText> FindCutTexts(QWidget* root, TextKinds kinds) {
    std::vector<CutText> out;
    // A hidden root gives the same empty list as one where every text fits, so a caller must make
    // sure it is shown before trusting the result.
    if (root == nullptr || root->isHidden()) return out;
    CheckWidget(out, root, root, kinds);
    // findChildren goes through all levels below root. Widgets hidden themselves or by a parent
    // under root, such as the pages behind the current tab, are skipped, since their geometry may
    // never have been laid out.
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isVisibleTo(root)) CheckWidget(out, w, root, kinds);
    }
    return out;
}

std::string DescribeCutTexts(const std::vector<CutText>& cut) {
    std::string text;
    for (const CutText& c : cut) {
        // One line for each entry, such as: dialog/okButton: "Save" needs 40 px, has 32 px. An
        // empty list gives an empty string.
        text += c.where + ": \"" + c.text + "\" needs " + std::to_string(c.neededPx) + " px, has " +
                std::to_string(c.roomPx) + " px\n";
    }
    return text;
}

}  // namespace kavox::testsupport
