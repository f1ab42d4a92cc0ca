// The database administration dialogs: TMySQLDlg (users and journal databases of the MySQL
// server) and TUserDlg (one user: change password, create, delete). The work is done by DbAdmin;
// messages go through the program's prompt.
#pragma once

#include "setup/dbadmin.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kavox::setup {

// The dialogs' texts from the interface language file (built-in defaults otherwise).
struct MySqlDlgTexts {
    DbAdminTexts admin;
    std::string InfoStr64 = "Логин";            // WARDSETUPInfoStr64
    std::string InfoStr67 = "Пользователь БД";  // WARDSETUPInfoStr67
    std::string InfoStr69 = "Использовать";     // WARDSETUPInfoStr69
    std::string InfoStr82 = "Повторный ввод";   // WARDSETUPInfoStr82
};

enum class UserDlgMode { ChangePassword = 1, Create = 2, Delete = 3 };

class TUserDlg : public QDialog {
public:
    // repeatText: the caption of the second password field's label, within brackets.
    TUserDlg(DbAdmin& admin, UserDlgMode mode, const std::string& login, QWidget* parent = nullptr,
             const std::string& repeatText = "Повторный ввод");
    void OKBtnClick();

    QLineEdit* Edit1 = nullptr;  // login
    QLineEdit* Edit2 = nullptr;  // password
    QLineEdit* Edit3 = nullptr;  // password again
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    DbAdmin& admin_;
    UserDlgMode mode_;
};

class TMySQLDlg : public QDialog {
public:
    // Connects with server at once; a failed connection leaves only the error label and "Ok".
    TMySQLDlg(const db::MySqlParams& server, int edition, QWidget* parent = nullptr,
              const MySqlDlgTexts& texts = {});

    void FillUsers();
    void FillDatabases();
    void Button1Click();  // create a user
    void Button2Click();  // delete the current row's user
    void Button3Click();  // change the current row's password
    void Button4Click();  // create the chosen journal database
    void Button5Click();  // delete the current row's database
    void Button6Click();  // use the current row's database

    // Runs the user dialog (modal by default); tests fill and accept it instead.
    std::function<void(TUserDlg&)> userDialog;
    // The database name chosen with "Использовать" (empty until then).
    std::string chosenDatabase;

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QTableWidget* AdvStringGrid2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void runUserDialog(UserDlgMode mode, const std::string& login);
    std::string cell(QTableWidget* grid, int column) const;

    DbAdmin admin_;
    std::string repeatText_;  // WARDSETUPInfoStr82
};

}  // namespace kavox::setup
