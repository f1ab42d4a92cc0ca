/*
 * Feeds the journal grid from the working table without loading it whole. data() asks rowAt() for
 * the row, which looks through the kept windows and on a miss reads one block from the table. Rows
 * are kept by position, so reload() or refresh() has to follow a change of the table, or old
 * windows would still be shown. A read error goes to the fault handler and the row reads as
 * absent. The delegate takes the row's colour from the same data().
 */
#include "journal/ui/journalmodel.h"

#include "journal/logic/rowcolours.h"

#include <QColor>
#include <QPainter>

namespace kavox::wardlog {

JournalModel::JournalModel(WorkTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

void JournalModel::reload() {
    beginResetModel();
    windows_.clear();
    endResetModel();
}

// No reset is signalled, so this fits only when the number and order of the rows are unchanged.
void JournalModel::refresh() {
    windows_.clear();
    if (const int rows = rowCount(); rows > 0) emit dataChanged(index(0, 0), index(rows - 1, kColumnCount - 1));
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !table_.isOpen() ? 0 : static_cast<int>(table_.rowCount());
}

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

// The pointer goes into a window and holds only until that window is dropped by reload(),
// refresh() or later reads of other rows; a caller that needs the row longer copies it.
const WorkRow* JournalModel::rowAt(int position) const {
    if (position < 0 || position >= rowCount()) return nullptr;
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        if (position >= it->first && position < it->first + static_cast<int>(it->rows.size())) {
            if (it != windows_.begin()) {
                windows_.push_front(std::move(*it));
                windows_.erase(std::next(it));
            }
            return &windows_.front().rows[static_cast<std::size_t>(position - windows_.front().first)];
        }
    }
    Window w;
    // Rounds down to a window boundary so that windows do not overlap: position 700 gives 700 /
    // 256 * 256 = 512, and the row is entry 188 of that window.
    w.first = position / kWindowRows * kWindowRows;
    try {
        w.rows = table_.rowsAt(w.first, kWindowRows);
    } catch (const db::SqliteError& e) {
        if (tableFault_) tableFault_(e.what());
        return nullptr;
    }
    if (position - w.first >= static_cast<int>(w.rows.size())) return nullptr;
    windows_.push_front(std::move(w));
    if (static_cast<int>(windows_.size()) > kWindowsKept) windows_.pop_back();
    return &windows_.front().rows[static_cast<std::size_t>(position - windows_.front().first)];
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    const WorkRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!r) return {};
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0: return QString::number(r->Ecnt);
            case 1: return QString::fromStdString(r->Edt);
            case 2: return QString::fromStdString(r->Ename);
            case 3: return QString::fromStdString(r->Dname);
            case 4: return QString::fromStdString(r->Comment);
            case 5: return QString::fromStdString(r->Comment2);
            case 6: return QString::fromStdString(r->OpFio);
            case 7: return QString::fromStdString(r->ClFio);
            default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1) return int(Qt::AlignCenter);
    if (role == Qt::ForegroundRole) {
        if (const auto c = RowTextColour(r->Etype, r->Dtype)) return QColor(c->r, c->g, c->b);
    }
    return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("N");
    // titles_ lacks the fixed first column, so section 1 takes title 0 and section 7 takes title
    // 6.
    return section < titles_.size() + 1 ? titles_.value(section - 1) : QVariant();
}

void RowColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    if (opt.state & QStyle::State_Selected) {
        // Sky blue behind the row's own colour, or the window-text colour when it has none.
        const QColor sky(kSelectedBackground.r, kSelectedBackground.g, kSelectedBackground.b);
        const QVariant fg = index.data(Qt::ForegroundRole);
        const QColor text = fg.isValid() ? fg.value<QColor>() : opt.palette.color(QPalette::WindowText);
        painter->fillRect(opt.rect, sky);
        // Both colour groups are set so that a selected row looks the same when the grid loses the
        // focus.
        opt.palette.setColor(QPalette::Active, QPalette::Highlight, sky);
        opt.palette.setColor(QPalette::Inactive, QPalette::Highlight, sky);
        opt.palette.setColor(QPalette::Active, QPalette::HighlightedText, text);
        opt.palette.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
        opt.state &= ~QStyle::State_HasFocus;
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

}  // namespace kavox::wardlog
