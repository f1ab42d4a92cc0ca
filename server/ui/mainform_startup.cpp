// TMainForm: construction, the window's components and the start-up sequence in its three
// phases (texts to comment lists; journal, servers, start events, layout, shared memory; ports,
// plan program, timers, caption). Every failure shows its box and ends start-up; an exception
// from any step ends it with the start-up failure text.
#include "server/ui/mainform.h"

#include "server/lifefiles/alivefiles.h"
#include "common/commentlists.h"
#include "common/datetime.h"
#include "server/entry/entry.h"
#include "common/installkey.h"
#include "server/integration/iserver.h"
#include "server/integration/videolink.h"
#include "server/journal/devicelookup.h"
#include "common/myapi.h"
#include "common/objecttypes.h"
#include "common/paths.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "common/ui/readform.h"
#include "common/ui/windowplacement.h"
#include "server/startup/bridgesetup.h"
#include "common/edition.h"
#include "server/startup/journalcheck.h"
#include "server/startup/login.h"
#include "server/startup/serialports.h"
#include "common/stopsignals.h"
#include "server/startup/ulmenframe.h"
#include "server/lifefiles/statustexts.h"

#include <QApplication>
#include <QHeaderView>
#include <QHostInfo>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kavox::server {

namespace {

constexpr char kVersionText[] = "r.05.12.2019";

// Timer intervals of the window, ms.
constexpr int kSoundTimerMs = 1000;
constexpr int kTvTimerMs = 100;
constexpr int kOprosDarvoTimerMs = 250;
constexpr int kVoskelTimerMs = 250;
constexpr int kDarvoCamTimerMs = 1000;
constexpr int kDarvoDkTimerMs = 1500;
constexpr int kKeepAliveTimerMs = 1000;
constexpr int kTabloTimerMs = 500;
constexpr int kCfgTimerMs = 100;

// Waits of the third phase, ms (the ports' own are in startup/serialports.h).
constexpr unsigned kWardviewStartMs = 1500;  // after starting the graphical module

constexpr double kFirstAutoDkDays = 4.0 / 24;  // first automatic remote test of a version-1 line

constexpr int32_t kStateNoLink = kavox::EventCode::NoLink;
constexpr std::size_t kBrisaUnitMaskBytes = 8;  // a Brisa-M unit map; an Ombra one has all 26 bytes

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The recorder's window-side outputs.
class MainFormOutputs : public kavox::journal::RecorderOutputs {
public:
    MainFormOutputs(TMainForm* form, integration::IntegrationServer*& iServer, integration::VideoLinkServer*& server2)
        : form_(form), iServer_(iServer), server2_(server2) {}
    void showPopup(const std::string& name, const std::string& text) override { form_->ShowEventNotice(name, text); }
    void showUnprocessed(const std::optional<kavox::journal::UnprocessedCounts>& counts) override {
        form_->JournalChanged(counts);
    }
    bool videoLinkConnected() const override { return server2_ && server2_->connectionCount() > 0; }
    void sendVideoLine(const std::string& line) override {
        if (server2_) server2_->sendEventLine(line);
    }
    // While the listener is down the queue keeps its lines for the first tick it is up again.
    void queueDeviceBlock(const packet::Lines& block) override {
        if (iServer_) iServer_->queueDeviceBlock(block);
    }
    void pushPacket(const packet::Lines& packetLines) override {
        if (iServer_) iServer_->pushNow(packetLines);
    }

private:
    TMainForm* form_;
    integration::IntegrationServer*& iServer_;
    integration::VideoLinkServer*& server2_;
};

kavox::journal::JournalTexts journalTextsFrom(const lang::LangTexts& t) {
    kavox::journal::JournalTexts j;
    const std::string* s[] = {
        nullptr,        &t.Table1Str1,  &t.Table1Str2,  &t.Table1Str3,  &t.Table1Str4,  &t.Table1Str5,  &t.Table1Str6,
        &t.Table1Str7,  &t.Table1Str8,  &t.Table1Str9,  &t.Table1Str10, &t.Table1Str11, &t.Table1Str12, &t.Table1Str13,
        &t.Table1Str14, &t.Table1Str15, &t.Table1Str16, &t.Table1Str17, &t.Table1Str18, &t.Table1Str19, &t.Table1Str20,
        &t.Table1Str21, &t.Table1Str22, &t.Table1Str23, &t.Table1Str24, &t.Table1Str25, &t.Table1Str26, &t.Table1Str27,
        &t.Table1Str28, &t.Table1Str29, &t.Table1Str30, nullptr,        &t.Table1Str32, &t.Table1Str33};
    for (std::size_t n = 0; n < std::size(s); ++n)
        if (s[n]) j.table1Str[n] = *s[n];
    j.setSobStr06 = t.SetSobStr06;
    return j;
}

// Raised when a stop signal came during start-up: start-up ends through its failure path.
struct StartupStopped {};

// Start-up's boxes and log-in dialog: a stop signal served inside one closes it (see
// StopSignalArrived); once it has returned, or when a stop is already pending, start-up ends.
class StopAwarePrompt : public Prompt {
public:
    StopAwarePrompt(Prompt& inner, const bool& stopPending) : inner_(inner), stop_(stopPending) {}
    PromptButton ask(const PromptRequest& request) override {
        if (stop_) throw StartupStopped{};
        const PromptButton answer = inner_.ask(request);
        if (stop_) throw StartupStopped{};
        return answer;
    }

private:
    Prompt& inner_;
    const bool& stop_;
};

class StopAwareLogin : public kavox::startup::OperatorLogin {
public:
    StopAwareLogin(kavox::startup::OperatorLogin& inner, const bool& stopPending)
        : inner_(inner), stop_(stopPending) {}
    kavox::startup::LoginChoice ask(const std::vector<std::string>& items,
                                       const kavox::startup::LoginTexts& texts) override {
        if (stop_) throw StartupStopped{};
        auto choice = inner_.ask(items, texts);
        if (stop_) throw StartupStopped{};
        return choice;
    }

private:
    kavox::startup::OperatorLogin& inner_;
    const bool& stop_;
};

// Puts the stop-aware prompt and log-in in place for the life of the object.
class StartupSeams {
public:
    explicit StartupSeams(const bool& stopPending)
        : oldPrompt_(&GetPrompt()),
          oldLogin_(&kavox::startup::GetOperatorLogin()),
          prompt_(*oldPrompt_, stopPending),
          login_(*oldLogin_, stopPending) {
        SetPrompt(&prompt_);
        kavox::startup::SetOperatorLogin(&login_);
    }
    ~StartupSeams() {
        SetPrompt(oldPrompt_);
        kavox::startup::SetOperatorLogin(oldLogin_);
    }
    StartupSeams(const StartupSeams&) = delete;
    StartupSeams& operator=(const StartupSeams&) = delete;

private:
    Prompt* oldPrompt_;
    kavox::startup::OperatorLogin* oldLogin_;
    StopAwarePrompt prompt_;
    StopAwareLogin login_;
};

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    // A stop signal during start-up waits in the pipe and is served once the loop runs.
    const int stopFd = kavox::InstallStopSignals();
    if (stopFd >= 0) {
        StopNotifier = new QSocketNotifier(stopFd, QSocketNotifier::Read, this);
        connect(StopNotifier, &QSocketNotifier::activated, this, [this] { StopSignalArrived(); });
    }
    BuildWindow();
    CreateTimers();
    FormCreate();
    // A damaged configuration is said once, in a box that holds nothing up: the lines are
    // polled behind it, since a server restarted unattended must watch the perimeter at once.
    if (startup_.Running && Settings.FileFindings.any())
        QTimer::singleShot(0, this, [this] {
            ShowNotice(kavox::ini::ConfigurationFindingsText(Settings.FileFindings, "kavox.ini") + "\n\n" +
                           kavox::ini::kRestoreAdviceServer,
                       LangTexts.WarningMsg, PromptIcon::Warning);
        });
    // A stop signal that came during start-up closes the server as soon as the main loop runs.
    if (StopPending && startup_.Running) QTimer::singleShot(0, this, [this] { StopSignalArrived(); });
}

