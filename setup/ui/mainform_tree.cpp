// wardsetup's main window: the object tree, its selection and the parameter panel of the object
// types, the plan link (plan mode, plan picture, the 100-ms mailbox timer) and the six editing
// buttons.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "common/areas/areas.h"
#include "common/instancenames.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "setup/selection.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/numberfield.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <filesystem>

namespace kavox::setup {

namespace {

// Tree pictures: numbered squares, one colour per index.
QIcon treeIcon(int index) {
    // Rebuilding the tree asks for a picture for every node, so each one is painted once per index
    // and then reused until the program ends.
    static QHash<int, QIcon> cache;
    if (cache.contains(index)) return cache.value(index);
    QPixmap pm(16, 16);
    // The hue moves 37 degrees per index and wraps at 360, so neighbouring indexes differ clearly:
    // index 9 gives 333, index 10 gives 370 - 360 = 10.
    pm.fill(QColor::fromHsv((index * 37) % 360, 160, 220));
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 15, 15);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::number(index));
    // The painter must let go of the pixmap before the pixmap is copied into the icon.
    p.end();
    cache.insert(index, QIcon(pm));
    return cache.value(index);
}

// Loads one parameter list into its box. A list that is not shown or has no items leaves the box
// hidden and disabled, and ShowTypeParams reads exactly that hidden state to decide whether the
// caption beside it appears.
void fill(QComboBox* box, const PanelList& l) {
    box->clear();
    for (const auto& s : l.items)
        box->addItem(q(s));
    box->setEnabled(l.shown && !l.items.empty());
    box->setVisible(l.shown && !l.items.empty());
    box->setFixedWidth(l.wide ? 194 : 97);
    if (box->count() > 0) box->setCurrentIndex(0);
}

}  // namespace

// Rebuilds the panel for the type chosen in ComboBox16; no choice (-1) counts as position 0. Texts
// typed for the previous type are cleared here, so call this only when the type changes or the
// input may be dropped.
void TMainForm::ShowTypeParams() {
    const int pos = ComboBox16->currentIndex();
    const PanelSpec p =
        DescribePanel(Edition, pos < 0 ? 0 : pos, ulmenM() ? 2 : 1, panelTexts_, ctx_.devices, pindarOn());
    Edit1->clear();
    Edit1->setVisible(p.nameShown);
    Edit1->setEnabled(p.nameEnabled);
    fill(ComboBox1, p.first);
    fill(ComboBox2, p.second);
    fill(ComboBox3, p.third);
    Label2->setText(q(p.first.caption));
    Label3->setText(q(p.second.caption));
    Label4->setText(q(p.third.caption));
    // isHidden, not isVisible: the panel is set up also while the window is not shown yet.
    Label2->setVisible(!ComboBox1->isHidden() || p.cameraNumberField);
    Label3->setVisible(!ComboBox2->isHidden());
    Label4->setVisible(!ComboBox3->isHidden());
    ComboBox28->setVisible(p.connectedObject);
    ComboBox35->setVisible(p.transport);
    ComboBox35->setEnabled(p.transport);
    Edit14->clear();
    Edit14->setVisible(!p.addressCaption.empty());
    AddressLabel->setText(q(p.addressCaption));
    SecondAddressLabel->setText(p.secondAddressCaption.empty() ? QStringLiteral("IP-адрес")
                                                               : q(p.secondAddressCaption));
    Edit12->clear();
    Edit13->clear();
    Edit12->setVisible(p.loginPassword);
    Edit13->setVisible(p.loginPassword);
    Edit16->setVisible(!p.secondAddressCaption.empty());
    RxSpinEdit4->setVisible(p.pindarFields);
    // Only position 1 resets these two numbers. At other positions they keep their last value, and
    // readPanel reads them whether they are visible or not.
    if (pos == 1) {
        RxSpinEdit4->showValue(0);
        RxSpinEdit5->showValue(0);
    }
    RxSpinEdit5->setVisible(p.pindarFields);
    // The complex-number field doubles as the UDP port field of the line devices.
    PortLabel->setText(p.portField ? QStringLiteral("Порт") : QStringLiteral("№ комплекса Torvim"));
    CSpinEdit4->setVisible(p.cameraNumberField);
    Image1->setVisible(p.picture >= 0);
    Image1->setPixmap(p.picture >= 0 ? SetupListPicture(p.picture) : QPixmap());
    GroupBox27->setVisible(p.cameraWindow);
    GroupBox25->setVisible(p.extraInfo);
    Edit17->clear();
    RxSpinEdit6->showValue(0);
    RxSpinEdit7->showValue(0);
    // This has to follow the visibility settings above: it overrides those of Edit16, RxSpinEdit5,
    // ComboBox3 and Label4 according to the chosen transport.
    if (p.transport) ComboBox35Change();
    syncLabels();
}

void TMainForm::ComboBox16Click() {
    ShowTypeParams();
}

