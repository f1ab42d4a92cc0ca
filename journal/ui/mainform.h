// wardlog's main window TMainForm: the start-up sequence, the selection and comment controls,
// the journal grid over the working table, the double click, the one-second tick of the push
// server and the confirmed close. Handlers are wiring: the work is done by the widget-free
// logic in journal/logic.
#pragma once

#include "journal/logic/journaldb.h"
#include "journal/logic/layout.h"
#include "journal/logic/pushserver.h"
#include "journal/logic/viewertables.h"
#include "journal/logic/viewertexts.h"
#include "journal/logic/worktable.h"
#include "journal/ui/journalmodel.h"
#include "journal/ui/reportrenderer.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class QAction;

namespace kavox::ui {
class TReadForm;
}

namespace kavox::wardlog {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The start-up sequence. False when it asked the application to end (its box shown).
    bool FormCreate();

    // --- members of the viewer (see viewertables.h and viewertexts.h)
    int Edition = 0;
    std::string AppDataPath;  // program folder + "AppData/"
    ViewerSettings Settings;
    ViewerTexts Texts;
    std::vector<std::string> ReasonList, MeasureList;
    DeviceTables Tables;
    QString IServerAddress;

    // Handlers (public for tests driving the window).
    void UpdateFilterControls();
    void ComboBox1Change();
    void SelectEvents();
    void DBGridEh1DblClick();
    void SpeedButton1Click();  // reason
    void SpeedButton3Click();  // measures
    void N2Click();            // clear the reason list
    void N3Click();            // clear the measure list
    void KeepAliveTimerTimer();
    void Button2Click();  // the report's preview
    void Button3Click();  // the report printed
    // The connection dialog, then a new connection with its values and the table reloaded. The
    // menu command that runs it stays hidden.
    void MySQLConnectItemClick();
    bool MySqlDialogAccepted = false;

    // A report over the working table's rows as they are now, dated now.
    std::unique_ptr<ReportRenderer> prepareReport();

    Selection currentSelection() const;
    QTableView* grid() const { return DBGridEh1; }
    JournalModel* model() const { return model_; }
    WorkTable& workTable() { return table_; }
    PushServer* pushServer() const { return push_.get(); }
    QString statusPanel0() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void applyTexts();
    void applyLayout();
    void startPushServer();
    // The wait window of a statement on the journal (a query, a comment), shown now.
    void showQueryWait(ui::TReadForm& wait);
    void applyComment(CommentColumn column, QComboBox* box, std::vector<std::string>& list, const char* emptyKey);
    // Runs work on the working table. A table fault (its file damaged or replaced under the
    // program) goes to workTableFailed; false then.
    bool onWorkTable(const std::function<void()>& work, const std::string& notDone);
    // Reads the working table before an action, so a damaged file is met before the action's wait
    // window. False after a fault (its box shown): the table is then new and empty, or not open
    // when it could not be made again.
    bool workTableReady(const std::string& notDone);
    // The table made again, empty (it holds only a query's copy, so nothing the user entered is
    // lost), then one box naming the file, the fault and how the remaking ended; notDone is added
    // when the table could not be made again. The program goes on.
    void workTableFailed(const std::string& what, const std::string& notDone);
    // The same for a fault met while painting (the grid, the report): handled once, afterwards.
    void workTableFailedLater(const std::string& what);
    std::vector<int64_t> selectedEcnts() const;
    // Selects the rows of these events that the table holds; the first becomes current.
    void selectEcnts(const std::vector<int64_t>& ecnts);
    // A new content (a query, a shift load) is shown from its first row, which becomes current.
    void showFromFirstRow();
    void setStatus0(const QString& text);
    // The `events` table of the configured database, quoted.
    std::string eventsTableName() const;

    std::string programFolder_;
    ViewerLayout layout_;
    double columnScale_ = 1.0;  // shown column width per unit of the layout file
    WorkTable table_;
    JournalDb db_{Texts};
    std::string eventsTable_;
    std::unique_ptr<PushServer> push_;
    // Fills the working table again with what it shows now (the last query or shift load).
    std::function<QueryOutcome(const Progress&)> lastLoad_;
    bool tableFaultQueued_ = false;  // a fault met while painting waits for workTableFailed
    bool recoveringTable_ = false;   // workTableFailed runs (its box may serve events)

    JournalModel* model_ = nullptr;
    QAction* MySQLConnectItem = nullptr;
    QAction* ExitItem = nullptr;
    QLabel* status0_ = nullptr;
    QLabel* status1_ = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QComboBox* ComboBox6 = nullptr;
    QComboBox* ComboBox7 = nullptr;
    QComboBox* ComboBox8 = nullptr;
    QComboBox* ComboBox9 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label11 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QTableView* DBGridEh1 = nullptr;
    QTimer* KeepAliveTimer = nullptr;
};

}  // namespace kavox::wardlog
