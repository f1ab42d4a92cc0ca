// TMainForm: the diagnostics views. Two faces docked at the bottom of the journal's group box
// GroupBox3: the grid GroupBox10 with AdvStringGrid1, and the image panel ScrollBox1 holding
// GroupBox4 with its labels, indicator images and value boxes. What they show is the model of
// kavox::diag::DiagView (the line polls call its fillers); this file only puts it on screen.
#include "server/ui/mainform.h"

#include "common/prompt.h"

#include <QAction>
#include <QBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QTableWidget>
#include <QTreeWidget>

namespace kavox::server {

namespace {

constexpr int kScrollBoxHeightPx = 300;

// One indicator picture: a tile in its colour with a thin darker frame and its mark in the middle.
QPixmap drawPicture(int index) {
    const auto look = kavox::diag::pictureLook(index);
    const QColor fill(look.fill.r, look.fill.g, look.fill.b);
    QPixmap pm(kavox::diag::kPicturePx, kavox::diag::kPicturePx);
    pm.fill(fill);
    QPainter p(&pm);
    p.setPen(fill.darker(160));
    p.drawRect(0, 0, kavox::diag::kPicturePx - 1, kavox::diag::kPicturePx - 1);
    if (look.mark) {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
        p.drawText(pm.rect(), Qt::AlignCenter, QString(QChar(look.mark)));
    }
    return pm;
}

}  // namespace

void TMainForm::BuildDiagnostics() {
    PollDiagView.attach(Tables.get(), &Tree, startup_.Edition);
    PollDiagView.changed = [this] { SyncDiagnostics(); };
    if (GroupBox10) return;
    auto* journalBox = findChild<QGroupBox*>("GroupBox3");
    auto* journalLayout = journalBox ? qobject_cast<QBoxLayout*>(journalBox->layout()) : nullptr;
    if (!journalLayout) return;

    for (int i = 0; i < kavox::diag::kPictureCount; ++i) DiagBitmaps.push_back(drawPicture(i));

    GroupBox10 = new QGroupBox(QStringLiteral("Диагностика"), journalBox);
    GroupBox10->setObjectName("GroupBox10");
    GroupBox10->setFixedHeight(kavox::diag::kGridBoxHeightPx);
    AdvStringGrid1 = new QTableWidget(GroupBox10);
    AdvStringGrid1->setObjectName("AdvStringGrid1");
    AdvStringGrid1->horizontalHeader()->hide();  // row 0 is a data row that looks like a header
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->verticalHeader()->setDefaultSectionSize(kavox::diag::kGridDefaultRowHeightPx);
    AdvStringGrid1->verticalHeader()->setMinimumSectionSize(kavox::diag::kGridDefaultRowHeightPx);
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGrid1->setFocusPolicy(Qt::NoFocus);
    AdvStringGrid1->setWordWrap(false);
    AdvStringGrid1->setFont(QFont(QStringLiteral("Tahoma"), 8));
    AdvStringGrid1->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: silver; }"));
    auto* gridLayout = new QVBoxLayout(GroupBox10);
    gridLayout->addWidget(AdvStringGrid1);
    GroupBox10->hide();

    ScrollBox1 = new QScrollArea(journalBox);
    ScrollBox1->setObjectName("ScrollBox1");
    ScrollBox1->setFixedHeight(kScrollBoxHeightPx);
    GroupBox4 = new QGroupBox(QStringLiteral("Диагностика"));
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setFixedSize(kavox::diag::kPanelWidthPx, kavox::diag::kPanelHeightPx);
    // The pixel places assume a small, narrow font (Tahoma 8 pt, else a condensed one).
    QFont panelFont;
    panelFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    panelFont.setPixelSize(11);
    GroupBox4->setFont(panelFont);
    for (const auto& it : PollDiagView.Panel.items()) {
        auto* l = new QLabel(GroupBox4);
        l->setObjectName(QString::fromStdString(it.name));
        if (it.kind == kavox::diag::ItemKind::Value) {
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->setAlignment(Qt::AlignCenter);
        }
        l->hide();
        DiagPanelItems.push_back(l);
    }
    ScrollBox1->setWidget(GroupBox4);
    ScrollBox1->hide();

