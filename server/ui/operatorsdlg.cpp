/*
 * Asks an operator to log in and hands back the row picked and the password typed, without judging
 * either. InstallProgramLogin() registers one of two OperatorLogin implementations: DialogLogin
 * runs a modal TOperatorsDlg and reads its fields, while LoggedLogin sends the label, operator
 * names and caption to ShowPrompt and returns an empty answer. The texts and the operator names
 * come from the caller.
 */
#include "server/ui/operatorsdlg.h"

#include "common/prompt.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace kavox::server {

TOperatorsDlg::TOperatorsDlg(QWidget* owner, const std::vector<std::string>& items,
                             const kavox::startup::LoginTexts& texts)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("OperatorsDlg");
    setFixedSize(313, 194);
    setWindowTitle(QString::fromStdString(texts.caption));
    Label1 = new QLabel(QString::fromStdString(texts.nameLabel), this);
    Label1->setGeometry(16, 12, 280, 16);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setGeometry(16, 32, 280, 24);
    for (const auto& item : items)
        ComboBox1->addItem(QString::fromStdString(item));
    // A combo box without rows keeps index -1, so for an empty list choice() reports -1.
    if (!items.empty()) ComboBox1->setCurrentIndex(0);
    Label2 = new QLabel(QString::fromStdString(texts.passwordLabel), this);
    Label2->setGeometry(16, 68, 280, 16);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setGeometry(16, 88, 280, 24);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    OKBtn->setGeometry(116, 148, 80, 28);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

kavox::startup::LoginChoice TOperatorsDlg::choice() const {
    // The index is a position in the items given to the constructor: the rows are added in that
    // order and not sorted.
    return {ComboBox1->currentIndex(), MaskEdit1->text().toStdString()};
}

namespace {

class DialogLogin : public kavox::startup::OperatorLogin {
public:
    kavox::startup::LoginChoice ask(const std::vector<std::string>& items,
                                       const kavox::startup::LoginTexts& texts) override {
        TOperatorsDlg dlg(nullptr, items, texts);
        dlg.exec();  // OK and the close box both end in the same check
        // dlg still exists after exec() returns, so its fields can be read whichever way it was
        // closed.
        return dlg.choice();
    }
};

// Nobody is there to type a password: the dialog is logged as a prompt and fails.
class LoggedLogin : public kavox::startup::OperatorLogin {
public:
    kavox::startup::LoginChoice ask(const std::vector<std::string>& items,
                                       const kavox::startup::LoginTexts& texts) override {
        std::string list;
        for (const auto& i : items)
            list += (list.empty() ? "" : "\n") + i;
        ShowPrompt(texts.nameLabel + "\n" + list, texts.caption, PromptIcon::None, kButtonsOk);
        return {};
    }
};

}  // namespace

void InstallProgramLogin() {
    // Static, so that the pointer given to SetOperatorLogin stays valid after this function
    // returns.
    static DialogLogin dialog;
    static LoggedLogin logged;
    const char* log = std::getenv("KAVOX_PROMPT_LOG");
    // An unset variable and an empty one both select the dialog.
    kavox::startup::SetOperatorLogin(log && *log ? static_cast<kavox::startup::OperatorLogin*>(&logged)
                                                    : &dialog);
}

}  // namespace kavox::server
