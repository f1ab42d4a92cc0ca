// The main window of wardcore and the owner of all of the server's run-time state.
//
// One class, split by subsystem: each banner below names the file that implements the handlers
// and the member group under it. Members are grouped into plain structs per subsystem; every
// field says its unit or meaning. Handlers are wiring: they call plain functions that tests can
// drive without a window.
#pragma once

#include "common/areas/serverareas.h"
#include "server/config/loadconfig.h"
#include "server/config/objecttree.h"
#include "server/serial/cserial.h"
#include "common/db/mysqlconn.h"
#include "common/eventcodes.h"
#include "server/journal/recorder.h"
#include "server/udp/udplines.h"
#include "server/diag/diagview.h"
#include "server/diag/sensorsettings.h"
#include "server/journal/shifttable.h"
#include "server/lang/langtexts.h"
#include "server/poll/linepoll.h"
#include "server/aux/adampoll.h"
#include "server/aux/lomarmatrix.h"
#include "server/aux/tabloboards.h"
#include "server/blocks/channeldkrun.h"
#include "server/blocks/bridgepoll.h"
#include "server/blocks/ulmen1line.h"
#include "server/blocks/ulmen2line.h"
#include "common/operators/operatorlist.h"
#include "server/tables/tables.h"
#include "server/lifefiles/windowlayout.h"
#include "server/console/commands.h"
#include "server/console/keygate.h"
#include "server/console/objectconsole.h"
#include "server/ui/treepictures.h"
#include "server/shift/alarmsound.h"

#include <QMainWindow>
#include <QPixmap>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCloseEvent;
class QComboBox;
class QGroupBox;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QAction;
class QLabel;
class QMenu;
class QSocketNotifier;
class QGroupBox;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QTimer;
class QTreeWidget;

namespace kavox::integration {
class IntegrationServer;
struct Request;
class VideoLinkServer;
class AlarmTransferClient;
}  // namespace kavox::integration

namespace kavox::ui {
class TReadForm;
}


namespace kavox::server {

class TJournalView;
class LomarPanel;

// ==== start-up: mainform_startup.cpp ==========================================================

struct StartupState {
    std::string VersionText;  // release text; ends the window caption and is shown by the About box
    int Edition = 0;          // 0 base, 1 Ulmen, 2 Lomar-M-Ulmen (program name and marker files)
    bool Running = false;     // start-up passed every step; the server runs
    bool Ended = false;       // start-up ended with its box; the application quits
    bool Stopped = false;     // a stop signal ended start-up; what had started was closed cleanly
    bool StartEventsRecorded = false;  // event 900 stored and the last-alive files in use
    int AutoStart = 0;        // [PARAMS] AutoStart: a Kavo port that fails is skipped without asking
    int PollTimerCount = 0;   // poll timers enabled by start-up
    int MsgFormTop = 0;       // top edge of the next pop-up, pixels
    int BridgeDevice = -1;    // bridge device index 0..3 of the Lomar-M-Ulmen complex, -1 none
    int UlmenGaugeMax = 0;    // command gauge maximum per bridge channel
    std::string OperatorFn, OperatorN1, OperatorN2;  // logged-in operator; empty without operators
    std::string AppDataPath;                         // <program folder>AppData/ (work folder, Today.Db)
    std::string AlarmWavePath;                       // Icons/alarm.wav
    std::string RingWavePath;                        // Icons/ringin.wav
    std::string Alarm2WavePath;                      // Icons/alarm2.wav
    kavox::lifefiles::WindowLayout Layout;           // LayoutLeft .. LayoutHeight and the journal sizes
    bool AliveFileToggle = false;                    // which last-alive file the next ILivedTimer tick stamps
    std::vector<std::string> UdpAddressList;         // UDP line L = position L
    std::vector<std::string> ReasonList;             // comment.lst, sorted
    std::vector<std::string> MeasureList;            // comment2.lst, sorted
};

// The journal of this run: local shift table, MySQL connection and the recorder over both.
struct JournalState {
    kavox::journal::ShiftTable Table1;                  // Today.Db in the work folder
    kavox::db::MySql MySqlConnection;                   // the server's one MySQL connection
    kavox::journal::RecorderSettings RecorderSettings;  // MySqlUse and the link switches
    kavox::journal::JournalTexts JournalTexts;          // event texts from lang1.ini
    kavox::journal::AlarmTransferQueue PindarQueue;     // outside alarm-transfer lines
    std::unique_ptr<kavox::journal::DeviceLookup> Lookup;
    std::unique_ptr<kavox::journal::RecorderOutputs> Outputs;
    std::unique_ptr<kavox::journal::Recorder> Recorder;  // exists from the second phase on
    bool UnprocessedEvents = false;                      // rows lack a required reason or measure (close refused)
    bool AlarmFlag = false;                              // an alarm occurred since the last alarm reset
    std::string UlmenCamName;  // object name of the block input announced last (camera-group texts)
};

// Serial ports of every device family, constructed closed; each closes itself when destroyed.
struct PortState {
    std::array<kavox::serial::CSerial, 256> KavoCom;  // Kavo line i on port KavoPortNum[i]
    std::array<kavox::serial::CSerial, 4> UlmenMCom;  // block-line channels, version 2
    kavox::serial::CSerial UlmenCom;                  // block line, version 1
    kavox::serial::CSerial LomarCom;                  // video matrix
    kavox::serial::CSerial VoskelCom;                 // TV-output unit
    kavox::serial::CSerial AdamCom;                   // relay modules
    kavox::serial::CSerial TabloCom;                  // display boards
};

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ==== start-up: mainform_startup.cpp ======================================================
    // Brings the server up; run once by the constructor.
    void FormCreate();
    const StartupState& startup() const { return startup_; }

