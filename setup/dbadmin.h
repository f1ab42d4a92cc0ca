// The configurator's database administration without widgets: the users of the MySQL server
// with their access, the journal databases, creating a journal database with its events table,
// deleting it, and creating, changing and removing users. Every login and password goes into the
// statements as an escaped literal, every database name as a quoted identifier.
#pragma once

#include "common/db/mysqlconn.h"

#include <string>
#include <vector>

namespace kavox::setup {

struct DbAdminTexts {
    std::string InfoStr2 = "Ошибка соединения с сервером баз данных MySQL!";  // DB
    std::string InfoStr3 = "Код ошибки";
    std::string InfoStr4 = "Cообщение";
    std::string InfoStr5 = "Данные с заданными параметрами не найдены!";
    std::string InfoStr70 = "Клиент", InfoStr71 = "Сетевой", InfoStr72 = "Локальный";  // WARDSETUP...
    std::string InfoStr73 = "Пользователя root изменить или удалить нельзя!";
    std::string InfoStr74 = "Ошибка создания базы данных", InfoStr75 = "База данных создана!";
    std::string InfoStr76 = "База данных будет удалена и все данные утеряны. Удалить базу данных?";
    std::string InfoStr77 = "Ошибка удаления базы данных", InfoStr78 = "База данных удалена!";
    std::string InfoStr83 = "Ошибка задания пароля!", InfoStr84 = "Пароль пользователя задан!";
    std::string InfoStr85 = "Ошибка создания нового пользователя БД!";
    std::string InfoStr87 = "Не задан логин!";
    std::string InfoStr88 = "Ошибка удаления пользователя БД!", InfoStr89 = "Пользователь БД удален!";
};

// One row of the users grid.
struct DbUserRow {
    std::string login, access, host;  // access: InfoStr70 or "-"; host: InfoStr71, InfoStr72 or the host
};

// The outcome of an action: the message to show (empty: none) and whether the user dialog closes.
struct DbAdminResult {
    bool ok = false;
    std::string message;
    bool closeDialog = true;
};

// The four names offered for a new journal database in an edition.
std::vector<std::string> OfferedDatabaseNames(int edition);
// Only these may be deleted.
bool DeletableDatabase(const std::string& name);
// A login the dialog refuses to change or delete.
bool ProtectedLogin(const std::string& login);

class DbAdmin {
public:
    explicit DbAdmin(DbAdminTexts texts = {}) : t_(std::move(texts)) {}

    // Connects to the system database. False with the error details in *error.
    bool open(const db::MySqlParams& server, std::string* error);
    void close() { db_.close(); }

    // The users grid; false with the error details in *error (the grid keeps what it showed).
    bool users(std::vector<DbUserRow>& rows, std::string* error);
    // Journal databases: every database whose name holds "ulmen" or "kavo".
    bool databases(std::vector<std::string>& names, std::string* error);

    DbAdminResult createDatabase(const std::string& name);
    // Call only after the user confirmed InfoStr76; a name that is not deletable does nothing.
    DbAdminResult deleteDatabase(const std::string& name);

    DbAdminResult changePassword(const std::string& login, const std::string& password, const std::string& again);
    DbAdminResult createUser(const std::string& login, const std::string& password, const std::string& again);
    DbAdminResult deleteUser(const std::string& login);

    const DbAdminTexts& texts() const { return t_; }
    db::MySql& connection() { return db_; }

private:
    std::string details(const std::string& situation, const char* suffix = "") const;
    std::string account(const std::string& login, const char* host) const;

    DbAdminTexts t_;
    db::MySql db_;
};

}  // namespace kavox::setup
