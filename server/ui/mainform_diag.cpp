// TMainForm: the diagnostics views. Two faces docked at the bottom of the journal's group box
// GroupBox3: the grid GroupBox10 with AdvStringGrid1, and the image panel ScrollBox1 holding
// GroupBox4 with its labels, indicator images and value boxes. What they show is the model of
// kavox::diag::DiagView (the line polls call its fillers); this file only puts it on screen.
#include "server/ui/mainform.h"

#include "common/objecttypes.h"
#include "common/prompt.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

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
    // With a one-pixel pen drawRect covers one pixel more than the given width and height, so 1 is
    // taken off both; otherwise the right and bottom frame lines would fall outside the pixmap.
    p.drawRect(0, 0, kavox::diag::kPicturePx - 1, kavox::diag::kPicturePx - 1);
    // A mark of zero leaves the tile plain: colour and frame only.
    if (look.mark) {
        QFont f = p.font();
        f.setPixelSize(12);
        f.setBold(true);
        p.setFont(f);
        // The mark has to stay readable on its tile: black on fills with a lightness above 150,
        // white on darker ones.
        p.setPen(fill.lightness() > 150 ? Qt::black : Qt::white);
        p.drawText(pm.rect(), Qt::AlignCenter, QString(QChar(look.mark)));
    }
    return pm;
}

// The panels' places were made for an 11-pixel Tahoma; the font here may run wider. How much wider
// the panel is drawn so that every caption fits its place (1 when all fit): the largest ratio of a
// caption's width to its place's.
double CaptionScale(const QFontMetrics& fm, const std::vector<std::pair<QString, int>>& captions) {
    // Starting at 1.0 means the panel is only ever stretched, never shrunk. A caption 55 px wide
    // in a place of 44 px gives 1.25, and that single factor then applies to the whole panel, so
    // neighbouring places keep their relative positions.
    double scale = 1.0;
    for (const auto& [text, placePx] : captions)
        if (placePx > 0 && !text.isEmpty())
            scale = std::max(scale, fm.size(Qt::TextExpandTabs, text).width() / static_cast<double>(placePx));
    return scale;
}

// A place across the panel at that scale: lefts rounded, widths up, so a caption that needed all
// of its scaled place still gets it.
int ScaledLeft(int x, double scale) {
    return static_cast<int>(std::lround(x * scale));
}
// At scale 1.25 a place of 44 px becomes exactly 55 px, and one of 50 px (62.5) becomes 63 px;
// rounding down could cut the last pixel off a caption.
int ScaledWidth(int w, double scale) {
    return static_cast<int>(std::ceil(w * scale));
}

// What a list box keeps beside the text it shows, px: its frame, arrow and the field's margins.
int ListChromePx(const QComboBox* box, int heightPx) {
    if (!box) return 0;
    constexpr int kProbeWidthPx = 400;
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    // Must follow initFrom(), which fills in the widget's current rectangle; the probe rectangle
    // replaces it.
    opt.rect = QRect(0, 0, kProbeWidthPx, heightPx);
    opt.frame = box->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    return kProbeWidthPx - field.width() + 2;  // the shown item is drawn one pixel in at either side
}

// The Kavo lines as the settings exchanges use them: the ports and poll timers of this run.
class FormSettingsLine : public kavox::diag::SettingsLine {
public:
    FormSettingsLine(const kavox::config::CoreSettings& settings, std::array<kavox::serial::CSerial, 256>& ports,
                     std::vector<QTimer*>& timers)
        : s_(settings), ports_(ports), timers_(timers) {}
    int portNum(int line) const override { return inRange(line) ? s_.KavoPortNum[static_cast<std::size_t>(line)] : 0; }
    int intervalMs(int line) const override {
        return inRange(line) ? s_.KavoPortInterval[static_cast<std::size_t>(line)] : 0;
    }
    // The pointer leads into the form's own array; the caller borrows the port and must not delete
    // it.
    kavox::serial::CSerial* port(int line) override {
        return inRange(line) ? &ports_[static_cast<std::size_t>(line)] : nullptr;
    }
    // Checked against the number of timers that exist rather than the number of lines, because the
    // vector may hold fewer. Starting a timer that already runs restarts its interval.
    void enablePoll(int line, bool on) override {
        if (line < 0 || line >= static_cast<int>(timers_.size())) return;
        QTimer* t = timers_[static_cast<std::size_t>(line)];
        if (on)
            t->start();
        else
            t->stop();
    }

private:
    static bool inRange(int line) { return line >= 0 && line < kavox::tables::kKavoLines; }
    const kavox::config::CoreSettings& s_;
    std::array<kavox::serial::CSerial, 256>& ports_;
    std::vector<QTimer*>& timers_;
};

}  // namespace