    // ==== shut-down: mainform_shutdown.cpp ====================================================
    // The close handler: alarm reset, refusal while rows lack required comments, the question,
    // then the stop in its fixed order. asked false (a stop signal) skips the refusal and the
    // question. Returns true when the window may close.
    bool FormClose(bool asked = true);
    // Stamps the next last-alive file (60 s).
    void ILivedTimerTimer();

    // ==== operator console: mainform_console.cpp ==============================================
    // Mailbox timer (100 ms): answers the plan window's icon clicks by selecting the object.
    void CfgTimerTimer();
    // Writes the selected object's icon into the plan mailbox (command 1).
    void ObjTreeClick();
    // Selects the first tree node of that type and address and runs ObjTreeClick.
    bool SelectObject(int type, int num1, int num2, int num3);
    // A key released in the tree selects the current node again, as a click does; the window
    // calls it only for a key whose press the tree took (not for the key that closed a box).
    void ObjTreeKeyUp();
    // Rebuilds PopupMenu1's items for the selected node's type and state.
    void PopupMenu1Popup();
    // PopupMenu1 as rebuilt offers an item other than a separator (else it is not opened).
    bool PopupMenuHasItems() const;
    // Expand and collapse the whole tree.
    void N6Click();
    void N21Click();
    // The tool-bar layout by the bar's width, from the window's and the bar's resize.
    void FormResize();
    void ToolBar1Resize();
    // The administrator key: searched on the removable drives at every call.
    bool AdminKeyPresent() const;
    // The key prompt of a privileged action (MsgStr13, then MsgStr14 when no key is found; the
    // fixed texts for the panel-work and settings actions). True when the action may go on.
    bool AskAdminKey(bool fixedTexts) const;
    // Where the key gate looks for drives and the secret (tests put temporary folders here).
    void setKeyGate(console::KeyGateEnv env) { KeyGate = std::move(env); }
    // The settings of this run the console's choices depend on.
    console::ConsoleEnv consoleEnv() const;
    // Selects tree node index (0 < index < nodes) as a click would and runs ObjTreeClick; false
    // for an index outside the tree.
    bool SelectNode(int index);
    // The commands on the selected object (context menu and main menu). Each acts on the node
    // selected in ObjTree; the remote forms are the integration clients' (no questions, codes
    // + 1000).
    void OnOff_pdiClick();
    void OnOffAll_pdiClick();
    void OnOff2_pdiClick();
    void Off_pdiClick();
    void Pult_pdiClick();
    void PultOff_pdiClick();
    void ConnectBlock_pdiClick();
    void ControlItemClick();
    void Control_pdiClick() { ControlItemClick(); }
    void ToggleControl(bool remote);
    void Dk_pdiClick() { DkSelected(false); }
    void DkSelected(bool remote);
    void DkKavoAllItemClick() { DkAllSensors(false); }
    void DkAllSensors(bool remote);
    void DkFamilyItemClick(int kind);
    void DkAllUlmenChannels(bool remote);
    void DkUlmenChannel(bool remote, int channel);
    // What a client's commands 1, 133, 136, 137 and 1133 ask of the console.
    void RemoteConsoleCommand(const integration::Request& r);
    int diagFirstShow() const { return PollDiagView.DiagFirstShow; }

