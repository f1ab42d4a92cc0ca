/*
 * Builds a modal form over one entry of the caller's operator list and, on OK, hands the edited
 * fields to ApplyOperatorDialog, which returns a refusal text or an empty string. The constructor
 * fills the fields from the list unless the mode is Add; OKBtnClick reads them back. The list is
 * held by reference, so it must outlive the dialog, while the texts are a copy.
 */
#include "setup/ui/operatordlg.h"

#include "common/prompt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kavox::setup {

TOperatorDlg::TOperatorDlg(QWidget* owner, const QString& caption, OperatorDlgMode mode,
                           operators::TSysOperatorList& list, int current, const OperatorTexts& texts)
    : QDialog(owner), mode_(mode), list_(list), current_(current), texts_(texts) {
    setObjectName(QStringLiteral("OperatorDlg"));
    setWindowTitle(caption);
    auto* form = new QFormLayout(this);
    Edit1 = new QLineEdit(this);
    Edit2 = new QLineEdit(this);
    Edit3 = new QLineEdit(this);
    Password = new QLineEdit(this);
    Password->setEchoMode(QLineEdit::Password);
    // The limit of 15 also cuts text put in by setText below, not only typing; Password gets no
    // limit here.
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        e->setMaxLength(15);
    form->addRow(QStringLiteral("Фамилия"), Edit1);
    form->addRow(QStringLiteral("Имя"), Edit2);
    form->addRow(QStringLiteral("Отчество"), Edit3);
    form->addRow(QStringLiteral("Пароль"), Password);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    form->addRow(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for the user's edits but not for setText, so this correction can't trigger
    // itself; a pasted "a b" becomes "ab".
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Password})
        connect(e, &QLineEdit::textEdited, this, [e](const QString& t) {
            if (t.contains(QLatin1Char(' '))) e->setText(QString(t).remove(QLatin1Char(' ')));
        });
    if (mode != OperatorDlgMode::Add) {
        const OperatorFields f = FieldsOf(list, current);
        Edit1->setText(QString::fromStdString(f.FN));
        Edit2->setText(QString::fromStdString(f.N1));
        Edit3->setText(QString::fromStdString(f.N2));
        Password->setText(QString::fromStdString(f.PW));
        // The hint is a placeholder, not text, so OK still reads an empty password; the range test
        // must come before the indexing.
        if (f.PW.empty() && current >= 0 && current < list.Count &&
            !list.Operators[static_cast<std::size_t>(current)].PWKept.empty())
            Password->setPlaceholderText(QStringLiteral("не прочитан, останется как был"));
    }
    if (mode == OperatorDlgMode::Delete) {
        for (QLineEdit* e : {Edit1, Edit2, Edit3, Password}) {
            e->setReadOnly(true);
            e->setBackgroundRole(QPalette::Button);
        }
    }
}

void TOperatorDlg::OKBtnClick() {
    OperatorFields f;
    // Values filled in by setText never passed the textEdited handler, so spaces are taken out
    // again here.
    f.FN = WithoutSpaces(Edit1->text().toStdString());
    f.N1 = WithoutSpaces(Edit2->text().toStdString());
    f.N2 = WithoutSpaces(Edit3->text().toStdString());
    f.PW = WithoutSpaces(Password->text().toStdString());
    const std::string refusal = ApplyOperatorDialog(list_, mode_, current_, f, texts_);
    if (!refusal.empty()) {
        ShowPrompt(refusal, texts_.ErrorMsg, PromptIcon::Error);
        return;
    }
    accept();
}

}  // namespace kavox::setup
