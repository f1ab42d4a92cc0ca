/*
 * Shows the shift journal as a grid, with a panel below for entering reasons and measures and for
 * the counts still unprocessed. JournalModel reads rows from the shift table and derives their
 * event and name texts; JournalDelegate takes those texts from the model and does its own
 * colouring and painting. TJournalView joins the two with menus, buttons and font keys. Rows are
 * held in ascending Cnt order, and Cnt rather than the row number identifies a row across reloads,
 * selections and comments. A comment is stored first, and the rows it touched are then reread, so
 * the grid shows what the table holds.
 */
#include "server/ui/journalview.h"

#include "common/datetime.h"
#include "server/integration/iserver.h"
#include "common/processlauncher.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace kavox::server {

namespace jv = kavox::journalview;
using kavox::journal::ShiftRow;

namespace {

constexpr int kGridFontPt = 8;                 // the form's font, 11 pixels high
constexpr int kMaxCommentChars = 25;           // width of Comment and Comment2
constexpr int kFioFieldChars = 50;             // width of OpFio and ClFio
// Six widths for eight columns: the two name columns get theirs in the view's constructor, from
// kFioFieldChars.
constexpr std::array<int, 6> kColumnWidthsPx = {50, 115, 150, 150, 150, 150};  // the form's, 11-pixel font
constexpr int kCellPaddingPx = 2;              // the delegate's text margin at either side
constexpr int kDateSlackPx = 4;                // room beside the date for the column's separator
constexpr int kLastEventCode = 2000;           // the journal's codes lie below, remote ones included
// The device types whose codes have texts of their own (others read as type 0); element 4 of a
// Brisa/Tavel for its numbered texts.
constexpr std::array<int, 9> kTextTypes = {0, 3, 4, 9, 10, 28, 31, 91, 111};
constexpr int kWidestElement = 4;
const QColor kMaroon(128, 0, 0);

QColor toQColor(const jv::Rgb& c) { return QColor(c.r, c.g, c.b); }

// "dd.mm.yyyy   hh:nn:ss" (three blanks).
QString gridDateTime(double dt) {
    // Zero padding gives every date the same number of characters, so the constructor can measure
    // one sample made of zeros and size the column for all of them.
    const kavox::DateTimeParts p = kavox::DecodeDateTime(dt);
    return QString::asprintf("%02d.%02d.%04d   %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute, p.second);
}

// fromStdString reads the bytes as UTF-8, so the strings from the journal must be in that
// encoding.
QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- model -------------------------------------------------------------------------------------

JournalModel::JournalModel(kavox::journal::ShiftTable& table, const kavox::journal::JournalTexts& texts, QObject* parent)
    : QAbstractTableModel(parent), table_(table), texts_(texts) {
    // One title per column, in column order, since headerData picks them by section number. They
    // are only starting texts: setHeaderData can replace each one.
    titles_ = {QStringLiteral("N"),      QStringLiteral("Дата, время"), QStringLiteral("Событие"),
               QStringLiteral("Объект"), QStringLiteral("Причина"),     QStringLiteral("Принятые меры"),
               QStringLiteral("Оператор"), QStringLiteral("Клиент")};
}

// Builds the texts the grid shows once per row, so painting does not have to compose them again.
// They must be made before the row is moved into the result, because the move may leave the
// strings of r empty.
JournalRow JournalModel::makeRow(ShiftRow r) const {
    JournalRow j;
    j.type2Str = kavox::journal::type2Str(r.Type, r.Dtype, r.Dnum2, texts_);
    j.opFio = kavox::journal::fullName(r.OpFn, r.OpN1, r.OpN2);
    j.clFio = kavox::journal::fullName(r.ClFn, r.ClN1, r.ClN2);
    j.row = std::move(r);
    return j;
}

// Replaces all rows inside a model reset, which makes attached views drop their selection and
// current cell; TJournalView::Refresh saves and restores them around this call.
void JournalModel::reload() {
    beginResetModel();
    rows_.clear();
    // Taken before the rows are read: a generation that changes after this point differs from the
    // stored one, and the next takeNewRows reloads again instead of missing it.
    generation_ = table_.generation();
    for (ShiftRow& r : table_.rows()) rows_.push_back(makeRow(std::move(r)));
    endResetModel();
}

// Returns true when the grid's rows changed. A new generation means the rows held here can't be
// extended, so everything is reread; otherwise only rows with a Cnt above the last one held are
// appended, which leaves the selection intact.
bool JournalModel::takeNewRows() {
    if (generation_ != table_.generation()) {
        reload();
        return true;
    }
    // With a last row of Cnt 57 this asks for the rows after 57. An empty model asks from the
    // smallest 64-bit value, so no row is left out.
    std::vector<ShiftRow> added =
        table_.rowsAfter(rows_.empty() ? std::numeric_limits<int64_t>::min() : rows_.back().row.Cnt);
    if (added.empty()) return false;
    const int first = rowCount();
    // Qt wants the first and last new row numbers, both inclusive, before the data changes: 10
    // rows held and 3 added give 10 to 12. An empty range is not valid here, hence the return
    // above.
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    for (ShiftRow& r : added) rows_.push_back(makeRow(std::move(r)));
    endInsertRows();
    return true;
}

// Refreshes single rows in place without a reset, so the selection and scroll position survive. A
// Cnt that is not shown, or that the table no longer returns, is skipped and leaves the grid as it
// was.
void JournalModel::rereadRows(const std::vector<int64_t>& cnt) {
    for (int64_t c : cnt) {
        const int r = rowOfCnt(c);
        if (r < 0) continue;
        std::optional<ShiftRow> stored = table_.row(c);
        if (!stored) continue;
        rows_[static_cast<std::size_t>(r)] = makeRow(std::move(*stored));
        emit dataChanged(index(r, 0), index(r, kJournalColumns - 1));
    }
}

// Updates the acknowledged flags with one query and one parallel walk instead of a lookup per row.
// Both lists ascend by Cnt, so next only moves forward. Rows 5, 6, 7 with only 6 unacknowledged
// get the flags true, false, true.
void JournalModel::rereadFlags() {
    if (rows_.empty()) return;
    const std::vector<int64_t> open = table_.unacknowledged();  // in Cnt order, as the rows
    auto next = open.begin();
    for (JournalRow& j : rows_) {
        while (next != open.end() && *next < j.row.Cnt) ++next;
        j.row.Flag = !(next != open.end() && *next == j.row.Cnt);
    }
    // The whole grid is reported as changed because the flag decides the text colour of every
    // column. The early return on an empty model keeps rowCount() - 1 from being -1 here.
    emit dataChanged(index(0, 0), index(rowCount() - 1, kJournalColumns - 1));
}

// Binary search, valid only while rows_ ascends by Cnt. lower_bound gives the first row not below
// cnt, so equality must still be checked: with rows 3, 5, 9 a search for 6 lands on 9 and yields
// -1.
int JournalModel::rowOfCnt(int64_t cnt) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), cnt,
                                     [](const JournalRow& r, int64_t c) { return r.row.Cnt < c; });
    return it != rows_.end() && it->row.Cnt == cnt ? static_cast<int>(it - rows_.begin()) : -1;
}

