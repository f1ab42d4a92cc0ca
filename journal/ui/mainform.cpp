/*
 * Runs the journal window: turns the filter controls into an events query, streams the result from
 * MySQL into the local working table and shows that table in the grid and the reports. FormCreate
 * has to follow the constructor, since texts, settings, table and connection are set up there.
 * Queries, shift loads and comment writes run inside onWorkTable, which catches SQLite errors and
 * has the table made again. lastLoad_ keeps the last load, so that its rows can be read back after
 * such a loss. Faults met while painting wait for the event loop.
 */
#include "journal/ui/mainform.h"

#include "common/commentlists.h"
#include "common/edition.h"
#include "common/inifile.h"
#include "common/kavoxini/kavoxini.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/readform.h"
#include "common/ui/windowplacement.h"
#include "journal/logic/eventbook.h"
#include "journal/ui/mysqldlg.h"
#include "journal/ui/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QDateTime>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <cmath>
#include <set>

namespace kavox::wardlog {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Leaves the first entry chosen, or -1 for an empty list. Setting the index from code does not
// emit activated, so the handlers of ComboBox1 and ComboBox4 do not run from here.
void fill(QComboBox* box, const std::vector<std::string>& items) {
    box->clear();
    for (const auto& i : items) box->addItem(q(i));
    box->setCurrentIndex(items.empty() ? -1 : 0);
}

constexpr int kCommentMaxChars = 25;
constexpr int kMinRowHeightPx = 18;  // a grid row at the default font of 8 points

}  // namespace