TMainForm::~TMainForm() {
    // A run that never closed (failed start) still unmaps its areas; the flag then reads 0.
    if (Areas.OprosMap || Areas.CfgMap || Areas.PlanMap) areas::closeServerAreas(Areas);
}

void TMainForm::BuildWindow() {
    setObjectName("MainForm");
    MainSplit = new QSplitter(this);
    ObjTree = new QTreeWidget(MainSplit);
    ObjTree->setObjectName("ObjTree");
    ObjTree->setHeaderHidden(true);
    setCentralWidget(MainSplit);  // the journal view joins at the right once the journal is open
    connect(ObjTree, &QTreeWidget::itemClicked, this, [this] { ObjTreeClick(); });
    BuildCommandBoxes();

    ZhurnalItems = menuBar()->addMenu(QStringLiteral("Журнал"));
    ZhurnalItems->setObjectName("ZhurnalItems");
    auto* tools = addToolBar(QStringLiteral("ToolBar1"));
    tools->setObjectName("ToolBar1");
    tools->setMovable(false);  // fixed at the top; its controls start at its left edge
    BuildAlarmControls();

    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(StatusPanels[i]);
    }
    // The operator's caption: last in the tool bar, taking the rest of its width.
    StaticText29 = new QLabel(this);
    StaticText29->setObjectName("StaticText29");
    tools->addWidget(StaticText29);
    BuildConsole();
    BuildUlmenMenu();
}

void TMainForm::CreateTimers() {
    auto make = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        return t;
    };
    SoundTimer = make("SoundTimer", kSoundTimerMs);
    TvTimer = make("TvTimer", kTvTimerMs);
    OprosDarvoTimer = make("OprosDarvoTimer", kOprosDarvoTimerMs);
    VoskelTimer = make("VoskelTimer", kVoskelTimerMs);
    Adam4068Timer = make("Adam4068Timer", 100);
    DarvoCamTimer = make("DarvoCamTimer", kDarvoCamTimerMs);
    DarvoDkTimer = make("DarvoDkTimer", kDarvoDkTimerMs);
    KeepAliveTimer = make("KeepAliveTimer", kKeepAliveTimerMs);
    TabloTimer = make("TabloTimer", kTabloTimerMs);
    ILivedTimer = make("ILivedTimer", static_cast<int>(lifefiles::kAliveStampIntervalMs));
    CfgTimer = make("CfgTimer", kCfgTimerMs);
    // Handlers of this file's subsystems; the sound, video-matrix, TV-output, relay, camera,
    // remote-test and display-board handlers join with their subsystems.
    connect(KeepAliveTimer, &QTimer::timeout, this, [this] { KeepAliveTimerTimer(); });
    connect(ILivedTimer, &QTimer::timeout, this, [this] { ILivedTimerTimer(); });
    connect(CfgTimer, &QTimer::timeout, this, [this] { CfgTimerTimer(); });
    InstallEventHandlers();
    InstallShiftHandlers();
}

