// The backup at a new shift: the oldest rows of the MySQL `events` table above the configured
// maximum are deleted, and the script backup.sh is written next to the program and started
// without waiting for it. The script keeps three generations of each copy in the backup folder:
// the configuration archive config_N.7z (7za, the files named in backup.lst of the program
// folder) and, while MySQL is in use, the dump mysql_N.sql of every database (mariadb-dump). The
// first free slot of 1..3 takes the new copy; when all three exist, the oldest is dropped, the
// others move down one slot and slot 3 takes the new one.
//
// The database password never stands in the script or on a command line: it goes into an option
// file of its own (mode 0600, next to the script) that the dump reads and that the script removes
// whenever it ends. The server does not wait for the script and does not look at its result.
#pragma once

#include "server/journal/recorder.h"

#include <functional>
#include <optional>
#include <string>

namespace kavox::db {
class MySql;
struct MySqlResult;
}  // namespace kavox::db

namespace kavox::shift {

inline constexpr char kBackupScriptName[] = "backup.sh";
inline constexpr char kBackupListName[] = "backup.lst";
// Row limits from here on keep every row of the events table.
inline constexpr long long kTrimOffLimit = 11000000;
inline constexpr char kBackupFailedText[] = "Ошибка выполнения операции создания резервной копии!";

// The database dump of the script.
struct DumpTarget {
    std::string host;        // empty: the client's default (local socket)
    int port = 0;            // 0: the client's default
    std::string login;
    std::string optionFile;  // the option file that carries the password
};

// The text of backup.sh: the configuration archive into the next slot of backupPath and, with
// dump, the dump of every database into the next slot of the dumps.
std::string BackupScript(const std::string& backupPath, const std::optional<DumpTarget>& dump);

// A value for the shell: single-quoted, every quote inside written as '\''.
std::string ShellQuoted(const std::string& value);

// Writes a new option file in folder (with trailing '/') whose [client] group carries the
// password; mode 0600, a name of its own, so a script still running from an earlier shift keeps
// its file. Returns the file's path; throws std::runtime_error when it cannot be written.
std::string WriteDumpOptionFile(const std::string& folder, const std::string& password);

// The trim: the rows of `dbName`.events counted through query (the server's connection with its
// one reconnect and retry; false when that failed, MySQL is then off), and the count - maxCount
// rows of the smallest event_num deleted when maxCount is below the count and below
// kTrimOffLimit (the DELETE's outcome is not looked at). Returns the rows asked to be deleted,
// 0 when none, -1 when the count failed. Throws std::runtime_error when the count is not a
// number.
using QueryFn = std::function<bool(const std::string& sql, kavox::db::MySqlResult& out)>;
long long TrimEvents(kavox::db::MySql& mySql, const std::string& dbName, long long maxCount, const QueryFn& query);

// What the backup reads of the server.
struct BackupEnv {
    std::string programFolder;      // with trailing '/': backup.sh, backup.lst, the option file
    std::string backupPath;         // [BACKUP] BackupPath
    long long maxEventCount = 0;    // rows kept in the events table
    kavox::journal::RecorderSettings* settings = nullptr;  // MySqlUse, MySqlDbName
    kavox::journal::Recorder* recorder = nullptr;          // the retry rule of the connection
    kavox::db::MySql* mySql = nullptr;                     // the server's connection
    std::string host;               // [MYSQL] Host, Port, Login, Password (clear text)
    int port = 0;
    std::string login;
    std::string password;
    std::string errorCaption = "Ошибка";  // ErrorMsg
};

// The backup step of a new shift: trim (MySqlUse 1), backup.sh written and started by /bin/sh in
// the program folder. Any failure before the start shows kBackupFailedText and starts nothing.
// Returns the started script's process id, or -1.
pid_t MakeBackup(const BackupEnv& env);

}  // namespace kavox::shift
