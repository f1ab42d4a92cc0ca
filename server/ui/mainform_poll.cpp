// TMainForm: line polling. One timer per Kavo line forwards to the line poll's tick, which does
// all the work without a window; the timers are made at the end of start-up and deleted by the
// stop before anything the poll reads is freed.
#include "server/ui/mainform.h"

#include "common/clock.h"
#include "server/integration/videolink.h"

#include <QTimer>

namespace kavox::server {

namespace {

// The UDP lines with the window's command gauge and diagnostics grid: a Pemo-IP block's step
// fills the grid while the grid shows one of its objects.
class WindowUdpLines : public kavox::udp::UdpLines {
public:
    WindowUdpLines(kavox::udp::UdpLinesEnv env, TMainForm& form, kavox::diag::DiagView& view)
        : UdpLines(std::move(env)), f_(form), view_(view) {}
    int gaugeMaximum() override { return f_.GaugeMaximum(); }
    void showGauge(const std::string& caption, int progress) override {
        f_.SetGaugeCaption(caption);
        f_.ShowCommandGauge(progress);
    }
    void setGaugeProgress(int progress) override { f_.SetGaugeProgress(progress); }
    void hideGauge() override { f_.HideCommandGauge(); }
    bool diagnosticsShown() override { return view_.GroupBox10Visible; }
    void hideDiagnostics() override { view_.HideGrid(); }
    void showKavo2Diag(int kind, int line, int device) override { view_.ShowKavo2Diag(kind, line, device); }

private:
    TMainForm& f_;
    kavox::diag::DiagView& view_;
};

}  // namespace

void TMainForm::CreateLinePoll() {
    BuildDiagnostics();
    if (!Tables || !journal_.Recorder) return;
    PollEvents = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    kavox::poll::PollEnv env{*Tables,
                             Settings,
                             Tree,
                             ports_.KavoCom,
                             Areas.OprosMap,
                             *PollEvents,
                             PollConsoleView,
                             PollDiagView,
                             startup_.OperatorFn,
                             startup_.OperatorN1,
                             startup_.OperatorN2,
                             journal_.AlarmFlag,
                             Server2 ? &Server2->monitorQueue() : nullptr,
                             [this](int num1, int num2, int num3, const std::string& name) {
                                 if (Server2) Server2->addCamera(num1, num2, num3, name);
                             },
                             &AlarmSoundState.SoundLevel};
    LinePoll = std::make_unique<kavox::poll::LinePoll>(std::move(env));
    LinePoll->StartLines(kavox::GetClock().now());
    CreateUdpLines();
}

void TMainForm::CreateUdpLines() {
    // The UDP lines are polled in the base edition only.
    if (!Tables || !LinePoll || !journal_.Recorder || startup_.Edition != kavox::kEditionBase) return;
    kavox::journal::Recorder& recorder = *journal_.Recorder;
    UdpLines = std::make_unique<WindowUdpLines>(kavox::udp::UdpLinesEnv{
        *Tables->Kavo2Sys, startup_.UdpAddressList, Tree, PollConsoleView, *LinePoll,
        [&recorder](const kavox::journal::EventArgs& a, int line) { recorder.AddUdpEvent(a, line); },
        [&recorder] { recorder.flushAndCount(); },
        startup_.OperatorFn, startup_.OperatorN1, startup_.OperatorN2, kavox::GetClock(),
        // From a poll thread: the main thread runs the waiting steps from its event loop.
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { if (UdpLines) UdpLines->Serve(); }, Qt::QueuedConnection);
        }},
        *this, PollDiagView);
    UdpLines->CreateThreads();
}

void TMainForm::StartKavoPollTimers() {
    for (QTimer* t : KavoPollTimers)
        delete t;
    KavoPollTimers.clear();
    if (startup_.Edition != kavox::kEditionBase || !Tables || !Tables->KavoSys->Present || !LinePoll) return;
    for (int line = 0; line < kavox::tables::kKavoLines; ++line) {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("KavoPollTimer%1").arg(line));
        timer->setInterval(Settings.KavoPortInterval[static_cast<std::size_t>(line)]);
        connect(timer, &QTimer::timeout, this, [this, line] { KavoPollTimerTimer(line); });
        KavoPollTimers.push_back(timer);
        if (Settings.KavoPortNum[static_cast<std::size_t>(line)] >= 1) {
            timer->start();
            ++startup_.PollTimerCount;
        }
    }
}

void TMainForm::KavoPollTimerTimer(int line) {
    if (!LinePoll || line < 0 || line >= static_cast<int>(KavoPollTimers.size())) return;
    const int next = LinePoll->KavoPollTick(line);
    if (next > 0 && KavoPollTimers[static_cast<std::size_t>(line)]->interval() != next)
        KavoPollTimers[static_cast<std::size_t>(line)]->setInterval(next);
}

}  // namespace kavox::server