// Only builds the widgets. Captions, settings and the open working table come with FormCreate;
// until then the grid shows no rows, because the model counts 0 for a closed table.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    programFolder_ = ProgramFolder();
    buildWindow();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildWindow() {
    setWindowTitle(QStringLiteral("База данных"));
    QMenu* file = menuBar()->addMenu(QString());
    file->setObjectName(QStringLiteral("FileItems"));
    MySQLConnectItem = file->addAction(QString());
    MySQLConnectItem->setVisible(false);  // the connection dialog is not offered from the menu
    file->addSeparator()->setVisible(false);
    ExitItem = file->addAction(QString());
    ExitItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Goes through close(), so the menu item meets the same question and saving in closeEvent as
    // the window's own close button.
    connect(ExitItem, &QAction::triggered, this, &QWidget::close);

    status0_ = new QLabel(this);
    status0_->setMinimumWidth(400);
    status1_ = new QLabel(this);
    status1_->setMinimumWidth(50);
    statusBar()->addWidget(status0_);
    statusBar()->addWidget(status1_);

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    GroupBox1 = new QGroupBox(central);
    auto* g = new QGridLayout(GroupBox1);
    auto label = [&](QLabel*& l, const char* name) {
        l = new QLabel(GroupBox1);
        l->setObjectName(QString::fromLatin1(name));
    };
    auto combo = [&](QComboBox*& c, const char* name) {
        c = new QComboBox(GroupBox1);
        c->setObjectName(QString::fromLatin1(name));
    };
    label(Label1, "Label1");
    combo(ComboBox1, "ComboBox1");
    label(Label4, "Label4");
    DateTimePicker1 = new QDateEdit(GroupBox1);
    label(Label5, "Label5");
    DateTimePicker2 = new QDateEdit(GroupBox1);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    label(Label6, "Label6");
    combo(ComboBox4, "ComboBox4");
    label(Label8, "Label8");
    combo(ComboBox6, "ComboBox6");
    label(Label9, "Label9");
    combo(ComboBox7, "ComboBox7");
    label(Label10, "Label10");
    combo(ComboBox8, "ComboBox8");
    label(Label11, "Label11");
    Label11->setText(QStringLiteral("Тип бъекта, подключаемого к СД"));
    combo(ComboBox9, "ComboBox9");
    label(Label7, "Label7");
    combo(ComboBox5, "ComboBox5");
    Button1 = new QPushButton(GroupBox1);
    Button2 = new QPushButton(GroupBox1);
    Button3 = new QPushButton(GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3->setObjectName(QStringLiteral("Button3"));
    label(Label2, "Label2");
    combo(ComboBox2, "ComboBox2");
    label(Label3, "Label3");
    combo(ComboBox3, "ComboBox3");
    for (QComboBox* c : {ComboBox2, ComboBox3}) {
        c->setEditable(true);
        c->lineEdit()->setMaxLength(kCommentMaxChars);
        // Enter in the box adds nothing by itself. New entries come through applyComment, which
        // keeps the box and the list saved at close in step.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setContextMenuPolicy(Qt::CustomContextMenu);
    }
    SpeedButton1 = new QToolButton(GroupBox1);
    SpeedButton3 = new QToolButton(GroupBox1);
    SpeedButton1->setText(QStringLiteral("+"));
    SpeedButton3->setText(QStringLiteral("+"));

    int row = 0;
    g->addWidget(Label1, row, 0);
    g->addWidget(ComboBox1, row, 1);
    g->addWidget(Label4, row, 2);
    g->addWidget(DateTimePicker1, row, 3);
    g->addWidget(Label5, row, 4);
    g->addWidget(DateTimePicker2, row, 5);
    g->addWidget(Button1, row, 6);
    ++row;
    g->addWidget(Label6, row, 0);
    g->addWidget(ComboBox4, row, 1);
    g->addWidget(Label8, row, 2);
    g->addWidget(ComboBox6, row, 3);
    g->addWidget(Label9, row, 4);
    g->addWidget(ComboBox7, row, 5);
    g->addWidget(Button2, row, 6);
    ++row;
    g->addWidget(Label7, row, 0);
    g->addWidget(ComboBox5, row, 1);
    g->addWidget(Label10, row, 2);
    g->addWidget(ComboBox8, row, 3);
    g->addWidget(Label11, row, 4);
    g->addWidget(ComboBox9, row, 5);
    g->addWidget(Button3, row, 6);
    ++row;
    g->addWidget(Label2, row, 0);
    auto* reason = new QHBoxLayout;
    reason->addWidget(ComboBox2, 1);
    reason->addWidget(SpeedButton1);
    g->addLayout(reason, row, 1, 1, 2);
    g->addWidget(Label3, row, 3);
    auto* measure = new QHBoxLayout;
    measure->addWidget(ComboBox3, 1);
    measure->addWidget(SpeedButton3);
    g->addLayout(measure, row, 4, 1, 2);
    outer->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(central);
    auto* gl = new QVBoxLayout(GroupBox2);
    DBGridEh1 = new QTableView(GroupBox2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    model_ = new JournalModel(table_, this);
    // The model may report a fault from the middle of painting, where no box may be opened and the
    // model may not be reset, so the handling is posted for later.
    model_->setTableFaultHandler([this](const std::string& what) { workTableFailedLater(what); });
    DBGridEh1->setModel(model_);
    DBGridEh1->setItemDelegate(new RowColourDelegate(DBGridEh1));
    // selectedEcnts uses selectedRows(), which returns only rows selected in full, so selection by
    // whole rows is needed here.
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gl->addWidget(DBGridEh1);
    outer->addWidget(GroupBox2, 1);
    setCentralWidget(central);

    KeepAliveTimer = new QTimer(this);
    KeepAliveTimer->setInterval(1000);
    connect(KeepAliveTimer, &QTimer::timeout, this, &TMainForm::KeepAliveTimerTimer);

    // activated comes only from the user's own choice. Code that sets the index, as FormCreate
    // does, has to call the handler itself.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
    connect(ComboBox4, qOverload<int>(&QComboBox::activated), this, [this](int) { UpdateFilterControls(); });
    connect(Button1, &QPushButton::clicked, this, &TMainForm::SelectEvents);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    connect(MySQLConnectItem, &QAction::triggered, this, &TMainForm::MySQLConnectItemClick);
    connect(DBGridEh1, &QTableView::doubleClicked, this, [this](const QModelIndex&) { DBGridEh1DblClick(); });
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TMainForm::SpeedButton3Click);
    auto clearMenu = [this](QComboBox* box, void (TMainForm::*handler)()) {
        connect(box, &QWidget::customContextMenuRequested, this, [this, box, handler](const QPoint& at) {
            QMenu menu;
            menu.addAction(QStringLiteral("Очистить список"), this, handler);
            menu.exec(box->mapToGlobal(at));
        });
    };
    clearMenu(ComboBox2, &TMainForm::N2Click);
    clearMenu(ComboBox3, &TMainForm::N3Click);
    // Ticks that come before the push server exists just show the dash in the status bar.
    KeepAliveTimer->start();
}

void TMainForm::applyTexts() {
    const auto& t = Texts;
    setWindowTitle(q(t["MainCaption"]));
    // Takes the plain caption: FormCreate adds the version to the window title only later, so the
    // group box never carries it.
    GroupBox2->setTitle(windowTitle());
    menuBar()->actions().at(0)->setText(q(t["FileItemsCaption"]));
    MySQLConnectItem->setText(q(t["MySQLConnectItemCaption"]));
    ExitItem->setText(q(t["ExitItemCaption"]));
    GroupBox1->setTitle(q(t["GroupBox1Caption"]));
    Label1->setText(q(t["Label1Caption"]));
    fill(ComboBox1, QueryModeItems(t));
    Label4->setText(q(t["Label4Caption"]));
    Label5->setText(q(t["Label5Caption"]));
    Label6->setText(q(t["Label6Caption"]));
    // Edition decides the entries, so FormCreate detects it before calling applyTexts.
    fill(ComboBox4, ObjectTypeItems(t, Edition));
    Label7->setText(q(t["Label7Caption"]));
    fill(ComboBox5, EventClassItems(t, ClassList::Other));
    Button1->setText(q(t["Button1Caption"]));
    Button2->setText(q(t["Button2Caption"]));
    Button3->setText(q(t["Button3Caption"]));
    Label2->setText(q(t["Label2Caption"]));
    Label3->setText(q(t["Label3Caption"]));
    QStringList titles;
    // Seven titles for grid columns 1 to 7: c = 1 reads the key DBGrid1Columns1TitleCaption, which
    // the model shows in section 1. Section 0 has its fixed heading.
    for (int c = 1; c <= 7; ++c) titles << q(t["DBGrid1Columns" + std::to_string(c) + "TitleCaption"]);
    model_->setTitles(titles);
}

void TMainForm::applyLayout() {
    // The bounds are the frame's (title bar and borders included); a maximised window keeps the
    // default bounds for its return to normal.
    ui::PlaceWindowFrame(this, {layout_.left, layout_.top, layout_.width, layout_.height});
    if (layout_.maximized) setWindowState(Qt::WindowMaximized);
    QFont f = DBGridEh1->font();
    f.setPointSize(layout_.fontSize);
    DBGridEh1->setFont(f);
    // A date and time cell: the text, the cell's inner margins and the grid line.
    const int margin = DBGridEh1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGridEh1) + 1;
    // With a focus margin of 2 the margin above is 3, so a text 110.4 pixels wide needs 110.4 + 6
    // + 1 = 117.4, and 118 goes to ColumnScale.
    const double dateCell =
        QFontMetricsF(f).horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 2 * margin + 1;
    // Kept for closeEvent, which turns shown widths back into saved ones with the same scale; a
    // different scale there would make the columns drift from run to run.
    columnScale_ = ColumnScale(std::ceil(dateCell));
    // A row is as high as a cell in the grid's font needs (the style's size of an item with its
    // text, and the grid line), never lower than at the default font.
    QStyleOptionViewItem cell;
    cell.initFrom(DBGridEh1);
    cell.font = f;
    cell.fontMetrics = QFontMetrics(f);
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("Йу09");
    const QSize need = DBGridEh1->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), DBGridEh1);
    // A needed height of 16 gives 17 with the grid line and is raised to 18; a needed height of 23
    // gives 24. The header's sections are fixed, so this one value holds for the rows.
    DBGridEh1->verticalHeader()->setDefaultSectionSize(std::max(kMinRowHeightPx, need.height() + 1));
    for (int c = 0; c < 8; ++c)
        DBGridEh1->setColumnWidth(c, ShownColumnWidth(layout_.columnWidths[static_cast<std::size_t>(c)], columnScale_));
    DBGridEh1->setColumnHidden(7, true);  // client operator
}

