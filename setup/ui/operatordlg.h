// TOperatorDlg: the modal dialog that adds, changes or deletes one operator. The password field
// is masked; typed spaces are dropped from every field; OK keeps the dialog open after a refusal.
#pragma once

#include "setup/operatoredit.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kavox::setup {

class TOperatorDlg : public QDialog {
public:
    TOperatorDlg(QWidget* owner, const QString& caption, OperatorDlgMode mode, operators::TSysOperatorList& list,
                 int current, const OperatorTexts& texts);
    // Applies the fields to the list; closes the dialog when the list took them.
    void OKBtnClick();

    QLineEdit* Edit1 = nullptr;     // surname
    QLineEdit* Edit2 = nullptr;     // first name
    QLineEdit* Edit3 = nullptr;     // patronymic
    QLineEdit* Password = nullptr;  // masked
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    OperatorDlgMode mode_;
    operators::TSysOperatorList& list_;
    int current_;
    OperatorTexts texts_;
};

}  // namespace kavox::setup
