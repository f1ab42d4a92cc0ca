// TMainForm, operator console: the object tree (pictures, selection, key release, context menu,
// expand and collapse), the plan window's selections through the mailbox timer, the tool-bar
// layout, the mouse wheel and the administrator key gate. What a selection or the menu decides
// comes from server/console; this file applies it to the controls.
#include "common/objecttypes.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/formscale.h"
#include "server/ui/mainform.h"

#include "common/areas/planareas.h"
#include "common/areas/serverareas.h"

#include "common/clock.h"
#include "server/blocks/ulmen1line.h"
#include "server/integration/requestscanner.h"
#include "server/integration/videolink.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <set>

namespace kavox::server {

namespace {

class FormMailboxHost : public areas::MailboxHost {
public:
    FormMailboxHost(TMainForm& form, kavox::tables::DeviceTables* tables) : form_(form), tables_(tables) {}
    void resetDiagnostics() override {
        if (!tables_) return;
        tables_->DiagSnapshot->Address = 0;
        tables_->DiagSnapshot->Line = 1;
        tables_->DiagSnapshot->Reset();
        tables_->BodDiagSnapshot->Address = 0;
        tables_->BodDiagSnapshot->Line = 1;
        tables_->BodDiagSnapshot->Reset();
    }
    void selectObject(const areas::IconAddress& o) override { form_.SelectObject(o.type, o.num1, o.num2, o.num3); }

private:
    TMainForm& form_;
    kavox::tables::DeviceTables* tables_;
};

// The console's event hooks: a key released in the object tree, the tool bar resized, and every
// mouse-wheel turn of the application, which becomes an arrow-key press for the control with the
// keyboard focus (no key release follows, so the tree's key-release selection does not run).
class ConsoleEventHook : public QObject {
public:
    ConsoleEventHook(TMainForm* form, QTreeWidget* tree, QToolBar* bar)
        : QObject(form), form_(form), tree_(tree), bar_(bar) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == tree_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only the release of a key the tree itself took selects again: the release of the
            // key that closed a box (Enter, Escape) reaches the tree without its press, and
            // selecting again there would read a failed sensor's settings and show the box anew.
            // The wheel's arrow presses are our own (not spontaneous) and have no release.
            if (event->type() == QEvent::KeyPress) {
                if (event->spontaneous()) pressed_.insert(key->key());
            } else if (!key->isAutoRepeat() && pressed_.erase(key->key()) > 0)
                form_->ObjTreeKeyUp();
        } else if (watched == bar_ && event->type() == QEvent::Resize) {
            form_->ToolBar1Resize();
        } else if (event->type() == QEvent::Wheel) {
            const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
            if (delta.y() == 0) return false;  // a sideways wheel is no vertical wheel turn
            const Qt::Key key = console::WheelKey(delta.y()) == console::WheelArrow::Down ? Qt::Key_Down : Qt::Key_Up;
            if (QWidget* focus = QApplication::focusWidget()) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(focus, &press);
            }
            return true;
        }
        return false;
    }

private:
    TMainForm* form_;
    QTreeWidget* tree_;
    QToolBar* bar_;
    std::set<int> pressed_;  // keys pressed in the tree and not yet released
};

}  // namespace

// ---- building ------------------------------------------------------------------------------------