// Prepares everything the window needs and tells whether the program may go on. A failure only
// sets ending and the later steps still run, so one start can report several problems; main then
// leaves without showing the window. The order matters: texts before the filter boxes, settings
// before the connection, table and table name before the first query.
bool TMainForm::FormCreate() {
    bool ending = false;
    Edition = DetectEdition(ProgramName(), programFolder_);
    lang::LangFile lang;
    lang.open(programFolder_ + lang::kLangFileName);
    Texts.read(lang);
    applyTexts();

    const std::string iniPath = programFolder_ + ini::kConfigFileName;
    IniFile config;
    std::string problem;
    if (ini::ReadConfigurationFile(iniPath, config, &problem)) {
        const LoadReport report = LoadComplexConfig(config, programFolder_, Settings, Tables);
        if (!report.passwordProblem.empty()) std::fprintf(stderr, "wardlog: %s\n", report.passwordProblem.c_str());
    } else {
        // An unreadable configuration does not end the start by itself. It goes on with the
        // settings as they stand, and the connection below decides.
        ShowPrompt(Texts["MsgStr1"], Texts["ErrorMsg"], PromptIcon::Error);
    }
    layout_ = LoadLayout(programFolder_ + kLayoutFileName);
    applyLayout();

    AppDataPath = programFolder_ + "AppData/";
    if (!ForceDir(AppDataPath)) {
        ShowPrompt(Texts["MsgStr3"], "", PromptIcon::None);
        ending = true;
    }
    // currentSelection reads these boxes, so they are filled before the first query is built.
    UpdateFilterControls();
    try {
        table_.create(AppDataPath);
        model_->reload();
    } catch (const std::exception&) {
        ShowPrompt(Texts["MsgStr4"], "", PromptIcon::None);
        ending = true;
    }
    // Needs the settings read above, and may switch IntegrationUse off again when the server
    // cannot start.
    if (Settings.IntegrationUse) startPushServer();

    eventsTable_ = eventsTableName();
    if (!db_.connectDb(ConnectionParams(Settings))) ending = true;
    else if (table_.isOpen()) SelectEvents();

    ComboBox1->setCurrentIndex(0);
    // Called by hand because setCurrentIndex does not emit activated. For entry 0 it hides the
    // dates and the filters.
    ComboBox1Change();

    // The three arrays run in parallel: index 0 is the reason list with its box and file, index 1
    // the measures.
    std::vector<std::string>* lists[] = {&ReasonList, &MeasureList};
    QComboBox* boxes[] = {ComboBox2, ComboBox3};
    const char* names[] = {comments::kReasonListFileName, comments::kMeasureListFileName};
    for (int i = 0; i < 2; ++i) {
        comments::LoadCommentList(programFolder_ + names[i], *lists[i]);
        comments::SortCommentList(*lists[i]);
        boxes[i]->clear();
        for (const auto& e : *lists[i]) boxes[i]->addItem(q(e));
        // Adding the first item to an empty box selects it. Index -1 empties the edit line again,
        // so that pressing the button with nothing chosen meets the empty-text message and does
        // not write the first entry.
        boxes[i]->setCurrentIndex(-1);
    }
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + QString::fromLatin1(kVersionText));
    return !ending;
}