int JournalModel::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a cell, and cells of a table have no children. Returning the row
    // count for it would make the model look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJournalColumns; }

// Supplies texts and alignments only. Colours and pictures are not offered as roles because the
// delegate takes them from JournalCellLook.
QVariant JournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const JournalRow& j = rowAt(index.row());
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == kColDt) return int(Qt::AlignCenter);
        if (index.column() == kColCnt) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kColCnt: return QString::number(j.row.Cnt);
        case kColDt: return gridDateTime(j.row.Dt);
        case kColType2Str: return q(j.type2Str);
        case kColName: return q(j.row.Name);
        // Comment and Comment2 are optional in the stored row; a missing one is shown as an empty
        // cell.
        case kColComment: return q(j.row.Comment.value_or(""));
        case kColComment2: return q(j.row.Comment2.value_or(""));
        case kColOpFio: return q(j.opFio);
        case kColClFio: return q(j.clFio);
        default: return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bounds check protects titles_, which is indexed by section directly below.
    if (orientation != Qt::Horizontal || section < 0 || section >= kJournalColumns) return {};
    if (role == Qt::DisplayRole) return titles_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole && (section == kColCnt || section == kColDt)) return int(Qt::AlignCenter);
    return {};
}

bool JournalModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    // The display role is accepted as well as the edit role, so a caller may set titles either
    // way. Anything else returns false and changes nothing.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
        section >= kJournalColumns)
        return false;
    titles_[static_cast<std::size_t>(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// ---- drawing -----------------------------------------------------------------------------------

CellLook JournalCellLook(const JournalRow& j, int column, bool selected, const QColor& base, const QColor& text,
                         const QColor& windowText) {
    // Starts from the plain look and lets later rules override it: selection sets the background
    // and text, then an unacknowledged event's colour replaces the text colour again. A selected
    // alarm row therefore keeps its event colour on the selection background.
    CellLook look{base, text, jv::kNoRowPicture};
    if (selected) {
        look.background = toQColor(jv::kSelectedBackground);
        look.text = windowText;
    }
    if (j.row.Flag) return look;  // acknowledged: no colour, no picture
    const jv::RowColour colour = jv::RowFontColour(j.row.Type, j.row.Dtype);
    if (colour != jv::RowColour::None) look.text = toQColor(jv::RgbOf(colour));
    // The picture stands in the number column alone; other cells keep kNoRowPicture, which paint
    // skips as a negative index.
    if (column == kColCnt) look.picture = jv::RowPicture(j.row.Type, j.row.Dtype);
    return look;
}

// Draws the whole cell itself and never calls the base paint, so the style's own selection and
// focus drawing does not appear. initStyleOption must run first: it fills opt.text and the
// alignment from JournalModel::data.
void JournalDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    const CellLook look = JournalCellLook(model_.rowAt(index.row()), index.column(), selected,
                                          opt.palette.color(QPalette::Base), opt.palette.color(QPalette::Text),
                                          opt.palette.color(QPalette::WindowText));
    painter->save();
    painter->fillRect(opt.rect, look.background);
    painter->setPen(look.text);
    painter->setFont(opt.font);
    // The text is elided to this narrowed rectangle, while the background fills the full cell, so
    // neighbouring cells of a selected row join without gaps.
    const QRect textRect = opt.rect.adjusted(kCellPaddingPx, 0, -kCellPaddingPx, 0);
    painter->drawText(textRect, static_cast<int>(opt.displayAlignment),
                      opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, textRect.width()));
    if (look.picture >= 0) {
        const QPixmap& pic = bitmaps_[static_cast<std::size_t>(look.picture)];
        if (!pic.isNull()) painter->drawPixmap(jv::RowPictureLeft(opt.rect.left()), opt.rect.top(), pic);
    }
    painter->restore();
}

