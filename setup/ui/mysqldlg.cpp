/*
 * Runs two MySQL administration dialogs as thin layers over DbAdmin: a window with a grid of users
 * and a grid of databases, and a small login and password form. The window owns the DbAdmin and
 * connects in its constructor; the grids are filled only if that succeeds. Its buttons read the
 * current row through cell, then call DbAdmin directly or open the form, which works on the same
 * DbAdmin by reference. Where rows may have changed, the grid is queried and filled again instead
 * of being patched. The name picked for use stays in chosenDatabase for the caller to read.
 */
#include "setup/ui/mysqldlg.h"

#include "common/prompt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kavox::setup {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// An empty text shows nothing, so a result without a message passes silently.
void say(const std::string& text) {
    if (!text.empty()) ShowPrompt(text, "", PromptIcon::None);
}

// A grid keeps at least one data row under its title row.
void fillGrid(QTableWidget* grid, const std::vector<std::vector<std::string>>& rows) {
    grid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    // setRowCount keeps the items of the rows that remain. With no new rows the loop below writes
    // nothing, and the old first row would still be on display without this.
    grid->clearContents();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
            grid->setItem(r, c, new QTableWidgetItem(q(rows[r][c])));
    // The current row is kept by number, not by content: after a deletion the same row number may
    // stand for another entry. Only a grid without a current row is put on the first one.
    if (grid->currentRow() < 0) grid->setCurrentCell(0, 0);
    // Every column as wide as its title and cells, and the grid wide enough for all of them, so
    // no column is cut at the right edge; the last column then stretches over the spare room
    // again (sizing it to its contents ends the stretch until the next resize).
    grid->resizeColumnsToContents();
    // Starts with the frame on both sides and room for a scroll bar. With a frame of 1, a bar of
    // 16 and columns of 80, 60 and 70 the minimum becomes 2 + 16 + 210 = 228.
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->columnCount(); ++c)
        width += grid->columnWidth(c);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumWidth(width);
}

}  // namespace