    // Run-time state, readable by tests in the same process.
    const JournalState& journal() const { return journal_; }
    const kavox::config::CoreSettings& settings() const { return Settings; }
    const kavox::areas::ServerAreaMaps& areas() const { return Areas; }
    kavox::tables::DeviceTables* deviceTables() { return Tables.get(); }

    // ==== events: mainform_events.cpp ========================================================
    // The recorder's alarm pop-up: a TMsgForm at the right of the window, 50 px below the last.
    void ShowEventNotice(const std::string& name, const std::string& text);
    // Menu item AboutItem: the About box, modal.
    void AboutItemClick();

    // ==== journal view: mainform_journal.cpp ==================================================
    // After a stored row or an alarm reset: the grid takes the new rows and the counters are shown.
    void JournalChanged(const std::optional<kavox::journal::UnprocessedCounts>& counts);
    // Menu item ExitItem: closes the window, which runs the close with its question.
    void ExitItemClick();

    // ==== alarm reset, alarm sound, new shift: mainform_shift.cpp ===============================
    // The alarm reset: event 903 (1903 remote), rows acknowledged, the state image cleared with
    // ResetFlag set, processing units and latched block inputs reported afresh, the TV outputs,
    // camera queues, video-link cameras and camera viewers cleared. The sound goes on.
    void ResetAlarms(bool remote);
    // Menu AlarmResetItem, ToolButton2, the close and the new shift: ResetAlarms(false).
    void AlarmResetItemClick();
    // Menu SoundResetItem and ToolButton1: SoundLevel 0, every sound stopped.
    void SoundResetItemClick();
    // Menu SoundSetItem and ToolButton3: SoundLevel 1, then event 905.
    void SoundSetItemClick();
    // SoundTimer (1000 ms): the pending sound, the reset buttons released, the daily new shift.
    void SoundTimerTimer();
    // A new shift: asked locally (menu), by an integration client (remote, event 1902) or at the
    // set time (automatic). The alarm reset, the operator's log-in for a local request, the shift
    // table made anew with the new-shift event as its first row, then the backup.
    void NewShift(bool remote, bool automatic);
    // The last step of a new shift: the events table trimmed, backup.sh written and started.
    void MakeBackup();
    int soundLevel() const { return AlarmSoundState.SoundLevel; }
    double nextAutoDbStart() const { return Settings.NextAutoDbStart; }

    // ==== integration server: mainform_integration.cpp ========================================
    // The keep-alive tick (1000 ms): the integration server, then the video link.
    void KeepAliveTimerTimer();

    // ==== line polling: mainform_poll.cpp ======================================================
    // The tick of Kavo line `line`'s timer: the poll of one device; the timer is re-armed with
    // the interval the tick returns.
    void KavoPollTimerTimer(int line);
    // The line poll of this run (null before the third start-up phase and after the close).
    kavox::poll::LinePoll* linePoll() { return LinePoll.get(); }
    // The UDP lines of this run (null when the line poll was not made).
    kavox::udp::UdpLines* udpLines() { return UdpLines.get(); }