// Draws the built-in row pictures, which SetJournalBitmaps can replace. The colours are listed by
// picture number, so their order must follow the numbers RowPicture returns; kGreenTick becomes a
// tick and the others dots.
std::array<QPixmap, jv::kRowPictureCount> DefaultJournalBitmaps() {
    const std::array<QColor, jv::kRowPictureCount> colours = {QColor(255, 128, 0), QColor(255, 0, 0), QColor(0, 160, 0),
                                                              QColor(0, 0, 255),   QColor(0, 128, 0), QColor(0, 0, 0)};
    std::array<QPixmap, jv::kRowPictureCount> out;
    for (int i = 0; i < jv::kRowPictureCount; ++i) {
        QPixmap pm(jv::kRowPictureSizePx, jv::kRowPictureSizePx);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = colours[static_cast<std::size_t>(i)];
        if (i == jv::kGreenTick) {
            QPen pen(c, 3);
            p.setPen(pen);
            QPainterPath tick;
            tick.moveTo(3, 8);
            tick.lineTo(7, 12);
            tick.lineTo(13, 4);
            p.drawPath(tick);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(3, 3, 10, 10));
        }
        out[static_cast<std::size_t>(i)] = pm;
    }
    return out;
}

// ---- the view ----------------------------------------------------------------------------------

