// wardlog's database connection dialog TMySQLDlg: host, port (1 to 9999, or up to a configured
// port above that), database name, login
// and password (shown as "*"), filled from the main window's settings when made; Ok writes the
// values back as typed and marks the dialog accepted, Cancel and Escape change nothing. The
// values live only in the running program; the password is never written anywhere.
#pragma once

#include "journal/logic/viewertables.h"
#include "journal/logic/viewertexts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kavox::wardlog {

class TMySQLDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidthPx = 428;
    static constexpr int kClientHeightPx = 198;
    static constexpr int kPortMin = 1;
    static constexpr int kPortMax = 9999;
    static constexpr int kPortHighest = 65535;  // the top of a TCP port

    // FormCreate: caption (the menu command's), labels InfoStr25 to InfoStr29 and the fields from
    // settings. Ok writes into settings and sets accepted.
    TMySQLDlg(ViewerSettings& settings, bool& accepted, const ViewerTexts& texts, const QString& caption,
              QWidget* owner = nullptr);

    void Button1Click();

    QLineEdit* Edit1 = nullptr;      // host
    QSpinBox* CSpinEdit1 = nullptr;  // port
    QLineEdit* Edit2 = nullptr;      // database
    QLineEdit* Edit3 = nullptr;      // login
    QLineEdit* Edit4 = nullptr;      // password
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ViewerSettings& settings_;
    bool& accepted_;
};

}  // namespace kavox::wardlog
