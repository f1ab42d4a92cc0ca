// TMainForm, alarm reset, alarm sound and new shift: the two resets and the alarm sound of the
// menu "Сигнализация" and the tool bar, the one-second sound timer (the pending sound, the
// release of the reset buttons, the daily new shift), the new shift and its backup.
#include "server/ui/mainform.h"

#include "common/clock.h"
#include "common/myapi.h"
#include "common/objecttypes.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "server/integration/videolink.h"
#include "server/shift/backup.h"
#include "server/startup/alarmreset.h"
#include "server/ui/journalview.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

#include <unistd.h>
#include <cstdio>

namespace kavox::server {

namespace {
constexpr unsigned kAlarmResetWaitMs = 300;  // after the reset flag is set, before the image is cleared
}  // namespace

void TMainForm::BuildAlarmControls() {
    AlarmItems = menuBar()->addMenu(QStringLiteral("Сигнализация"));
    AlarmItems->setObjectName("AlarmItems");
    auto item = [this](QMenu* menu, const char* name, const QString& caption, const QString& hint,
                       void (TMainForm::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    const QString soundReset = QStringLiteral("Сброс звука"), soundResetHint = QStringLiteral("Сброс звуковой сигнализации");
    const QString alarmReset = QStringLiteral("Сброс тревог"), alarmResetHint = QStringLiteral("Сброс тревожной сигнализации");
    const QString soundSet = QStringLiteral("Звук \"Тревога\"");
    item(AlarmItems, "SoundResetItem", soundReset, soundResetHint, &TMainForm::SoundResetItemClick);
    item(AlarmItems, "AlarmResetItem", alarmReset, alarmResetHint, &TMainForm::AlarmResetItemClick);
    item(AlarmItems, "SoundSetItem", soundSet, soundSet, &TMainForm::SoundSetItemClick);

    // The tool bar: the two resets first, the alarm sound's button last (the display-board fields
    // go between them); a reset's button stays pressed until the next sound timer tick.
    auto* tools = findChild<QToolBar*>("ToolBar1");
    auto button = [this, tools](const char* name, const QString& caption, const QString& hint, bool pressable,
                                void (TMainForm::*handler)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        a->setCheckable(pressable);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        if (tools) tools->addAction(a);
        return a;
    };
    ToolButton1 = button("ToolButton1", soundReset, soundResetHint, true, &TMainForm::SoundResetItemClick);
    ToolButton2 = button("ToolButton2", alarmReset, alarmResetHint, true, &TMainForm::AlarmResetItemClick);
    ToolButton3 = button("ToolButton3", soundSet, soundSet, false, &TMainForm::SoundSetItemClick);
}

void TMainForm::InstallShiftHandlers() {
    connect(SoundTimer, &QTimer::timeout, this, [this] { SoundTimerTimer(); });
}

// ---- the alarm reset --------------------------------------------------------------------------

void TMainForm::AlarmResetItemClick() {
    ResetAlarms(false);
}

void TMainForm::ResetAlarms(bool remote) {
    if (ToolButton2) ToolButton2->setChecked(true);
    RecordServerEvent(remote ? kavox::EventCode::AlarmsResetByClient : kavox::EventCode::AlarmsReset);

    // Journal rows acknowledged, except those still lacking a required comment.
    journal_.UnprocessedEvents = false;
    try {
        journal_.UnprocessedEvents =
            kavox::startup::AcknowledgeShiftRows(journal_.Table1, Settings.ReasonRequired, Settings.MeasureRequired);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wardcore: alarm reset: %s\n", e.what());
    }
    if (JournalView) JournalView->ShowAcknowledged();
    if (journal_.Recorder) journal_.Recorder->flushAndCount();

    // The plan window sees the reset flag first, then the image emptied.
    if (Areas.OprosMap) {
        areas::setResetFlag(*Areas.OprosMap, true);
        Delay(kAlarmResetWaitMs);
        areas::clearStates(*Areas.OprosMap);  // every state code 0, then ResetFlag 1
    }
    // Processing units and their sections are reported afresh at their next reply.
    if (LinePoll) LinePoll->ResetBlockDevices();
    // Block inputs latched until the reset are announced again from their current state; the
    // camera-group queue is emptied.
    if (Ulmen1) {
        Ulmen1->ResetLatches();
        Ulmen1->ResetCamTour();
    }
    // Every TV output goes off with the unit's next image.
    if (Tables) Tables->VoskelSys->ClearOutputs();
    if (Server2) {
        // Every video-link client is told the camera group is off (one send each, only when a
        // client is connected), then the six camera slots and the last camera packet are emptied.
        if (Server2->connectionCount() > 0) Server2->sendCameraGroupOffAtReset(journal_.UlmenCamName);
        Server2->clearCameras();
    }
    // Camera reactions shown on the plan are hidden.
    for (auto& node : Tree.nodes)
        if (node.obj.Type == kavox::ObjectType::DevLineCamera) node.obj.IconVisible = false;
    // Camera viewers started by alarms are ended and their slots freed.
    if (LinePoll) LinePoll->EndViewers();
    journal_.AlarmFlag = false;
}

// ---- the alarm sound ----------------------------------------------------------------------------

void TMainForm::SoundResetItemClick() {
    if (ToolButton1) ToolButton1->setChecked(true);
    AlarmSoundState.Reset();
}

void TMainForm::SoundSetItemClick() {
    AlarmSoundState.SoundLevel = kavox::shift::kSoundAlarm;
    RecordServerEvent(kavox::EventCode::AlarmModeOn);
}

void TMainForm::SoundTimerTimer() {
    AlarmSoundState.Play(Settings.SoundType,
                         {startup_.AlarmWavePath, startup_.RingWavePath, startup_.Alarm2WavePath});
    for (QAction* b : {ToolButton1, ToolButton2})
        if (b && b->isChecked()) b->setChecked(false);
    // The reset flag of the state image stays until a state engine raises a new alarm; the
    // alarm-transfer link is woken by its own handler of this timer (mainform_events.cpp).
    if (Settings.AutoDbStart && kavox::shift::AutoNewShiftDue(GetClock().now(), Settings.NextAutoDbStart,
                                                              Settings.AutoDbStartHour, Settings.AutoDbStartMinute))
        NewShift(false, true);
}

// ---- the new shift ------------------------------------------------------------------------------

void TMainForm::NewShift(bool remote, bool automatic) {
    const bool local = !remote && !automatic;
    if (local &&
        ShowPrompt(LangTexts.MsgStr17, LangTexts.WarningMsg, PromptIcon::Question, kButtonsOkCancel) != PromptButton::Ok)
        return;
    AlarmResetItemClick();  // event 903 also for a remote request
    if (local && journal_.UnprocessedEvents) {
        ShowPrompt(LangTexts.MsgStr24, LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
        return;
    }
    if (local && OperatorList && OperatorList->Enabled) {
        const std::string fn = startup_.OperatorFn, n1 = startup_.OperatorN1, n2 = startup_.OperatorN2;
        if (!AskOperatorLogin()) {
            startup_.OperatorFn = fn;
            startup_.OperatorN1 = n1;
            startup_.OperatorN2 = n2;
            ShowPrompt(LangTexts.MsgStr10, LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
            return;
        }
        // The tool bar laid out as its own resize does, then the new operator's caption.
        LayOutToolBar(console::ResizeSource::ToolBar);
        ShowOperatorName();
    }

    // The shift table made anew: closed, its files deleted, created empty and opened.
    auto& table = journal_.Table1;
    table.close();
    const std::string file = startup_.AppDataPath + kavox::journal::kShiftTableFile;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        ::unlink((file + suffix).c_str());
    if (!table.open(startup_.AppDataPath)) std::fprintf(stderr, "wardcore: new shift: %s cannot be created\n", file.c_str());
    RecordServerEvent(remote ? kavox::EventCode::NewShiftByClient : kavox::EventCode::NewShift);
    if (JournalView) JournalView->Refresh();
    MakeBackup();
}

void TMainForm::MakeBackup() {
    kavox::shift::BackupEnv env;
    env.programFolder = ProgramFolder();
    env.backupPath = Settings.BackupPath;
    env.maxEventCount = Settings.MaxEventCount;
    env.settings = &journal_.RecorderSettings;
    env.recorder = journal_.Recorder.get();
    env.mySql = &journal_.MySqlConnection;
    env.host = Settings.MySqlHost;
    env.port = Settings.MySqlPort;
    env.login = Settings.MySqlLogin;
    env.password = Settings.MySqlPassword;
    env.errorCaption = LangTexts.ErrorMsg;
    kavox::shift::MakeBackup(env);
}

}  // namespace kavox::server