    // ==== diagnostics views: mainform_diag.cpp ================================================
    // Menu item DiagItem "Диагностика": opens the diagnostics view of the selected object or closes
    // the open view; the root node "Система" gets the box "Не выбран объект!".
    void DiagItemClick();
    // The diagnostics part of a selection in the tree, for tree node `node` (the model's index):
    // both snapshots reset, the panel emptied, and an open view moved to the node's face and
    // family with the device the polls are to follow. The tree's click calls it.
    void ShowDiagnosticsFor(int node);
    kavox::diag::DiagView& diagView() { return PollDiagView; }

    // ==== video matrix and auxiliary devices: mainform_aux.cpp =================================
    // Tour timer (100 ms): one monitor of the matrix per tick.
    void TvTimerTimer();
    // The window's key preview: Ctrl with an arrow, Home, End, Page Up or Page Down moves the
    // selected matrix camera; any key release selects it again after a movement. FormKeyDown is
    // true when the key moved the camera (the key goes no further).
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void FormKeyUp();
    // TV-output unit timer (250 ms): the whole output image.
    void VoskelTimerTimer();
    // Relay timer (AdamInterval): one module per tick, then the relay objects' pictures and events.
    void Adam4068TimerTimer();
    void UpdateAdamRelayStates();
    // Display-board timer: the boards' frames and labels; re-armed with the interval it returns.
    void TabloTimerTimer();
    // Menu item TabloResetItem and tool button ToolButton4 "Сброс табло".
    void TabloResetItemClick();
    LomarPanel* lomarPanel() const { return GroupBox7; }

    // ==== Ulmen block line, version 1: mainform_blocks.cpp ====================================
    // Poll timer (250 ms): frame, remote tests, outputs, link; then the state processing.
    void OprosDarvoTimerTimer();
    // Channel-by-channel remote test (1500 ms), started by DarvoDkKanalsItemClick.
    void DarvoDkTimerTimer();
    // Camera-group tour (1000 ms).
    void DarvoCamTimerTimer();
    // Menu items "Канал 1" .. "Канал 4" (channel 0..3) and "Все каналы": the console's remote
    // test of one Ulmen channel or of all, for the block line of every version.
    void DarvoDkKanItemClick(int channel);
    void DarvoDkKanalsItemClick();
    // The version-1 line's channel-by-channel remote test (DarvoDkTimer), unless one runs.
    void StartUlmen1ChannelRun();
    kavox::blocks::Ulmen1Line* ulmen1Line() { return Ulmen1.get(); }
    // The command progress box GroupBox5 with its gauge CGauge1, shared by the block lines, the
    // UDP lines and the operator's commands. A progress outside 0..maximum is shown at the
    // nearer end.
    void SetGaugeMaximum(int maximum);
    // The maximum the gauge has from start: the block line's barrier command ticks.
    int StartGaugeMaximum() const;
    int GaugeMaximum() const;
    void SetGaugeProgress(int progress);
    void SetGaugeCaption(const std::string& caption);
    void ShowCommandGauge(int progress);  // progress set, box shown
    void HideCommandGauge();              // progress kept
    // The guard-tour panel GroupBox9 "Временные параметры" filled from tree node's mark times and
    // shown; its button "Сохранить" (Button1Click) saves the lists for that node.
    void ShowMarkEdit(int node);
    void Button1Click();
    // Context item "Отметка часового": the panel shown for the selected object, or hidden.
    void Metka_pdiClick();

    // ==== Ulmen block lines, versions 2 and 3: mainform_blocks23.cpp ===========================
    // The 50 ms tick of version-2 port p (0..3).
    void UlmenMTimerTimer(int port);
    // The tick of bridge channel c (0..3), every BridgeTimeout ms.
    void BridgeTimerTimer(int channel);
    kavox::blocks::Ulmen2Line* ulmen2Line() { return Ulmen2.get(); }
    kavox::blocks::BridgeLine* bridgeLine() { return Bridge.get(); }

