#include "bench/journal/journalbench.h"

#include <unistd.h>

#include <cstdlib>

namespace kavox::bench {

journal::EventArgs benchEvent(int i, int evenCode) {
    journal::EventArgs a;
    a.code = (i % 2) ? 20 : evenCode;
    a.devType = 3;
    a.num1 = 1 + i % 4;
    a.num2 = 1 + i % 128;
    a.num3 = 1 + i % 9;
    a.name = "Участок " + std::to_string(i);
    a.opFn = "Иванов";
    a.opN1 = "Иван";
    a.opN2 = "Иванович";
    return a;
}

std::optional<db::MySqlParams> testMySqlParams() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    db::MySqlParams p;
    p.host = env("KAVOX_TEST_MYSQL_HOST");
    p.port = static_cast<unsigned>(std::atoi(env("KAVOX_TEST_MYSQL_PORT").c_str()));
    p.socket = env("KAVOX_TEST_MYSQL_SOCKET");
    p.user = env("KAVOX_TEST_MYSQL_USER");
    p.password = env("KAVOX_TEST_MYSQL_PASSWORD");
    if (p.user.empty()) return std::nullopt;
    return p;
}

RecorderRig::RecorderRig(const std::string& name, journal::RecorderOutputs& outputs, db::MySql* mySql)
    : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))),
      tables(std::make_unique<kavox::tables::DeviceTables>()),
      lookup(*tables, [](int) { return 0; }, [] { return 0; }),
      rec(table, mySql, texts, settings, lookup, outputs, alarms) {
    std::filesystem::create_directories(dir);
    opened = table.open(dir.string());
    settings.IntegrationUse = true;
    settings.ReasonRequired = true;
    settings.MeasureRequired = true;
}

RecorderRig::~RecorderRig() {
    table.close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace kavox::bench