void TMainForm::EndStartup(const std::string& text, const std::string& caption) {
    ShowPrompt(text, caption, PromptIcon::Error, kButtonsOk);
    startup_.Ended = true;
    delete ReadForm;
    ReadForm = nullptr;
}

void TMainForm::EndStartupError(const std::string& text) {
    EndStartup(text, LangTexts.ErrorMsg);
}

void TMainForm::FormCreate() {
    startup_.VersionText = kVersionText;
    StartupSeams seams(StopPending);
    try {
        try {
            startup_.Edition = 0;
            startup_.AutoStart = 0;
            startup_.MsgFormTop = y() + 50;
            LangStartStep();  // lang1.ini written when missing, then read (window caption included)
            // A stop signal that came between boxes ends start-up at the next phase boundary.
            bool passed = StartPhaseOne();
            ThrowIfStopPending();
            passed = passed && StartPhaseTwo();
            ThrowIfStopPending();
            passed = passed && StartPhaseThree();
            ThrowIfStopPending();
            startup_.Running = passed;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "wardcore: start-up failed: %s\n", e.what());
            journal_.Table1.close();
            for (QTimer* t : {OprosDarvoTimer, TvTimer, SoundTimer, VoskelTimer, DarvoCamTimer, CfgTimer})
                t->stop();
            EndStartupError(LangTexts.MsgStr22);
        }
    } catch (const StartupStopped&) {
        EndStartupOnStop();
    }
}

void TMainForm::ThrowIfStopPending() const {
    if (StopPending) throw StartupStopped{};
}

void TMainForm::EndStartupOnStop() {
    std::fprintf(stderr, "wardcore: stop signal during start-up; closing\n");
    StopServer(false);
    startup_.Ended = true;
    startup_.Stopped = true;
    delete ReadForm;
    ReadForm = nullptr;
}

// ---- first phase: edition, wait window, tables, configuration, log-in, work folder, lists -----

bool TMainForm::StartPhaseOne() {
    const std::string folder = ProgramFolder();
    startup_.Edition = kavox::DetectEdition(ProgramName(), folder);

    ReadForm = new ui::TReadForm(this);
    ReadForm->setTexts(QString::fromStdString(LangTexts.pfrm_Caption),
                       QString::fromStdString(LangTexts.pfrm_Label1_Caption));
    ReadForm->showNow();

    startup_.PollTimerCount = 0;
    Tables = std::make_unique<kavox::tables::DeviceTables>();  // constructors clear them
    Settings = kavox::config::CoreSettings{};
    startup_.UdpAddressList.clear();
    startup_.Layout.LayoutLeft = -5;
    startup_.Layout.LayoutTop = -5;
    startup_.Layout.LayoutWidth = 0;
    startup_.Layout.LayoutHeight = 0;
    OperatorList = std::make_unique<operators::TSysOperatorList>();

    const std::string iniPath = folder + "kavox.ini";
    std::string problem;
    const kavox::config::LoadEnv env{startup_.Edition, folder, LangTexts.MsgStr25};
    // A file that is no configuration (saved in another encoding, not text) is refused like a
    // missing one and never written by this run.
    if (!fileExists(iniPath) ||
        kavox::config::LoadConfig(iniPath, env,
                                     {Settings, *Tables, Tree, LomarTree, *OperatorList, startup_.UdpAddressList},
                                     &problem) == 0) {
        if (!problem.empty()) std::fprintf(stderr, "wardcore: %s\n", problem.c_str());
        Tree.nodes.clear();
        EndStartupError(LangTexts.MsgStr1);
        return false;
    }
    if (!problem.empty()) std::fprintf(stderr, "wardcore: %s\n", problem.c_str());
    startup_.AutoStart = Settings.AutoStart;

    if (OperatorList->Enabled) {
        if (OperatorList->Count < 1) {
            EndStartupError(LangTexts.MsgStr7);
            return false;
        }
        if (!AskOperatorLogin()) {
            EndStartupError(LangTexts.MsgStr10);
            return false;
        }
    }
    // Poll positions of the Kavo and block lines join with line polling.

    startup_.AppDataPath = folder + "AppData/";
    startup_.AlarmWavePath = folder + "Icons/alarm.wav";
    startup_.RingWavePath = folder + "Icons/ringin.wav";
    startup_.Alarm2WavePath = folder + "Icons/alarm2.wav";
    if (!ForceDir(startup_.AppDataPath)) {
        EndStartupError(LangTexts.MsgStr3);
        return false;
    }

    // Reason and measure lists, each on its own: a missing file leaves that list empty. Sorted
    // as the list box sorts, letter case ignored. The journal's list boxes take them from here.
    auto loadSorted = [&](const char* name, std::vector<std::string>& list) {
        try {
            list.clear();
            comments::LoadCommentList(folder + name, list);
            std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
                return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
            });
        } catch (const std::exception&) {
        }
    };
    loadSorted(comments::kReasonListFileName, startup_.ReasonList);
    loadSorted(comments::kMeasureListFileName, startup_.MeasureList);

    // The object tree as loaded; node data = tree index.
    ObjTree->clear();
    std::vector<QTreeWidgetItem*> items(Tree.nodes.size(), nullptr);
    for (std::size_t i = 0; i < Tree.nodes.size(); ++i) {
        const auto& n = Tree.nodes[i];
        auto* item =
            n.parent >= 0 && items[n.parent] ? new QTreeWidgetItem(items[n.parent]) : new QTreeWidgetItem(ObjTree);
        item->setText(0, QString::fromStdString(i == 0 && n.section == 0 ? LangTexts.MsgStr25 : n.obj.Name));
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items[i] = item;
    }
    ObjTree->collapseAll();
    ShowTreePictures();
    return true;
}

