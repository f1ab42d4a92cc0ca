// kavox-password: writes the MySQL password of the complex into [MYSQL] Password of kavox.ini in
// the stored (scrambled) form, with the installation key kavox.key of the program folder; a new
// key is made (0600) when there is none. The password is read from the first line of standard
// input, so it never appears on a command line or in the shell's history.
//
//   kavox-password --home PROGRAM_FOLDER < password.txt
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/installkey.h"
#include "common/kavoxini/kavoxini.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    std::string home;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--home") == 0) home = argv[i + 1];
    if (home.empty()) {
        std::fprintf(stderr, "usage: kavox-password --home PROGRAM_FOLDER < password\n");
        return 2;
    }
    if (home.back() != '/') home += '/';
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::fprintf(stderr, "kavox-password: no password on standard input\n");
        return 1;
    }
    const std::string path = home + "kavox.ini";
    kavox::IniFile ini;
    std::string problem;
    if (!kavox::ini::ReadConfigurationFile(path, ini, &problem)) {
        std::fprintf(stderr, "kavox-password: %s\n", problem.c_str());
        return 1;
    }
    std::string key, error;
    if (!kavox::EnsureScrambleKey(home, key, &error)) {
        std::fprintf(stderr, "kavox-password: %s\n", error.c_str());
        return 1;
    }
    ini.writeRaw("MYSQL", "Password", kavox::EncodeScrambled(kavox::text::toCp1251(password), key));
    ini.writeRaw("MYSQL", kavox::ini::CheckKeyOf("Password"), kavox::ScrambleKeyCheck(key));
    if (!ini.save(path, &error, 0600)) {
        std::fprintf(stderr, "kavox-password: %s\n", error.c_str());
        return 1;
    }
    std::printf("kavox-password: the password is written to %s\n", path.c_str());
    return 0;
}
