// TMainForm: the Ulmen block line of version 1. The timers and menu items forward to the
// widget-free logic of server/blocks; this file connects it to the tree, the state image, the
// journal and the video link.
#include "server/ui/mainform.h"

#include "server/ui/blockformhost.h"
#include "server/console/devicewrites.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace kavox::server {

// Builds the left pane's time-mark and progress boxes and the Ulmen menu, creates the version 1
// block line and connects its timers. CreateBlockLine hands the line the device tables, COM port,
// tree, event recorder and this host; after that the timer handlers mostly forward to it. The
// handlers share one condition, whether Ulmen1 exists: without it, poll and camera ticks do
// nothing, while the channel-by-channel remote test turns to the bridge. BuildCommandBoxes has to
// run before the gauge and time-mark methods, which use its widgets without checking them.
class BlockLineHost : public FormBlockHost<kavox::blocks::Ulmen1Host> {
public:
    using FormBlockHost::FormBlockHost;
};

namespace {

// Each mark takes an hour list and a minute list, so MarkCombos holds the marks in entries 0 to 7
// and the tolerance pair in 8 and 9.
constexpr int kMarks = 4;

}  // namespace

void TMainForm::BuildCommandBoxes() {
    // The tree and the two boxes share the splitter's left pane.
    auto* left = new QWidget(MainSplit);
    left->setObjectName("TreePanel");
    TreePanel = left;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    MainSplit->insertWidget(0, left);
    auto* treeBox = new QGroupBox(QStringLiteral("Дерево объектов"), left);
    treeBox->setObjectName("GroupBox1");
    auto* treeColumn = new QVBoxLayout(treeBox);
    treeColumn->setContentsMargins(2, 2, 2, 2);
    // Adding the tree to this layout also makes the group box its parent, which takes it out of
    // its former place.
    treeColumn->addWidget(ObjTree);
    // Stretch 1 gives the tree the spare height. The tree box has to be the first entry of this
    // column, because BuildConsole later inserts the title label at index 1, right under it.
    column->addWidget(treeBox, 1);

    GroupBox9 = new QGroupBox(QStringLiteral("Временные параметры"), left);
    GroupBox9->setObjectName("GroupBox9");
    auto* grid = new QGridLayout(GroupBox9);
    // Makes one list whose index is the stored value. With "нет" in front, index 0 means no hour
    // and hour 8 sits at index 9; without it, the index is the number itself.
    auto list = [this](int number, int first, int last, bool twoDigits, bool none) {
        auto* box = new QComboBox(GroupBox9);
        box->setObjectName(QStringLiteral("ComboBox%1").arg(number));
        if (none) box->addItem(QStringLiteral("нет"));
        for (int v = first; v <= last; ++v)
            box->addItem(twoDigits ? QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')) : QString::number(v));
        return box;
    };
    // Marks 1..4: hour lists ComboBox8, 10, 12, 16 and minute lists ComboBox9, 11, 13, 17.
    const std::array<int, kMarks> hourBoxes{8, 10, 12, 16};
    // Mark m fills entries 2m and 2m + 1: for m = 2 the hour list is ComboBox12 in entry 4 and the
    // minute list ComboBox13 in entry 5.
    for (int m = 0; m < kMarks; ++m) {
        MarkCombos[static_cast<std::size_t>(2 * m)] = list(hourBoxes[static_cast<std::size_t>(m)], 0, 23, false, true);
        MarkCombos[static_cast<std::size_t>(2 * m + 1)] =
            list(hourBoxes[static_cast<std::size_t>(m)] + 1, 0, 59, true, false);
        grid->addWidget(new QLabel(QStringLiteral("Метка %1").arg(m + 1), GroupBox9), m, 0);
    }
    // The tolerance lists have no "нет" entry, so their indices are plain hours and minutes.
    MarkCombos[8] = list(14, 0, 23, false, false);
    MarkCombos[9] = list(15, 0, 59, true, false);
    grid->addWidget(new QLabel(QStringLiteral("Допуск"), GroupBox9), kMarks, 0);
    // The last row is the tolerance: row 4 gives entries 8 and 9, so the same loop places all five
    // pairs.
    for (int row = 0; row <= kMarks; ++row) {
        grid->addWidget(MarkCombos[static_cast<std::size_t>(2 * row)], row, 1);
        grid->addWidget(new QLabel(QStringLiteral("ч"), GroupBox9), row, 2);
        grid->addWidget(MarkCombos[static_cast<std::size_t>(2 * row + 1)], row, 3);
        grid->addWidget(new QLabel(QStringLiteral("мин"), GroupBox9), row, 4);
    }
    Button1 = new QPushButton(QStringLiteral("Сохранить"), GroupBox9);
    Button1->setObjectName("Button1");
    grid->addWidget(Button1, kMarks + 1, 0, 1, 5);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    GroupBox9->hide();
    column->addWidget(GroupBox9);

    GroupBox5 = new QGroupBox(QStringLiteral("Выполнение команды УЗ \"Quarn\""), left);
    GroupBox5->setObjectName("GroupBox5");
    auto* gaugeRow = new QVBoxLayout(GroupBox5);
    CGauge1 = new QProgressBar(GroupBox5);
    CGauge1->setObjectName("CGauge1");
    // Only a starting range: CreateBlockLine sets it again, and a command may bring its own
    // maximum through SetGaugeMaximum.
    CGauge1->setRange(0, StartGaugeMaximum());
    CGauge1->setValue(0);
    gaugeRow->addWidget(CGauge1);
    GroupBox5->hide();
    column->addWidget(GroupBox5);
}

// A negative maximum becomes 0. Qt then shows a busy indicator instead of a share of the work.
void TMainForm::SetGaugeMaximum(int maximum) {
    CGauge1->setRange(0, std::max(0, maximum));
}

// Every version other than 1, version 3 included, gets the version 2 tick count.
int TMainForm::StartGaugeMaximum() const {
    return Settings.UlmenVersion == 1 ? console::kBarrierTicksV1 : console::kBarrierTicksV2;
}

int TMainForm::GaugeMaximum() const {
    return CGauge1->maximum();
}

// QProgressBar ignores a value outside its range and would stay at the old position, so the value
// is clamped first: with a maximum of 10, a progress of 12 shows as 10.
void TMainForm::SetGaugeProgress(int progress) {
    CGauge1->setValue(std::clamp(progress, 0, CGauge1->maximum()));
}

void TMainForm::SetGaugeCaption(const std::string& caption) {
    GroupBox5->setTitle(QString::fromStdString(caption));
}

// The progress is clamped to the maximum in force, so a new maximum has to be set before this
// call, as FormCommandHost::startGauge does.
void TMainForm::ShowCommandGauge(int progress) {
    SetGaugeProgress(progress);
    GroupBox5->show();
}

void TMainForm::HideCommandGauge() {
    GroupBox5->hide();
}

// Fills the lists from the node's stored indices and remembers the node in MarkEditNode, which is
// where Button1Click saves. An index outside the tree changes nothing.
void TMainForm::ShowMarkEdit(int node) {
    if (node < 0 || node >= static_cast<int>(Tree.nodes.size())) return;
    MarkEditNode = node;
    const auto& o = Tree.nodes[static_cast<std::size_t>(node)].obj;
    // A stored value outside its list leaves the list without a choice.
    auto set = [](QComboBox* box, int index) { box->setCurrentIndex(index < box->count() ? index : -1); };
    // MarkTime alternates hour and minute in the same order as MarkCombos, so value k belongs to
    // list k.
    for (std::size_t k = 0; k < o.MarkTime.size(); ++k)
        set(MarkCombos[k], o.MarkTime[k]);
    set(MarkCombos[8], o.MarkTolerance[0]);
    set(MarkCombos[9], o.MarkTolerance[1]);
    GroupBox9->show();
}

// Works as a switch: an open box is closed without saving, a closed one is filled for the selected
// node and opened.
void TMainForm::Metka_pdiClick() {
    if (GroupBox9->isVisible())
        GroupBox9->hide();
    else
        ShowMarkEdit(Tree.selected);
}

// Saves to the object the lists were filled from. List indices are passed on unconverted, so hour
// 8 goes out as 9 for a mark but as 8 for the tolerance.
void TMainForm::Button1Click() {
    if (!Tables || MarkEditNode < 0 || MarkEditNode >= static_cast<int>(Tree.nodes.size())) return;
    const auto& o = Tree.nodes[static_cast<std::size_t>(MarkEditNode)].obj;
    // A list without a choice keeps the stored value.
    auto value = [](const QComboBox* box, int stored) { return box->currentIndex() >= 0 ? box->currentIndex() : stored; };
    std::array<int32_t, 8> marks{};
    for (std::size_t k = 0; k < marks.size(); ++k)
        marks[k] = value(MarkCombos[k], o.MarkTime[k]);
    const std::array<int32_t, 2> tolerance{value(MarkCombos[8], o.MarkTolerance[0]),
                                           value(MarkCombos[9], o.MarkTolerance[1])};
    kavox::blocks::SaveMarkEdit(Tree, *Tables->DarvoSys, MarkEditNode, marks, tolerance);
}

// The old line is destroyed before the checks, so settings that do not describe a version 1 line
// with a port and objects leave Ulmen1 empty and its ticks idle.
void TMainForm::CreateBlockLine() {
    Ulmen1.reset();
    const auto& s = Settings;
    // Set ahead of the checks so that the gauge gets its range even when no version 1 line is
    // created.
    SetGaugeMaximum(StartGaugeMaximum());
    if (!Tables || !journal_.Recorder || s.UlmenVersion != 1 || s.UlmenMPortNum[0] == 0 || s.UlmenObjCount <= 0) return;
    // The form owns the event recorder and the host, and both must exist before the line is
    // constructed from them.
    BlockEvents = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    BlockHost = std::make_unique<BlockLineHost>(*this);
    kavox::blocks::Ulmen1Settings settings;
    settings.autoDk = s.UlmenAutoDkUse;
    settings.fixNewWarning = s.UlmenFixNewWarning;
    settings.hasCamGroups = s.HasUlmenCamGroups;
    settings.linkName = LangTexts.SetSobStr03;
    settings.channelWord = LangTexts.SetSobStr04;
    settings.opFn = startup_.OperatorFn;
    settings.opN1 = startup_.OperatorN1;
    settings.opN2 = startup_.OperatorN2;
    Ulmen1 = std::make_unique<kavox::blocks::Ulmen1Line>(*Tables->DarvoSys, ports_.UlmenCom, Tree, *BlockEvents,
                                                         *BlockHost, std::move(settings));
    // Blocks named here are only reported on stderr; the line has already been created and stays
    // in use.
    for (const std::string& w : kavox::blocks::BlocksBeyondFrame(*Tables->DarvoSys))
        std::fprintf(stderr, "wardcore: %s\n", w.c_str());
    // This only connects the ticks. DarvoDkTimer, for one, starts in StartUlmen1ChannelRun when a
    // run is accepted.
    connect(OprosDarvoTimer, &QTimer::timeout, this, [this] { OprosDarvoTimerTimer(); });
    connect(DarvoDkTimer, &QTimer::timeout, this, [this] { DarvoDkTimerTimer(); });
    connect(DarvoCamTimer, &QTimer::timeout, this, [this] { DarvoCamTimerTimer(); });
}

void TMainForm::BuildUlmenMenu() {
    // Menu "Ulmen": the remote test of all channels or of one. The items stay disabled until
    // start-up enables them by the block line's version and what it found.
    auto* menu = menuBar()->addMenu(QStringLiteral("Ulmen"));
    // EnableUlmenMenu finds the menu and its items by these object names, so a name changed here
    // has to change there too.
    menu->setObjectName("DarvoDkItem");
    menu->menuAction()->setStatusTip(QStringLiteral("Выполнить команду ДК для подсистемы Ulmen"));
    menu->setToolTipsVisible(true);
    auto* all = menu->addAction(QStringLiteral("Все каналы"));
    all->setObjectName("DarvoDkKanalsItem");
    all->setEnabled(false);
    connect(all, &QAction::triggered, this, [this] { DarvoDkKanalsItemClick(); });
    for (int c = 0; c < kavox::tables::kUlmenChannels; ++c) {
        auto* item = menu->addAction(QStringLiteral("Канал %1").arg(c + 1));
        item->setObjectName(QStringLiteral("DarvoDkKan%1Item").arg(c + 1));
        item->setEnabled(false);
        // The channel is captured by value because the loop variable is gone when the item is
        // clicked. It counts from zero: "Канал 1" passes 0.
        connect(item, &QAction::triggered, this, [this, c] { DarvoDkKanItemClick(c); });
    }
}

// The item for all channels needs every channel: {true, true, false, true} enables three channel
// items and disables it. With allChannels false that item keeps its state.
void TMainForm::EnableUlmenMenu(const std::array<bool, 4>& channels, bool allChannels) {
    auto* menu = menuBar()->findChild<QMenu*>("DarvoDkItem");
    if (!menu) return;
    bool allEnabled = true;
    for (int c = 0; c < kavox::tables::kUlmenChannels; ++c) {
        if (auto* item = menu->findChild<QAction*>(QStringLiteral("DarvoDkKan%1Item").arg(c + 1)))
            item->setEnabled(channels[static_cast<std::size_t>(c)]);
        allEnabled = allEnabled && channels[static_cast<std::size_t>(c)];
    }
    if (allChannels)
        if (auto* all = menu->findChild<QAction*>("DarvoDkKanalsItem")) all->setEnabled(allEnabled);
}

// Indexed by zero-based channel, the form EnableUlmenMenu takes. Without device tables every
// channel counts as absent.
std::array<bool, 4> TMainForm::PresentUlmenChannels() const {
    std::array<bool, 4> present{};
    if (!Tables) return present;
    for (std::size_t c = 0; c < present.size(); ++c)
        present[c] = Tables->DarvoSys->Kanal[c].Present;
    return present;
}

void TMainForm::OprosDarvoTimerTimer() {
    if (!Ulmen1) return;
    Ulmen1->OprosDarvoTimerTimer();
    // Copied after the poll so the journal side holds the name this tick left;
    // FormCommandHost::cameraGroupsOff reads it from there.
    journal_.UlmenCamName = Ulmen1->UlmenCamName;
}

// One tick of a channel-by-channel run. An existing version 1 line takes the tick alone, and the
// bridge is tried only without one. The timer stops when the run reports false, or when the bridge
// or the tables are absent.
void TMainForm::DarvoDkTimerTimer() {
    if (Ulmen1) {
        if (!Ulmen1->DarvoDkTimerTimer()) DarvoDkTimer->stop();
        return;
    }
    // Version 3: each channel's test through the bridge poll, as the menu's "Канал N" starts it.
    if (!Bridge || !Tables ||
        !BridgeDkRun.step(*Tables->DarvoSys, [this](int channel) { DkUlmenChannel(false, channel); }))
        DarvoDkTimer->stop();
}

void TMainForm::DarvoCamTimerTimer() {
    if (Ulmen1) Ulmen1->DarvoCamTimerTimer();
}

void TMainForm::DarvoDkKanItemClick(int channel) {
    DkUlmenChannel(false, channel);
}

void TMainForm::DarvoDkKanalsItemClick() {
    DkAllUlmenChannels(false);
}

void TMainForm::StartUlmen1ChannelRun() {
    // The line that is polled runs it: version 1 with its port open, or version 3 with its bridge
    // set up. Neither: no channel can be tested, and nothing starts.
    if (Ulmen1) {
        // The timer starts only if the line accepts the run. A refusal ends here and does not pass
        // on to the bridge.
        if (Ulmen1->DkAllUlmenChannels()) DarvoDkTimer->start();
    } else if (Bridge && BridgeDkRun.start()) {
        DarvoDkTimer->start();
    }
}

}  // namespace kavox::server