std::string TMainForm::eventsTableName() const { return EventsTable(Settings.MySqlDbName).value_or("``.`events`"); }

// Both the host name and the listening port are needed; listen is not tried without a name. On
// failure push_ is dropped and IntegrationUse switched off together, so the timer shows the dash
// and a double click queues no packet.
void TMainForm::startPushServer() {
    std::string host;
    push_ = std::make_unique<PushServer>(this);
    push_->setKeepAliveInterval(Settings.IntegrationKeepAlive);
    if (!ResolveOwnHostName(host) || !push_->listen(static_cast<uint16_t>(Settings.IntegrationPort))) {
        push_.reset();
        Settings.IntegrationUse = false;
        ShowPrompt("Ошибка определения сетевых параметров. Запуск модуля БД невозможен!", Texts["ErrorMsg"],
                   PromptIcon::Error);
        return;
    }
    IServerAddress = q(host);
    push_->setHostName(IServerAddress);
}

void TMainForm::setStatus0(const QString& text) {
    // The timer calls this every second, so an unchanged text is left alone.
    if (status0_->text() != text) status0_->setText(text);
}

QString TMainForm::statusPanel0() const { return status0_->text(); }

void TMainForm::KeepAliveTimerTimer() {
    if (!Settings.IntegrationUse || !push_) {
        setStatus0(QStringLiteral("iServer: -"));
        return;
    }
    // The push server is driven from here: each timer tick calls tick() once and shows the text it
    // returns.
    setStatus0(push_->tick());
}