// Index 0, or no choice, means the third list is used; a higher index means UDP, which swaps that
// list for the second address and the port.
void TMainForm::ComboBox35Change() {
    const bool udp = ComboBox35->currentIndex() > 0;
    Edit16->setVisible(udp);
    RxSpinEdit5->setVisible(udp);
    ComboBox3->setVisible(!udp);
    Label4->setVisible(!udp);
    // The default port goes in only over a zero, so a port already entered survives switching the
    // transport back and forth.
    if (udp && RxSpinEdit5->value() == 0) RxSpinEdit5->showValue(4001);
    syncLabels();
}

// Takes a snapshot of the whole panel for the editor, hidden fields included; which values matter
// depends on the position. A list without items reads as -1, which keeps it apart from a choice of
// the first item.
PanelValues TMainForm::readPanel() const {
    PanelValues v;
    v.position = ComboBox16->currentIndex();
    v.name = u(Edit1->text());
    v.first = ComboBox1->count() ? ComboBox1->currentIndex() : -1;
    v.second = ComboBox2->count() ? ComboBox2->currentIndex() : -1;
    v.third = ComboBox3->count() ? ComboBox3->currentIndex() : -1;
    v.connected = ComboBox28->currentIndex();
    v.address = u(Edit14->text());
    v.login = u(Edit12->text());
    v.password = u(Edit13->text());
    v.secondAddress = u(Edit16->text());
    v.udp = ComboBox35->currentIndex() > 0;
    v.port = RxSpinEdit5->value();
    v.pindarCode = RxSpinEdit4->value();
    v.description = u(Edit17->text());
    v.lat = RxSpinEdit6->value();
    v.lon = RxSpinEdit7->value();
    v.cameraNumber = CSpinEdit4->value();
    v.winLeft = WinLeft->value();
    v.winTop = WinTop->value();
    v.winRight = WinRight->value();
    v.winBottom = WinBottom->value();
    return v;
}

// Builds the widget items anew from the document tree. Each item carries the address of its
// TreeNode, so after nodes are removed this must run before an item is clicked. filling_ is set
// for the whole rebuild, during which the widget's current item changes without a user action.
void TMainForm::rebuildTree() {
    filling_ = true;
    ObjTree->clear();
    QTreeWidgetItem* current = nullptr;
    // A std::function, because the lambda calls itself for the children and has to capture itself
    // by reference.
    std::function<void(TreeNode*, QTreeWidgetItem*)> add = [&](TreeNode* n, QTreeWidgetItem* parent) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ObjTree);
        item->setText(0, q(n->obj.rec.Name));
        item->setIcon(0, treeIcon(n->picture));
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(n)));
        if (n == doc_.tree.selected()) current = item;
        for (auto& c : n->children)
            add(c.get(), item);
    };
    add(doc_.tree.root(), nullptr);
    ObjTree->expandAll();
    if (current) {
        ObjTree->setCurrentItem(current);
        ObjTree->scrollToItem(current);
    }
    filling_ = false;
}

// The document's selection is set first because rebuildTree takes the current item from it.
// ObjTreeClick then reads the node back from that item and shows and reports it.
void TMainForm::selectNode(TreeNode* node) {
    doc_.tree.select(node);
    rebuildTree();
    activateWindow();
    ObjTree->setFocus();
    ObjTreeClick();
}

// Without a current item the document keeps its former selection, and that node is shown again.
void TMainForm::ObjTreeClick() {
    if (QTreeWidgetItem* item = ObjTree->currentItem())
        doc_.tree.select(reinterpret_cast<TreeNode*>(item->data(0, Qt::UserRole).value<quintptr>()));
    showSelected(true);
}

// Shows the selected node's description; without a selection the display stays as it was. The flag
// chooses between ReportSelection, which is also given the shared area, and DescribeObject, which
// works from the record alone.
void TMainForm::showSelected(bool reportToPlan) {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    GroupBox25->hide();
    const int tabloPort = doc_.cfg.integer("TABLO", "Port");
    const ObjectDescription d = reportToPlan
                                    ? ReportSelection(CfgMap, n->obj, Edition, panelTexts_, tabloPort, ulmenM())
                                    : DescribeObject(n->obj.rec, Edition, panelTexts_, tabloPort);
    StaticText1->setText(q(d.text));
    // A type 32 record keeps its window edges in Num2, Num3, X and Y, in the order left, top,
    // right, bottom.
    if (n->obj.rec.Type == 32) {
        GroupBox27->show();
        WinLeft->showValue(n->obj.rec.Num2);
        WinTop->showValue(n->obj.rec.Num3);
        WinRight->showValue(n->obj.rec.X);
        WinBottom->showValue(n->obj.rec.Y);
    }
    if (d.integration) {
        Edit17->setText(q(n->obj.rec.Description));
        RxSpinEdit6->showValue(n->obj.rec.Lat);
        RxSpinEdit7->showValue(n->obj.rec.Lon);
        GroupBox25->show();
    }
}

