/*
 * Copies the guard-tour marks from the object tree into the configuration file. The file is read
 * afresh, compared key by key with the tree and saved once at the end, so differing values reach
 * the disk together.
 */
#include "server/startup/marktimes.h"

#include "common/inifile.h"
#include "common/kavoxini/kavoxini.h"

#include <cstdio>

namespace kavox::startup {

int SaveMarkTimes(const std::string& kavoxIniPath, const kavox::config::ObjectTreeModel& tree) {
    // Keys in the order the loader reads them: Metka1Time_0, Metka1Time_1 .. Metka4Time_1, then
    // the two tolerances.
    static const char* const kMarkKeys[10] = {"Metka1Time_0",      "Metka1Time_1",     "Metka2Time_0", "Metka2Time_1",
                                              "Metka3Time_0",      "Metka3Time_1",     "Metka4Time_0", "Metka4Time_1",
                                              "MetkaDopuskTime_0", "MetkaDopuskTime_1"};
    // Never replace a file that could not be read or is no configuration.
    kavox::IniFile ini;
    std::string problem;
    if (!kavox::ini::ReadConfigurationFile(kavoxIniPath, ini, &problem)) {
        std::fprintf(stderr, "wardcore: guard-tour marks not written: %s\n", problem.c_str());
        return 0;
    }
    bool changed = false;
    for (const auto& node : tree.nodes) {
        if (node.section <= 0) continue;
        const std::string section = "Obj_" + std::to_string(node.section);
        // A section removed from the file since the tree was loaded stays removed; writing would
        // create it again.
        if (!ini.sectionExists(section)) continue;
        const auto& o = node.obj;
        for (int k = 0; k < 10; ++k) {
            // The index follows kMarkKeys: k 0..7 takes MarkTime[k], while 8 and 9 take
            // MarkTolerance[0] and [1].
            const long long value = k < 8 ? o.MarkTime[k] : o.MarkTolerance[k - 8];
            long long stored = 0;
            // A key that is absent or does not parse as an integer counts as different and is
            // written.
            if (ini.valueExists(section, kMarkKeys[k]) &&
                kavox::IniFile::parseInteger(ini.readRaw(section, kMarkKeys[k], ""), stored) && stored == value)
                continue;
            ini.writeInteger(section, kMarkKeys[k], value);
            changed = true;
        }
    }
    if (!changed) return 1;
    // Mode 0600 leaves the file readable and writable by its owner alone.
    return ini.save(kavoxIniPath, nullptr, 0600) ? 1 : 0;
}

}  // namespace kavox::startup