// Rebuilds the filter boxes for the object type in ComboBox4. Everything that depends on the type
// is hidden first, then the boxes that fit are filled and shown. The refilled boxes go back to
// their first entry, so choices made for the former type are lost.
void TMainForm::UpdateFilterControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{Label8, Label9, Label10, ComboBox6, ComboBox7, ComboBox8, Label11, ComboBox9})
        w->hide();
    fill(ComboBox5, EventClassItems(Texts, ClassList::Other));
    fill(ComboBox9, ConnectedTypeItems());
    const ClassList list = ClassListOf(Texts, ComboBox4->currentText().toStdString());
    // Other types have no channel, block or input and output boxes; they keep the general event
    // classes filled in above.
    if (list == ClassList::Other) return;
    Label8->setText(q(Texts["MsgStr27"]));
    fill(ComboBox6, ChannelItems(Texts));
    Label9->setText(q(Texts["MsgStr28"]));
    fill(ComboBox7, BlockItems(Texts));
    for (QWidget* w : std::initializer_list<QWidget*>{Label8, ComboBox6, Label9, ComboBox7, Label10, ComboBox8}) w->show();
    // ComboBox8 serves both lists with its label changed to match, while ComboBox9 is shown for
    // inputs alone.
    if (list == ClassList::Inputs) {
        Label10->setText(q(Texts["MsgStr29"]));
        fill(ComboBox8, InputItems(Texts));
        Label11->show();
        ComboBox9->show();
    } else {
        Label10->setText(q(Texts["MsgStr30"]));
        fill(ComboBox8, OutputItems(Texts));
    }
    // Replaces the general classes from the top of the method with those of the chosen list.
    fill(ComboBox5, EventClassItems(Texts, list));
}

void TMainForm::ComboBox1Change() {
    // Entry 0, and -1 for no entry, work without parameters; entries from 1 up take the dates,
    // object type and event class.
    const bool params = ComboBox1->currentIndex() >= 1;
    if (params) {
        // Each change of the mode sets both dates to today, so the range starts as the single
        // current day and an earlier choice of dates is overwritten.
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setDate(QDate::currentDate());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{DateTimePicker1, DateTimePicker2}) {
        w->setEnabled(params);
        w->setVisible(params);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, Label5, Label6, ComboBox4, Label7, ComboBox5})
        w->setVisible(params);
    // These stay hidden in either case. They come back through UpdateFilterControls once the user
    // picks an object type.
    for (QWidget* w : std::initializer_list<QWidget*>{Label8, Label9, Label10, Label11, ComboBox6, ComboBox7, ComboBox8, ComboBox9})
        w->hide();
}

// Copies the state of the controls into a plain value for the SQL builder. An empty box reports
// -1, which becomes 0, the same as its first entry. Hidden controls are read too, so the builder
// also gets their values.
Selection TMainForm::currentSelection() const {
    Selection s;
    s.mode = ComboBox1->currentIndex() < 0 ? 0 : ComboBox1->currentIndex();
    const QDate a = DateTimePicker1->date(), b = DateTimePicker2->date();
    s.from = {a.year(), a.month(), a.day()};
    s.to = {b.year(), b.month(), b.day()};
    s.objectType = std::max(0, ComboBox4->currentIndex());
    // Told from the shown text, as in UpdateFilterControls, so the query and the visible boxes
    // agree on the list.
    s.classList = ClassListOf(Texts, ComboBox4->currentText().toStdString());
    s.channel = std::max(0, ComboBox6->currentIndex());
    s.block = std::max(0, ComboBox7->currentIndex());
    s.io = std::max(0, ComboBox8->currentIndex());
    s.eventClass = std::max(0, ComboBox5->currentIndex());
    s.connectedType = std::max(0, ComboBox9->currentIndex());
    return s;
}

void TMainForm::showQueryWait(ui::TReadForm& wait) {
    wait.setTexts(q(Texts["pfrm_Caption"]), q(Texts["pfrm_Label1_Caption"]));
    wait.showNow();
}

void TMainForm::SelectEvents() {
    const std::string sql = SelectEventsSql(db_.conn(), eventsTable_, currentSelection());
    // The statement is captured by value: when applyComment runs this load again, it repeats the
    // query as it was asked, whatever the filters show by then.
    lastLoad_ = [this, sql](const Progress& progress) { return SelectEventsInto(db_, table_, sql, progress); };
    // A false result may also mean that a damaged table has just been made again, and the query
    // can fill that one. It is given up only if the table is still closed.
    if (!workTableReady("Выборка не выполнена.") && !table_.isOpen()) return;
    ui::TReadForm wait(this);
    showQueryWait(wait);
    model_->reload();
    // The grid shows its rows once they are all in; the wait window is repainted as they stream.
    QueryOutcome out;
    const auto fill = [&] { out = lastLoad_([&](int64_t) { wait.repaint(); }); };
    // A table damaged while the rows stream in is made again and the query fills the new one.
    if (!onWorkTable(fill, "Выборка не выполнена.") && table_.isOpen()) onWorkTable(fill, "Выборка не выполнена.");
    wait.hide();
    model_->reload();
    showFromFirstRow();
    if (out.succeeded && out.rows == 0) ShowNoDataBox(Texts);
}

