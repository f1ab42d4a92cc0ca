/*
 * Lets the user switch the plan icon of one object record on or off and pick a picture file for
 * each of its state rows. The dialog holds the record by reference and writes into it as soon as a
 * control is used, so the record must outlive the dialog and there is nothing to roll back on
 * closing. After a switch or a reset SetStateCaptions() asks IconRowsOf() for the rows and redraws
 * them; a newly chosen file is drawn straight into its label instead.
 */
#include "setup/ui/icondlg.h"

#include "common/ui/planpictures.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavox::setup {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

void keepPlaceWhenHidden(QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
}

// The file test comes first so that a folder or a missing path is turned down without decoding;
// load() then reads the whole picture. IconRowsOf() gets this function as an argument.
bool loadableFile(const std::string& path) {
    QPixmap p;
    return QFileInfo(q(path)).isFile() && p.load(q(path));
}

}  // namespace

QPixmap SetupListPicture(int index) {
    // The configurator's list has one picture more than the plan window's, at 55.
    if (index == 55) {
        QPixmap p(plan::kPictureSizePx, plan::kPictureSizePx);
        p.fill(QColor(120, 120, 120));
        return p;
    }
    // 54 stays 54, 56 becomes 55 and 61 becomes 60, closing the gap left by the extra picture.
    return plan::listPicture(index > 55 ? index - 1 : index);
}

TIconDlg::TIconDlg(ini::ObjectRecord& rec, QWidget* parent) : QDialog(parent), rec_(rec) {
    setWindowTitle(QStringLiteral("Настройка отображения иконок на плане"));
    resize(850, 493);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Иконки событий"), this);
    outer->addWidget(group, 1);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Отображение иконок на плане"), group), 0, 0, 1, 2);
    ComboBox1 = new QComboBox(group);
    ComboBox1->addItems({QStringLiteral("ВКЛ"), QStringLiteral("ВЫКЛ")});
    grid->addWidget(ComboBox1, 0, 2);
    Button8 = new QPushButton(QStringLiteral("Изменить все"), group);
    Button9 = new QPushButton(QStringLiteral("Сбросить все"), group);
    grid->addWidget(Button8, 0, 3);
    grid->addWidget(Button9, 0, 4);
    // Hidden rows and buttons keep their place: "ВЫКЛ" hides them without moving or stretching
    // what stays.
    keepPlaceWhenHidden(Button8);
    keepPlaceWhenHidden(Button9);
    // Rows 1..5 one under the other on the left; rows 6 and 7 to the right of row 3.
    for (int k = 0; k < kIconRowCount; ++k) {
        // Rows count from 1 because the switch and the two common buttons take grid row 0. With k
        // = 4 this gives row 5, column 0; k = 5 and 6 give rows 3 and 4, starting at column 4.
        const int row = k < 5 ? k + 1 : 3 + (k - 5);
        const int col = k < 5 ? 0 : 4;
        images[k] = new QLabel(group);
        images[k]->setFixedSize(32, 32);
        labels[k] = new QLabel(group);
        changeButtons[k] = new QPushButton(QStringLiteral("Изменить"), group);
        resetButtons[k] = new QPushButton(QStringLiteral("Сбросить"), group);
        grid->addWidget(images[k], row, col);
        grid->addWidget(labels[k], row, col + 1);
        grid->addWidget(changeButtons[k], row, col + 2);
        grid->addWidget(resetButtons[k], row, col + 3);
        for (QWidget* w : {static_cast<QWidget*>(images[k]), static_cast<QWidget*>(labels[k]),
                           static_cast<QWidget*>(changeButtons[k]), static_cast<QWidget*>(resetButtons[k])})
            keepPlaceWhenHidden(w);
        // k is captured by value, since the loop variable is gone when a button is clicked.
        connect(changeButtons[k], &QPushButton::clicked, this, [this, k] { rowChange(k); });
        connect(resetButtons[k], &QPushButton::clicked, this, [this, k] { rowReset(k); });
    }
    CancelBtn = new QPushButton(QStringLiteral("Ok"), this);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CancelBtn);
    outer->addLayout(bottom);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // activated is raised by the user's choice only, so setCurrentIndex() below does not run the
    // handler and write the record.
    connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int) { ComboBox1Change(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });

    chooseIconFile = [this] {
        // fileDialogTitle is read when the chooser opens, so it can be set after construction.
        return QFileDialog::getOpenFileName(this, fileDialogTitle, QString(), QStringLiteral("*.ico (*.ico)"))
            .toStdString();
    };

    OpenIconDialog(rec_);
    ComboBox1->setEnabled(!rec_.Tordal);
    ComboBox1->setCurrentIndex(rec_.IconVisible ? 0 : 1);
    SetStateCaptions();
}

void TIconDlg::ComboBox1Change() {
    rec_.IconVisible = ComboBox1->currentIndex() == 0;
    SetStateCaptions();
}

void TIconDlg::SetStateCaptions() {
    const IconRows rows = IconRowsOf(rec_, loadableFile);
    Button8->setVisible(rows.allButtonsShown);
    Button9->setVisible(rows.allButtonsShown);
    for (int k = 0; k < kIconRowCount; ++k) {
        const IconRow& r = rows.rows[k];
        QPixmap p;
        // An empty path or a file that fails to load falls back to the numbered picture of the
        // row.
        if (r.file.empty() || !p.load(q(r.file))) p = SetupListPicture(r.picture);
        images[k]->setPixmap(p.scaled(32, 32));
        labels[k]->setText(q(r.caption));
        for (QWidget* w : {static_cast<QWidget*>(images[k]), static_cast<QWidget*>(labels[k]),
                           static_cast<QWidget*>(changeButtons[k]), static_cast<QWidget*>(resetButtons[k])})
            w->setVisible(r.shown);
    }
}

void TIconDlg::rowChange(int row) {
    const std::string path = chooseIconFile ? chooseIconFile() : std::string();
    if (path.empty() || !QFileInfo(q(path)).isFile()) return;
    QPixmap p;
    if (p.load(q(path))) images[row]->setPixmap(p.scaled(32, 32));
    rec_.IconPath[static_cast<std::size_t>(row)] = path;
}

void TIconDlg::rowReset(int row) {
    rec_.IconPath[static_cast<std::size_t>(row)].clear();
    SetStateCaptions();
}

void TIconDlg::Button8Click() {
    const std::string path = chooseIconFile ? chooseIconFile() : std::string();
    if (path.empty() || !QFileInfo(q(path)).isFile()) return;
    // The chosen file only names the folder; absolutePath() drops the file name and the slash
    // before it, which is put back for TakeIconFolder().
    const std::string folder = QFileInfo(q(path)).absolutePath().toStdString() + "/";
    ini::ObjectRecord before = rec_;
    TakeIconFolder(rec_, folder, [](const std::string& p) { return QFileInfo(q(p)).isFile(); });
    for (int k = 0; k < kIconRowCount; ++k) {
        QPixmap p;
        // Comparing with the copy limits reloading to rows whose path has changed, so the others
        // keep the picture they show.
        if (rec_.IconPath[k] != before.IconPath[k] && p.load(q(rec_.IconPath[k])))
            images[k]->setPixmap(p.scaled(32, 32));
    }
}

void TIconDlg::Button9Click() {
    for (std::string& p : rec_.IconPath)
        p.clear();
    SetStateCaptions();
}

}  // namespace kavox::setup