TJournalView::TJournalView(JournalViewContext context, QWidget* parent) : QWidget(parent), ctx_(std::move(context)) {
    // The context must carry Table1 and JournalTexts, which are used below without a check; the
    // lists, settings and other helpers may be null where the methods test for it. The pictures
    // are made first because the delegate is built with them.
    JournalBitmaps = DefaultJournalBitmaps();

    GroupBox3 = new QGroupBox(QStringLiteral("Журнал событий"), this);
    GroupBox3->setObjectName("GroupBox3");
    DBGrid1 = new QTableView(GroupBox3);
    DBGrid1->setObjectName("DBGrid1");
    model_ = new JournalModel(*ctx_.Table1, *ctx_.JournalTexts, this);
    DBGrid1->setModel(model_);
    DBGrid1->setItemDelegate(new JournalDelegate(*model_, JournalBitmaps, DBGrid1));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setShowGrid(false);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Must come before the font is read on the next line, since the column widths below are
    // measured in the font it sets.
    SetGridFontSize(kGridFontPt);
    const QFont f = DBGrid1->font();
    // The form's widths fit its 11-pixel font, where the date and time just fill their column;
    // every width grows by as much as they are wider in this font, so no date is cut.
    const int datePx = QFontMetrics(f).horizontalAdvance(QStringLiteral("00.00.0000   00:00:00")) +
                       2 * kCellPaddingPx + kDateSlackPx;
    // The lower limit of 1.0 keeps the columns from getting narrower than on the form. If the
    // sample date takes 130 px, datePx is 130 + 4 + 4 = 138, and 138 / 115 scales every width by
    // 1.2: 50 becomes 60 and 150 becomes 180.
    columnScale_ = std::max(1.0, static_cast<double>(datePx) / kColumnWidthsPx[kColDt]);
    for (std::size_t c = 0; c < kColumnWidthsPx.size(); ++c)
        DBGrid1->setColumnWidth(static_cast<int>(c), ScaledColumnWidth(kColumnWidthsPx[c]));
    // The event texts are cut to 30 characters; the column is made as wide as the widest of them
    // needs in this font when that is more than the form's width.
    int eventPx = 0;
    const QFontMetrics gridMetrics(f);
    // Tries codes 0 to 1999 for each of the nine types, 18000 texts in all, once per view. Empty
    // texts are passed over without being measured.
    for (int code = 0; code < kLastEventCode; ++code)
        for (int type : kTextTypes) {
            const std::string text = kavox::journal::type2Str(code, type, kWidestElement, *ctx_.JournalTexts);
            if (!text.empty()) eventPx = std::max(eventPx, gridMetrics.horizontalAdvance(q(text)));
        }
    // Must be stored before DefaultColumnWidth is called for the event column, which compares
    // against it.
    eventColumnPx_ = eventPx + 2 * kCellPaddingPx + kDateSlackPx;
    DBGrid1->setColumnWidth(kColType2Str, DefaultColumnWidth(kColType2Str, kColumnWidthsPx[kColType2Str]));
    // An estimate from the average character width, so a name of 50 wide letters may still be
    // elided by the delegate.
    const int fioWidth = QFontMetrics(f).averageCharWidth() * kFioFieldChars;
    DBGrid1->setColumnWidth(kColOpFio, fioWidth);
    DBGrid1->setColumnWidth(kColClFio, fioWidth);
    DBGrid1->installEventFilter(this);
    // Installed after the grid's own filter, so it sees a height change before the grid moves.
    DBGrid1->viewport()->installEventFilter(this);
    auto* g3 = new QVBoxLayout(GroupBox3);
    g3->addWidget(DBGrid1);

    GroupBox6 = new QGroupBox(QStringLiteral("Причины и принятые меры"), this);
    GroupBox6->setObjectName("GroupBox6");
    auto makeLabel = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, GroupBox6);
        l->setObjectName(name);
        return l;
    };
    auto makeBox = [&](const char* name) {
        auto* b = new QComboBox(GroupBox6);
        b->setObjectName(name);
        b->setEditable(true);
        // Enter in the box must not add an item by itself: the lists belong to the context, and
        // new entries reach the box only through FillCommentBoxes.
        b->setInsertPolicy(QComboBox::NoInsert);
        b->lineEdit()->setMaxLength(kMaxCommentChars);
        b->setMinimumWidth(200);
        return b;
    };
    auto makeButton = [&](const char* name) {
        auto* b = new QToolButton(GroupBox6);
        b->setObjectName(name);
        b->setText(QStringLiteral("+"));
        return b;
    };
    auto makeCounter = [&](const char* name) {
        auto* l = makeLabel(name, {});
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, kMaroon);
        l->setPalette(pal);
        l->setMinimumWidth(40);
        return l;
    };
    Label10 = makeLabel("Label10", QStringLiteral("Причины"));
    ComboBox3 = makeBox("ComboBox3");
    SpeedButton9 = makeButton("SpeedButton9");
    Label13 = makeLabel("Label13", QStringLiteral("Принятые меры"));
    ComboBox4 = makeBox("ComboBox4");
    SpeedButton11 = makeButton("SpeedButton11");
    Label75 = makeLabel("Label75", QStringLiteral("Не обработано причин:"));
    StaticText38 = makeCounter("StaticText38");
    Label76 = makeLabel("Label76", QStringLiteral("Не обработано принятых мер:"));
    StaticText39 = makeCounter("StaticText39");
    auto* g6 = new QGridLayout(GroupBox6);
    g6->addWidget(Label10, 0, 0);
    g6->addWidget(ComboBox3, 0, 1);
    g6->addWidget(SpeedButton9, 0, 2);
    g6->addWidget(Label75, 0, 3);
    g6->addWidget(StaticText38, 0, 4);
    g6->addWidget(Label13, 1, 0);
    g6->addWidget(ComboBox4, 1, 1);
    g6->addWidget(SpeedButton11, 1, 2);
    g6->addWidget(Label76, 1, 3);
    g6->addWidget(StaticText39, 1, 4);
    // The empty sixth column takes all spare width, so the boxes and counters stay together at the
    // left.
    g6->setColumnStretch(5, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the journal group stretches, so extra window height goes to the grid and the comment
    // panel keeps its natural height.
    layout->addWidget(GroupBox3, 1);
    layout->addWidget(GroupBox6, 0);

    // Column menus of "Причина" and "Принятые меры".
    const QIcon plus = [] {
        QPixmap pm(jv::kRowPictureSizePx, jv::kRowPictureSizePx);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.fillRect(6, 2, 4, 12, QColor(0, 160, 0));
        p.fillRect(2, 6, 12, 4, QColor(0, 160, 0));
        return QIcon(pm);
    }();
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    AddPrichina_pdi = PopupMenu2->addAction(plus, QStringLiteral("Добавить"));
    AddPrichina_pdi->setObjectName("AddPrichina_pdi");
    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName("PopupMenu3");
    AddMera_pdi = PopupMenu3->addAction(plus, QStringLiteral("Добавить"));
    AddMera_pdi->setObjectName("AddMera_pdi");
    // The delete items have no command: they only carry their texts.
    for (QMenu* menu : {PopupMenu2, PopupMenu3}) {
        QAction* del = menu->addAction(QStringLiteral("Удалить"));
        del->setObjectName(menu == PopupMenu2 ? "DelPrichina_pdi" : "DelMera_pdi");
        del->setVisible(false);
    }

    // Items of the menu "Журнал".
    ZhurnalToDbItem = new QAction(QStringLiteral("Новая смена"), this);
    ZhurnalToDbItem->setObjectName("ZhurnalToDbItem");
    ZhurnalToDbItem->setToolTip(QStringLiteral("Начать новую смену"));
    ZhurnalToDbItem->setStatusTip(ZhurnalToDbItem->toolTip());
    DbItem = new QAction(QStringLiteral("База данных"), this);
    DbItem->setObjectName("DbItem");
    DbItem->setToolTip(QStringLiteral("Просмотр базы данных"));
    DbItem->setStatusTip(DbItem->toolTip());
    DbItem->setShortcut(QKeySequence(Qt::Key_F3));
    N20 = new QMenu(QStringLiteral("Размер шрифта в журнале"), this);
    N20->setObjectName("N20");
    N18 = N20->addAction(QStringLiteral("Увеличить"));
    N18->setObjectName("N18");
    N19 = N20->addAction(QStringLiteral("Уменьшить"));
    N19->setObjectName("N19");

    // Handlers are connected by hand.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { columnMenu(pos); });
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    connect(AddPrichina_pdi, &QAction::triggered, this, [this] { AddPrichina_pdiClick(); });
    connect(AddMera_pdi, &QAction::triggered, this, [this] { AddMera_pdiClick(); });
    connect(SpeedButton9, &QToolButton::clicked, this, [this] { SpeedButton9Click(); });
    connect(SpeedButton11, &QToolButton::clicked, this, [this] { SpeedButton11Click(); });
    connect(ZhurnalToDbItem, &QAction::triggered, this, [this] { ZhurnalToDbItemClick(); });
    connect(DbItem, &QAction::triggered, this, [this] { DbItemClick(); });
    connect(N18, &QAction::triggered, this, [this] { N18Click(); });
    connect(N19, &QAction::triggered, this, [this] { N19Click(); });

    // The counters start from default counts without a query; real numbers appear when
    // ShowUnprocessed is given some or CountUnprocessed is called.
    FillCommentBoxes();
    model_->reload();
    ShowUnprocessed(kavox::journal::UnprocessedCounts{});
}

