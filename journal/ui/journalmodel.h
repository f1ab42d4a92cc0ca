// The journal grid's model over the working table: rows are read lazily in windows of
// kWindowRows by position, and only a few windows are kept, so a table of any size shows its
// first screen at once and memory stays flat. The delegate paints the row colours and the
// selected rows' sky-blue background.
#pragma once

#include "journal/logic/worktable.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kavox::wardlog {

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kWindowRows = 256;
    static constexpr int kWindowsKept = 8;
    static constexpr int kColumnCount = 8;  // N, date and time, event, object, reason, measures, operator, client

    explicit JournalModel(WorkTable& table, QObject* parent = nullptr);

    // The table's rows were replaced (a query, a shift load): drops the windows; the grid's
    // selection goes with the old rows.
    void reload();
    // Fields of the same rows changed (a comment): drops the windows and repaints; the rows and
    // the grid's selection stay.
    void refresh();
    void setTitles(const QStringList& titles) { titles_ = titles; }
    // Told when the working table cannot be read (a damaged file); the rows then read as absent.
    void setTableFaultHandler(std::function<void(const std::string&)> handler) { tableFault_ = std::move(handler); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row at a position (read through the windows); nullptr outside the table.
    const WorkRow* rowAt(int position) const;

private:
    struct Window {
        int first = 0;
        std::vector<WorkRow> rows;
    };
    WorkTable& table_;
    mutable std::deque<Window> windows_;  // most recently used first
    QStringList titles_;
    std::function<void(const std::string&)> tableFault_;
};

class RowColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kavox::wardlog