void TMainForm::BuildConsole() {
    // The title of the selection right under the tree, above the boxes of the left pane.
    StaticText1 = new QLabel(TreePanel);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setFrameShape(QFrame::Panel);
    StaticText1->setFrameShadow(QFrame::Sunken);
    StaticText1->setFixedHeight(StaticText1->fontMetrics().height() * 3 + 6);  // three lines (type 42)
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setWordWrap(true);
    static_cast<QVBoxLayout*>(TreePanel->layout())->insertWidget(1, StaticText1);

    ObjTree->setIconSize(QSize(kTreePictureSizePx, kTreePictureSizePx));
    PollConsoleView.attach(ObjTree, &Tree);

    // The context menu, rebuilt at every opening. Its command items act through their own
    // handlers, connected where those commands are built.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    using console::MenuItem;
    auto add = [&](MenuItem item, const char* caption) {
        QAction* a = caption ? PopupMenu1->addAction(QString::fromUtf8(caption)) : PopupMenu1->addSeparator();
        a->setObjectName(console::MenuItemName(item));
        PopupItems[static_cast<std::size_t>(item)] = a;
        return a;
    };
    add(MenuItem::N6, "Развернуть дерево объектов");
    add(MenuItem::N21, "Свернуть дерево объектов");
    add(MenuItem::N15, nullptr);
    add(MenuItem::Control_pdi, "Контроль");
    add(MenuItem::N11, nullptr);
    add(MenuItem::OnOff_pdi, "Включить/Выключить");
    add(MenuItem::OnOff2_pdi, "Включить/Выключить");
    add(MenuItem::Off_pdi, "Закрыть");
    add(MenuItem::N8, nullptr);
    add(MenuItem::Dk_pdi, "ДК");
    add(MenuItem::N9, nullptr);
    add(MenuItem::OnOffAll_pdi, "Выключить все");
    add(MenuItem::Pult_pdi, "Работа с пультом");
    add(MenuItem::N24, nullptr);
    add(MenuItem::PultOff_pdi, "Завершение работы с пультом");
    add(MenuItem::Metka_pdi, "Отметка часового");
    add(MenuItem::ConnectBlock_pdi, "Послать исходящий вызов");
    connect(PopupItems[static_cast<std::size_t>(MenuItem::N6)], &QAction::triggered, this, [this] { N6Click(); });
    connect(PopupItems[static_cast<std::size_t>(MenuItem::N21)], &QAction::triggered, this, [this] { N21Click(); });
    connect(PopupItems[static_cast<std::size_t>(MenuItem::Metka_pdi)], &QAction::triggered, this,
            [this] { Metka_pdiClick(); });
    ObjTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ObjTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A menu still up from the last click is closed before its items change.
        if (PopupMenu1->isVisible()) PopupMenu1->hide();
        PopupMenu1Popup();
        // A node whose menu has no item (a group, a type without commands) opens none: a menu
        // of a lone separator has no size, is never mapped, and would hold the pointer so that
        // no later right-click opened a menu.
        if (PopupMenuHasItems()) PopupMenu1->popup(ObjTree->viewport()->mapToGlobal(at));
    });

    auto* bar = findChild<QToolBar*>("ToolBar1");
    if (bar) {
        bar->layout()->setSpacing(0);
        bar->layout()->setContentsMargins(0, 0, 0, 0);
    }
    ConsoleEvents = new ConsoleEventHook(this, ObjTree, bar);
    ObjTree->installEventFilter(ConsoleEvents);
    if (bar) bar->installEventFilter(ConsoleEvents);
    qApp->installEventFilter(ConsoleEvents);

    KeyGate.secretFolder = ProgramFolder();
    BuildCommandMenus();
}

console::ConsoleEnv TMainForm::consoleEnv() const {
    console::ConsoleEnv env;
    env.Edition = startup_.Edition;
    env.UlmenVersion = Settings.UlmenVersion;
    env.LomarPortNum = Settings.LomarPortNum;
    env.VoskelPortNum = Settings.VoskelPortNum;
    env.AdamPortNum = Settings.AdamPortNum;
    env.TabloPortNum = Settings.TabloPortNum;
    env.UdpAddressList = startup_.UdpAddressList;
    return env;
}

// ---- the plan window's selections ----------------------------------------------------------------

void TMainForm::CfgTimerTimer() {
    if (!Areas.CfgMap || !Areas.PlanMap) return;
    FormMailboxHost host(*this, Tables.get());
    areas::cfgTimerTick(*Areas.CfgMap, *Areas.PlanMap, host);
}

bool TMainForm::SelectObject(int type, int num1, int num2, int num3) {
    for (std::size_t i = 0; i < Tree.nodes.size(); ++i) {
        const auto& o = Tree.nodes[i].obj;
        if (Tree.nodes[i].section == 0 || o.Type != type || o.Num1 != num1 || o.Num2 != num2 || o.Num3 != num3)
            continue;
        return SelectNode(static_cast<int>(i));
    }
    return false;
}

// ---- selection -----------------------------------------------------------------------------------