// Puts the journal items into the main window's menu. They stay children of this view, as adding
// an action to a menu does not pass on ownership. The F3 shortcut of DbItem works only once the
// action has been added to a widget, as happens here.
void TJournalView::FillJournalMenu(QMenu* zhurnalItems) {
    zhurnalItems->addAction(ZhurnalToDbItem);
    zhurnalItems->addSeparator();
    zhurnalItems->addAction(DbItem);
    zhurnalItems->addSeparator();
    zhurnalItems->addMenu(N20);
}

std::vector<int64_t> TJournalView::SelectedCnt() const {
    std::vector<int> rows;
    for (const QModelIndex& i : DBGrid1->selectionModel()->selectedRows()) rows.push_back(i.row());
    // Qt does not promise the selected rows in any order. Sorting them makes the returned Cnt
    // values ascend as well.
    std::sort(rows.begin(), rows.end());
    std::vector<int64_t> cnt;
    for (int r : rows)
        if (r >= 0 && r < model_->rowCount()) cnt.push_back(model_->rowAt(r).row.Cnt);
    return cnt;
}

// Reloads everything while keeping the operator's place. Positions are saved as Cnt because the
// reset clears the selection and a row may return under another number. Rows no longer in the
// table simply drop out of the selection.
void TJournalView::Refresh() {
    const std::vector<int64_t> selected = SelectedCnt();
    const QModelIndex current = DBGrid1->currentIndex();
    // -1 marks that there was no current cell; rowOfCnt then finds nothing, provided no stored row
    // has that Cnt.
    const int64_t currentCnt = current.isValid() ? model_->rowAt(current.row()).row.Cnt : -1;
    const int currentColumn = current.isValid() ? current.column() : 0;
    model_->reload();
    QItemSelection sel;
    for (int64_t cnt : selected) {
        const int r = model_->rowOfCnt(cnt);
        if (r >= 0) sel.select(model_->index(r, 0), model_->index(r, kJournalColumns - 1));
    }
    if (const int r = model_->rowOfCnt(currentCnt); r >= 0)
        DBGrid1->selectionModel()->setCurrentIndex(model_->index(r, currentColumn), QItemSelectionModel::NoUpdate);
    // Done last, and with ClearAndSelect, so exactly the saved rows end up selected. The current
    // cell was set with NoUpdate for the same reason: by default, moving it could select a row
    // too.
    DBGrid1->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

// The grid jumps to the newest row only when something arrived; a call without new rows leaves an
// operator reading older events where they are.
void TJournalView::ShowNewRows() {
    if (model_->takeNewRows()) showNewestRow();
}

void TJournalView::showNewestRow() {
    const int last = model_->rowCount() - 1;
    if (last < 0) return;
    // The newest row becomes current (the table is positioned on it) without touching the
    // selection, and is scrolled into view in the columns now shown.
    const int column = std::max(0, DBGrid1->columnAt(0));
    // columnAt(0) is the column at the left edge of the visible area, or -1 when there is none,
    // which max turns into column 0. Using it avoids a sideways scroll.
    const QModelIndex newest = model_->index(last, column);
    DBGrid1->selectionModel()->setCurrentIndex(newest, QItemSelectionModel::NoUpdate);
    DBGrid1->scrollTo(newest);
}

// Runs from the event queue, after the grid has taken its new height. The pending mark is cleared
// before any return, or later resizes would be ignored. The view is scrolled only if the row is no
// longer fully visible, and unlike showNewestRow this does not change the current cell.
void TJournalView::keepNewestRowInView() {
    keepNewestPending_ = false;
    const int last = model_->rowCount() - 1;
    if (last < 0 || newestRowShown(DBGrid1->viewport()->height())) return;
    DBGrid1->scrollTo(model_->index(last, std::max(0, DBGrid1->columnAt(0))), QAbstractItemView::PositionAtBottom);
}

void TJournalView::ShowAcknowledged() {
    model_->rereadFlags();
}

int TJournalView::ScaledColumnWidth(int formWidthPx) const {
    // Rounds to the nearest pixel: 115 at a scale of 1.25 is 143.75 and gives 144.
    return static_cast<int>(std::lround(formWidthPx * columnScale_));
}

int TJournalView::DefaultColumnWidth(int column, int formWidthPx) const {
    const int scaled = ScaledColumnWidth(formWidthPx);
    // Only the event column has a second lower limit. With a scaled width of 180 and event texts
    // needing 210 the result is 210.
    return column == kColType2Str ? std::max(scaled, eventColumnPx_) : scaled;
}

// Rebuilds both lists without losing what the operator is typing. The text is saved because
// clear() wipes it, and put back last because an editable box changes its text whenever its index
// changes. A null list leaves the box without items.
void TJournalView::FillCommentBoxes() {
    auto fill = [](QComboBox* box, const std::vector<std::string>* list) {
        const QString typed = box->currentText();
        box->clear();
        if (list)
            for (const auto& s : *list) box->addItem(q(s));
        // Adding to an empty box makes its first item current; -1 undoes that so no entry looks
        // chosen.
        box->setCurrentIndex(-1);
        box->setEditText(typed);
    };
    fill(ComboBox3, ctx_.ReasonList);
    fill(ComboBox4, ctx_.MeasureList);
}

void TJournalView::ShowUnprocessed(const std::optional<kavox::journal::UnprocessedCounts>& counts) {
    // Without counts the last shown numbers stay, rather than being replaced by zeros.
    if (!counts) return;
    const bool p1 = ctx_.Settings && ctx_.Settings->ReasonRequired;
    const bool p2 = ctx_.Settings && ctx_.Settings->MeasureRequired;
    const kavox::journal::CounterDisplay d = kavox::journal::counterDisplay(*counts, p1, p2);
    Label75->setVisible(d.reasonVisible);
    StaticText38->setVisible(d.reasonVisible);
    StaticText38->setText(q(d.reasonText));
    Label76->setVisible(d.measureVisible);
    StaticText39->setVisible(d.measureVisible);
    StaticText39->setText(q(d.measureText));
}

// Counts in the table with the same two settings that ShowUnprocessed uses for display, so the
// number and its visibility agree. Missing settings mean neither text is required.
void TJournalView::CountUnprocessed() {
    const bool p1 = ctx_.Settings && ctx_.Settings->ReasonRequired;
    const bool p2 = ctx_.Settings && ctx_.Settings->MeasureRequired;
    ShowUnprocessed(ctx_.Table1->countUnprocessed(p1, p2));
}

void TJournalView::SetJournalBitmaps(const std::array<QPixmap, jv::kRowPictureCount>& bitmaps) {
    JournalBitmaps = bitmaps;
    DBGrid1->viewport()->update();
}

// Called just before the menu opens. With an empty journal there is no row to comment on, so the
// item is hidden.
void TJournalView::PopupMenu2Popup() { AddPrichina_pdi->setVisible(model_->rowCount() > 0); }
void TJournalView::PopupMenu3Popup() { AddMera_pdi->setVisible(model_->rowCount() > 0); }

void TJournalView::columnMenu(const QPoint& pos) {
    // The position is in viewport coordinates, as columnAt and mapToGlobal here both expect. Other
    // columns, and the empty space right of the last one, have no menu.
    const int column = DBGrid1->columnAt(pos.x());
    const QPoint global = DBGrid1->viewport()->mapToGlobal(pos);
    if (column == kColComment) {
        PopupMenu2Popup();
        PopupMenu2->popup(global);
    } else if (column == kColComment2) {
        PopupMenu3Popup();
        PopupMenu3->popup(global);
    }
}

// Shared path of both menu items and both buttons. It hands the typed text and the selected Cnt
// values to AddComment, then updates the boxes if the list grew and rereads just the rows
// concerned. If the comment is not accepted, the grid and the boxes stay unchanged.
void TJournalView::addComment(jv::CommentSide side) {
    const bool reason = side == jv::CommentSide::Reason;
    // Stands in when the context has no list, because the targets need one to refer to; whatever
    // is added to it is lost on return.
    std::vector<std::string> scratch;
    std::vector<std::string>& list = reason ? (ctx_.ReasonList ? *ctx_.ReasonList : scratch)
                                            : (ctx_.MeasureList ? *ctx_.MeasureList : scratch);
    static const kavox::journal::DbMessageTexts kDefaultDbTexts;
    kavox::journal::RecorderSettings noSettings;
    jv::CommentTargets targets{*ctx_.Table1, ctx_.MySqlConnection, ctx_.Settings ? *ctx_.Settings : noSettings,
                               ctx_.DbTexts ? *ctx_.DbTexts : kDefaultDbTexts, list};
    QComboBox* box = reason ? ComboBox3 : ComboBox4;
    const std::vector<int64_t> selected = model_->rowCount() > 0 ? SelectedCnt() : std::vector<int64_t>{};
    const jv::CommentOutcome out = jv::AddComment(side, box->currentText().toStdString(), selected, targets,
                                                  {reason ? ctx_.MsgStr19 : ctx_.MsgStr20, ctx_.ErrorMsg});
    if (!out.accepted) return;
    if (out.listGrew) FillCommentBoxes();
    model_->rereadRows(selected);
}

void TJournalView::AddPrichina_pdiClick() { addComment(jv::CommentSide::Reason); }
void TJournalView::AddMera_pdiClick() { addComment(jv::CommentSide::Measure); }

void TJournalView::SpeedButton9Click() {
    AddPrichina_pdiClick();
    // Comes after the add so that the counters include the comment just stored.
    CountUnprocessed();
}

void TJournalView::SpeedButton11Click() {
    AddMera_pdiClick();
    CountUnprocessed();
}

// Sends the current event to the integration server as an event book packet. It does nothing
// unless integration is switched on and both the server and the lookup exist. The row is checked
// too, since a double click may find no current cell.
void TJournalView::DBGrid1DblClick() {
    if (!ctx_.Settings || !ctx_.Settings->IntegrationUse || !ctx_.iServer || !ctx_.Lookup) return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || current.row() >= model_->rowCount()) return;
    const JournalRow& j = model_->rowAt(current.row());
    ctx_.iServer->queueEventBook(jv::EventBookPacket(j.row, j.type2Str, *ctx_.Lookup));
}

