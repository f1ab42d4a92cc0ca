// TMainForm: the close (alarm reset, refusal, question, then the stop in its fixed order), the
// stop signals and the timer of the last-alive files.
#include "server/ui/mainform.h"
#include "server/ui/msgform.h"

#include <QThread>

#include "server/lifefiles/alivefiles.h"
#include "common/ui/windowplacement.h"
#include "common/commentlists.h"
#include "common/datetime.h"
#include "server/integration/iserver.h"
#include "server/integration/videolink.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/readform.h"
#include "server/startup/marktimes.h"
#include "common/stopsignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace kavox::server {

namespace {

constexpr int kStopRetryMs = 50;             // a deferred stop looks again for the main loop
constexpr char kUdpStopText[] = "Завершение опроса устройств...";
constexpr char kCloseRefusedText[] = "Есть не обработанные события! Программа не может быть закрыта.";

// Closes the box or dialog that waits for the operator, whatever its buttons: a message box
// without an escape button ignores a plain close, so the dialog is rejected.
void CloseActiveBox() {
    QWidget* box = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
    else if (box)
        box->close();
}

}  // namespace

void TMainForm::closeEvent(QCloseEvent* event) {
    if (Closing || !startup_.Running || FormClose(true)) {
        event->accept();
        // The alarm notices go with the main window. A notice still open is a window of its own:
        // it kept the process running with no main window (and its instance lock held) until
        // the operator accepted it, and even then the program did not end.
        for (TMsgForm* notice : findChildren<TMsgForm*>(Qt::FindDirectChildrenOnly)) delete notice;
        if (Closing) QCoreApplication::exit(0);
    } else {
        event->ignore();
    }
}

void TMainForm::StopSignalArrived() {
    kavox::DrainStopSignals(static_cast<int>(StopNotifier->socket()));
    // A signal served inside a box or the log-in dialog of the start-up closes it; start-up then
    // ends through its failure path as soon as the box returns (the main loop does not run yet,
    // so quitting it now would be lost).
    if (!startup_.Running && !startup_.Ended) {
        StopPending = true;
        CloseActiveBox();
        return;
    }
    // A signal served inside a box of the running server (its own event loop) must not free the
    // tables under the code that opened the box: the box is closed, and the stop runs once the
    // main loop has it again.
    if (!Closing && QThread::currentThread()->loopLevel() > 1) {
        StopPending = true;
        CloseActiveBox();
        QTimer::singleShot(kStopRetryMs, this, [this] { StopSignalArrived(); });
        return;
    }
    if (!Closing && startup_.Running) FormClose(false);
    Closing = true;
    // exit, not quit: quit asks every window to close first, and an alarm notice that is not
    // acknowledged refuses, which would leave the server running after a stop signal.
    QCoreApplication::exit(0);
}

