// TMainForm, journal view: the grid over this run's shift table with its reason and measure
// panel beside the object tree, the items of the menu "Журнал", the new rows taken after every
// stored row.
#include "server/ui/mainform.h"

#include "server/ui/journalview.h"
#include "common/paths.h"
#include "common/prompt.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace kavox::server {

namespace {
constexpr int kShiftTableRetryMs = 1000;  // held shift-table rows are tried again this often
}  // namespace

void TMainForm::BuildJournalView() {
    JournalViewContext ctx;
    ctx.Table1 = &journal_.Table1;
    ctx.JournalTexts = &journal_.JournalTexts;
    ctx.Settings = &journal_.RecorderSettings;
    ctx.MySqlConnection = &journal_.MySqlConnection;
    ctx.DbTexts = journal_.Recorder ? &journal_.Recorder->dbTexts : nullptr;
    ctx.Lookup = journal_.Lookup.get();
    ctx.iServer = iServer;
    ctx.ReasonList = &startup_.ReasonList;
    ctx.MeasureList = &startup_.MeasureList;
    ctx.ProgramFolder = ProgramFolder();
    ctx.Edition = startup_.Edition;
    ctx.MsgStr19 = LangTexts.MsgStr19;
    ctx.MsgStr20 = LangTexts.MsgStr20;
    ctx.ErrorMsg = LangTexts.ErrorMsg;
    ctx.ObjTree = ObjTree;
    ctx.NewShift = [this] { NewShift(false, false); };

    // The view reads the table and fills its comment boxes from the lists loaded by the first
    // phase when it is made.
    JournalView = new TJournalView(std::move(ctx), MainSplit);
    JournalView->setObjectName("JournalView");
    MainSplit->addWidget(JournalView);
    MainSplit->setStretchFactor(1, 1);

    JournalView->FillJournalMenu(ZhurnalItems);
    AddTextOnlyItem(ZhurnalItems, "ZhurnalPrintItem", "Печать");
    AddTextOnlyItem(ZhurnalItems, "ZhurnalPrintViewItem", "Предварительный просмотр");
    AddTextOnlyItem(ZhurnalItems, "SpoolerClearItem", "Очистить очередь печати");
    ZhurnalItems->addSeparator();
    QAction* exit = ZhurnalItems->addAction(QStringLiteral("Выход"));
    exit->setObjectName("ExitItem");
    exit->setToolTip(QStringLiteral("Завершить работу программы"));
    connect(exit, &QAction::triggered, this, [this] { ExitItemClick(); });

    ApplyLangTexts();  // the new controls take their captions, hints and column titles

    // While the shift table cannot be written: a status-bar text, and a retry every second that
    // writes the held rows (and shows the outage's boxes) even when no new event comes. The
    // timer runs only while the recorder has something left to do.
    auto* shiftPanel = new QLabel(this);
    shiftPanel->setObjectName("ShiftTablePanel");
    shiftPanel->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
    shiftPanel->hide();
    statusBar()->addWidget(shiftPanel);
    auto* retry = new QTimer(this);
    retry->setObjectName("ShiftTableRetryTimer");
    retry->setInterval(kShiftTableRetryMs);
    connect(retry, &QTimer::timeout, this, [this, retry] {
        auto& recorder = journal_.Recorder;
        if (recorder) recorder->retryHeldRows();
        // The box runs outside this tick, so the ticks go on while it is open.
        if (recorder && recorder->boxesWaiting())
            QTimer::singleShot(0, this, [this] {
                if (journal_.Recorder) journal_.Recorder->showWaitingBoxes();
            });
        if (!recorder || !recorder->needsRetry()) retry->stop();
    });
    if (journal_.Recorder)
        journal_.Recorder->shiftTableStatus = [shiftPanel, retry](const std::string& text) {
            shiftPanel->setText(QString::fromStdString(text));
            shiftPanel->setVisible(!text.empty());
            if (!retry->isActive()) retry->start();
        };
}

void TMainForm::JournalChanged(const std::optional<kavox::journal::UnprocessedCounts>& counts) {
    if (!JournalView) return;
    JournalView->ShowNewRows();
    JournalView->ShowUnprocessed(counts);
}

void TMainForm::ApplyJournalLayout() {
    const auto& l = startup_.Layout;
    QFont treeFont = ObjTree->font();
    treeFont.setPointSize(l.fontPt);
    ObjTree->setFont(treeFont);
    MainSplit->setSizes({l.panel1Width, std::max(1, width() - l.panel1Width)});
    if (!JournalView) return;
    JournalView->SetGridFontSize(l.fontPt);
    // A width the file holds is the operator's; the form's own are scaled to the grid's font.
    for (std::size_t c = 0; c < l.columnWidths.size(); ++c)
        JournalView->DBGrid1->setColumnWidth(
            static_cast<int>(c), l.columnStored[c] ? l.columnWidths[c]
                                                   : JournalView->DefaultColumnWidth(static_cast<int>(c), l.columnWidths[c]));
}

void TMainForm::TakeJournalLayout() {
    auto& l = startup_.Layout;
    // A window never shown has laid nothing out: the loaded width stands.
    if (MainSplit->isVisible()) l.panel1Width = MainSplit->sizes().value(0, l.panel1Width);
    if (!JournalView) return;
    l.fontPt = JournalView->DBGrid1->font().pointSize();
    // A hidden column (the client's) keeps the width it was given.
    for (std::size_t c = 0; c < l.columnWidths.size(); ++c)
        if (!JournalView->DBGrid1->isColumnHidden(static_cast<int>(c)))
            l.columnWidths[c] = JournalView->DBGrid1->columnWidth(static_cast<int>(c));
}

void TMainForm::ExitItemClick() {
    close();
}

}  // namespace kavox::server