void TMainForm::CfgTimerTimer() {
    // The cursor fields of the DevLine camera window, seen only while that group is shown.
    if (!GroupBox27->isHidden()) {
        const QPoint at = QCursor::pos();
        Edit19->setText(QString::number(at.x()));
        Edit20->setText(QString::number(at.y()));
    }
    // Both areas are needed from here on; the cursor fields above work without the plan.
    if (!CfgMap || !PlanMap) return;
    CfgTimerStep(*CfgMap, *PlanMap, ulmenM(), [this](const areas::IconAddress& a, bool moved, int x, int y) {
        // A node matches only if the type and all three numbers agree. An address the document
        // does not contain is ignored.
        TreeNode* n = doc_.tree.find([&](const TreeNode& t) {
            const auto& r = t.obj.rec;
            return r.Type == a.type && r.Num1 == a.num1 && r.Num2 == a.num2 && r.Num3 == a.num3;
        });
        if (!n) return;
        selectNode(n);
        // The node is still valid after selectNode, since the rebuild replaces the widget items
        // and not the document's nodes.
        if (moved) {
            n->obj.rec.X = x;
            n->obj.rec.Y = y;
        }
    });
}

void TMainForm::ComboBox29Change() {
    const int mode = ComboBox29->currentIndex();
    Edit3->setVisible(mode == kPlanModePlan);
    syncLabels();
    ctx_.planInUse = mode == kPlanModePlan;
    doc_.cfg.setInteger("PARAMS", "PlanType", mode);
    if (mode == kPlanModeView)
        ShowPrompt(
            "Для работы в этом режиме необходимо включить и настроить параметры группы \"Интеграция с "
            "внешним ПО\"!",
            "Предупреждение", PromptIcon::Information);
    // Leaving plan mode only lowers the flag in the shared area; no process is ended from here.
    if (mode != kPlanModePlan) {
        if (CfgMap) areas::storeFlag(CfgMap->Mode, 0);
        return;
    }
    // The plan window exists while its instance lock is held.
    if (!MutexFree(kWardmapInstance)) return;
    // The flag is raised before the launch, so the new process finds it already set.
    if (CfgMap) areas::storeFlag(CfgMap->Mode, 1);
    const std::string exe = u(QCoreApplication::applicationDirPath()) + "/wardmap";
    GetProcessLauncher().startDetached(exe, {}, ProgramFolder());
}

// With open false the path stays empty and so clears the picture in the field, the configuration
// and the shared area. A cancelled dialog or a file that does not exist changes none of the three.
void TMainForm::planPicture(bool open) {
    std::string path;
    if (open) {
        path = u(QFileDialog::getOpenFileName(this, q(OpenPictureDialog2Title_), q(ProgramFolder()),
                                              QStringLiteral("*.jpg")));
        if (path.empty() || !std::filesystem::exists(path)) return;
    }
    Edit3->setText(q(path));
    doc_.cfg.value("PARAMS", "PlanPath") = path;
    if (CfgMap) {
        // The path is written between the begin and end calls; any further text written here
        // belongs inside the same pair.
        areas::beginTextWrite(*CfgMap);
        areas::writeText(CfgMap->PlanPath, path);
        areas::endTextWrite(*CfgMap);
    }
}


// Writes the fields that showSelected filled back into the selected node's record. This changes
// the document in memory only.
void TMainForm::Button7Click() {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    n->obj.rec.Lat = RxSpinEdit6->value();
    n->obj.rec.Lon = RxSpinEdit7->value();
    n->obj.rec.Description = u(Edit17->text());
}

void TMainForm::Button9Click() {
    ApplyCameraWindow(doc_.tree, WinLeft->value(), WinTop->value(), WinRight->value(), WinBottom->value());
}

// The context gets the current ulmenM state before the editor runs. If the add is refused, the
// tree is left alone, with its scroll position and expansion.
void TMainForm::BitBtn1Click() {
    ctx_.ulmenM = ulmenM();
    if (editor_.add(readPanel())) rebuildTree();
}

// Until rebuildTree has run, items may still carry the address of a removed node, so nothing that
// reads the current item belongs between the two calls.
void TMainForm::BitBtn2Click() {
    ObjTree->setUpdatesEnabled(false);
    editor_.remove();
    ObjTree->setUpdatesEnabled(true);
    rebuildTree();
    // The panel describes the node selected now. The plan hears of the removal only: a selection
    // report would replace it in the mailbox before the plan has read it.
    showSelected(false);
}

// Unlike the other five editing buttons, this one does not rebuild the tree itself.
void TMainForm::BitBtn3Click() {
    editor_.find(readPanel());
}

void TMainForm::BitBtn4Click() {
    editor_.up();
    rebuildTree();
}

void TMainForm::BitBtn5Click() {
    editor_.down();
    rebuildTree();
}

// Items hold a copy of the node's name, so a new name appears only after the rebuild.
void TMainForm::BitBtn10Click() {
    editor_.rename(readPanel());
    rebuildTree();
}

}  // namespace kavox::setup
