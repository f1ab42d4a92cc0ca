// The journal view of wardcore's main window: the grid over the local shift table with the row
// colours and pictures, the panel "Причины и принятые меры" with its two counters, the column
// menus of "Причина" and "Принятые меры", the double click that sends a row to the integration
// clients, and the items of the menu "Журнал" that belong to the journal.
//
// The handlers keep the names the main window's subsystems call them by; they are wiring over
// kavox::journalview. Controls carry their component names as object names, so the language
// file's [MAINFORM] texts reach them.
#pragma once

#include "server/journal/devicelookup.h"
#include "server/journal/eventtexts.h"
#include "server/journal/recorder.h"
#include "server/journal/shifttable.h"
#include "server/journalview/journalactions.h"
#include "server/journalview/rowstyle.h"

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;

namespace kavox {
class ProcessLauncher;
}
namespace kavox::db {
class MySql;
}
namespace kavox::integration {
class IntegrationServer;
}

namespace kavox::server {

// Columns of the journal grid, in order.
enum JournalColumn : int { kColCnt, kColDt, kColType2Str, kColName, kColComment, kColComment2, kColOpFio, kColClFio,
                           kJournalColumns };

// One row of the grid: the stored row and its calculated fields.
struct JournalRow {
    kavox::journal::ShiftRow row;
    std::string type2Str;  // journal text of the code, 30 characters
    std::string opFio, clFio;
};

// The rows of the local shift table in Cnt order.
class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    JournalModel(kavox::journal::ShiftTable& table, const kavox::journal::JournalTexts& texts, QObject* parent = nullptr);

    // Reads the table again (all rows): at start, for a new shift, a reopened table.
    void reload();
    // The rows stored since the model last looked, appended without reading the others. A table
    // opened anew since (a new shift) is read whole. True when rows were added or replaced.
    bool takeNewRows();
    // Rows read again by Cnt (their reason or measure changed); the others are left as they are.
    void rereadRows(const std::vector<int64_t>& cnt);
    // The rows' acknowledgement read again (after an alarm reset): only the Cnt of the rows still
    // unacknowledged are read.
    void rereadFlags();
    const JournalRow& rowAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    int rowOfCnt(int64_t cnt) const;  // -1 when absent

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    JournalRow makeRow(kavox::journal::ShiftRow r) const;
    kavox::journal::ShiftTable& table_;
    const kavox::journal::JournalTexts& texts_;
    std::vector<JournalRow> rows_;
    uint64_t generation_ = 0;  // the table's opening the rows were read from
    std::array<QString, kJournalColumns> titles_;
};

// What one cell of the grid looks like (row drawing of DBGrid1DrawColumnCell).
struct CellLook {
    QColor background;
    QColor text;
    int picture = kavox::journalview::kNoRowPicture;  // slot of JournalBitmaps, column Cnt only
};
// selected: the grid draws the cell as selected or its row is in the multi-selection. base and
// text: the grid's own colours; windowText: the system's window-text colour.
CellLook JournalCellLook(const JournalRow& row, int column, bool selected, const QColor& base, const QColor& text,
                         const QColor& windowText);

class JournalDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    JournalDelegate(const JournalModel& model, const std::array<QPixmap, kavox::journalview::kRowPictureCount>& bitmaps,
                    QObject* parent = nullptr)
        : QStyledItemDelegate(parent), model_(model), bitmaps_(bitmaps) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const JournalModel& model_;
    const std::array<QPixmap, kavox::journalview::kRowPictureCount>& bitmaps_;
};

// What the journal view works with; owned by the main window.
struct JournalViewContext {
    kavox::journal::ShiftTable* Table1 = nullptr;
    const kavox::journal::JournalTexts* JournalTexts = nullptr;
    kavox::journal::RecorderSettings* Settings = nullptr;  // MySqlUse, MySqlDbName, IntegrationUse, P1, P2
    kavox::db::MySql* MySqlConnection = nullptr;
    const kavox::journal::DbMessageTexts* DbTexts = nullptr;
    const kavox::journal::DeviceLookup* Lookup = nullptr;
    kavox::integration::IntegrationServer* iServer = nullptr;
    std::vector<std::string>* ReasonList = nullptr;
    std::vector<std::string>* MeasureList = nullptr;
    kavox::ProcessLauncher* Launcher = nullptr;  // nullptr: the program's launcher
    std::string ProgramFolder;                   // folder of the server's program file
    int Edition = 0;                             // 0 base, 1 Ulmen, 2 Lomar-M-Ulmen
    std::string MsgStr19 = "Причина не задана!";
    std::string MsgStr20 = "Принятые меры не заданы!";
    std::string ErrorMsg = "Ошибка";
    QWidget* ObjTree = nullptr;                  // its font follows the grid's
    std::function<void()> NewShift;              // ZhurnalToDbItemClick: a new shift asked locally
};