void TJournalView::DbItemClick() {
    jv::StartViewer(ctx_.ProgramFolder, ctx_.Edition, ctx_.Launcher ? *ctx_.Launcher : kavox::GetProcessLauncher());
}

// Common end of the + and - keys and the two font menu items. The step comes from the grid's size
// alone; 0 means the size stays. The object tree is moved by the same step from its own size, so a
// grid of 8 and a tree of 10 become 9 and 11.
void TJournalView::DBGrid1KeyPress(char key) {
    const int step = jv::FontSizeStep(DBGrid1->font().pointSize(), key);
    if (step != 0) {
        SetGridFontSize(DBGrid1->font().pointSize() + step);
        if (ctx_.ObjTree) {
            QFont tf = ctx_.ObjTree->font();
            tf.setPointSize(tf.pointSize() + step);
            ctx_.ObjTree->setFont(tf);
        }
    }
    DBGrid1->viewport()->update();
}

void TJournalView::SetGridFontSize(int pt) {
    QFont f = DBGrid1->font();
    f.setPointSize(pt);
    DBGrid1->setFont(f);
    QFont title = f;
    title.setBold(true);
    DBGrid1->horizontalHeader()->setFont(title);
    // The vertical header is hidden but still sets the row height, so it must follow the font: a
    // font 13 px high gives rows of 17 px.
    DBGrid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 4);
}