void TMainForm::ObjTreeClick() {
    QTreeWidgetItem* item = ObjTree->currentItem();
    if (!item || !Tables) return;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= static_cast<int>(Tree.nodes.size())) return;
    Tree.selected = i;
    auto& o = Tree.nodes[static_cast<std::size_t>(i)].obj;

    const console::Selection s =
        console::SelectObject(o, consoleEnv(), *Tables, LangTexts, GroupBox9 && !GroupBox9->isHidden());

    // The time-mark boxes of the guard-tour panel, when it is built.
    static const char* const kMarkBoxes[] = {"ComboBox8",  "ComboBox9",  "ComboBox10", "ComboBox11", "ComboBox12",
                                             "ComboBox13", "ComboBox16", "ComboBox17", "ComboBox14", "ComboBox15"};
    for (std::size_t k = 0; k < s.MarkItems.size(); ++k)
        if (auto* box = findChild<QComboBox*>(kMarkBoxes[k]))
            box->setCurrentIndex(s.MarkItems[k] < box->count() ? s.MarkItems[k] : -1);
    MarkEditNode = i;  // "Сохранить" stores the lists for the object they were filled from

    // The diagnostics part of the selection (which view, which device it follows, the snapshots,
    // the view's layout) is the diagnostics view's own; the guard-tour panel follows the object.
    ShowDiagnosticsFor(i);
    if (GroupBox9) GroupBox9->setVisible(s.MarksShown);

    // The gauge keeps the maximum of the command in progress (set at start and by each command).
    if (s.GaugeProgress) CGauge1->setValue(std::clamp(*s.GaugeProgress, CGauge1->minimum(), CGauge1->maximum()));
    GroupBox5->setVisible(s.GaugeProgress.has_value());

    if (Lomar) {
        if (s.LomarCamera) {
            tables::SLomarObj camera;
            camera.Kind = 1;
            camera.Monitor = o.Num1;
            camera.Camera = *s.LomarCamera;
            Lomar->LomarTreeClick(&camera);  // stops the monitor's tour, switches the camera
        }
        if (s.LomarSelMonitor) Lomar->LomarSelMonitor = *s.LomarSelMonitor;
        if (s.LomarSelCamera) Lomar->LomarSelCamera = *s.LomarSelCamera;
    }
    if (s.ClearIconVisible) o.IconVisible = false;

    StaticText1->setText(QString::fromStdString(s.Title));
    if (Areas.CfgMap) areas::writeTreeClick(*Areas.CfgMap, s.IconName, s.IconVisible, s.StatusText);
}

void TMainForm::ObjTreeKeyUp() {
    ObjTreeClick();
}

// ---- the context menu ------------------------------------------------------------------------------

void TMainForm::PopupMenu1Popup() {
    using console::MenuItem;
    const QTreeWidgetItem* item = ObjTree->currentItem();
    const int i = item ? item->data(0, Qt::UserRole).toInt() : -1;
    QAction* separator = PopupItems[static_cast<std::size_t>(MenuItem::N15)];
    console::MenuPlan plan;  // no node: every item hidden
    if (Tables && i >= 0 && i < static_cast<int>(Tree.nodes.size())) {
        const bool first = ObjTree->topLevelItemCount() > 0 && item == ObjTree->topLevelItem(0);
        plan = console::PlanPopupMenu(Tree.nodes[static_cast<std::size_t>(i)].obj, first, separator->isVisible(),
                                      consoleEnv(), *Tables, LangTexts);
    } else {
        At(plan, MenuItem::N15).Visible = separator->isVisible();
    }
    for (int k = 0; k < console::kMenuItemCount; ++k) {
        QAction* a = PopupItems[static_cast<std::size_t>(k)];
        const console::MenuEntry& e = plan[static_cast<std::size_t>(k)];
        if (!e.Caption.empty()) a->setText(QString::fromStdString(e.Caption));
        a->setVisible(e.Visible);
    }
}

bool TMainForm::PopupMenuHasItems() const {
    for (const QAction* a : PopupMenu1->actions())
        if (a->isVisible() && !a->isSeparator()) return true;
    return false;
}

void TMainForm::N6Click() {
    ObjTree->expandAll();
}

void TMainForm::N21Click() {
    ObjTree->collapseAll();
}

// ---- tool bar ------------------------------------------------------------------------------------

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    LayOutToolBar(console::ResizeSource::Form);
}

void TMainForm::ToolBar1Resize() {
    LayOutToolBar(console::ResizeSource::ToolBar);
}