    journalLayout->addWidget(ScrollBox1);
    journalLayout->addWidget(GroupBox10);

    // "Диагностика" in the main-menu group "Управление".
    auto* control = menuBar()->findChild<QMenu*>("ControlItems");
    if (!control) {
        control = menuBar()->addMenu(QStringLiteral("Управление"));
        control->setObjectName("ControlItems");
    }
    QAction* diag = control->addAction(QStringLiteral("Диагностика"));
    diag->setObjectName("DiagItem");
    connect(diag, &QAction::triggered, this, [this] { DiagItemClick(); });

    DiagGridShown = DiagPanelShown = ~0ull;
    SyncDiagnostics();
}

void TMainForm::SyncDiagnostics() {
    if (!GroupBox10) return;
    const auto& view = PollDiagView;
    GroupBox10->setVisible(view.GroupBox10Visible);
    ScrollBox1->setVisible(view.ScrollBox1Visible);
    GroupBox4->setVisible(view.GroupBox4Visible);

    const auto& grid = view.Grid;
    if (grid.revision() != DiagGridShown) {
        DiagGridShown = grid.revision();
        GroupBox10->setTitle(QString::fromStdString(grid.caption()));
        AdvStringGrid1->setColumnCount(grid.colCount());
        AdvStringGrid1->setRowCount(grid.rowCount());
        const QColor face = palette().color(QPalette::Button);
        for (int c = 0; c < grid.colCount(); ++c) AdvStringGrid1->setColumnWidth(c, grid.colWidth(c));
        for (int r = 0; r < grid.rowCount(); ++r) {
            AdvStringGrid1->setRowHeight(r, kavox::diag::kGridDefaultRowHeightPx);
            for (int c = 0; c < grid.colCount(); ++c) {
                const std::string& text = grid.cell(c, r);
                QTableWidgetItem* item = AdvStringGrid1->item(r, c);
                if (!item) {
                    item = new QTableWidgetItem;
                    item->setTextAlignment(Qt::AlignCenter);
                    item->setFlags(Qt::ItemIsEnabled);
                    AdvStringGrid1->setItem(r, c, item);
                }
                const QString q = QString::fromStdString(text);
                if (item->text() != q) item->setText(q);
                const auto colour = kavox::diag::cellColour(text, c, r);
                QColor bg = face;
                if (colour != kavox::diag::CellColour::ButtonFace) {
                    const auto rgb = kavox::diag::colourRgb(colour);
                    bg = QColor(rgb.r, rgb.g, rgb.b);
                }
                if (item->background().color() != bg || item->background().style() == Qt::NoBrush)
                    item->setBackground(bg);
            }
        }
    }

    const auto& panel = view.Panel;
    if (panel.revision() != DiagPanelShown) {
        DiagPanelShown = panel.revision();
        GroupBox4->setTitle(QString::fromStdString(panel.caption()));
        const auto& items = panel.items();
        for (std::size_t i = 0; i < items.size() && i < DiagPanelItems.size(); ++i) {
            const auto& it = items[i];
            QLabel* l = DiagPanelItems[i];
            l->setGeometry(it.x, it.y, it.w, it.h);
            if (it.kind == kavox::diag::ItemKind::Image) {
                const int p = it.picture >= 0 && it.picture < static_cast<int>(DiagBitmaps.size()) ? it.picture : 0;
                l->setPixmap(DiagBitmaps[static_cast<std::size_t>(p)]);
                l->setProperty("picture", p);
            } else {
                const QString q = QString::fromStdString(it.text);
                if (l->text() != q) l->setText(q);
            }
            l->setVisible(it.visible);
        }
    }
}

void TMainForm::DiagItemClick() {
    int node = Tree.selected;
    if (ObjTree)
        if (const QTreeWidgetItem* item = ObjTree->currentItem()) node = item->data(0, Qt::UserRole).toInt();
    if (node < 0) return;
    if (!PollDiagView.DiagItemClick(node))
        kavox::ShowPrompt("Не выбран объект!", LangTexts.WarningMsg, kavox::PromptIcon::Error, kavox::kButtonsOk);
}

void TMainForm::ShowDiagnosticsFor(int node) { PollDiagView.ShowDiagnosticsFor(node); }

}  // namespace kavox::server
