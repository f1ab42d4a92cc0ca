// Start-up's checks of the journal database: the four settings it needs, the connect failure
// text, and the structure of the `events` table.
#pragma once

#include "common/db/mysqlconn.h"

#include <optional>
#include <string>
#include <vector>

namespace kavox::startup {

// Which setting is missing, tested in this order: database name (1), host (2), login (3),
// password (4); 0 when none is.
int FirstMissingDbSetting(const std::string& dbName, const std::string& host, const std::string& login,
                          const std::string& password);

// "%s!\n %s:%d\n %s:%s" of the connect failure: InfoStr2, InfoStr3, the error number, InfoStr4
// and the client library's error text.
std::string ConnectFailureText(const std::string& infoStr2, const std::string& infoStr3, unsigned errorNumber,
                               const std::string& infoStr4, const std::string& errorText);

// A password stored in kavox.ini that cannot be read because the installation key is missing.
inline constexpr char kUnreadablePasswordText[] =
    "Пароль базы данных в файле KAVOX.INI не может быть прочитан: в папке программы нет ключа "
    "установки kavox.key, которым он был записан!";

// A password stored in kavox.ini whose key check names another installation's key: logging in
// with it would only be refused ("Access denied").
inline constexpr char kOtherKeyPasswordText[] =
    "Пароль базы данных в файле KAVOX.INI записан ключом другой установки: ключ kavox.key в папке "
    "программы другой, и войти в базу данных с этим паролем нельзя!\n\nСкопируйте в папку программы "
    "kavox.key установки, которая записала файл, или введите пароль базы данных заново в программе "
    "настройки (wardsetup) и сохраните конфигурацию.";

inline constexpr char kStructureErrorText[] =
    "Ошибка структуры базы данных! Возможно используется база данных предыдущей версии. "
    "Необходимо в программе \"Настройка комплекса\" удалить старую базу и создать новую.";

// "SELECT * FROM `<db>`.events WHERE event_num=0"; nothing for a name that is no identifier.
std::optional<std::string> StructureQuery(const std::string& dbName);

// True when the fields are the 18 columns of `events` in order, by exact name and type code.
bool EventsStructureMatches(const std::vector<kavox::db::MySqlField>& fields);

}  // namespace kavox::startup