void TMainForm::LayOutToolBar(console::ResizeSource source) {
    auto* bar = findChild<QToolBar*>("ToolBar1");
    if (!bar || !Tables) return;
    // The layout's pixels are for the forms' 11-pixel font: the bar is laid out at its width in
    // those pixels and every width grown back by the same scale (a button never below what its
    // caption needs). The bar sets its controls side by side, so the lefts follow from the widths;
    // the operator's caption takes the rest up to the layout's right margin.
    const double scale = kavox::ui::FormScale(bar->font());
    const int formWidth = static_cast<int>(bar->width() / scale);
    int usedPx = 0;  // width of the controls placed so far
    // Controls of the bar are actions (buttons) or widgets (fields); one not built yet is skipped.
    for (const console::BarPlacement& p : console::ToolBarLayout(formWidth, Tables->TabloSys->Present, source)) {
        QAction* action = nullptr;
        for (QAction* a : bar->actions()) {
            QWidget* w = bar->widgetForAction(a);
            if (a->objectName() == QLatin1String(p.Name.c_str()) ||
                (w && w->objectName() == QLatin1String(p.Name.c_str()))) {
                action = a;
                break;
            }
        }
        if (!action) continue;
        action->setVisible(p.Visible);
        QWidget* w = bar->widgetForAction(action);
        if (!w || !p.Visible || !p.Width) continue;
        int px = kavox::ui::ScaledPx(*p.Width, scale);
        if (w == StaticText29 && p.Left) {
            const int rightMarginPx = kavox::ui::ScaledPx(formWidth - *p.Left - *p.Width, scale);
            px = bar->width() - usedPx - rightMarginPx;
        } else if (qobject_cast<QToolButton*>(w)) {
            px = std::max(px, w->sizeHint().width());
        }
        w->setFixedWidth(std::max(0, px));
        usedPx += std::max(0, px);
    }
}

// ---- administrator key ----------------------------------------------------------------------------

bool TMainForm::AdminKeyPresent() const {
    return console::AdminKeyPresent(KeyGate);
}

bool TMainForm::AskAdminKey(bool fixedTexts) const {
    const console::KeyPromptTexts texts =
        fixedTexts
            ? console::KeyPromptTexts{"Вставьте ключ администратора и нажмите OK.", "Предупреждение",
                                      "Ключ администратора не найден!", "Ошибка"}
            : console::KeyPromptTexts{LangTexts.MsgStr13, LangTexts.WarningMsg, LangTexts.MsgStr14, LangTexts.ErrorMsg};
    return console::AskAdminKey(texts, KeyGate);
}

}  // namespace kavox::server

// ---- commands on the selected object ---------------------------------------------------------------

