// TMainForm: the video matrix, the TV-output unit, the relay modules and the display boards. The
// timers and controls forward to the widget-free logic of server/aux; this file only builds the
// controls and shows what the logic leaves in its labels.
#include "server/ui/mainform.h"

#include "server/aux/adampoll.h"
#include "server/aux/lomarmatrix.h"
#include "server/aux/tabloboards.h"
#include "server/aux/voskel.h"
#include "server/ui/lomarpanel.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

namespace kavox::server {

namespace {

// Sees every key event of the application and passes those of the form's own window on; they go
// on to their receivers, except a key that moved the matrix camera.
class FormKeyPreview : public QObject {
public:
    explicit FormKeyPreview(TMainForm* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        // A key event not taken by its receiver is offered to each parent in turn, and every
        // offer passes this filter: only the first receiver (the focus widget, or the window when
        // nothing has the focus) counts.
        QWidget* first = QApplication::focusWidget();
        if (!first) first = form_;
        if (watched != first || first->window() != form_) return false;
        auto* k = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyPress) return form_->FormKeyDown(k->key(), k->modifiers());
        if (!k->isAutoRepeat()) form_->FormKeyUp();
        return false;
    }

private:
    TMainForm* form_;
};

}  // namespace

void TMainForm::CreateAuxDevices() {
    if (!Tables || !journal_.Recorder) return;
    auto& s = Settings;
    AuxEvents = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    Lomar = std::make_unique<kavox::aux::LomarMatrix>(*Tables->LomarSys, ports_.LomarCom, s.LomarPortNum,
                                                      TvTimer->interval());
    AdamPoller = std::make_unique<kavox::aux::AdamPoll>(
        kavox::aux::AdamEnv{*Tables->Adam4068Sys, ports_.AdamCom, s.AdamPortNum, s.AdamObjCount, Tree, *AuxEvents,
                            PollConsoleView, startup_.OperatorFn, startup_.OperatorN1, startup_.OperatorN2});
    Tablo = std::make_unique<kavox::aux::TabloBoards>(
        kavox::aux::TabloEnv{*Tables->TabloSys, ports_.TabloCom, s.TabloBlinking, *AuxEvents, LangTexts.SetSobStr02,
                             startup_.OperatorFn, startup_.OperatorN1, startup_.OperatorN2});

    // The matrix group box, at the left of the window; hidden without a matrix.
    GroupBox7 = new LomarPanel(*Lomar, LomarTree, this);
    ApplyLangTextsTo({"GroupBox7"});
    auto* dock = new QDockWidget(this);
    dock->setObjectName("LomarDock");
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setWidget(GroupBox7);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->setVisible(s.LomarGroupVisible);

    // The board number fields and the board reset in the tool bar; the reset also in the alarm
    // menu when the console has made it. Hidden without boards.
    const bool boards = Tables->TabloSys->Present;
    auto* tools = findChild<QToolBar*>("ToolBar1");
    const char* labelNames[] = {"StaticText16", "StaticText32", "StaticText34", "StaticText36"};
    for (std::size_t i = 0; i < TabloLabels.size(); ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(labelNames[i]);
        l->setMinimumWidth(60);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        TabloLabels[i] = l;
        if (tools) {
            QAction* a = tools->insertWidget(ToolButton3, l);  // before the alarm sound's button
            a->setVisible(boards);
        }
    }
    ToolButton4 = new QAction(QStringLiteral("Сброс табло"), this);
    ToolButton4->setObjectName("ToolButton4");
    connect(ToolButton4, &QAction::triggered, this, [this] { TabloResetItemClick(); });
    if (tools) tools->insertAction(ToolButton3, ToolButton4);
    ToolButton4->setVisible(boards);
    TabloResetItem = new QAction(QStringLiteral("Сброс табло"), this);
    TabloResetItem->setObjectName("TabloResetItem");
    connect(TabloResetItem, &QAction::triggered, this, [this] { TabloResetItemClick(); });
    if (auto* alarms = menuBar()->findChild<QMenu*>("AlarmItems"))
        alarms->addAction(TabloResetItem);
    else
        addAction(TabloResetItem);
    TabloResetItem->setVisible(boards);

    connect(TvTimer, &QTimer::timeout, this, [this] { TvTimerTimer(); });
    connect(VoskelTimer, &QTimer::timeout, this, [this] { VoskelTimerTimer(); });
    connect(Adam4068Timer, &QTimer::timeout, this, [this] { Adam4068TimerTimer(); });
    connect(TabloTimer, &QTimer::timeout, this, [this] { TabloTimerTimer(); });
    KeyPreview = new FormKeyPreview(this);
    qApp->installEventFilter(KeyPreview);
}

void TMainForm::TvTimerTimer() {
    if (Lomar) Lomar->TvTimerTimer();
}

bool TMainForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    return GroupBox7 && GroupBox7->keyDown(key, modifiers);
}

void TMainForm::FormKeyUp() {
    if (GroupBox7) GroupBox7->keyUp();
}

void TMainForm::VoskelTimerTimer() {
    if (Tables) kavox::aux::VoskelTimerTimer(*Tables->VoskelSys, ports_.VoskelCom, Settings.VoskelPortNum);
}

void TMainForm::Adam4068TimerTimer() {
    if (AdamPoller) AdamPoller->Adam4068TimerTimer();
}

void TMainForm::UpdateAdamRelayStates() {
    if (AdamPoller) AdamPoller->UpdateAdamRelayStates();
}

void TMainForm::TabloTimerTimer() {
    if (!Tablo) return;
    const int next = Tablo->TabloTimerTimer();
    if (next > 0 && TabloTimer->interval() != next) TabloTimer->setInterval(next);
    for (std::size_t i = 0; i < TabloLabels.size(); ++i)
        TabloLabels[i]->setText(QString::fromStdString(Tablo->Labels[i]));
}

void TMainForm::TabloResetItemClick() {
    if (Tablo) Tablo->TabloResetItemClick();
}

}  // namespace kavox::server