void TMainForm::showFromFirstRow() {
    DBGridEh1->scrollToTop();
    // Setting the current index also selects the row, so after a load the first row is selected
    // and a comment applied at once goes to it.
    if (model_->rowCount() > 0) DBGridEh1->setCurrentIndex(model_->index(0, 0));
}

std::vector<int64_t> TMainForm::selectedEcnts() const {
    // The event numbers come from the table's key list in memory, so a damaged file cannot lose
    // the selection.
    std::set<int> positions;
    // The set drops duplicates and sorts, so rows picked in the order 5, 2 give the event numbers
    // of positions 2 and 5.
    for (const QModelIndex& i : DBGridEh1->selectionModel()->selectedRows()) positions.insert(i.row());
    std::vector<int64_t> out;
    const std::vector<int64_t>& keys = table_.keys();
    for (int p : positions)
        if (p >= 0 && static_cast<std::size_t>(p) < keys.size()) out.push_back(keys[static_cast<std::size_t>(p)]);
    return out;
}

// Restores a selection after the rows were loaded anew. Rows are found by event number because
// positions may have shifted, and numbers no longer in the table are skipped. The model has to be
// reloaded before this call, as a reset clears the selection.
void TMainForm::selectEcnts(const std::vector<int64_t>& ecnts) {
    DBGridEh1->clearSelection();
    bool first = true;
    for (int64_t ecnt : ecnts) {
        const int64_t p = table_.positionOf(ecnt);
        if (p < 0) continue;
        const QModelIndex at = model_->index(static_cast<int>(p), 0);
        // NoUpdate moves the current row without touching the selection, which the select call
        // below builds up row by row.
        if (first) DBGridEh1->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        first = false;
        DBGridEh1->selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TMainForm::DBGridEh1DblClick() {
    const WorkRow* current = model_->rowAt(DBGridEh1->currentIndex().row());
    if (!current) return;
    // A copy, because the pointer goes into a window of the model, and the reload calls that
    // follow drop the windows.
    const WorkRow row = *current;
    if (Settings.IntegrationUse && push_) push_->queuePacket(EventBookFor(Tables, row));
    // Any double-clicked row is sent to the push server when it is on; only a row with a new-shift
    // code goes on to load a shift.
    if (!IsNewShiftCode(row.Etype)) return;
    if (!workTableReady("Смена не загружена.") && !table_.isOpen()) return;
    ui::TReadForm wait(this);
    wait.setTexts(QStringLiteral("Подождите..."), QStringLiteral("Чтение из базы данных..."));
    wait.showNow();
    QueryOutcome out;
    // The event number is captured by value since the load can outlive this method in lastLoad_,
    // while row cannot.
    const auto load = [this, n = row.Ecnt](const Progress& progress) {
        return LoadShift(db_, table_, eventsTable_, n, progress);
    };
    // Run once, without the repeat that SelectEvents makes. If it fails, workTableFailed has
    // already tried to make the table again and reset the model.
    onWorkTable([&] { out = load([&](int64_t) { wait.repaint(); }); }, "Смена не загружена.");
    wait.hide();
    // Only a load that brought rows becomes lastLoad_; otherwise the read-back in applyComment
    // still repeats the earlier one.
    if (out.succeeded && out.rows > 0) {
        lastLoad_ = load;
        model_->reload();
        showFromFirstRow();
    }
}

void TMainForm::applyComment(CommentColumn column, QComboBox* box, std::vector<std::string>& list, const char* emptyKey) {
    // Cut by characters and not by bytes: 25 Cyrillic letters pass whole, though they take 50
    // bytes in UTF-8.
    const std::string text = box->currentText().left(kCommentMaxChars).toStdString();
    if (text.empty()) {
        ShowPrompt(Texts[emptyKey], Texts["ErrorMsg"], PromptIcon::Error);
        return;
    }
    const std::vector<int64_t> selected = selectedEcnts();
    // Without a selection nothing is written, but the text is still offered to the list below.
    if (!selected.empty()) {
        // The statements may wait for a lock on the journal: the same wait window as a query.
        // A damaged working table is met before the wait window (its box says so, and the table
        // is made again) or while the rows are written; either way the comment then goes to the
        // journal by event number, and the rows shown are read back with it.
        const char* journalOnly = "Записано только в базу данных.";
        bool local = workTableReady(journalOnly);
        ui::TReadForm wait(this);
        showQueryWait(wait);
        if (local)
            local = onWorkTable([&] { ApplyComment(db_, table_, eventsTable_, column, text, selected); }, journalOnly);
        if (!local) {
            // Gets the whole selection, also when the step above failed partway, so no selected
            // event is missed.
            ApplyCommentToJournal(db_, eventsTable_, column, text, selected);
            if (table_.isOpen() && lastLoad_) onWorkTable([&] { lastLoad_([&](int64_t) { wait.repaint(); }); }, "");
        }
        wait.hide();
        if (local) {
            // Only a field changed, so the rows keep their places. In the other branch the table
            // was made again, and the reset costs the selection, which is then restored by event
            // number.
            model_->refresh();  // the selection stays for the next apply
        } else {
            model_->reload();
            selectEcnts(selected);
        }
    }
    // clear() also wipes the edit line, so the text is put back after the box is refilled from the
    // list.
    if (comments::AddToCommentList(list, text)) {
        box->clear();
        for (const auto& e : list) box->addItem(q(e));
        box->setEditText(q(text));
    }
}

// Runs work on the table and returns true if it ended without an SQLite error. False means that
// the box has been dealt with and a new table tried, so callers ask table_.isOpen() whether they
// can go on. Other exceptions pass through.
bool TMainForm::onWorkTable(const std::function<void()>& work, const std::string& notDone) {
    try {
        work();
        return true;
    } catch (const db::SqliteError& e) {
        workTableFailed(e.what(), notDone);
        return false;
    }
}

// Checks the table before long work starts. False is returned even when the table was made again
// with success, because its former rows are gone; callers that can do with an empty table also
// test isOpen().
bool TMainForm::workTableReady(const std::string& notDone) {
    if (!table_.isOpen()) {
        workTableFailed("таблица не открыта", notDone);
        return false;
    }
    return onWorkTable([this] { table_.probe(); }, notDone);
}

void TMainForm::workTableFailed(const std::string& what, const std::string& notDone) {
    tableFaultQueued_ = false;  // a fault met while painting is handled with this one
    // A further fault reported while this one is handled, for instance by the grid painting behind
    // the box, is dropped so that boxes do not pile up.
    if (recoveringTable_) return;
    recoveringTable_ = true;
    const std::string path = table_.path().empty() ? AppDataPath + kWorkTableFileName : table_.path();
    // The table is made again first, so the one box tells how it ended.
    std::string text = "Ошибка рабочей таблицы " + path + ": " + what + ".\n";
    try {
        table_.create(AppDataPath);
        text += "Таблица создана заново.";
    } catch (const db::SqliteError& e) {
        text += "Создать таблицу заново не удалось: " + std::string(e.what()) + ".";
        if (!notDone.empty()) text += "\n" + notDone;
    }
    // The key list and rows of the old file no longer hold, so the model forgets its windows
    // before the box is shown.
    model_->reload();
    // A wait window on the screen would hide the box: it goes while the box is shown. (The wait
    // window has no meta-object of its own, so it is told from the other children by its type.)
    QList<ui::TReadForm*> waits;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        auto* w = dynamic_cast<ui::TReadForm*>(child);
        if (!w || !w->isVisible()) continue;
        waits.push_back(w);
        w->hide();
    }
    ShowPrompt(text, Texts["ErrorMsg"], PromptIcon::Error);
    for (ui::TReadForm* w : waits) w->showNow();
    recoveringTable_ = false;
}

// Puts the handling off to the event loop for callers that are painting or rendering. Many rows
// can fail in one paint; the flag lets the first one post and the others return, so the user sees
// one box.
void TMainForm::workTableFailedLater(const std::string& what) {
    if (tableFaultQueued_ || recoveringTable_) return;
    tableFaultQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, what] {
            // A fault met directly in the meantime clears the flag and has already made the table
            // again; doing it twice would throw away rows loaded since.
            if (tableFaultQueued_) workTableFailed(what, "");
        },
        Qt::QueuedConnection);
}