namespace kavox::server {

// The window's side of the console commands: the key prompt, the gauge, the tree pictures, the
// Kavo lines' ports and poll timers, the version 1 block line and the video link.
class FormCommandHost : public console::CommandHost {
public:
    explicit FormCommandHost(TMainForm& form) : f_(form) {}
    bool askAdminKey(bool fixedTexts) override { return f_.AskAdminKey(fixedTexts); }
    void startGauge(int maximum, const char* caption) override {
        f_.SetGaugeMaximum(maximum);
        if (caption) f_.SetGaugeCaption(caption);
        f_.ShowCommandGauge(0);
    }
    void setNodePicture(int node, int picture) override {
        if (node < 0 || node >= static_cast<int>(f_.Tree.nodes.size())) return;
        f_.Tree.nodes[static_cast<std::size_t>(node)].picture = picture;
        f_.PollConsoleView.showPicture(node, picture);
    }
    bool processingUnitDk(int line, int address, int kind) override {
        if (line < 0 || line >= kavox::tables::kKavoLines) return false;
        QTimer* timer = static_cast<std::size_t>(line) < f_.KavoPollTimers.size()
                            ? f_.KavoPollTimers[static_cast<std::size_t>(line)]
                            : nullptr;
        const bool running = timer && timer->isActive();
        if (running) timer->stop();
        const bool acked =
            console::ExchangeProcessingUnitDk(f_.ports_.KavoCom[static_cast<std::size_t>(line)], address, kind);
        if (running) timer->start();
        return acked;
    }
    void ulmen1AllChannelsDk() override { f_.StartUlmen1ChannelRun(); }
    void cameraGroupsOff() override {
        if (f_.Server2 && f_.Server2->connectionCount() > 0) f_.Server2->sendCameraGroup(f_.journal_.UlmenCamName, false);
    }
    void setUlmenCamSlots(const std::array<int, 4>& cam) override {
        if (f_.Ulmen1) f_.Ulmen1->UlmenCamSlots = cam;
    }
    const kavox::tables::SCfgObj* nodeObject(int node) const override {
        if (node <= 0 || node >= static_cast<int>(f_.Tree.nodes.size())) return nullptr;
        return &f_.Tree.nodes[static_cast<std::size_t>(node)].obj;
    }

private:
    TMainForm& f_;
};

console::CommandSettings TMainForm::commandSettings() const {
    console::CommandSettings s;
    s.KavoPortNum = Settings.KavoPortNum;
    s.KavoLineQuota = Settings.KavoLineQuota;
    s.UlmenMPortNum = Settings.UlmenMPortNum;
    s.UlmenGaugeMax = startup_.UlmenGaugeMax;
    s.HasUlmenCamGroups = Settings.HasUlmenCamGroups;
    s.OperatorFn = startup_.OperatorFn;
    s.OperatorN1 = startup_.OperatorN1;
    s.OperatorN2 = startup_.OperatorN2;
    s.WarningMsg = LangTexts.WarningMsg;
    s.MsgStr15 = LangTexts.MsgStr15;
    s.MsgStr16 = LangTexts.MsgStr16;
    s.SetSobStr04 = LangTexts.SetSobStr04;
    s.SetSobStr05 = LangTexts.SetSobStr05;
    return s;
}

console::ConsoleCommands TMainForm::consoleCommands() {
    if (!CommandHostImpl) CommandHostImpl = std::make_unique<FormCommandHost>(*this);
    if (!CommandEvents) CommandEvents = std::make_unique<kavox::poll::RecorderEvents>(*journal_.Recorder);
    return console::ConsoleCommands(*Tables, *CommandEvents, *CommandHostImpl, consoleEnv(), commandSettings());
}

const kavox::tables::SCfgObj* TMainForm::selectedObject() const {
    // Commands and settings writes are journalled: nothing is selected before the recorder exists.
    if (!Tables || !journal_.Recorder) return nullptr;
    int node = Tree.selected;
    if (ObjTree)
        if (const QTreeWidgetItem* item = ObjTree->currentItem()) node = item->data(0, Qt::UserRole).toInt();
    if (node < 0 || node >= static_cast<int>(Tree.nodes.size())) return nullptr;
    return &Tree.nodes[static_cast<std::size_t>(node)].obj;
}

QMenu* TMainForm::ControlMenu() {
    auto* control = menuBar()->findChild<QMenu*>("ControlItems");
    if (!control) {
        control = menuBar()->addMenu(QStringLiteral("Управление"));
        control->setObjectName("ControlItems");
    }
    return control;
}

bool TMainForm::SelectNode(int index) {
    if (index <= 0 || index >= static_cast<int>(Tree.nodes.size())) return false;
    QTreeWidgetItem* item = PollConsoleView.item(index);
    if (!item) return false;
    activateWindow();
    ObjTree->setFocusPolicy(Qt::StrongFocus);  // the tree becomes a tab stop
    ObjTree->setFocus();
    ObjTree->setCurrentItem(item);
    Tree.selected = index;
    ObjTreeClick();
    return true;
}

namespace {

double nowDays() { return GetClock().now(); }

}  // namespace

void TMainForm::OnOff_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().OnOff(*o, nowDays());
}

void TMainForm::OnOffAll_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().OnOffAll(*o, nowDays());
}

void TMainForm::OnOff2_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().OnOff2(*o);
}

void TMainForm::Off_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().Close(*o, nowDays());
}

void TMainForm::Pult_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().PanelWork(*o);
}

void TMainForm::PultOff_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().PanelWorkEnd(*o);
}

void TMainForm::ConnectBlock_pdiClick() {
    if (const auto* o = selectedObject()) consoleCommands().ConnectBlock(*o);
}

void TMainForm::ControlItemClick() {
    ToggleControl(false);
}

void TMainForm::ToggleControl(bool remote) {
    if (const auto* o = selectedObject()) consoleCommands().ToggleControl(*o, Tree.selected, remote);
}

void TMainForm::DkSelected(bool remote) {
    if (const auto* o = selectedObject()) consoleCommands().DkSelected(*o, remote);
}

void TMainForm::DkAllSensors(bool remote) {
    if (Tables && journal_.Recorder) consoleCommands().DkAllSensors(remote);
}

void TMainForm::DkFamilyItemClick(int kind) {
    if (Tables && journal_.Recorder) consoleCommands().DkFamily(kind);
}

void TMainForm::DkAllUlmenChannels(bool remote) {
    if (Tables && journal_.Recorder) consoleCommands().DkAllUlmenChannels(remote);
}

void TMainForm::DkUlmenChannel(bool remote, int channel) {
    if (Tables && journal_.Recorder) consoleCommands().DkUlmenChannel(remote, channel);
}