// The form keeps only a reference to admin, which therefore has to outlive it.
TUserDlg::TUserDlg(DbAdmin& admin, UserDlgMode mode, const std::string& login, QWidget* parent,
                   const std::string& repeatText)
    : QDialog(parent), admin_(admin), mode_(mode) {
    setWindowTitle(QStringLiteral("Сервер MySQL"));
    auto* grid = new QGridLayout(this);
    Edit1 = new QLineEdit(q(login), this);
    Edit1->setMaxLength(15);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    for (QLineEdit* e : {Edit2, Edit3}) {
        e->setMaxLength(25);
        e->setEchoMode(QLineEdit::Password);
    }
    grid->addWidget(new QLabel(QStringLiteral("Логин"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пароль (%1)").arg(q(repeatText)), this), 2, 0);
    grid->addWidget(Edit3, 2, 1);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Отмена"), this);
    grid->addWidget(OKBtn, 3, 0);
    grid->addWidget(CancelBtn, 3, 1);
    // The login can be typed only for a new user; otherwise it is fixed to the one handed in. For
    // a deletion all three fields are locked and the form serves as a confirmation.
    Edit1->setEnabled(mode == UserDlgMode::Create);
    Edit2->setEnabled(mode != UserDlgMode::Delete);
    Edit3->setEnabled(mode != UserDlgMode::Delete);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Both password entries go to DbAdmin as typed; they are not compared here. The message is shown
// first, and the form closes only if the result says so, which lets the user correct a refused
// entry and press OK again.
void TUserDlg::OKBtnClick() {
    const std::string login = Edit1->text().toStdString();
    const std::string p1 = Edit2->text().toStdString(), p2 = Edit3->text().toStdString();
    DbAdminResult r;
    switch (mode_) {
        case UserDlgMode::ChangePassword:
            r = admin_.changePassword(login, p1, p2);
            break;
        case UserDlgMode::Create:
            r = admin_.createUser(login, p1, p2);
            break;
        case UserDlgMode::Delete:
            r = admin_.deleteUser(login);
            break;
    }
    say(r.message);
    if (r.closeDialog) accept();
}

// All widgets are built and connected before the server is contacted, because the failure branch
// needs the label and both groups to exist already.
TMySQLDlg::TMySQLDlg(const db::MySqlParams& server, int edition, QWidget* parent, const MySqlDlgTexts& texts)
    : QDialog(parent), admin_(texts.admin), repeatText_(texts.InfoStr82) {
    setWindowTitle(QStringLiteral("Сервер MySQL"));
    auto* outer = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    outer->addWidget(Label1);
    auto* groups = new QHBoxLayout;
    outer->addLayout(groups, 1);

    GroupBox1 = new QGroupBox(q(texts.InfoStr67), this);
    auto* g1 = new QVBoxLayout(GroupBox1);
    AdvStringGrid1 = new QTableWidget(1, 3, GroupBox1);
    AdvStringGrid1->setHorizontalHeaderLabels(
        {q(texts.InfoStr64), QStringLiteral("Тип"), QStringLiteral("Доступ")});
    g1->addWidget(AdvStringGrid1, 1);
    auto* b1 = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Добавить"), GroupBox1);
    Button2 = new QPushButton(QStringLiteral("Удалить"), GroupBox1);
    Button3 = new QPushButton(QStringLiteral("Изменить"), GroupBox1);
    for (QPushButton* b : {Button1, Button2, Button3})
        b1->addWidget(b);
    g1->addLayout(b1);
    // The stretch of 3 here against 2 for the database group shares the width about 60 to 40, as
    // far as the grids' minimum widths allow.
    groups->addWidget(GroupBox1, 3);

    GroupBox2 = new QGroupBox(QStringLiteral("База данных"), this);
    auto* g2 = new QVBoxLayout(GroupBox2);
    AdvStringGrid2 = new QTableWidget(1, 1, GroupBox2);
    AdvStringGrid2->setHorizontalHeaderLabels({QStringLiteral("База данных")});
    g2->addWidget(AdvStringGrid2, 1);
    ComboBox1 = new QComboBox(GroupBox2);
    g2->addWidget(ComboBox1);
    auto* b2 = new QHBoxLayout;
    Button4 = new QPushButton(QStringLiteral("Добавить"), GroupBox2);
    Button5 = new QPushButton(QStringLiteral("Удалить"), GroupBox2);
    Button6 = new QPushButton(q(texts.InfoStr69), GroupBox2);
    for (QPushButton* b : {Button4, Button5, Button6})
        b2->addWidget(b);
    g2->addLayout(b2);
    groups->addWidget(GroupBox2, 2);

    CancelBtn = new QPushButton(QStringLiteral("Ok"), this);
    outer->addWidget(CancelBtn, 0, Qt::AlignRight);
    // Cells cannot be edited in place and a click selects a whole row, so changes go through the
    // buttons, which look only at the current row.
    for (QTableWidget* g : {AdvStringGrid1, AdvStringGrid2}) {
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        g->horizontalHeader()->setStretchLastSection(true);
        g->verticalHeader()->hide();
    }
    // The button labelled "Ok" rejects, and no button here accepts. The caller must look at
    // chosenDatabase, not at the dialog's result code.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });

    std::string error;
    // On failure the constructor returns early with the error in the label. The groups are
    // disabled as well as hidden, and both grids and the name list stay empty.
    if (!admin_.open(server, &error)) {
        Label1->setText(q(error));
        for (QGroupBox* g : {GroupBox1, GroupBox2}) {
            g->hide();
            g->setEnabled(false);
        }
        return;
    }
    Label1->hide();
    FillUsers();
    FillDatabases();
    for (const std::string& n : OfferedDatabaseNames(edition))
        ComboBox1->addItem(q(n));
    ComboBox1->setCurrentIndex(0);
}

// Falls back to the first row if there is no current one, and to an empty string if the cell has
// no item, as in the blank row of an empty grid. Callers must therefore expect an empty name.
std::string TMySQLDlg::cell(QTableWidget* grid, int column) const {
    const int row = grid->currentRow() < 0 ? 0 : grid->currentRow();
    const QTableWidgetItem* it = grid->item(row, column);
    return it ? it->text().toStdString() : std::string();
}

// If the query fails, the message is shown and the grid keeps its previous rows, which may then be
// out of date.
void TMySQLDlg::FillUsers() {
    std::vector<DbUserRow> users;
    std::string error;
    if (!admin_.users(users, &error)) {
        say(error);
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const DbUserRow& u : users)
        rows.push_back({u.login, u.access, u.host});
    fillGrid(AdvStringGrid1, rows);
}

void TMySQLDlg::FillDatabases() {
    std::vector<std::string> names;
    std::string error;
    if (!admin_.databases(names, &error)) {
        say(error);
        return;
    }
    std::vector<std::vector<std::string>> rows;
    for (const std::string& n : names)
        rows.push_back({n});
    fillGrid(AdvStringGrid2, rows);
}

// The form lives only for this call and its outcome is not passed on. Callers that list users
// therefore refill the grid even after a cancel.
void TMySQLDlg::runUserDialog(UserDlgMode mode, const std::string& login) {
    TUserDlg dlg(admin_, mode, login, this, repeatText_);
    if (userDialog)
        userDialog(dlg);
    else
        dlg.exec();
}

void TMySQLDlg::Button1Click() {
    runUserDialog(UserDlgMode::Create, "");
    FillUsers();
}

void TMySQLDlg::Button2Click() {
    const std::string login = cell(AdvStringGrid1, 0);
    // The check comes before the form opens, so a protected login never reaches the delete form.
    if (ProtectedLogin(login)) return say(admin_.texts().InfoStr73);
    runUserDialog(UserDlgMode::Delete, login);
    FillUsers();
}

// No refill follows, since the grid shows login, access and host, and a new password changes none
// of them.
void TMySQLDlg::Button3Click() {
    const std::string login = cell(AdvStringGrid1, 0);
    if (ProtectedLogin(login)) return say(admin_.texts().InfoStr73);
    runUserDialog(UserDlgMode::ChangePassword, login);
}

void TMySQLDlg::Button4Click() {
    say(admin_.createDatabase(ComboBox1->currentText().toStdString()).message);
    // Runs whether or not the creation succeeded, so the grid follows what the server reports and
    // not what was asked for.
    FillDatabases();
}

void TMySQLDlg::Button5Click() {
    const std::string name = cell(AdvStringGrid2, 0);
    // A database that may not be deleted is passed over without a message, before the question is
    // asked.
    if (!DeletableDatabase(name)) return;
    // Only an explicit Yes goes on; every other answer leaves the database alone.
    if (ShowPrompt(admin_.texts().InfoStr76, "Предупреждение", PromptIcon::Question,
                   PromptButton::Yes | PromptButton::No) != PromptButton::Yes)
        return;
    say(admin_.deleteDatabase(name).message);
    FillDatabases();
}

void TMySQLDlg::Button6Click() {
    // Only notes the name and leaves the window open, so the last click counts. In an empty grid
    // the name is empty.
    chosenDatabase = cell(AdvStringGrid2, 0);
}

}  // namespace kavox::setup