void TMainForm::SpeedButton1Click() { applyComment(CommentColumn::Reason, ComboBox2, ReasonList, "MsgStr19"); }
void TMainForm::SpeedButton3Click() { applyComment(CommentColumn::Measure, ComboBox3, MeasureList, "MsgStr20"); }

// Empties the list in memory and the box. The file keeps the old entries until closeEvent saves
// the empty list.
void TMainForm::N2Click() {
    ReasonList.clear();
    ComboBox2->clear();
}

void TMainForm::N3Click() {
    MeasureList.clear();
    ComboBox3->clear();
}

std::unique_ptr<ReportRenderer> TMainForm::prepareReport() {
    const QDateTime now = QDateTime::currentDateTime();
    // Date and time come from one reading of the clock, so they cannot fall on different sides of
    // midnight.
    report::ReportTexts texts = report::TextsFrom(Texts, now.toString(QStringLiteral("dd.MM.yyyy")).toStdString(),
                                                  now.toString(QStringLiteral("hh:mm:ss")).toStdString());
    // The count is fixed here while the rows are fetched in portions later. The callback uses this
    // form's table, so the renderer must not outlive the form.
    const int64_t rows = table_.isOpen() ? table_.rowCount() : 0;
    return std::make_unique<ReportRenderer>(
        rows,
        [this](int64_t first, int count) {
            try {
                return table_.rowsAt(first, count);
            } catch (const db::SqliteError& e) {
                // Rendering may be in progress, so the fault is posted and this portion is
                // returned empty.
                workTableFailedLater(e.what());
                return std::vector<WorkRow>{};
            }
        },
        std::move(texts));
}

