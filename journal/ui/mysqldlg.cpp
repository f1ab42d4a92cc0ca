#include "journal/ui/mysqldlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kavox::wardlog {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TMySQLDlg::TMySQLDlg(ViewerSettings& settings, bool& accepted, const ViewerTexts& texts, const QString& caption,
                     QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), settings_(settings), accepted_(accepted) {
    setObjectName(QStringLiteral("MySQLDlg"));
    QFont f(QStringLiteral("Microsoft Sans Serif"));
    f.setPointSize(8);
    setFont(f);
    setFixedSize(kClientWidthPx, kClientHeightPx);
    setWindowTitle(caption);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* grid = new QGridLayout(frame);
    auto label = [&](QLabel*& l, const char* name, const char* key) {
        l = new QLabel(q(texts[key]), frame);
        l->setObjectName(QString::fromLatin1(name));
    };
    auto edit = [&](QLineEdit*& e, const char* name, const std::string& value) {
        e = new QLineEdit(frame);
        e->setObjectName(QString::fromLatin1(name));
        e->setText(q(value));
    };
    label(Label1, "Label1", "InfoStr25");
    edit(Edit1, "Edit1", settings.MySqlHost);
    label(Label2, "Label2", "InfoStr26");
    CSpinEdit1 = new QSpinBox(frame);
    CSpinEdit1->setObjectName(QStringLiteral("CSpinEdit1"));
    // A configured port above the field's top is shown and kept as it is (the top is raised to
    // it), so that Ok with unchanged values never moves the connection to another port.
    CSpinEdit1->setRange(kPortMin, std::clamp(settings.MySqlPort, kPortMax, kPortHighest));
    CSpinEdit1->setValue(settings.MySqlPort);
    label(Label3, "Label3", "InfoStr27");
    edit(Edit2, "Edit2", settings.MySqlDbName);
    label(Label4, "Label4", "InfoStr28");
    edit(Edit3, "Edit3", settings.MySqlLogin);
    label(Label5, "Label5", "InfoStr29");
    edit(Edit4, "Edit4", settings.MySqlPassword);
    Edit4->setEchoMode(QLineEdit::Password);
    // The password shows as a row of "*", whatever the style's own mask character.
    Edit4->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    // Two rows: host, port and database; login and password.
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(Label2, 0, 1);
    grid->addWidget(CSpinEdit1, 1, 1);
    grid->addWidget(Label3, 0, 2);
    grid->addWidget(Edit2, 1, 2);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(Edit3, 3, 0);
    grid->addWidget(Label5, 2, 1, 1, 2);
    grid->addWidget(Edit4, 3, 1, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 3);

    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(CancelBtn);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame, 1);
    outer->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, &TMySQLDlg::Button1Click);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well
}

void TMySQLDlg::Button1Click() {
    CSpinEdit1->interpretText();  // a number still being typed counts, as when the field is left
    settings_.MySqlHost = Edit1->text().toStdString();
    settings_.MySqlPort = CSpinEdit1->value();
    settings_.MySqlDbName = Edit2->text().toStdString();
    settings_.MySqlLogin = Edit3->text().toStdString();
    settings_.MySqlPassword = Edit4->text().toStdString();
    accepted_ = true;
    accept();
}

void TMySQLDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the screen, not on its owner.
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace kavox::wardlog