    // ==== interface texts: mainform_lang.cpp ==================================================
    // Start-up step: writes lang1.ini of the program folder when there is none, then reads it.
    void LangStartStep();
    // Writes the default language file; returns 1. Throws (with the start-up failure text) when
    // the file cannot be written.
    int WriteLangDefaults(const std::string& fileName);
    // Reads the server's texts into LangTexts and applies them; returns 1. Throws (with the
    // start-up failure text; LangTexts then holds the built-in texts) when something exists at
    // fileName that cannot be read.
    int ReadLangFile(const std::string& fileName);
    // Gives the window's controls, found by object name, their captions, hints and grid titles
    // from LangTexts (the [MAINFORM] keys and the comment menus' items); a control built later
    // is given its texts by ApplyLangTextsTo.
    void ApplyLangTexts();
    // The texts of the named controls, just built; a name without a text or without its control
    // is a fault (LangTextFaults).
    void ApplyLangTextsTo(const std::vector<std::string>& controls);
    // At the end of start-up: every text's control exists, else a fault.
    void CheckLangControls();
    lang::LangTexts LangTexts;  // the server's interface texts, read once at start
    // Controls that a text names but that were missing when it was to be applied (with a line on
    // the standard error); empty in a sound build.
    std::vector<std::string> LangTextFaults;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // ==== start-up: mainform_startup.cpp ======================================================
    StartupState startup_;
    JournalState journal_;
    PortState ports_;
    kavox::config::CoreSettings Settings;                 // settings read from kavox.ini
    std::unique_ptr<kavox::tables::DeviceTables> Tables;  // created by start-up, freed at close
    std::unique_ptr<kavox::operators::TSysOperatorList> OperatorList;
    kavox::config::ObjectTreeModel Tree;  // objects as loaded, node = tree index
    kavox::config::LomarTreeModel LomarTree;
    kavox::areas::ServerAreaMaps Areas;                        // the three shared-memory areas
    kavox::integration::IntegrationServer* iServer = nullptr;  // integration clients (TCP)
    kavox::integration::VideoLinkServer* Server2 = nullptr;    // video-link clients (TCP)
    kavox::ui::TReadForm* ReadForm = nullptr;                  // wait window while starting
    QSocketNotifier* StopNotifier = nullptr;                   // SIGTERM/SIGINT through the self-pipe
    bool Closing = false;                                      // a confirmed close has run
    bool StopPending = false;                                  // a stop signal waits: start-up still running or a box open

    // Window components.
    QSplitter* MainSplit = nullptr;  // object tree | journal view
    QTreeWidget* ObjTree = nullptr;
    QMenu* ZhurnalItems = nullptr;   // menu "Журнал"
    std::array<QLabel*, 4> StatusPanels{};  // MySQL, video link, integration, bridge
    QLabel* StaticText29 = nullptr;         // logged-in operator

    // Timers of the start-up table (intervals in ms in mainform_startup.cpp).
    QTimer* SoundTimer = nullptr;
    QTimer* TvTimer = nullptr;
    QTimer* OprosDarvoTimer = nullptr;
    QTimer* VoskelTimer = nullptr;
    QTimer* Adam4068Timer = nullptr;
    QTimer* DarvoCamTimer = nullptr;
    QTimer* DarvoDkTimer = nullptr;
    QTimer* KeepAliveTimer = nullptr;
    QTimer* TabloTimer = nullptr;
    QTimer* ILivedTimer = nullptr;
    QTimer* CfgTimer = nullptr;
    std::vector<QTimer*> KavoPollTimers;  // 256, per line whose port opened (edition 0)
    std::vector<QTimer*> UlmenMTimers;    // 4, block-line version 2

