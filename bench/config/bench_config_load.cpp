// Loads the largest complex the tables hold (256 lines x 101 addresses = 25,856 line devices,
// 4 channels x 128 blocks with every input and output, 1000 operators) and prints the time taken
// and the resident size of the tables, the tree and the whole process; then, in the same run, the
// time QSettings takes to read the same file (every group and key parsed), and the ratio of the
// two against the goal of at most 0.5.
#include "server/config/loadconfig.h"
#include "common/inifile.h"
#include "bench/support/benchsupport.h"

#include <QSettings>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace kavox::config;
using namespace kavox::tables;
using kavox::bench::msSince;
using kavox::bench::residentKiB;

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench_config_XXXXXX";
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    const int objects = kavox::bench::writeLargestComplex(folder + "kavox.ini");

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

    // The same file through QSettings: the parse happens at the first read; childGroups() and
    // allKeys() make it read and index every group and key. Best of three runs on each side.
    double qsettingsMs = 1e9;
    int qsettingsKeys = 0;
    for (int run = 0; run < 3; ++run) {
        t0 = std::chrono::steady_clock::now();
        QSettings qs(QString::fromStdString(folder + "kavox.ini"), QSettings::IniFormat);
        qsettingsKeys = static_cast<int>(qs.allKeys().size());
        qsettingsMs = std::min(qsettingsMs, msSince(t0));
    }
    double bestLoadMs = loadMs;
    for (int run = 0; run < 2; ++run) {
        CoreSettings s2;
        DeviceTables t2;
        ObjectTreeModel tree2;
        LomarTreeModel lomar2;
        kavox::operators::TSysOperatorList ops2;
        std::vector<std::string> udp2;
        t0 = std::chrono::steady_clock::now();
        LoadConfig(folder + "kavox.ini", env, {s2, t2, tree2, lomar2, ops2, udp2});
        bestLoadMs = std::min(bestLoadMs, msSince(t0));
    }
    double parseMs = 1e9;
    for (int run = 0; run < 3; ++run) {
        kavox::IniFile ini;
        t0 = std::chrono::steady_clock::now();
        ini.load(folder + "kavox.ini");
        parseMs = std::min(parseMs, msSince(t0));
    }
    std::printf("of which reading the file:   %.1f ms (best of 3)\n", parseMs);
    std::printf("LoadConfig, best of 3:       %.1f ms (%.2f us per object)\n", bestLoadMs, 1000.0 * bestLoadMs / objects);
    std::printf("QSettings, best of 3:        %.1f ms (%d keys)\n", qsettingsMs, qsettingsKeys);
    const double ratio = bestLoadMs / qsettingsMs;
    std::printf("ratio LoadConfig / QSettings = %.2f (goal <= 0.50: %s)\n", ratio, ratio <= 0.5 ? "met" : "NOT met");
    std::filesystem::remove_all(folder);
    return 0;
}
