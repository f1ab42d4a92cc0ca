// wardsetup's main window: the operator list and its grid, the object context menu and the
// configuration import of the Lyrne edition.
#include "setup/ui/mainform.h"

#include "setup/ui/mainform_internal.h"
#include "common/areas/areas.h"
#include "common/inifile.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "setup/lyrneimport.h"
#include "setup/selection.h"
#include "setup/ui/icondlg.h"
#include "setup/ui/operatordlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace kavox::setup {

// Index 0 means with operators. The choice is kept twice, as the key Use and as operators.Enabled,
// and both must change together. FileNewItemClick and FileOpenItemClick call this after setting
// the index from code.
void TMainForm::ComboBox26Change() {
    const bool with = ComboBox26->currentIndex() == 0;
    doc_.cfg.setInteger("OPERATORS", "Use", with ? 1 : 0);
    doc_.cfg.operators.Enabled = with;
    // Without operators the grid looks like a button face, shows no selection and takes no
    // input, and its three buttons are off.
    QPalette palette = AdvStringGrid1->palette();
    // The enabled colour comes from the style's standard palette: after a switch to "without", the
    // grid's own Base already holds the button colour and could not bring the normal one back.
    palette.setColor(QPalette::Base, with ? AdvStringGrid1->style()->standardPalette().color(QPalette::Base)
                                          : palette.color(QPalette::Button));
    AdvStringGrid1->setPalette(palette);
    AdvStringGrid1->setSelectionMode(with ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    if (!with) AdvStringGrid1->clearSelection();
    AdvStringGrid1->setEnabled(with);
    for (QPushButton* b : {Button4, Button5, Button6})
        b->setEnabled(with);
}

void TMainForm::fillOperatorGrid() {
    const auto& list = doc_.cfg.operators;
    AdvStringGrid1->clearContents();
    // An empty list still shows one row, which clearContents has left blank: Count 0 gives 1 row,
    // Count 3 gives 3.
    AdvStringGrid1->setRowCount(std::max(1, list.Count));
    // The number column is centred, the other cells are left-aligned, all vertically centred.
    auto cell = [&](int row, int col, const std::string& text) {
        auto* item = new QTableWidgetItem(text == operators::kNullText ? QString() : q(text));
        item->setTextAlignment(Qt::AlignVCenter | (col == 0 ? Qt::AlignHCenter : Qt::AlignLeft));
        AdvStringGrid1->setItem(row, col, item);
    };
    for (int k = 0; k < list.Count; ++k) {
        const auto& e = list.Operators[static_cast<std::size_t>(k)];
        cell(k, 0, std::to_string(k + 1));
        cell(k, 1, e.FN);
        cell(k, 2, e.N1);
        cell(k, 3, e.N2);
        // The grid shows only whether a password exists. "-" needs both PW and PWKept to be empty;
        // one of them filled is enough for "+".
        cell(k, 4, e.PW.empty() && e.PWKept.empty() ? "-" : "+");
    }
}

// Runs the operator dialog for one of the three buttons and refills the grid afterwards, however
// the dialog was closed. Modes other than Add need an existing operator, so an empty list ends in
// an error prompt.
void TMainForm::OperatorButtonClick(OperatorDlgMode mode) {
    const int current = AdvStringGrid1->currentRow();
    if (mode != OperatorDlgMode::Add && doc_.cfg.operators.Count == 0) {
        ShowPrompt(MsgStr7_, texts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    const QString caption = mode == OperatorDlgMode::Add    ? Button4->text()
                            : mode == OperatorDlgMode::Edit ? Button5->text()
                                                            : Button6->text();
    // currentRow is -1 while no cell is current, and the dialog then gets row 0. The dialog is
    // titled with the text of the button that opened it.
    TOperatorDlg dlg(this, caption, mode, doc_.cfg.operators, current < 0 ? 0 : current, operatorTexts_);
    // When operatorDialog is set it receives the prepared dialog in place of exec, so the dialog
    // can be driven without a modal loop.
    if (operatorDialog)
        operatorDialog(dlg);
    else
        dlg.exec();
    fillOperatorGrid();
}


namespace {

// The mark drawn beside the six flag items while the record's flag is set.
QIcon menuMark() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 110, 0), 2.5));
    g.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return QIcon(p);
}

// These six items show their state as an icon. buildPopupMenu leaves them uncheckable and
// applyMenuState gives them the mark, so a flag item belongs either here or in the checkable list
// there, not in both.
bool drawnItem(MenuItem i) {
    return i == MenuItem::Dk || i == MenuItem::Tordal || i == MenuItem::Hodan11 || i == MenuItem::Hodan12 ||
           i == MenuItem::Hodan21 || i == MenuItem::Hodan22;
}

}  // namespace

// Creates one action for each MenuItem value and stores it under that value, so the enum must run
// without gaps from 0 to kMenuItemCount - 1. The actions start hidden; applyMenuState decides
// which are shown.
void TMainForm::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (int i = 0; i < kMenuItemCount; ++i) {
        const auto item = static_cast<MenuItem>(i);
        QAction* a = nullptr;
        if (item == MenuItem::Separator) {
            a = PopupMenu1->addSeparator();
        } else if (item == MenuItem::AutoOff) {
            QMenu* sub = PopupMenu1->addMenu(q(MenuCaption(item, menuTexts_)));
            a = sub->menuAction();
            for (int code = 0; code < kAutoOffCodeCount; ++code) {
                QAction* c = sub->addAction(q(RelayAutoOffCaptions()[static_cast<std::size_t>(code)]));
                c->setCheckable(true);
                // The code is captured by value because the loop variable is gone by the time the
                // item is clicked.
                connect(c, &QAction::triggered, this, [this, code] { autoOffClick(code); });
                autoOffActions_[static_cast<std::size_t>(code)] = c;
            }
        } else {
            a = PopupMenu1->addAction(q(MenuCaption(item, menuTexts_)));
            connect(a, &QAction::triggered, this, [this, item] { menuItemClick(item); });
            // Flag items whose tick the menu shows; the drawn ones show the mark instead.
            a->setCheckable(item == MenuItem::Metka || item == MenuItem::AlarmMsgOn || item == MenuItem::ConnectBlock);
        }
        if (item == MenuItem::IconVisible) a->setToolTip(QStringLiteral("Настройка иконок событий"));
        a->setVisible(false);
        menuActions_[static_cast<std::size_t>(i)] = a;
    }
    PopupMenu1->setToolTipsVisible(true);
}