    void BuildWindow();
    void CreateTimers();
    // Ends start-up: the box, the wait window gone, the application asked to quit.
    void EndStartup(const std::string& text, const std::string& caption);
    void EndStartupError(const std::string& text);
    bool StartPhaseOne();
    bool StartPhaseTwo();
    bool StartPhaseThree();
    bool OpenShiftTableStep();
    bool OpenJournalDatabase();
    void StartServers();
    void StartEvents();
    void ApplyLayout(bool layoutFileExists);
    bool OpenSerialPorts();
    // Status bar panels 0..2 at start: database, video link, integration server.
    void InitStatusBar();
    void StartPlanProgram();
    void StartTimers();
    // Block-line version 3: finds the bridge by its identity and sets up its four channels.
    void SetUpBridge();
    // Shows or hides a menu item, separator or submenu by object name (disable: also disabled).
    void SetMenuItemShown(const char* name, bool shown, bool disable = false);
    void FinishCaption();
    // The operator log-in dialog over the operator list; the chosen operator's names, or an
    // empty surname (and the other names kept) when the log-in failed. True on success.
    bool AskOperatorLogin();
    // The logged-in operator in the status bar (only with operators enabled).
    void ShowOperatorName();
    // Records one of the server's own events (900..904): object type 0, address 0, 0, 0, the
    // SetSobStr02 name and the logged-in operator. at: the row's time for 904.
    void RecordServerEvent(int code, std::optional<double> at = std::nullopt);
    void StopSignalArrived();
    // Ends start-up when a stop signal came while it ran (raises StartupStopped).
    void ThrowIfStopPending() const;
    // A stop signal ended start-up: what had started is closed (see StopServer), no box.
    void EndStartupOnStop();

    // ==== shut-down: mainform_shutdown.cpp ====================================================
    // The stop of what runs, in its fixed order: 901 recorded, the last queued packets sent,
    // timers stopped, guard-tour marks written back (fullClose), ports, the journal, servers and
    // areas closed, the last-alive files marked closed. For a start-up ended by a stop signal
    // (fullClose false) 901 and the last-alive files only when the start events were recorded.
    void StopServer(bool fullClose);

    // ==== events: mainform_events.cpp ========================================================
    // Help menu with AboutItem; the alarm-transfer link served on the sound timer's tick.
    void InstallEventHandlers();
    kavox::integration::AlarmTransferClient* PindarClientSocket = nullptr;  // outside alarm transfer

    // ==== integration server: mainform_integration.cpp ========================================
    // Gives iServer the handlers of the requests that write the device tables (100, 101, 143, 146).
    void InstallIntegrationHandlers();

    // ==== journal view: mainform_journal.cpp ==================================================
    // Builds the journal view over the shift table of this run (second phase, once the recorder
    // and the servers exist), fills the menu "Журнал" and gives the new controls their texts.
    void BuildJournalView();
    // The journal sizes of the window layout: the tree panel's width, the font size of the grid
    // and the tree, the eight column widths; applied at start, taken back before the close saves.
    void ApplyJournalLayout();
    void TakeJournalLayout();
    TJournalView* JournalView = nullptr;  // grid, reason and measure panel; built by the second phase

    // ==== line polling: mainform_poll.cpp ======================================================
    // Makes the line poll over the tables, ports, tree, state image and recorder of this run,
    // every line's poll position at its start and its periodic remote test dated now.
    void CreateLinePoll();
    // End of start-up: one timer per Kavo line (base edition, devices configured), started for
    // every line with a port; counted in PollTimerCount.
    void StartKavoPollTimers();
    TreePictures PollConsoleView;                   // tree pictures: kept in Tree, shown on ObjTree's items
    kavox::diag::DiagView PollDiagView;             // the diagnostics views (mainform_diag.cpp)
    std::unique_ptr<kavox::poll::RecorderEvents> PollEvents;  // the recorder as the poll's journal
    std::unique_ptr<kavox::poll::LinePoll> LinePoll;  // after the tables and ports: freed before them
    // The UDP lines: their poll threads are created with the line poll, started as the last step
    // of start-up, stopped first by the close (and made again when the close is refused).
    void CreateUdpLines();
    std::unique_ptr<kavox::udp::UdpLines> UdpLines;  // freed before the line poll

    // ==== diagnostics views: mainform_diag.cpp ================================================
    // The two faces docked at the bottom of the journal's group box (once the journal view
    // exists), the menu item, the indicator pictures, and the view attached to the tables.
    void BuildDiagnostics();
    // Shows what the view's models hold: faces, grid size, texts and colours, panel items.
    void SyncDiagnostics();
    QGroupBox* GroupBox10 = nullptr;        // the grid face
    QTableWidget* AdvStringGrid1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;      // the panel face
    QGroupBox* GroupBox4 = nullptr;
    std::vector<QLabel*> DiagPanelItems;    // one per item of the panel model, same order
    std::vector<QPixmap> DiagBitmaps;       // the nine indicator pictures
    uint64_t DiagGridShown = ~0ull, DiagPanelShown = ~0ull;  // model revisions on screen

