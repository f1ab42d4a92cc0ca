#include "server/shift/backup.h"

#include "common/db/mysqlconn.h"
#include "common/inifile.h"
#include "common/processlauncher.h"
#include "common/prompt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kavox::shift {

namespace {

constexpr char kOptionFilePattern[] = ".backup-mysql-XXXXXX";
constexpr char kDumpProgram[] = "mariadb-dump";
constexpr char kArchiver[] = "7za";
constexpr char kShell[] = "/bin/sh";

// A value of an option file: double-quoted, with the escapes the client reads back.
std::string optionValue(const std::string& value) {
    std::string out = "\"";
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

void writeAll(int fd, const std::string& text, const std::string& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error(path + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

// The rotation of one kind of copy: leaves the slot to write in $n.
void rotation(std::string& s, const std::string& name, const std::string& ext) {
    const auto slot = [&](int k) { return "\"$P/" + name + "_" + std::to_string(k) + "." + ext + "\""; };
    s += "if [ ! -e " + slot(1) + " ]; then n=1\n";
    s += "elif [ ! -e " + slot(2) + " ]; then n=2\n";
    s += "elif [ ! -e " + slot(3) + " ]; then n=3\n";
    s += "else\n";
    s += "  rm -f " + slot(1) + "\n";
    s += "  mv -f " + slot(2) + " " + slot(1) + "\n";
    s += "  mv -f " + slot(3) + " " + slot(2) + "\n";
    s += "  n=3\n";
    s += "fi\n";
}

}  // namespace

std::string ShellQuoted(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string BackupScript(const std::string& backupPath, const std::optional<DumpTarget>& dump) {
    std::string s = "#!/bin/sh\n";
    s += "# Written by wardcore at every new shift; three generations of each copy in P.\n";
    s += "P=" + ShellQuoted(backupPath) + "\n";
    // The archiver's list: the names of backup.lst that exist (a pattern when it matches a file),
    // so an optional file that is absent (comment.lst, wardcore.ini) is no warning. The option
    // file and the list go whatever way the script ends.
    s += "LST=$(mktemp \"${TMPDIR:-/tmp}/kavox-backup.XXXXXX\") || exit 1\n";
    if (dump) s += "OPT=" + ShellQuoted(dump->optionFile) + "\n";
    s += dump ? "trap 'rm -f \"$OPT\" \"$LST\"' EXIT\n" : "trap 'rm -f \"$LST\"' EXIT\n";
    s += "trap 'exit 1' HUP INT TERM\n";
    s += "CR=$(printf '\\r')\n";
    s += std::string("if [ -r ") + kBackupListName + " ]; then\n";
    s += "  while IFS= read -r f || [ -n \"$f\" ]; do\n";
    s += "    f=${f%\"$CR\"}\n";
    s += "    [ -n \"$f\" ] || continue\n";
    // Unquoted, split at new lines only: a pattern becomes its first match, a plain name itself.
    s += "    if ( IFS='\n'; set -- $f; [ -e \"$1\" ] ); then printf '%s\\n' \"$f\"; fi\n";
    s += std::string("  done <") + kBackupListName + " >\"$LST\"\n";
    s += "else\n";
    s += std::string("  echo \"backup.sh: ") + kBackupListName + " not found in $(pwd)\" >&2\n";
    s += "fi\n";
    s += "[ -d \"$P\" ] || mkdir -p \"$P\"\n";
    s += "if [ -s \"$LST\" ]; then\n";
    rotation(s, "config", "7z");
    s += std::string(kArchiver) + " a \"$P/config_$n.7z\" @\"$LST\" >/dev/null\n";
    s += "fi\n";
    if (dump) {
        rotation(s, "mysql", "sql");
        // --defaults-extra-file must stand first.
        s += std::string(kDumpProgram) + " --defaults-extra-file=\"$OPT\"";
        if (!dump->host.empty()) s += " --host=" + ShellQuoted(dump->host);
        if (dump->port > 0) s += " --port=" + std::to_string(dump->port);
        s += " --user=" + ShellQuoted(dump->login) + " --opt --all-databases >\"$P/mysql_$n.sql\"\n";
    }
    return s;
}

std::string WriteDumpOptionFile(const std::string& folder, const std::string& password) {
    std::string path = folder + kOptionFilePattern;
    // mkstemp creates the file 0600 and never follows or reuses an existing name.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(folder + ": " + std::strerror(errno));
    try {
        writeAll(fd, "[client]\npassword=" + optionValue(password) + "\n", path);
        if (::close(fd) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    return path;
}

long long TrimEvents(kavox::db::MySql& mySql, const std::string& dbName, long long maxCount, const QueryFn& query) {
    const auto table = kavox::db::QuoteIdentifier(dbName);
    if (!table) throw std::runtime_error("the database name cannot be an identifier");
    const std::string events = *table + ".events";
    kavox::db::MySqlResult result;
    if (!query("SELECT COUNT(*) FROM " + events, result)) return -1;
    // The count is the first column of the last row whose first column is not NULL.
    long long count = 0;
    for (const auto& row : result.rows) {
        if (row.empty() || !row[0]) continue;
        const std::string& text = *row[0];
        long long v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("row count: " + text);
        count = v;
    }
    if (!(maxCount < count && maxCount < kTrimOffLimit)) return 0;
    const long long n = count - maxCount;
    mySql.execute("DELETE FROM " + events + " ORDER BY event_num LIMIT " + std::to_string(n));
    return n;
}

pid_t MakeBackup(const BackupEnv& env) {
    const std::string script = env.programFolder + kBackupScriptName;
    std::string optionFile;
    try {
        ::unlink(script.c_str());
        std::optional<DumpTarget> dump;
        auto* settings = env.settings;
        if (settings && settings->MySqlUse == 1 && env.mySql && env.recorder) {
            TrimEvents(*env.mySql, settings->MySqlDbName, env.maxEventCount,
                       [&env](const std::string& sql, kavox::db::MySqlResult& out) {
                           return env.recorder->queryWithRetry(sql, out);
                       });
            // The dump goes on even when the trim failed.
            optionFile = WriteDumpOptionFile(env.programFolder, env.password);
            dump = DumpTarget{env.host, env.port, env.login, optionFile};
        }
        // Written whole through a temporary file of the same folder renamed over the old one.
        std::string writeError;
        if (!writeFileAtomic(script, BackupScript(env.backupPath, dump), &writeError, 0600))
            throw std::runtime_error(writeError);
        std::string error;
        const pid_t pid = GetProcessLauncher().startDetached(kShell, {script}, env.programFolder, &error);
        // A script that never runs cannot remove its option file.
        if (pid <= 0) {
            if (!optionFile.empty()) ::unlink(optionFile.c_str());
            std::fprintf(stderr, "wardcore: %s cannot be started: %s\n", script.c_str(), error.c_str());
        }
        return pid;
    } catch (const std::exception& e) {
        if (!optionFile.empty()) ::unlink(optionFile.c_str());
        std::fprintf(stderr, "wardcore: backup: %s\n", e.what());
        ShowPrompt(kBackupFailedText, env.errorCaption, PromptIcon::Error, kButtonsOk);
        return -1;
    }
}

}  // namespace kavox::shift