// The model is attached and the settings panel prepared before the guard on GroupBox10, so a
// repeated call renews those but doesn't create a second set of diagnostics widgets or another
// menu entry.
void TMainForm::BuildDiagnostics() {
    PollDiagView.attach(Tables.get(), &Tree, startup_.Edition);
    // The model reports its changes through this callback. It may fire before the widgets exist,
    // which is harmless since SyncDiagnostics returns while GroupBox10 is null.
    PollDiagView.changed = [this] { SyncDiagnostics(); };
    BuildSettingsPanel();
    if (GroupBox10) return;
    // The journal box is looked up by object name and must have a box layout. If either is
    // missing, nothing is built, GroupBox10 stays null and SyncDiagnostics has nothing to do.
    auto* journalBox = findChild<QGroupBox*>("GroupBox3");
    auto* journalLayout = journalBox ? qobject_cast<QBoxLayout*>(journalBox->layout()) : nullptr;
    if (!journalLayout) return;

    // The position in DiagBitmaps is the picture number that the panel items carry, so the
    // pictures must be added in index order.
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
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. Its fixed size makes the area scroll instead of squeezing the panel.
    GroupBox4 = new QGroupBox(QStringLiteral("Диагностика"));
    GroupBox4->setObjectName("GroupBox4");
    GroupBox4->setFixedSize(kavox::diag::kPanelWidthPx, kavox::diag::kPanelHeightPx);
    // The pixel places assume a small, narrow font (Tahoma 8 pt, else a condensed one).
    QFont panelFont;
    panelFont.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    panelFont.setPixelSize(11);
    GroupBox4->setFont(panelFont);
    // One label per model item, in the model's order. SyncDiagnostics pairs DiagPanelItems with
    // the items by index alone, so neither the order nor the number may drift apart. The labels
    // are in no layout; their places come from the model.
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
    QMenu* control = ControlMenu();
    QAction* diag = control->addAction(QStringLiteral("Диагностика"));
    diag->setObjectName("DiagItem");
    connect(diag, &QAction::triggered, this, [this] { DiagItemClick(); });
    ApplyLangTextsTo({"DiagItem"});

    // All ones serves as a "nothing shown yet" mark that differs from an ordinary revision number,
    // so the SyncDiagnostics call below fills both views even if the model hasn't changed since it
    // was made.
    DiagGridShown = DiagPanelShown = ~0ull;
    SyncDiagnostics();
}