class TJournalView : public QWidget {
    Q_OBJECT
public:
    explicit TJournalView(JournalViewContext context, QWidget* parent = nullptr);

    // Adds the journal's items to the menu "Журнал" in order: new shift, separator, database,
    // separator, font size submenu (the caller adds the separator and "Выход").
    void FillJournalMenu(QMenu* zhurnalItems);
    // Reads the shift table again whole, keeping the selected rows selected (a new shift).
    void Refresh();
    // After a stored row: the new rows taken (nothing else is read) and the newest one made
    // current and scrolled into view. The rows the operator selected stay selected, so a
    // reason or measure being chosen still goes to them.
    void ShowNewRows();
    // After an alarm reset: the rows' acknowledgement read again.
    void ShowAcknowledged();
    // A column's width in this grid for the form's width (set for the form's 11-pixel font):
    // scaled by how much wider the date and time are in the grid's font.
    int ScaledColumnWidth(int formWidthPx) const;
    // A column's width when the operator has stored none: scaled as above, and the event column
    // no narrower than its widest text needs in the grid's font.
    int DefaultColumnWidth(int column, int formWidthPx) const;
    // ComboBox3 and ComboBox4 items from the reason and measure lists.
    void FillCommentBoxes();
    // The two counters (nullopt: left as they are).
    void ShowUnprocessed(const std::optional<kavox::journal::UnprocessedCounts>& counts);
    void CountUnprocessed();
    void SetJournalBitmaps(const std::array<QPixmap, kavox::journalview::kRowPictureCount>& bitmaps);
    // The grid's font size in points (column titles in the same size, bold; rows fitted to it).
    void SetGridFontSize(int pt);
    // Cnt of the selected rows, in grid order.
    std::vector<int64_t> SelectedCnt() const;

    // Handlers.
    void PopupMenu2Popup();
    void PopupMenu3Popup();
    void AddPrichina_pdiClick();
    void AddMera_pdiClick();
    void SpeedButton9Click();
    void SpeedButton11Click();
    void DBGrid1DblClick();
    void DbItemClick();
    void DBGrid1KeyPress(char key);
    void N18Click();
    void N19Click();
    void ZhurnalToDbItemClick();

    // Components (object names as the component names).
    QGroupBox* GroupBox3 = nullptr;  // "Журнал событий"
    QTableView* DBGrid1 = nullptr;
    QGroupBox* GroupBox6 = nullptr;  // "Причины и принятые меры"
    QLabel* Label10 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QLabel* Label13 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QLabel* Label75 = nullptr;
    QLabel* StaticText38 = nullptr;
    QLabel* Label76 = nullptr;
    QLabel* StaticText39 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* AddPrichina_pdi = nullptr;
    QAction* AddMera_pdi = nullptr;
    QAction* ZhurnalToDbItem = nullptr;
    QAction* DbItem = nullptr;
    QMenu* N20 = nullptr;
    QAction* N18 = nullptr;
    QAction* N19 = nullptr;

    JournalModel* model() const { return model_; }
    std::array<QPixmap, kavox::journalview::kRowPictureCount> JournalBitmaps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addComment(kavox::journalview::CommentSide side);
    void columnMenu(const QPoint& pos);
    void showNewestRow();
    // Whether the newest row lies whole within a grid viewport of that height, px, as now scrolled.
    bool newestRowShown(int viewportHeightPx) const;
    void keepNewestRowInView();

    JournalViewContext ctx_;
    JournalModel* model_ = nullptr;
    bool keepNewestPending_ = false;  // a height change asked for the newest row back in view
    double columnScale_ = 1.0;  // the grid's font against the form's for the column widths
    int eventColumnPx_ = 0;     // the widest event text and the cell's margins, px
};

// The six row pictures drawn in their colours and shapes (orange, red, green, blue dots, green
// tick, black dot), for a window without its own images.
std::array<QPixmap, kavox::journalview::kRowPictureCount> DefaultJournalBitmaps();

}  // namespace kavox::server
