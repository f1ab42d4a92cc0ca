// Loads the largest complex the tables hold (256 lines x 101 addresses = 25,856 line devices,
// 4 channels x 128 blocks with every input and output, 1000 operators) and prints the time taken
// and the resident size of the tables, the tree and the whole process.
#include "config/loadconfig.h"
#include "inifile.h"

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

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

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
    int n = 0;
    auto object = [&](int type, int level, int num1, int num2, int num3, const std::string& name) {
        const std::string sec = "Obj_" + std::to_string(++n);
        ini.writeInteger(sec, "Type", type);
        ini.writeInteger(sec, "Num1", num1);
        ini.writeInteger(sec, "Num2", num2);
        ini.writeInteger(sec, "Num3", num3);
        ini.writeInteger(sec, "Level", level);
        ini.writeString(sec, "Name", name);
        ini.writeString(sec, "Description", "Описание объекта " + name);
        ini.writeFloat(sec, "lan", 55.7512);
        ini.writeFloat(sec, "lon", 37.6184);
    };
    for (int line = 1; line <= kKavoLines; ++line) {
        object(0, 1, 0, 0, 0, "Линия " + std::to_string(line));
        for (int a = 1; a <= kKavoAddresses; ++a) object(1, 2, a, 0, line, "Датчик " + std::to_string(line) + "-" + std::to_string(a));
    }
    for (int c = 1; c <= kUlmenChannels; ++c) {
        object(0, 1, 0, 0, 0, "Канал " + std::to_string(c));
        for (int b = 1; b <= kUlmenBlocks; ++b) {
            for (int i = 1; i <= kUlmenInputs; ++i) object(3, 2, c, b, i, "СД");
            for (int o = 1; o <= 2 * kUlmenOutputs; ++o) object(4, 2, c, b, o, "ИУ");
        }
    }
    ini.writeInteger("TREE", "Count", n);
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
