// kavox-journal-db: makes the journal database of a complex on a MariaDB server reached through
// its local socket as an administrator (the system user's own account), and points kavox.ini of
// the program folder at it:
//   - the database, utf8mb4, and its `events` table, when missing;
//   - the journal user (from 127.0.0.1 and localhost) with a new random password and every right
//     on that database only; the server's anonymous accounts, which would shadow it, are removed;
//   - [MYSQL] Use=1, Host=127.0.0.1, Port, Login, DbName and Password in its stored (scrambled)
//     form with the installation key kavox.key (made, 0600, when there is none).
// The password is made here and never printed; running it again gives the user a new one.
//
//   kavox-journal-db --home PROGRAM_FOLDER --socket SOCKET --port PORT [--database NAME] [--user NAME]
#include "common/cp1251.h"
#include "common/db/eventsschema.h"
#include "common/db/mysqlconn.h"
#include "common/inifile.h"
#include "common/installkey.h"
#include "common/kavoxini/kavoxini.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPasswordChars = 24;
constexpr int kMaxPort = 9999;  // the largest [MYSQL] Port kavox.ini holds

int fail(const std::string& what) {
    std::fprintf(stderr, "kavox-journal-db: %s\n", what.c_str());
    return 1;
}

// Letters and digits from the kernel's random source; empty when it cannot be read.
std::string randomPassword() {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out;
    unsigned char byte = 0;
    while (out.size() < kPasswordChars && ::read(fd, &byte, 1) == 1)
        if (byte < 256 - 256 % (sizeof kAlphabet - 1)) out += kAlphabet[byte % (sizeof kAlphabet - 1)];
    ::close(fd);
    return out.size() == kPasswordChars ? out : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, socket, database = "kavox_journal", user = "kavox";
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--home") home = value;
        else if (key == "--socket") socket = value;
        else if (key == "--port") port = std::atoi(value.c_str());
        else if (key == "--database") database = value;
        else if (key == "--user") user = value;
        else return fail("unknown option " + key);
    }
    if (home.empty() || socket.empty() || port <= 0 || port > kMaxPort) {
        std::fprintf(stderr,
                     "usage: kavox-journal-db --home PROGRAM_FOLDER --socket SOCKET --port PORT (1..%d)"
                     " [--database NAME] [--user NAME]\n",
                     kMaxPort);
        return 2;
    }
    if (home.back() != '/') home += '/';
    const auto quotedDb = kavox::db::QuoteIdentifier(database);
    const auto createTable = kavox::journal::createEventsTableSql(database);
    if (!quotedDb || !createTable) return fail("the database name cannot be used: " + database);
    for (char c : user)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return fail("the user name cannot be used: " + user);

    const passwd* self = ::getpwuid(::geteuid());
    if (!self) return fail("the system user is unknown");
    kavox::db::MySqlParams admin;
    admin.user = self->pw_name;
    admin.socket = socket;
    admin.host = "localhost";
    kavox::db::MySql conn;
    if (conn.connect(admin) != 0) return fail("cannot connect through " + socket + ": " + conn.errorText());

    const std::string password = randomPassword();
    if (password.empty()) return fail("no random source");
    const std::string dbRights = "GRANT ALL PRIVILEGES ON " + *quotedDb + ".* TO ";
    std::vector<std::string> statements = {
        "DELETE FROM mysql.global_priv WHERE User = ''",
        "FLUSH PRIVILEGES",
        "CREATE DATABASE IF NOT EXISTS " + *quotedDb + " CHARACTER SET utf8mb4",
        *createTable,
    };
    for (const char* host : {"127.0.0.1", "localhost"}) {
        const std::string account = "'" + user + "'@'" + host + "'";
        statements.push_back("CREATE USER IF NOT EXISTS " + account);
        statements.push_back("ALTER USER " + account + " IDENTIFIED BY " + conn.quote(password));
        statements.push_back(dbRights + account);
    }
    for (const std::string& sql : statements)
        if (!conn.execute(sql)) return fail("the server refused a statement: " + conn.errorText());
    conn.close();

    const std::string path = home + "kavox.ini";
    kavox::IniFile ini;
    std::string problem;
    if (!kavox::ini::ReadConfigurationFile(path, ini, &problem)) return fail(problem);
    std::string key, error;
    if (!kavox::EnsureScrambleKey(home, key, &error)) return fail(error);
    ini.writeString("MYSQL", "Use", "1");
    ini.writeString("MYSQL", "Host", "127.0.0.1");
    ini.writeInteger("MYSQL", "Port", port);
    ini.writeString("MYSQL", "Login", user);
    ini.writeString("MYSQL", "DbName", database);
    ini.writeRaw("MYSQL", "Password", kavox::EncodeScrambled(kavox::text::toCp1251(password), key));
    if (!ini.save(path, &error, 0600)) return fail(error);
    std::printf("kavox-journal-db: database %s, user %s on 127.0.0.1:%d; %s points at it\n", database.c_str(),
                user.c_str(), port, path.c_str());
    return 0;
}
