/*
 * Builds the synthetic configuration in an IniFile held in memory, and measures elapsed time and
 * resident memory for the benchmarks. The object tree is generated by nested loops over the table
 * dimensions, so it grows with those constants. The full-complex writer adds settings and
 * operators around that same tree and saves the file once, at the end.
 */
#include "bench/support/benchsupport.h"

#include "server/tables/dimensions.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kavox::bench {

using namespace kavox::tables;

int writeLargestTree(IniFile& ini, bool described) {
    int n = 0;
    // Raising n before use numbers the sections from Obj_1 without gaps, so after the last call n
    // is also the object count. No parent is written: children just follow their level 1 object at
    // level 2.
    auto object = [&](int type, int level, int num1, int num2, int num3, const std::string& name) {
        const std::string sec = "Obj_" + std::to_string(++n);
        ini.writeInteger(sec, "Type", type);
        ini.writeInteger(sec, "Num1", num1);
        ini.writeInteger(sec, "Num2", num2);
        ini.writeInteger(sec, "Num3", num3);
        ini.writeInteger(sec, "Level", level);
        ini.writeString(sec, "Name", name);
        if (!described) return;
        ini.writeString(sec, "Description", "Описание объекта " + name);
        ini.writeFloat(sec, "lan", 55.7512);
        ini.writeFloat(sec, "lon", 37.6184);
    };
    for (int line = 1; line <= kKavoLines; ++line) {
        object(0, 1, 0, 0, 0, "Линия " + std::to_string(line));
        // A sensor keeps its address in Num1 and its line in Num3, while block objects below start
        // with the channel in Num1.
        for (int a = 1; a <= kKavoAddresses; ++a)
            object(1, 2, a, 0, line, "Датчик " + std::to_string(line) + "-" + std::to_string(a));
    }
    for (int c = 1; c <= kUlmenChannels; ++c) {
        object(0, 1, 0, 0, 0, "Канал " + std::to_string(c));
        for (int b = 1; b <= kUlmenBlocks; ++b) {
            for (int i = 1; i <= kUlmenInputs; ++i)
                object(3, 2, c, b, i, "СД");
            // Numbering runs on through both groups, so the second starts at kUlmenOutputs + 1.
            for (int o = 1; o <= 2 * kUlmenOutputs; ++o)
                object(4, 2, c, b, o, "ИУ");
        }
    }
    ini.writeInteger("TREE", "Count", n);
    return n;
}

int writeLargestComplex(const std::string& path) {
    IniFile ini;
    ini.writeInteger("PARAMS", "PlanType", 2);
    for (int line = 1; line <= kKavoLines; ++line) ini.writeInteger("Kavo", "KavoPortInterval" + std::to_string(line), 100);
    ini.writeInteger("ULMEN", "Version", 2);
    for (int c = 1; c <= 4; ++c) ini.writeInteger("ULMEN", "UlmenM_PortNum" + std::to_string(c), 100 + c);
    ini.writeInteger("OPERATORS", "Use", 1);
    ini.writeInteger("OPERATORS", "Count", 1000);
    // Operator sections count from 0, up to Operator_999, unlike the objects.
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

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // For "VmRSS:   5120 kB", strtol starts after the six-character prefix, skips the blanks and
    // stops at the unit, giving 5120.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace kavox::bench