// ---- second phase: shift table, journal database, servers, start events, layout, areas --------

bool TMainForm::OpenShiftTableStep() {
    auto& table = journal_.Table1;
    const std::string file = startup_.AppDataPath + kavox::journal::kShiftTableFile;
    try {
        table.close();
        // A file that exists but cannot be opened as the table is a damaged table: replaced below.
        const bool existed = fileExists(file);
        if (!table.open(startup_.AppDataPath)) {
            if (existed) throw std::runtime_error(file + " cannot be opened");
            EndStartupError(LangTexts.MsgStr4);
            return false;
        }
        table.rowCount();  // a damaged file can also fail only here
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wardcore: local shift table: %s\n", e.what());
        ShowPrompt(LangTexts.MsgStr4, LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
        table.close();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            ::unlink((file + suffix).c_str());
        if (!table.open(startup_.AppDataPath)) {
            EndStartupError(LangTexts.MsgStr4);
            return false;
        }
    }
    return true;
}

bool TMainForm::OpenJournalDatabase() {
    auto& s = Settings;
    auto& mysql = journal_.MySqlConnection;
    // Missing settings and a failed connection use the plain message display.
    auto plain = [this](const std::string& text) {
        ShowPrompt(text, kApplicationTitle, PromptIcon::None, kButtonsOk);
        startup_.Ended = true;
        delete ReadForm;
        ReadForm = nullptr;
    };
    const std::string* missing[] = {nullptr, &LangTexts.InfoStr34, &LangTexts.InfoStr35, &LangTexts.InfoStr36,
                                    &LangTexts.InfoStr37};
    if (int m = kavox::startup::FirstMissingDbSetting(s.MySqlDbName, s.MySqlHost, s.MySqlLogin, s.MySqlPassword)) {
        // A password that is there but cannot be read is not a missing one.
        plain(m != 4 || !s.MySqlPasswordUnreadable ? *missing[m]
              : s.MySqlPasswordOtherKey         ? kavox::startup::kOtherKeyPasswordText
                                                : kavox::startup::kUnreadablePasswordText);
        return false;
    }
    db::MySqlParams params;
    params.host = s.MySqlHost;
    params.port = static_cast<unsigned>(s.MySqlPort);
    params.user = s.MySqlLogin;
    params.password = s.MySqlPassword;
    params.database = s.MySqlDbName;
    const unsigned err = mysql.connect(params);
    if (err != 0 && err != db::kMySqlAlreadyConnected) {
        s.MySqlUse = -1;
        journal_.RecorderSettings.MySqlUse = -1;
        plain(kavox::startup::ConnectFailureText(LangTexts.InfoStr2, LangTexts.InfoStr3, err, LangTexts.InfoStr4,
                                                    mysql.errorText()));
        return false;
    }
    const auto query = kavox::startup::StructureQuery(s.MySqlDbName);
    db::MySqlResult result;
    if (!query || !mysql.query(*query, result))
        throw std::runtime_error("events structure query failed: " + mysql.errorText());
    if (!kavox::startup::EventsStructureMatches(result.fields)) {
        EndStartupError(kavox::startup::kStructureErrorText);
        return false;
    }
    if (!journal_.Recorder->initNextEventNum())
        throw std::runtime_error("events row number query failed: " + mysql.errorText());
    return true;
}

void TMainForm::StartServers() {
    auto& s = Settings;
    if (!s.LomarMtvUse && !s.IntegrationUse) return;
    try {
        if (s.LomarMtvUse) {
            Server2 = new integration::VideoLinkServer(this);
            Server2->setKeepAliveInterval(s.LomarMtvKeepAlive);
            Server2->setTreeKinds(s.HasLomarMtvCams, s.HasLomarQueues, s.HasUlmenCamGroups);
            if (!Server2->listen(static_cast<uint16_t>(s.LomarMtvPort)))
                throw std::runtime_error("video-link port " + std::to_string(s.LomarMtvPort) +
                                         " cannot be used: " + Server2->listenError());
            KeepAliveTimer->start();
        }
        if (s.IntegrationUse) {
            iServer = new integration::IntegrationServer(this);
            iServer->setKeepAliveInterval(s.IntegrationKeepAlive);
            // The requests' console handlers join with the console.
            InstallIntegrationHandlers();
            if (!iServer->listen(static_cast<uint16_t>(s.IntegrationPort)))
                throw std::runtime_error("integration port " + std::to_string(s.IntegrationPort) +
                                         " cannot be used: " + iServer->listenError());
            KeepAliveTimer->start();
        }
    } catch (const std::exception& e) {
        // A server made active before the failure stays active.
        std::fprintf(stderr, "wardcore: %s\n", e.what());
        s.LomarMtvUse = false;
        s.IntegrationUse = false;
        ShowPrompt(LangTexts.MsgStr5, LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
    }
    journal_.RecorderSettings.LomarMtvUse = s.LomarMtvUse;
    journal_.RecorderSettings.IntegrationUse = s.IntegrationUse;
}

void TMainForm::RecordServerEvent(int code, std::optional<double> at) {
    if (!journal_.Recorder || !journal_.Table1.isOpen()) return;
    kavox::journal::EventArgs a;
    a.code = code;
    a.name = LangTexts.SetSobStr02;
    a.opFn = startup_.OperatorFn;
    a.opN1 = startup_.OperatorN1;
    a.opN2 = startup_.OperatorN2;
    if (at)
        journal_.Recorder->AddEventAt(a, *at);
    else
        journal_.Recorder->AddEvent(a);
}

void TMainForm::StartEvents() {
    const std::string folder = ProgramFolder(), name = ProgramName();
    const auto readings = lifefiles::ReadAliveFilesAtStart(folder, name);
    if (const auto t = lifefiles::AbnormalEndTime(readings, CurrentLocalDateTime())) RecordServerEvent(kavox::EventCode::AbnormalEnd, *t);
    startup_.AliveFileToggle = false;
    ILivedTimer->start();
}

void TMainForm::ApplyLayout(bool layoutFileExists) {
    const auto place = lifefiles::PlaceWindow(startup_.Layout, layoutFileExists);
    if (place.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        ui::PlaceWindowFrame(this, {place.left, place.top, place.width, place.height});  // the frame's bounds
    }
    // The wait window stands at the centre of the window as it will open.
    if (ReadForm) ReadForm->CentreOnOwner();
}

bool TMainForm::StartPhaseTwo() {
    if (!OpenShiftTableStep()) return false;
    // Whether the table held rows before this start's events: a fresh table gets a new-shift
    // event right after the start event.
    const bool tableWasEmpty = journal_.Table1.rowCount() == 0;

    auto& rs = journal_.RecorderSettings;
    rs.MySqlUse = Settings.MySqlUse;
    rs.MySqlDbName = Settings.MySqlDbName;
    rs.LomarMtvUse = Settings.LomarMtvUse;
    rs.HasLomarMtvCams = Settings.HasLomarMtvCams;
    rs.HasLomarQueues = Settings.HasLomarQueues;
    rs.IntegrationUse = Settings.IntegrationUse;
    rs.PindarUse = Settings.PindarUse;
    rs.ReasonRequired = Settings.ReasonRequired;
    rs.MeasureRequired = Settings.MeasureRequired;
    journal_.JournalTexts = journalTextsFrom(LangTexts);
    journal_.Lookup = std::make_unique<kavox::journal::TablesLookup>(
        *Tables, [this](int id) { return id >= 0 && id < static_cast<int>(Tree.nodes.size()) ? Tree.depth(id) : 0; },
        [this] { return static_cast<int>(Tree.nodes.size()); });
    journal_.Outputs = std::make_unique<MainFormOutputs>(this, iServer, Server2);
    journal_.Recorder =
        std::make_unique<kavox::journal::Recorder>(journal_.Table1, &journal_.MySqlConnection, journal_.JournalTexts,
                                                   rs, *journal_.Lookup, *journal_.Outputs, journal_.PindarQueue);
    auto& dbTexts = journal_.Recorder->dbTexts;
    dbTexts.InfoStr6 = LangTexts.InfoStr6;
    dbTexts.InfoStr3 = LangTexts.InfoStr3;
    dbTexts.InfoStr4 = LangTexts.InfoStr4;
    dbTexts.caption = kApplicationTitle;
    journal_.Recorder->NextEventNum = 0;

    if (Settings.MySqlUse == 1 && !OpenJournalDatabase()) return false;

    // The video-matrix queue and the video-link camera slots start empty in their servers.
    StartServers();
    BuildJournalView();
    StartEvents();
    RecordServerEvent(kavox::EventCode::ServerStarted);
    startup_.StartEventsRecorded = true;
    if (tableWasEmpty) RecordServerEvent(kavox::EventCode::NewShift);

    const std::string layoutPath = ProgramFolder() + lifefiles::kLayoutFileName;
    const bool layoutExists = fileExists(layoutPath);
    startup_.Layout = lifefiles::LoadWindowLayout(layoutPath);
    ApplyLayout(layoutExists);
    ApplyJournalLayout();

    std::string error;
    const auto opened = areas::openServerAreas(Areas, Settings.PlanPath, &error);
    if (opened != areas::AreaOpenResult::Opened) {
        std::fprintf(stderr, "wardcore: %s\n", error.c_str());
        if (opened == areas::AreaOpenResult::OprosFailed) journal_.Table1.close();
        EndStartupError(LangTexts.MsgStr6);
        return false;
    }
    return true;
}

// ---- third phase: ports, plan program, timers, caption ---------------------------------------

bool TMainForm::OpenSerialPorts() {
    auto& s = Settings;
    auto& kavo = *Tables->KavoSys;
    const bool base = startup_.Edition == 0;

    // Kavo lines (base edition).
    for (int i = 0; base && i < kavox::tables::kKavoLines; ++i) {
        if (s.KavoPortNum[i] == 0) continue;
        auto& port = ports_.KavoCom[i];
        // After each failed round the line's devices show the loss of link, recorded by the state
        // engine.
        const auto result = kavox::startup::OpenKavoPort(port, s.KavoPortNum[i], s.KavoPortSpeed[i],
                                                            startup_.AutoStart != 0, LangTexts.WarningMsg, [&] {
                                                                for (int d = 0; d < kavox::tables::kKavoAddresses; ++d) {
                                                                    auto& dev = kavo.Dev[i][d];
                                                                    if (!dev.Present) continue;
                                                                    for (int e = 0; e < kavox::tables::kKavoElements; ++e)
                                                                        if (dev.ElemPresent[e])
                                                                            dev.State[e] = kStateNoLink;
                                                                    if (LinePoll) LinePoll->ProcessDeviceStateCleared(1, d, i);
                                                                }
                                                            });
        if (result == kavox::startup::KavoPortResult::Abort) {
            if (ReadForm) ReadForm->hide();
            journal_.Table1.close();
            if (Areas.OprosMap) areas::setServerDown(*Areas.OprosMap);
            startup_.Ended = true;
            delete ReadForm;
            ReadForm = nullptr;
            return false;
        }
        if (result == kavox::startup::KavoPortResult::Skipped) {
            s.KavoPortNum[i] = 0;
            continue;
        }
        // Processing units (kinds 26, 29): set-up frame until acknowledged, five tries.
        for (int d = 0; d < static_cast<int>(kavo.Dev[i].size()); ++d) {
            auto& dev = kavo.Dev[i][d];
            // A block device's kind is its object type.
            if (!dev.Present || (dev.Kind != kavox::ObjectType::BodBrisa && dev.Kind != kavox::ObjectType::BodOmbra)) continue;
            const int kind = dev.Kind == kavox::ObjectType::BodBrisa ? 0 : 1;
            const std::size_t maskBytes = kind == 0 ? kBrisaUnitMaskBytes : kavox::tables::kUnitMaskBytes;
            if (kavox::startup::SetUpProcessingUnit(
                    port, static_cast<uint8_t>(d + 1), kind, std::span<const uint8_t>(dev.DevText.data(), maskBytes),
                    static_cast<uint8_t>(dev.Sec2FirstUnit), static_cast<uint8_t>(dev.Sec4FirstUnit)))
                continue;
            // Not polled this run; the state engine records the loss of link.
            dev.State[0] = kStateNoLink;
            if (LinePoll) LinePoll->ProcessDeviceStateCleared(0, d, i);
            dev.Present = false;
            ShowPrompt(kavox::startup::ProcessingUnitLostText(kind, s.KavoPortNum[i]), "Ошибка", PromptIcon::Error,
                       kButtonsOk);
        }
    }

    // Block-line ports. The first remote-test frame of version 1, the command gauge and the
    // remote-test menu items join with the block lines.
    auto failBox = [this](const std::string& text, const std::string& caption) {
        ShowPrompt(text, caption, PromptIcon::Error, kButtonsOk);
    };
    if (s.UlmenVersion == 1) {
        if (s.UlmenMPortNum[0] != 0 && s.UlmenObjCount > 0) {
            if (kavox::startup::OpenWithRetries(ports_.UlmenCom, s.UlmenMPortNum[0], s.UlmenPortSpeed,
                                                   kavox::startup::kPortOpenTries,
                                                   kavox::startup::kPortOpenRetryMs)) {
                // Every present channel's next automatic remote test is 4 hours away; the first
                // remote-test frame names the present blocks.
                auto& darvo = *Tables->DarvoSys;
                const double now = CurrentLocalDateTime();
                for (auto& k : darvo.Kanal)
                    if (k.Present) k.NextDk = now + kFirstAutoDkDays;
                const auto frame = kavox::startup::FirstRemoteTestFrame(darvo);
                ports_.UlmenCom.SendNineBytes(frame);
            } else {
                ports_.UlmenCom.Close();
                failBox(LangTexts.MsgStr8, LangTexts.ErrorMsg);
                s.UlmenMPortNum[0] = 0;
            }
        }
        // The channel items only when the line is polled: with its port closed they would do
        // nothing.
        std::array<bool, 4> channels{};
        if (s.UlmenMPortNum[0] != 0 && s.UlmenObjCount > 0) channels = PresentUlmenChannels();
        EnableUlmenMenu(channels, true);
    } else if (s.UlmenVersion == 2) {
        for (int c = 0; c < 4; ++c) {
            if (s.UlmenMPortNum[c] == 0 || s.UlmenMObjCount[c] <= 0) continue;
            if (!kavox::startup::OpenWithRetries(ports_.UlmenMCom[c], s.UlmenMPortNum[c], s.UlmenMPortSpeed,
                                                    kavox::startup::kPortOpenTries,
                                                    kavox::startup::kPortOpenRetryMs)) {
                ports_.UlmenMCom[c].Close();
                failBox(LangTexts.MsgStr8, LangTexts.ErrorMsg);
                s.UlmenMPortNum[c] = 0;
            }
        }
        std::array<bool, 4> withPort{};
        for (std::size_t c = 0; c < withPort.size(); ++c)
            withPort[c] = s.UlmenMPortNum[c] != 0;
        EnableUlmenMenu(withPort, false);
    } else if (s.UlmenVersion != 3) {
        s.UlmenMPortNum.fill(0);
    }

    // Video matrix, TV-output unit, relay modules: three tries 500 ms apart, reported and skipped.
    auto openAux = [&](kavox::serial::CSerial& port, int& number, int baud, bool wanted, const std::string& text,
                       const std::string& caption) {
        if (!wanted) {
            number = 0;
            return false;
        }
        if (kavox::startup::OpenWithRetries(port, number, baud, kavox::startup::kPortOpenTries,
                                               kavox::startup::kPortOpenRetryMs))
            return true;
        port.Close();
        if (!startup_.AutoStart) failBox(text, caption);
        number = 0;
        return false;
    };
    openAux(ports_.LomarCom, s.LomarPortNum, s.LomarPortSpeed,
            s.LomarPortNum != 0 && s.LomarObjCount >= 1 && startup_.Edition <= 1, LangTexts.MsgStr9,
            LangTexts.ErrorMsg);
    VoskelTimer->stop();
    if (openAux(ports_.VoskelCom, s.VoskelPortNum, s.VoskelPortSpeed,
                s.VoskelPortNum != 0 && s.VoskelObjCount >= 1 && base,
                "Ошибка открытия COM-порта, к которому подключена подсистема Voskel. Управление ТВ-камерами "
                "производится не будет!",
                "Ошибка"))
        VoskelTimer->setInterval(s.VoskelInterval);
    Adam4068Timer->stop();
    Adam4068Timer->setInterval(s.AdamInterval);
    if (openAux(ports_.AdamCom, s.AdamPortNum, s.AdamPortSpeed, s.AdamPortNum != 0 && s.AdamObjCount >= 1 && base,
                "Ошибка открытия COM-порта, к которому подключена подсистема АДАМ-4068. Управление ИУ производится не "
                "будет!",
                "Ошибка"))
        Adam4068Timer->start();

    // Display boards: one try; the failure is shown also with AutoStart.
    if (s.TabloPortNum > 0) {
        if (ports_.TabloCom.Open(s.TabloPortNum, s.TabloPortSpeed)) {
            TabloTimer->start();
        } else {
            ports_.TabloCom.Close();
            s.TabloPortNum = 0;
            Tables->TabloSys->Present = false;
            TabloTimer->stop();
            failBox(
                "Ошибка открытия COM-порта, к которому подключена подсистема инф.табло. Управление инф. табло "
                "производится не будет!",
                "Ошибка");
        }
    }
    return true;
}

void TMainForm::StartPlanProgram() {
    const std::string folder = ProgramFolder();
    const char* program = Settings.PlanType == 0 ? "wardmap" : Settings.PlanType == 1 ? "wardview" : nullptr;
    if (!program) return;
    std::string error;
    if (GetProcessLauncher().startDetached(folder + program, {}, folder, &error) < 0)
        std::fprintf(stderr, "wardcore: %s not started: %s\n", program, error.c_str());
    if (Settings.PlanType == 1) Delay(kWardviewStartMs);
}

void TMainForm::SetUpBridge() {
    auto& s = Settings;
    SetMenuItemShown("SetupItem", false);
    SetMenuItemShown("DkKavoItem", false);
    startup_.BridgeDevice = -1;
    auto& calls = kavox::startup::LibraryBridgeCalls();
    const int device = kavox::startup::FindBridge(calls, s.BridgeSerNum);
    if (device < 0) {
        ShowPrompt(LangTexts.MsgStr11 + " " + s.BridgeSerNum, LangTexts.MsgStr21, PromptIcon::Error, kButtonsOk);
        return;  // the block lines are not polled
    }
    startup_.BridgeDevice = device;
    for (const char* name : {"SetupItem", "N26", "DkKavoItem"})
        SetMenuItemShown(name, false);
    if (auto* menu = menuBar()->findChild<QMenu*>("DarvoDkItem")) menu->setTitle(QStringLiteral("Lomar-М-Ulmen"));
    if (const int r = kavox::startup::SetUpBridge(calls, device, s.BridgeSpeed, s.BridgeTimeout)) {
        // No bridge timer: the channels are not polled, so their items stay disabled.
        ShowPrompt(kavox::startup::BridgeResultText(r), LangTexts.ErrorMsg, PromptIcon::Error, kButtonsOk);
        return;
    }
    EnableUlmenMenu(PresentUlmenChannels(), false);
    StatusPanels[3]->setText(
        QString::fromStdString(kavox::startup::BridgeStatusText(s.BridgeSerNum, s.BridgeSpeed, s.BridgeTimeout)));
    int present = 0;
    for (const auto& k : Tables->DarvoSys->Kanal)
        present += k.Present ? 1 : 0;
    startup_.UlmenGaugeMax = kavox::startup::BridgeGaugeMax(s.BridgeTimeout, present);
    CreateBridgeLine();  // the four bridge poll timers, one per present channel
}

void TMainForm::StartTimers() {
    // Every poll timer started here counts in PollTimerCount: the Kavo lines' (base edition), the
    // version-1 line's and the enabled version-2 ports'. The bridge timers do not count.
    StartKavoPollTimers();
    OprosDarvoTimer->stop();
    if (Settings.UlmenVersion == 1 && Settings.UlmenMPortNum[0] > 0) {
        OprosDarvoTimer->start();
        ++startup_.PollTimerCount;
    }
    if (Settings.UlmenVersion == 2)
        for (const QTimer* t : UlmenMTimers)
            if (t->isActive()) ++startup_.PollTimerCount;
    if (LinePoll) LinePoll->PollTimerCount = startup_.PollTimerCount;
    if (Settings.UlmenVersion == 3) SetUpBridge();
    for (QTimer* t : {TvTimer, VoskelTimer, DarvoCamTimer, SoundTimer, CfgTimer})
        t->start();
}

bool TMainForm::AskOperatorLogin() {
    const auto items = kavox::startup::LoginItems(*OperatorList);
    const kavox::startup::LoginTexts texts{LangTexts.OperatorsDlgCaption, LangTexts.OperatorsDlgLabel1Caption,
                                              LangTexts.OperatorsDlgLabel2Caption};
    const auto choice = kavox::startup::GetOperatorLogin().ask(items, texts);
    std::string key;
    LoadScrambleKey(ProgramFolder(), key);  // no key: no stored password can match
    kavox::startup::LoggedOperator op{startup_.OperatorFn, startup_.OperatorN1, startup_.OperatorN2};
    kavox::startup::CheckLogin(*OperatorList, choice, key, op);
    startup_.OperatorFn = op.fn;
    startup_.OperatorN1 = op.n1;
    startup_.OperatorN2 = op.n2;
    return !startup_.OperatorFn.empty();
}

void TMainForm::ShowOperatorName() {
    if (!OperatorList || !OperatorList->Enabled) return;
    std::string text = LangTexts.MsgStr23 + ": " + startup_.OperatorFn;
    if (startup_.OperatorN1 != operators::kNullText) text += " " + startup_.OperatorN1;
    if (startup_.OperatorN2 != operators::kNullText) text += " " + startup_.OperatorN2;
    StaticText29->setText(QString::fromStdString(text));
}

void TMainForm::FinishCaption() {
    delete ReadForm;
    ReadForm = nullptr;
    StatusPanels[0]->setVisible(Settings.MySqlUse != 0);
    StatusPanels[1]->setVisible(Settings.LomarMtvUse);
    StatusPanels[2]->setVisible(Settings.IntegrationUse);
    ShowOperatorName();
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + QString::fromStdString(startup_.VersionText));
    if (journal_.Recorder) journal_.Recorder->flushAndCount();
}

void TMainForm::InitStatusBar() {
    auto& s = Settings;
    for (std::size_t i = 0; i < StatusPanels.size(); ++i)
        StatusPanels[i]->setMinimumWidth(lifefiles::kStatusPanelWidthsPx[i]);
    const std::string host = QHostInfo::localHostName().toStdString();  // Server2Address, IServerAddress
    StatusPanels[0]->setText(QString::fromStdString(lifefiles::MySqlStatusText(s.MySqlUse, s.MySqlHost, s.MySqlPort)));
    StatusPanels[1]->setText(QString::fromStdString(
        lifefiles::ServerStatusText(lifefiles::kVideoLinkPrefix, s.LomarMtvUse, Server2 && Server2->isListening(), host,
                                    s.LomarMtvPort, Server2 ? Server2->connectionCount() : 0)));
    StatusPanels[2]->setText(QString::fromStdString(
        lifefiles::ServerStatusText(lifefiles::kIntegrationPrefix, s.IntegrationUse, iServer && iServer->isListening(),
                                    host, s.IntegrationPort, iServer ? iServer->connectionCount() : 0)));
    // The Ulmen edition has no Kavo lines: their remote tests and settings go, and the
    // diagnostics too below block-line version 2.
    const auto hidden = lifefiles::MenuItemsToHide(startup_.Edition, s.UlmenVersion);
    if (hidden.kavoItems)
        for (const char* name : {"DkKavoItem", "N16", "N26", "SetupItem"})
            SetMenuItemShown(name, false, true);
    if (hidden.diagItem) SetMenuItemShown("DiagItem", false, true);
}

void TMainForm::SetMenuItemShown(const char* name, bool shown, bool disable) {
    QAction* action = findChild<QAction*>(name);
    if (!action)
        if (auto* menu = findChild<QMenu*>(name)) action = menu->menuAction();
    if (!action) return;
    action->setVisible(shown);
    if (disable) action->setEnabled(false);
}

bool TMainForm::StartPhaseThree() {
    CreateLinePoll();
    if (!OpenSerialPorts()) return false;
    CreateAuxDevices();
    CreateBlockLine();
    CreateBlockLine2();
    InitStatusBar();
    StartPlanProgram();
    StartTimers();
    CheckLangControls();
    FinishCaption();
    if (UdpLines) UdpLines->ResumeThreads();  // last: the UDP lines start polling
    return true;
}

}  // namespace kavox::server