    // The sensor settings panel under the object tree (ScrollBox2 with GroupBox2), opened by
    // "Управление" -> "Настройка" (SetupItem) behind the administrator key; its logic and model are
    // SensorSetup's, the widgets are made from the model and hand the operator's choices back.
    void BuildSettingsPanel();
    void SyncSettingsPanel();
    // The settings panel follows the selected object; a Brisa/Tavel unit shown in the grid has its
    // settings read at once.
    void SettingsFollowSelection();
    void SetupItemClick();
    void BitBtn1Click();  // "Прочитать"
    void BitBtn2Click();  // "Записать"
    std::unique_ptr<kavox::diag::SettingsLine> SetupLine;      // the Kavo lines' ports and poll timers
    std::unique_ptr<kavox::diag::SensorSettings> SensorSetup;  // after the tables
    QScrollArea* ScrollBox2 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    std::vector<QWidget*> SetupWidgets;  // one per widget of the panel model, same order
    uint64_t SetupShown = ~0ull;         // model revision on screen
    bool SetupSyncing = false;           // the widgets are being set from the model

    // ==== video matrix and auxiliary devices: mainform_aux.cpp =================================
    // After the ports are open: the matrix, relay and board logic over this run's tables and
    // ports, their controls (matrix group box, board labels, board reset) and timer handlers.
    void CreateAuxDevices();
    std::unique_ptr<kavox::aux::LomarMatrix> Lomar;
    std::unique_ptr<kavox::aux::AdamPoll> AdamPoller;
    std::unique_ptr<kavox::aux::TabloBoards> Tablo;
    std::unique_ptr<kavox::poll::PollEvents> AuxEvents;  // the recorder as the relays' and boards' journal
    LomarPanel* GroupBox7 = nullptr;                     // video-matrix group box (in a dock at the left)

    // ==== Ulmen block line, version 1: mainform_blocks.cpp ====================================
    // After the ports are open: the version-1 block line over this run's tables and port.
    void CreateBlockLine();
    // The main-menu item "Ulmen" (DarvoDkItem) with its channel items; made with the window.
    // Start-up enables channel item c only when channels[c] is set and, with allChannels,
    // "Все каналы" only when all four channel items are enabled.
    void BuildUlmenMenu();
    void EnableUlmenMenu(const std::array<bool, 4>& channels, bool allChannels);
    std::array<bool, 4> PresentUlmenChannels() const;  // Present of the four version-1/3 channels
    std::unique_ptr<kavox::poll::PollEvents> BlockEvents;   // the recorder as the block line's journal
    std::unique_ptr<kavox::blocks::Ulmen1Host> BlockHost;   // pictures, state image, alarm, video link
    std::unique_ptr<kavox::blocks::Ulmen1Line> Ulmen1;      // null unless version 1 with its port open
    // Below the object tree: the command progress box and the guard-tour panel (both hidden
    // until asked for); made with the window.
    void BuildCommandBoxes();
    QWidget* TreePanel = nullptr;       // the splitter's left pane: ObjTree and the boxes under it
    QGroupBox* GroupBox5 = nullptr;     // command progress
    QProgressBar* CGauge1 = nullptr;
    QGroupBox* GroupBox9 = nullptr;     // guard-tour panel
    // ComboBox8..17 in mark order: hours and minutes of marks 1..4, then tolerance hours, minutes.
    std::array<QComboBox*, 10> MarkCombos{};
    QPushButton* Button1 = nullptr;     // "Сохранить"
    int MarkEditNode = -1;              // tree node the panel was filled from

