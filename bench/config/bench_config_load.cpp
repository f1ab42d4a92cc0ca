// Loads the largest complex the tables hold (256 lines x 101 addresses = 25,856 line devices,
// 4 channels x 128 blocks with every input and output, 1000 operators) and prints the time taken
// and the resident size of the tables, the tree and the whole process.
#include "config/loadconfig.h"
#include "inifile.h"
#include "benchsupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace wardcore::config;
using namespace wardcore::tables;
using kavox::bench::msSince;
using kavox::bench::residentKiB;

int writeLargestComplex(const std::string& path) {
    kavox::IniFile ini;
    ini.writeInteger("PARAMS", "PlanType", 2);
    for (int line = 1; line <= kKavoLines; ++line) ini.writeInteger("Kavo", "KavoPortInterval" + std::to_string(line), 100);
    ini.writeInteger("ULMEN", "Version", 2);
    for (int c = 1; c <= 4; ++c) ini.writeInteger("ULMEN", "UlmenM_PortNum" + std::to_string(c), 100 + c);
    ini.writeInteger("OPERATORS", "Use", 1);
    ini.writeInteger("OPERATORS", "Count", 1000);
    for (int k = 0; k < 1000; ++k) {
        const std::string sec = "Operator_" + std::to_string(k);
        ini.writeString(sec, "FN", "Оператор" + std::to_string(k));
        ini.writeString(sec, "N1", "Имя");
        ini.writeString(sec, "N2", "Отчество");
        ini.writeString(sec, "PW", "pw" + std::to_string(k));
    }
    const int n = kavox::bench::writeLargestTree(ini, true);
    ini.save(path);
    return n;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench_config_XXXXXX";
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    const int objects = writeLargestComplex(folder + "kavox.ini");

    const long rss0 = residentKiB();
    auto t0 = std::chrono::steady_clock::now();
    auto settings = std::make_unique<CoreSettings>();
    auto tables = std::make_unique<DeviceTables>();
    const double createMs = msSince(t0);
    const long rssTables = residentKiB();

    ObjectTreeModel tree;
    LomarTreeModel lomarTree;
    auto operators = std::make_unique<kavox::operators::TSysOperatorList>();
    std::vector<std::string> udp;
    LoadEnv env;
    env.ProgramFolder = folder;
    t0 = std::chrono::steady_clock::now();
    LoadConfig(folder + "kavox.ini", env, {*settings, *tables, tree, lomarTree, *operators, udp});
    const double loadMs = msSince(t0);
    const long rssLoaded = residentKiB();

    std::printf("objects in kavox.ini:        %d (%zu tree nodes, %d operators)\n", objects, tree.nodes.size(),
                operators->Count);
    std::printf("polled line devices:         %d\n", [&] {
        int total = 0;
        for (int c : tables->KavoSys->PollCount) total += c;
        return total;
    }());
    std::printf("create tables:               %.1f ms\n", createMs);
    std::printf("LoadConfig:                  %.1f ms\n", loadMs);
    std::printf("resident size of the tables: %.1f MiB\n", (rssTables - rss0) / 1024.0);
    std::printf("tree, names and operators:   %.1f MiB\n", (rssLoaded - rssTables) / 1024.0);
    std::printf("whole process after loading: %.1f MiB\n", rssLoaded / 1024.0);
    std::filesystem::remove_all(folder);
    return 0;
}