void TJournalView::N18Click() { DBGrid1KeyPress('+'); }
void TJournalView::N19Click() { DBGrid1KeyPress('-'); }

// The refresh follows even when no NewShift callback is set. It must come after the callback, so
// that the grid shows the table as the new shift left it.
void TJournalView::ZhurnalToDbItemClick() {
    if (ctx_.NewShift) ctx_.NewShift();
    Refresh();
}

// The height is a parameter so that eventFilter can ask about the size before a resize. The row
// must be fully visible: with a height of 400, a 17 px row at 380 ends at 397 and counts, one at
// 390 does not. An empty journal counts as shown.
bool TJournalView::newestRowShown(int viewportHeightPx) const {
    const int last = model_->rowCount() - 1;
    if (last < 0) return true;
    const int top = DBGrid1->rowViewportPosition(last);
    return top >= 0 && top + DBGrid1->rowHeight(last) <= viewportHeightPx;
}

bool TJournalView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBGrid1->viewport() && event->type() == QEvent::Resize) {
        // The grid keeps its top row when its height changes (the diagnostics panel opened or
        // closed, the window resized): the newest row the operator was watching would drop out of
        // view below. Where it was in view at the old height, it is brought back once the grid has
        // taken the new height; a grid the operator scrolled away from stays where it is.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Several height changes can come before the grid is scrolled: the first decides.
        if (!keepNewestPending_ && resize->oldSize().height() != resize->size().height() &&
            resize->oldSize().height() > 0 && newestRowShown(resize->oldSize().height())) {
            keepNewestPending_ = true;
            // Queued, because at this moment the grid has not yet processed the resize and
            // scrolling would use the old height. With this view as the context object, Qt drops
            // the call if the view is destroyed first.
            QMetaObject::invokeMethod(this, [this] { keepNewestRowInView(); }, Qt::QueuedConnection);
        }
    }
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Compares the typed text, not the key code, so the main keyboard and the numeric keypad
        // both work. Returning true keeps the key from the grid, whose keyboard search would
        // otherwise take it.
        if (text == QLatin1String("+") || text == QLatin1String("-")) {
            DBGrid1KeyPress(text.at(0).toLatin1());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kavox::server