    // ==== Ulmen block lines, versions 2 and 3: mainform_blocks23.cpp ===========================
    // After the ports are open: the version-2 line and its four timers.
    void CreateBlockLine2();
    // After the bridge set-up: the version-3 line and its four timers.
    void CreateBridgeLine();
    // One timer per channel (its "Tag" the channel index 0..3) calling tick with the index;
    // started when enabled(index).
    std::vector<QTimer*> MakeBlockLineTimers(int intervalMs, const std::function<void(int)>& tick,
                                             const std::function<bool(int)>& enabled);
    template <class Base>
    friend class FormBlockHost;
    friend class FormCommandHost;
    friend class Block2FormHost;
    friend class BridgeFormHost;
    std::unique_ptr<kavox::poll::PollEvents> Block23Events;  // the recorder as the lines' journal
    std::unique_ptr<kavox::blocks::Ulmen2Host> Block2Host;
    std::unique_ptr<kavox::blocks::Ulmen2Line> Ulmen2;       // null unless version 2 with a port open
    std::unique_ptr<kavox::blocks::BridgeHost> BridgeLineHost;
    std::unique_ptr<kavox::blocks::BridgeLine> Bridge;       // null unless version 3 with its bridge set up
    kavox::blocks::ChannelDkRun BridgeDkRun;                 // its channel-by-channel remote test
    std::vector<QTimer*> BridgeTimers;                       // 4, block-line version 3
    std::array<QLabel*, 4> TabloLabels{};                // StaticText16, 32, 34, 36: boards 1..4
    QAction* TabloResetItem = nullptr;
    QAction* ToolButton4 = nullptr;
    QObject* KeyPreview = nullptr;                       // passes the window's keys to FormKeyDown/Up

    // ==== operator console: mainform_console.cpp ==============================================
    // The console's controls: the title and the command progress under the tree, the context
    // menu, the tree's key and menu signals, the wheel and the tool bar's resize.
    void BuildConsole();
    // After the tree was filled: every node's picture.
    void ShowTreePictures() { PollConsoleView.showAll(); }
    // The main menu "Управление" (ControlItems), added on first use: the console, the
    // diagnostics and the settings each put their items in it.
    QMenu* ControlMenu();
    // The tool-bar layout of source's resize handler.
    void LayOutToolBar(console::ResizeSource source);
    QLabel* StaticText1 = nullptr;                // title of the selected object, under the tree
    QMenu* PopupMenu1 = nullptr;
    std::array<QAction*, console::kMenuItemCount> PopupItems{};
    console::KeyGateEnv KeyGate;                  // the system's drives; the program folder's secret
    QObject* ConsoleEvents = nullptr;             // tree key releases, tool-bar resizes, the wheel
    // The commands' seams (key, gauge, pictures, direct exchanges) and journal.
    console::CommandSettings commandSettings() const;
    console::ConsoleCommands consoleCommands();
    // The selected tree node's object; nullptr while none is selected.
    const kavox::tables::SCfgObj* selectedObject() const;
    void BuildCommandMenus();
    std::unique_ptr<console::CommandHost> CommandHostImpl;
    std::unique_ptr<kavox::poll::PollEvents> CommandEvents;

    // ==== alarm reset, alarm sound, new shift: mainform_shift.cpp ===============================
    // The menu "Сигнализация" and the tool buttons of the resets and the alarm sound (with the
    // window); the sound timer's handler (with the timers).
    void BuildAlarmControls();
    void InstallShiftHandlers();
    kavox::shift::AlarmSound AlarmSoundState;  // SoundLevel: the pending sound of every line
    QAction* ToolButton1 = nullptr;            // "Сброс звука"; shown pressed until the next tick
    QAction* ToolButton2 = nullptr;            // "Сброс тревог"; the same
    QAction* ToolButton3 = nullptr;            // "Звук \"Тревога\""
    QMenu* AlarmItems = nullptr;               // menu "Сигнализация"

    // ==== interface texts: mainform_lang.cpp ==================================================
    // False when the control does not exist.
    bool ApplyControlText(const lang::ControlText& c);
    std::vector<lang::ControlText> LangControlTexts() const;
    void NoteLangTextFault(const std::string& control);
    // A menu item that the language file names but that has no command: hidden and disabled, it
    // only carries its texts.
    QAction* AddTextOnlyItem(QMenu* menu, const char* name, const char* caption);
    [[noreturn]] void FailLangStep(const std::string& reason);
};

}  // namespace kavox::server