void TMainForm::RemoteConsoleCommand(const integration::Request& r) {
    const int nodes = static_cast<int>(Tree.nodes.size());
    const bool inTree = r.deviceId > 0 && r.deviceId < nodes;
    switch (r.commandId) {
        case 1: SelectNode(r.deviceId); return;
        case 133:
            if (r.deviceId != 0) {
                if (!inTree) return;
                if (Tree.selected != r.deviceId)
                    SelectNode(r.deviceId);
                else
                    ObjTreeClick();
                DkSelected(true);
            } else if (r.level != 0) {
                DkUlmenChannel(true, r.num1 - 1);
            } else if (r.type == 0) {
                DkAllUlmenChannels(true);
            } else if (r.type == 1) {
                DkAllSensors(true);
            }
            return;
        case 136:
        case 137:
            // Both ids turn the flag over (clients send 136 twice to put an object back); the
            // event recorded is the direction taken, 1136 or 1137.
            if (SelectNode(r.deviceId)) ToggleControl(true);
            return;
        case 1133:
            for (int i = 1; i < nodes; ++i) {
                const auto& o = Tree.nodes[static_cast<std::size_t>(i)].obj;
                if (o.Type != r.type || o.Num1 != r.num1 || o.Num2 != r.num2 || o.Num3 != r.num3) continue;
                if (SelectNode(i)) DkSelected(true);
                return;
            }
            return;
        default: return;
    }
}

void TMainForm::BuildCommandMenus() {
    using console::MenuItem;
    auto item = [this](MenuItem i) { return PopupItems[static_cast<std::size_t>(i)]; };
    connect(item(MenuItem::OnOff_pdi), &QAction::triggered, this, [this] { OnOff_pdiClick(); });
    connect(item(MenuItem::OnOff2_pdi), &QAction::triggered, this, [this] { OnOff2_pdiClick(); });
    connect(item(MenuItem::Off_pdi), &QAction::triggered, this, [this] { Off_pdiClick(); });
    connect(item(MenuItem::OnOffAll_pdi), &QAction::triggered, this, [this] { OnOffAll_pdiClick(); });
    connect(item(MenuItem::Pult_pdi), &QAction::triggered, this, [this] { Pult_pdiClick(); });
    connect(item(MenuItem::PultOff_pdi), &QAction::triggered, this, [this] { PultOff_pdiClick(); });
    connect(item(MenuItem::ConnectBlock_pdi), &QAction::triggered, this, [this] { ConnectBlock_pdiClick(); });
    connect(item(MenuItem::Control_pdi), &QAction::triggered, this, [this] { Control_pdiClick(); });
    connect(item(MenuItem::Dk_pdi), &QAction::triggered, this, [this] { Dk_pdiClick(); });

    // Main menu "Управление": control of the selected object and the remote tests of the Kavo
    // lines, all sensors or one family.
    QMenu* control = ControlMenu();
    QAction* controlItem = control->addAction(QStringLiteral("Контроль"));
    controlItem->setObjectName("ControlItem");
    controlItem->setStatusTip(QStringLiteral("Снять с контроля/поставить под контроль объект"));
    connect(controlItem, &QAction::triggered, this, [this] { ControlItemClick(); });
    AddTextOnlyItem(control, "DkItem", "ДК");
    control->addSeparator()->setObjectName("N16");
    QMenu* dk = control->addMenu(QStringLiteral("Kavo"));
    dk->setObjectName("DkKavoItem");
    QAction* all = dk->addAction(QStringLiteral("Общий"));
    all->setObjectName("DkKavoAllItem");
    connect(all, &QAction::triggered, this, [this] { DkKavoAllItemClick(); });
    struct Family {
        const char* object;
        const char* caption;
        int kind;
    };
    static const Family kFamilies[] = {{"KavosDkItem", "Kavo-Mirta(Soren), Vilna", 0},
                                       {"ConcDkItem", "Концентраторы", 1},
                                       {"FjornDkItem", "Fjorn", 2},
                                       {"GulenDkItem", "Gulen", 3},
                                       {"PeltaDkItem", "Pelta", 5}};
    for (const Family& f : kFamilies) {
        QAction* a = dk->addAction(QString::fromUtf8(f.caption));
        a->setObjectName(f.object);
        const int kind = f.kind;
        connect(a, &QAction::triggered, this, [this, kind] { DkFamilyItemClick(kind); });
    }
    control->addSeparator()->setObjectName("N26");  // the settings and diagnostics items follow
}

}  // namespace kavox::server