bool TMainForm::FormClose(bool asked) {
    if (Closing) return true;
    AlarmResetItemClick();
    // The UDP poll threads end first (their waiting steps are served meanwhile), under a wait
    // window when UDP objects are polled, and are made again when the close is refused or
    // declined.
    if (UdpLines) {
        std::unique_ptr<ui::TReadForm> wait;
        if (Tables && Tables->Kavo2Sys->Present && !startup_.UdpAddressList.empty()) {
            wait = std::make_unique<ui::TReadForm>(this);
            wait->Label1->setText(QString::fromUtf8(kUdpStopText));
            wait->showNow();
        }
        UdpLines->StopThreads();
    }
    auto restartUdp = [this] {
        if (UdpLines) {
            UdpLines->CreateThreads();
            UdpLines->ResumeThreads();
        }
    };
    // A stop signal served while a box below waits has closed the server already.
    if (asked && journal_.UnprocessedEvents) {
        ShowPrompt(kCloseRefusedText, LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
        if (!Closing) restartUdp();
        return Closing;
    }
    if (asked) {
        const auto answer = ShowPrompt(LangTexts.MsgStr12, LangTexts.WarningMsg, PromptIcon::Question, kButtonsYesNo);
        if (Closing) return true;
        if (answer != PromptButton::Yes) {
            restartUdp();
            return false;
        }
    }

    // Confirmed: the stop, in this order.
    StopServer(true);
    const std::string folder = ProgramFolder();

    // Free the run-time tables (the line poll and the recorder look into them, so they go first;
    // the poll timers are gone since the stop).
    UdpLines.reset();
    LinePoll.reset();
    PollEvents.reset();
    if (OprosDarvoTimer) OprosDarvoTimer->stop();
    if (DarvoDkTimer) DarvoDkTimer->stop();
    Ulmen1.reset();
    BlockHost.reset();
    BlockEvents.reset();
    Ulmen2.reset();
    Bridge.reset();
    Block2Host.reset();
    BridgeLineHost.reset();
    Block23Events.reset();
    journal_.Recorder.reset();
    journal_.Outputs.reset();
    journal_.Lookup.reset();
    delete Server2;
    Server2 = nullptr;
    delete iServer;
    iServer = nullptr;
    Tables.reset();
    OperatorList.reset();

    // Lists and layout; failures are ignored.
    comments::SaveCommentList(folder + comments::kReasonListFileName, startup_.ReasonList);
    comments::SaveCommentList(folder + comments::kMeasureListFileName, startup_.MeasureList);
    // The frame's bounds (title bar and borders included); a maximised window's are those it has
    // maximised.
    const QRect max = frameGeometry();
    const ui::FrameRect g = isMaximized() ? ui::FrameRect{max.left(), max.top(), max.width(), max.height()}
                                          : ui::WindowFrameRect(this);
    startup_.Layout.LayoutLeft = g.left;
    startup_.Layout.LayoutTop = g.top;
    startup_.Layout.LayoutWidth = g.width;
    startup_.Layout.LayoutHeight = g.height;
    TakeJournalLayout();
    lifefiles::SaveWindowLayout(folder + lifefiles::kLayoutFileName, startup_.Layout);
    startup_.ReasonList.clear();
    startup_.MeasureList.clear();
    Closing = true;
    return true;
}

void TMainForm::StopServer(bool fullClose) {
    const bool started = fullClose || startup_.StartEventsRecorded;
    if (started) RecordServerEvent(kavox::EventCode::ServerStopped);
    KeepAliveTimerTimer();  // queued packets and video-link data go out once more
    for (QTimer* t : {OprosDarvoTimer, TvTimer, SoundTimer, VoskelTimer, Adam4068Timer, DarvoCamTimer, KeepAliveTimer,
                      ILivedTimer, CfgTimer})
        t->stop();
    // Every timer is stopped before anything below is freed.
    for (QTimer* t : KavoPollTimers)
        delete t;
    KavoPollTimers.clear();
    for (QTimer* t : UlmenMTimers)
        delete t;
    UlmenMTimers.clear();
    for (QTimer* t : BridgeTimers)
        delete t;
    BridgeTimers.clear();
    DarvoDkTimer->stop();
    TabloTimer->stop();

    const std::string folder = ProgramFolder();
    // The marks can only have changed while the server ran.
    if (fullClose) kavox::startup::SaveMarkTimes(folder + "kavox.ini", Tree);

    if (startup_.Edition == 0 && Tables && Tables->KavoSys->Present)
        for (auto& port : ports_.KavoCom)
            port.Close();
    if (Settings.UlmenVersion == 2)
        for (auto& port : ports_.UlmenMCom)
            port.Close();
    for (auto* port : {&ports_.UlmenCom, &ports_.LomarCom, &ports_.VoskelCom, &ports_.AdamCom, &ports_.TabloCom})
        port->Close();

    journal_.Table1.close();
    if (Server2) Server2->stopListening();
    if (iServer) iServer->stopListening();
    journal_.MySqlConnection.close();
    areas::closeServerAreas(Areas);  // server-up flag cleared first, then the three areas unmapped
    // Before the start events the files still tell of the previous run; they are left alone.
    if (started) {
        lifefiles::WriteAliveClose(lifefiles::AliveFilePath(folder, ProgramName(), false));
        lifefiles::WriteAliveClose(lifefiles::AliveFilePath(folder, ProgramName(), true));
    }
}

void TMainForm::ILivedTimerTimer() {
    lifefiles::StampNextAliveFile(ProgramFolder(), ProgramName(), startup_.AliveFileToggle);
}

}  // namespace kavox::server
