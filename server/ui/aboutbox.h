// The About box: names the complex (by edition) and the program's version.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace kavox::server {

// What the box shows, filled by the main window from its texts and settings.
struct AboutTexts {
    QString caption;       // the current caption of the menu item AboutItem
    int edition = 0;       // 1 Ulmen, 2 Lomar-M-Ulmen, else the base edition
    QString aboutDlgStr1;  // [ABOUTDLG] AboutDlgStr1..3
    QString aboutDlgStr2;
    QString aboutDlgStr3;
    QString versionText;   // TMainForm::VersionText
};

class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    TAboutDlg(QWidget* owner, AboutTexts texts);

    QLabel* StaticText1;  // name of the complex
    QLabel* StaticText2;  // version
    QPushButton* OKBtn;

    void FormCreate();

private:
    AboutTexts texts_;
    QFrame* bevel_ = nullptr;
};

}  // namespace kavox::server
