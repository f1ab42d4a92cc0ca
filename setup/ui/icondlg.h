// The plan icon dialog: whether the selected object has an icon on the plan, and the picture file
// of each state row. Every choice changes the record at once; "Ok" only closes.
#pragma once

#include "setup/iconrows.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace kavox::setup {

// Picture index of the configurator's list (0..61) as a 32 x 32 picture.
QPixmap SetupListPicture(int index);

class TIconDlg : public QDialog {
public:
    explicit TIconDlg(ini::ObjectRecord& rec, QWidget* parent = nullptr);

    // The picture file chooser; returns the chosen path or empty. Tests replace it.
    std::function<std::string()> chooseIconFile;
    // The title of the chooser's file dialog (from the interface texts).
    QString fileDialogTitle;

    void ComboBox1Change();
    void rowChange(int row);  // "Изменить" of row 0..6
    void rowReset(int row);   // "Сбросить" of row 0..6
    void Button8Click();      // "Изменить все"
    void Button9Click();      // "Сбросить все"
    void SetStateCaptions();

    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* CancelBtn = nullptr;
    std::array<QLabel*, kIconRowCount> images{};
    std::array<QLabel*, kIconRowCount> labels{};
    std::array<QPushButton*, kIconRowCount> changeButtons{};
    std::array<QPushButton*, kIconRowCount> resetButtons{};

private:
    ini::ObjectRecord& rec_;
};

}  // namespace kavox::setup