// Copies the model to the screen, one way. Visibility is applied on every call, while the grid and
// the panel are each refilled only when their revision differs from the one last shown, which
// keeps frequent calls cheap.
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
        GroupBox10->setFixedHeight(grid.height());
        AdvStringGrid1->setColumnCount(grid.colCount());
        AdvStringGrid1->setRowCount(grid.rowCount());
        const QColor face = palette().color(QPalette::Button);
        // The layout's widths were made for Tahoma 8; a text that needs more in this font widens
        // its column by what it needs.
        const QFontMetrics cellMetrics(AdvStringGrid1->font());
        // Room a cell takes besides its text: the style's margin plus one pixel on both sides, and
        // the grid line if drawn. With a margin of 2 that is 2 * (2 + 1) + 1 = 7, so a text of 50
        // px needs a column of 57.
        const int cellChrome =
            2 * (AdvStringGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, AdvStringGrid1) + 1) +
            (AdvStringGrid1->showGrid() ? 1 : 0);
        for (int c = 0; c < grid.colCount(); ++c) {
            int width = grid.colWidth(c);
            // A column the model gives zero width is hidden on purpose and must stay so, whatever
            // text its cells hold.
            if (width > 0)
                for (int r = 0; r < grid.rowCount(); ++r)
                    if (const std::string& text = grid.cell(c, r); !text.empty())
                        width = std::max(width, cellMetrics.horizontalAdvance(QString::fromStdString(text)) + cellChrome);
            if (AdvStringGrid1->columnWidth(c) != width) AdvStringGrid1->setColumnWidth(c, width);
        }
        for (int r = 0; r < grid.rowCount(); ++r) {
            AdvStringGrid1->setRowHeight(r, grid.rowHeight());
            for (int c = 0; c < grid.colCount(); ++c) {
                const std::string& text = grid.cell(c, r);
                QTableWidgetItem* item = AdvStringGrid1->item(r, c);
                // Cells get their item on first use, and the table owns it. After the grid has
                // grown, the new cells have none yet, so this test is needed on every refill and
                // not just the first.
                if (!item) {
                    item = new QTableWidgetItem;
                    item->setTextAlignment(Qt::AlignCenter);
                    item->setFlags(Qt::ItemIsEnabled);
                    AdvStringGrid1->setItem(r, c, item);
                }
                const QString q = QString::fromStdString(text);
                // Unchanged texts are left alone, since each setText() makes the table report a
                // change and repaint the cell.
                if (item->text() != q) item->setText(q);
                // The colour follows from the cell's text and position. ButtonFace has no fixed
                // RGB value here; it stands for the button colour of the current palette.
                const auto colour = kavox::diag::cellColour(text, c, r);
                QColor bg = face;
                if (colour != kavox::diag::CellColour::ButtonFace) {
                    const auto rgb = kavox::diag::colourRgb(colour);
                    bg = QColor(rgb.r, rgb.g, rgb.b);
                }
                // A new item has no brush, and the colour of an empty brush reads as black.
                // Comparing colours alone would therefore leave a cell that should be black
                // unpainted, so the brush style is tested too.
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
        // Only visible labels decide the scale. It is worked out anew for every revision, so the
        // panel narrows again once a long caption is gone.
        std::vector<std::pair<QString, int>> captions;
        for (const auto& it : items)
            if (it.visible && it.kind == kavox::diag::ItemKind::Label)
                captions.emplace_back(QString::fromStdString(it.text), it.w);
        const double scale = CaptionScale(GroupBox4->fontMetrics(), captions);
        GroupBox4->setFixedWidth(ScaledWidth(kavox::diag::kPanelWidthPx, scale));
        for (std::size_t i = 0; i < items.size() && i < DiagPanelItems.size(); ++i) {
            const auto& it = items[i];
            QLabel* l = DiagPanelItems[i];
            // Only the horizontal places are scaled; tops and heights stay as the model has them.
            l->setGeometry(ScaledLeft(it.x, scale), it.y, ScaledWidth(it.w, scale), it.h);
            if (it.kind == kavox::diag::ItemKind::Image) {
                // A picture number outside the loaded set shows picture 0.
                const int p = it.picture >= 0 && it.picture < static_cast<int>(DiagBitmaps.size()) ? it.picture : 0;
                l->setPixmap(DiagBitmaps[static_cast<std::size_t>(p)]);
                // Keeps the number of the picture on the label, as the pixmap itself doesn't tell
                // which one it is.
                l->setProperty("picture", p);
            } else {
                const QString q = QString::fromStdString(it.text);
                if (l->text() != q) l->setText(q);
            }
            l->setVisible(it.visible);
        }
    }
}

// The row current in the tree widget takes precedence over the model's own selection, which serves
// when there is no tree or no current row. The node number is stored in the row's user data; a
// negative one means there is nothing to open.
void TMainForm::DiagItemClick() {
    int node = Tree.selected;
    if (ObjTree)
        if (const QTreeWidgetItem* item = ObjTree->currentItem()) node = item->data(0, Qt::UserRole).toInt();
    if (node < 0) return;
    if (!PollDiagView.DiagItemClick(node)) {
        kavox::ShowPrompt("Не выбран объект!", LangTexts.WarningMsg, kavox::PromptIcon::Error, kavox::kButtonsOk);
        return;
    }
    // A Brisa/Tavel unit opened in the grid is selected anew (the view has laid it out as a
    // selection already): the settings panel follows it and its settings are read at once.
    const auto* o = selectedObject();
    if (o && o->Type == kavox::ObjectType::BrisaTavel && PollDiagView.GroupBox10Visible) SettingsFollowSelection();
}

