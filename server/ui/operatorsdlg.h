// The operator log-in dialog TOperatorsDlg: a drop-down list of the operators and a password
// field. The dialog only collects the choice; the password check is start-up's (CheckLogin).
#pragma once

#include "server/startup/login.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kavox::server {

class TOperatorsDlg : public QDialog {
public:
    TOperatorsDlg(QWidget* owner, const std::vector<std::string>& items, const kavox::startup::LoginTexts& texts);
    // What was chosen and typed; valid after the dialog closed by OK or by its close box.
    kavox::startup::LoginChoice choice() const;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* OKBtn = nullptr;
};

// The log-in of the running program: the dialog, or, while prompts are logged instead of shown
// (KAVOX_PROMPT_LOG), a logged prompt answered with nothing chosen.
void InstallProgramLogin();

}  // namespace kavox::server