void TMainForm::Button2Click() {
    // Declared before the preview, which refers to it, and so destroyed after it.
    const auto report = prepareReport();
    ReportPreview preview(*report, [this] { return MakePrintJob(programFolder_); }, this);
    preview.exec();
}

void TMainForm::Button3Click() {
    const auto report = prepareReport();
    PrintJob job = MakePrintJob(programFolder_);
    RunPrintJob(job, *report, this);
}

void TMainForm::MySQLConnectItemClick() {
    // Cleared first, so that a cancelled dialog leaves it false and the present connection stays
    // untouched.
    MySqlDialogAccepted = false;
    {
        TMySQLDlg dialog(Settings, MySqlDialogAccepted, Texts, MySQLConnectItem->text(), this);
        dialog.exec();
    }
    if (!MySqlDialogAccepted) return;
    db_.close();
    // The database name may have changed with the settings, so the table name is formed again
    // before the query is built.
    eventsTable_ = eventsTableName();
    if (db_.connectDb(ConnectionParams(Settings)) && table_.isOpen()) SelectEvents();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Any answer but Yes, including a box closed without one, keeps the window open with nothing
    // saved or closed.
    if (ShowPrompt(Texts["MsgStr12"], Texts["WarningMsg"], PromptIcon::None, kButtonsYesNo) != PromptButton::Yes) {
        event->ignore();
        return;
    }
    layout_.maximized = isMaximized();
    // The frame's bounds; a maximised window's are those it has maximised.
    const QRect max = frameGeometry();
    const ui::FrameRect g = layout_.maximized ? ui::FrameRect{max.left(), max.top(), max.width(), max.height()}
                                              : ui::WindowFrameRect(this);
    layout_.left = g.left, layout_.top = g.top, layout_.width = g.width, layout_.height = g.height;
    layout_.fontSize = DBGridEh1->font().pointSize();
    for (int c = 0; c < 8; ++c) {
        const int w = DBGridEh1->columnWidth(c);
        // A hidden column reports width 0; skipping it keeps the width loaded at the start, so
        // column 7 does not lose its saved value.
        if (w > 0) layout_.columnWidths[static_cast<std::size_t>(c)] = SavedColumnWidth(w, columnScale_);
    }
    SaveLayout(programFolder_ + kLayoutFileName, layout_);
    // Deletes the working file as well. A table that could not be made again is closed already and
    // is left out.
    if (table_.isOpen()) table_.drop();
    db_.close();
    // Entries added or cleared during the session reach the two files here, once the close is
    // confirmed.
    comments::SaveCommentList(programFolder_ + comments::kReasonListFileName, ReasonList);
    comments::SaveCommentList(programFolder_ + comments::kMeasureListFileName, MeasureList);
    event->accept();
}

}  // namespace kavox::wardlog
