// TMainForm, journal view: the grid over this run's shift table with its reason and measure
// panel beside the object tree, the items of the menu "Журнал", and the refresh after every
// stored row.
#include "mainform.h"

#include "journalview.h"
#include "paths.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>

namespace kavox::server {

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
    // The local new shift joins with the operator console.

    // The view reads the table and fills its comment boxes from the lists loaded by the first
    // phase when it is made.
    JournalView = new TJournalView(std::move(ctx), MainSplit);
    JournalView->setObjectName("JournalView");
    MainSplit->addWidget(JournalView);
    MainSplit->setStretchFactor(1, 1);

    JournalView->FillJournalMenu(ZhurnalItems);
    ZhurnalItems->addSeparator();
    QAction* exit = ZhurnalItems->addAction(QStringLiteral("Выход"));
    exit->setObjectName("ExitItem");
    exit->setToolTip(QStringLiteral("Завершить работу программы"));
    connect(exit, &QAction::triggered, this, [this] { ExitItemClick(); });

    ApplyLangTexts();  // the new controls take their captions, hints and column titles
}

void TMainForm::JournalChanged(const std::optional<kavox::journal::UnprocessedCounts>& counts) {
    if (!JournalView) return;
    JournalView->Refresh();
    JournalView->ShowUnprocessed(counts);
}

void TMainForm::ExitItemClick() {
    close();
}

}  // namespace kavox::server