// The view goes first: SettingsFollowSelection decides whether to read the settings by looking at
// the grid's visibility, which this call may change.
void TMainForm::ShowDiagnosticsFor(int node) {
    PollDiagView.ShowDiagnosticsFor(node);
    SettingsFollowSelection();
}

// Lays the settings panel out for the selected object and, for a BrisaTavel with the grid open,
// reads its settings as well. The repeated SyncSettingsPanel calls cost little, because an
// unchanged revision ends them early.
void TMainForm::SettingsFollowSelection() {
    const auto* o = selectedObject();
    if (!SensorSetup || !o) return;
    // The panel is shown as laid out for the new object before its settings are read: a read
    // error must not stand over the previous object's panel.
    SensorSetup->ObjectSelected(*o, [this] { SyncSettingsPanel(); });
    if (o->Type == kavox::ObjectType::BrisaTavel && PollDiagView.GroupBox10Visible) {
        SyncSettingsPanel();
        SensorSetup->BitBtn1Click(*o);
    }
    // Brings the values just read onto the screen, or the plain layout when no read was made.
    SyncSettingsPanel();
}

// ---- the sensor settings panel ---------------------------------------------------------------------

void TMainForm::BuildSettingsPanel() {
    // The settings model is given the tables by reference, so it can't be made without them.
    // SensorSetup then stays null, and the handlers below test for that.
    if (!Tables) return;
    // Has to exist before SensorSetup, which is handed a reference to it.
    SetupLine = std::make_unique<FormSettingsLine>(Settings, ports_.KavoCom, KavoPollTimers);
    // The recorder is looked for at each event, not once here, so events are recorded as soon as
    // there is one and dropped while there is none.
    auto addEvent = [this](const kavox::journal::EventArgs& a) {
        if (journal_.Recorder) journal_.Recorder->AddEvent(a);
    };
    SensorSetup = std::make_unique<kavox::diag::SensorSettings>(
        *Tables, *SetupLine, addEvent,
        kavox::diag::SensorSettings::Operator{startup_.OperatorFn, startup_.OperatorN1, startup_.OperatorN2});
    // The model above is made even when the tree panel is absent; only the widgets are left out.
    // An existing ScrollBox2 means they are already built and must not be added twice.
    if (ScrollBox2 || !TreePanel) return;
    auto* column = qobject_cast<QVBoxLayout*>(TreePanel->layout());
    if (!column) return;

    const auto& model = SensorSetup->Panel;
    ScrollBox2 = new QScrollArea(TreePanel);
    ScrollBox2->setObjectName("ScrollBox2");
    ScrollBox2->setFixedWidth(kavox::diag::kSetupScrollWidthPx);
    ScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GroupBox2 = new QGroupBox(QStringLiteral("Настройка"));
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setFixedWidth(kavox::diag::kSetupGroupWidthPx);
    QFont small;
    small.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed")});
    small.setPixelSize(11);
    GroupBox2->setFont(small);
    using K = kavox::diag::SetupKind;
    // SetupWidgets runs parallel to the model's widgets. SyncSettingsPanel pairs them by index and
    // casts by kind without a check, so each kind must keep creating the widget class that is cast
    // to there.
    for (std::size_t i = 0; i < model.widgets().size(); ++i) {
        const auto& m = model.widgets()[i];
        QWidget* w = nullptr;
        const QString name = QString::fromStdString(m.name);
        switch (m.kind) {
            case K::Label: w = new QLabel(GroupBox2); break;
            case K::List: {
                auto* box = new QComboBox(GroupBox2);
                connect(box, &QComboBox::currentIndexChanged, this, [this, name](int index) {
                    // SyncSettingsPanel fills the boxes through setters that emit this same
                    // signal. Without the flag, a half-filled list would write its passing index
                    // back to the model and start another sync from inside the first.
                    if (SetupSyncing || !SensorSetup) return;
                    SensorSetup->Panel.setIndex(name.toStdString(), index);
                    // ComboBox1 and ComboBox25..30 show the stored filter settings of an element.
                    static const QStringList kChange = {"ComboBox1",  "ComboBox25", "ComboBox26", "ComboBox27",
                                                        "ComboBox28", "ComboBox29", "ComboBox30"};
                    if (kChange.contains(name))
                        if (const auto* o = selectedObject()) SensorSetup->ComboBox1Change(*o);
                    // The new choice may have altered other entries of the model, so the whole
                    // panel is brought up to date.
                    SyncSettingsPanel();
                });
                w = box;
                break;
            }
            case K::Check: {
                auto* box = new QCheckBox(GroupBox2);
                // A tick, like a number in the spin boxes below, is just stored in the model. The
                // widget already shows it, so no sync follows.
                connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
                    if (!SetupSyncing && SensorSetup) SensorSetup->Panel.setChecked(name.toStdString(), on);
                });
                w = box;
                break;
            }
            case K::Spin: {
                auto* spin = new QSpinBox(GroupBox2);
                connect(spin, &QSpinBox::valueChanged, this, [this, name](int v) {
                    if (!SetupSyncing && SensorSetup) SensorSetup->Panel.setValue(name.toStdString(), v);
                });
                w = spin;
                break;
            }
            case K::Button: {
                auto* button = new QPushButton(GroupBox2);
                w = button;
                break;
            }
        }
        // The name is what findChild() goes by below, and it is also the key under which the
        // handlers address the model.
        w->setObjectName(name);
        w->hide();
        SetupWidgets.push_back(w);
    }
    if (auto* read = GroupBox2->findChild<QPushButton*>("BitBtn1")) {
        read->setToolTip(QStringLiteral("Прочитать настройки из памяти датчика Kavo"));
        connect(read, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    }
    if (auto* write = GroupBox2->findChild<QPushButton*>("BitBtn2")) {
        write->setToolTip(QStringLiteral("Записать новые настройки в память датчика Kavo"));
        connect(write, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    }
    // The group box passes to the scroll area once all its children exist.
    ScrollBox2->setWidget(GroupBox2);
    ScrollBox2->hide();
    column->addWidget(ScrollBox2);

    QMenu* control = ControlMenu();
    QAction* setup = control->addAction(QStringLiteral("Настройка"));
    setup->setObjectName("SetupItem");
    connect(setup, &QAction::triggered, this, [this] { SetupItemClick(); });
    ApplyLangTextsTo({"SetupItem"});
    SyncSettingsPanel();
}

// Draws the settings model onto the widgets. Visibility is set before the revision test so that
// hiding and showing work even when the content is unchanged.
void TMainForm::SyncSettingsPanel() {
    if (!ScrollBox2 || !SensorSetup) return;
    const auto& model = SensorSetup->Panel;
    ScrollBox2->setVisible(model.Visible);
    if (model.revision() == SetupShown) return;
    SetupShown = model.revision();
    // Raised before the first setter and lowered after the last, so the edit handlers ignore the
    // signals caused here. An early return put in between would leave the panel deaf to the
    // operator's input.
    SetupSyncing = true;
    ScrollBox2->setFixedHeight(model.scrollHeight());
    GroupBox2->setTitle(QString::fromStdString(model.caption()));
    using K = kavox::diag::SetupKind;
    constexpr int kRowPx = 21;
    // Every caption and every entry of a list (any may be the one shown) fits its place.
    const int listChrome = ListChromePx(GroupBox2->findChild<QComboBox*>(), kRowPx);
    std::vector<std::pair<QString, int>> captions;
    // Finds the topmost visible row. Starting from the group's height leaves a harmless value if
    // no widget is visible.
    int top = model.groupHeight();
    for (const auto& m : model.widgets()) {
        if (!m.visible) continue;
        top = std::min(top, m.y);
        if (m.kind == K::Label) captions.emplace_back(QString::fromStdString(m.text), m.w);
        // An entry has only the place left of the list's chrome. In a list 100 px wide with 25 px
        // of chrome, an entry of 90 px has 75 px, which asks for a scale of 1.2. A list narrower
        // than its chrome gives a place of zero or less, which CaptionScale skips.
        if (m.kind == K::List)
            for (const auto& item : m.items) captions.emplace_back(QString::fromStdString(item), m.w - listChrome);
    }
    const double scale = CaptionScale(GroupBox2->fontMetrics(), captions);
    GroupBox2->setFixedWidth(ScaledWidth(kavox::diag::kSetupGroupWidthPx, scale));
    // The scroll area keeps its designed surplus over the group box, whatever the scale, so the
    // vertical scroll bar doesn't cover the widgets.
    ScrollBox2->setFixedWidth(GroupBox2->width() + kavox::diag::kSetupScrollWidthPx - kavox::diag::kSetupGroupWidthPx);
    // The first row starts below the box's title and frame line, which may be taller here than
    // the layout's: everything moves down by the difference.
    const int down = std::max(0, GroupBox2->contentsRect().top() - top);
    GroupBox2->setFixedHeight(model.groupHeight() + down);
    for (std::size_t i = 0; i < model.widgets().size() && i < SetupWidgets.size(); ++i) {
        const auto& m = model.widgets()[i];
        QWidget* w = SetupWidgets[i];
        w->setGeometry(ScaledLeft(m.x, scale), m.y + down, ScaledWidth(m.w, scale), m.kind == K::Label ? 15 : kRowPx);
        w->setEnabled(m.enabled);
        const QString text = QString::fromStdString(m.text);
        switch (m.kind) {
            case K::Label: static_cast<QLabel*>(w)->setText(text); break;
            case K::Check:
                static_cast<QCheckBox*>(w)->setText(text);
                static_cast<QCheckBox*>(w)->setChecked(m.checked);
                break;
            case K::Button: static_cast<QPushButton*>(w)->setText(text); break;
            case K::Spin: {
                auto* spin = static_cast<QSpinBox*>(w);
                // The range is widened to take in the model's value, because the spin box would
                // silently clamp one outside it. With limits 5 to 60 and a value of 0 the range
                // becomes 0 to 60 and 0 is shown. It must be set before the value.
                spin->setRange(std::min(m.min, m.value), std::max(m.max, m.value));
                spin->setValue(m.value);
                break;
            }
            case K::List: {
                auto* box = static_cast<QComboBox*>(w);
                QStringList items;
                for (const auto& it : m.items) items << QString::fromStdString(it);
                QStringList now;
                for (int k = 0; k < box->count(); ++k) now << box->itemText(k);
                // The list is refilled only when its entries differ, which spares an unchanged box
                // the rebuild.
                if (now != items) {
                    box->clear();
                    box->addItems(items);
                }
                // Set after any refill, since clearing and adding entries changes the current
                // index. An index of -1 leaves the box with no choice shown.
                box->setCurrentIndex(m.index);
                break;
            }
        }
        w->setVisible(m.visible);
    }
    SetupSyncing = false;
}

// The selected object is passed on even if null, so that case is left to the model. The model also
// gets two callbacks, one asking for the administrator key and one redrawing the panel while the
// call is still running; the sync afterwards shows the final state.
void TMainForm::SetupItemClick() {
    if (!SensorSetup) return;
    SensorSetup->SetupItemClick(selectedObject(), [this] { return AskAdminKey(true); }, [this] { SyncSettingsPanel(); });
    SyncSettingsPanel();
}

// Reads the settings of the selected object into the model, then shows them. With no selection the
// button does nothing.
void TMainForm::BitBtn1Click() {
    const auto* o = selectedObject();
    if (!SensorSetup || !o) return;
    SensorSetup->BitBtn1Click(*o);
    SyncSettingsPanel();
}

// The write takes its values from the model, which the edit handlers keep current, not from the
// widgets. The sync afterwards shows whatever the exchange changed there.
void TMainForm::BitBtn2Click() {
    const auto* o = selectedObject();
    if (!SensorSetup || !o) return;
    SensorSetup->BitBtn2Click(*o);
    SyncSettingsPanel();
}

}  // namespace kavox::server