// Copies menuState_ to the actions. It also corrects the ticks: Qt flips a checkable action by
// itself on a click, and setChecked puts back what the state says.
void TMainForm::applyMenuState() {
    TreeNode* n = doc_.tree.selected();
    // Drawn once, on the first call, and kept: a QPixmap may be created only after the application
    // object exists.
    static const QIcon mark = menuMark();
    for (int i = 0; i < kMenuItemCount; ++i) {
        const auto item = static_cast<MenuItem>(i);
        QAction* a = menuActions_[static_cast<std::size_t>(i)];
        const MenuEntry& e = menuState_.items[static_cast<std::size_t>(i)];
        a->setVisible(e.visible);
        if (a->isCheckable()) a->setChecked(e.checked);
        if (drawnItem(item)) a->setIcon(n && MenuMarkShown(item, n->obj.rec) ? mark : QIcon());
    }
    menuActions_[static_cast<std::size_t>(MenuItem::Metka)]->setText(q(menuState_.metkaCaption));
    for (int code = 0; code < kAutoOffCodeCount; ++code) {
        QAction* a = autoOffActions_[static_cast<std::size_t>(code)];
        const MenuEntry& e = menuState_.autoOff[static_cast<std::size_t>(code)];
        const std::string& caption = menuState_.autoOffCaptions[static_cast<std::size_t>(code)];
        // An empty caption means no change: the item keeps the text it already has.
        if (!caption.empty()) a->setText(q(caption));
        a->setVisible(e.visible);
        a->setChecked(e.checked);
    }
}

// Prepares the menu before it opens: built on first use, then ObjTreeClick, and only then is the
// selected node read. Without a node the actions stay as they were.
void TMainForm::PopupMenu1Popup() {
    if (!PopupMenu1) buildPopupMenu();
    ObjTreeClick();
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    OpenObjectMenu(menuState_, n->obj.rec, n == doc_.tree.root(), Edition);
    applyMenuState();
}

// The cases that return here act on the tree, the icon dialog or the map and leave the menu state
// alone. The flag items fall through to ChooseMenuFlag.
void TMainForm::menuItemClick(MenuItem item) {
    TreeNode* n = doc_.tree.selected();
    if (!n) return;
    switch (item) {
        case MenuItem::ExpandTree:
            ObjTree->expandAll();
            return;
        case MenuItem::CollapseTree:
            ObjTree->collapseAll();
            return;
        case MenuItem::IconVisible:
            if (iconDialog) {
                iconDialog(n->obj.rec);
            } else {
                TIconDlg dlg(n->obj.rec, this);
                dlg.fileDialogTitle = q(OpenPictureDialog1Title_);
                dlg.exec();
            }
            ObjTreeClick();
            return;
        case MenuItem::ResetIcon:
            // wardmap moves the icon to (20, 20); the record keeps its position.
            if (CfgMap) WriteIconReport(*CfgMap, areas::kCmdMoveIcon, n->obj, ulmenM());
            return;
        default:
            break;
    }
    if (ChooseMenuFlag(menuState_, doc_.tree, *n, item)) ObjTreeClick();
    // Runs also when ChooseMenuFlag returns false, since the click has already flipped the tick of
    // a checkable item.
    applyMenuState();
}

void TMainForm::autoOffClick(int code) {
    if (TreeNode* n = doc_.tree.selected()) ChooseAutoOff(menuState_, doc_.tree, *n, code);
    applyMenuState();
}

// Replaces the tree with the points of a chosen file, all placed directly under the root. A
// cancelled choice, a path that is not a regular file, a failed read or a file without lines
// returns silently before the tree is touched.
void TMainForm::LyrneImportItemClick() {
    std::string path;
    if (chooseLyrneFile) {
        path = chooseLyrneFile();
    } else {
        path =
            QFileDialog::getOpenFileName(this, q(OpenDialog1Title_), q(ProgramFolder()),
                                         QStringLiteral("lyrne cfg files (*.lgp)"))
                .toStdString();
    }
    std::string bytes;
    if (path.empty() || !std::filesystem::is_regular_file(path) || !readFile(path, bytes)) return;
    const std::vector<std::string> lines = LyrneLines(bytes);
    if (lines.empty()) return;
    // The old tree is dropped before any line is read.
    doc_.tree.reset(rootCaption_);
    // The records come from a temporary list that lives as long as the loop, so each one can be
    // moved into its object instead of copied.
    for (ini::ObjectRecord& r : ParseLyrnePoints(lines)) {
        SetupObject o;
        o.rec = std::move(r);
        doc_.tree.addChild(doc_.tree.root(), std::move(o), 7);
    }
    doc_.tree.select(doc_.tree.root());
    rebuildTree();
    ObjTreeClick();
}

}  // namespace kavox::setup
