#include "startup/marktimes.h"

#include "inifile.h"

#include <sys/stat.h>

namespace wardcore::startup {

int SaveMarkTimes(const std::string& kavoxIniPath, const wardcore::config::ObjectTreeModel& tree) {
    // Keys in the order the loader reads them: Metka1Time_0, Metka1Time_1 .. Metka4Time_1.
    static const char* const kTimeKeys[8] = {"Metka1Time_0", "Metka1Time_1", "Metka2Time_0", "Metka2Time_1",
                                             "Metka3Time_0", "Metka3Time_1", "Metka4Time_0", "Metka4Time_1"};
    kavox::IniFile ini;
    if (!ini.load(kavoxIniPath)) return 0;  // never replace a file that could not be read
    for (const auto& node : tree.nodes) {
        if (node.section <= 0) continue;
        const std::string section = "Obj_" + std::to_string(node.section);
        for (int k = 0; k < 8; ++k)
            ini.writeInteger(section, kTimeKeys[k], node.obj.MarkTime[k]);
        ini.writeInteger(section, "MetkaDopuskTime_0", node.obj.MarkTolerance[0]);
        ini.writeInteger(section, "MetkaDopuskTime_1", node.obj.MarkTolerance[1]);
    }
    return ini.save(kavoxIniPath, nullptr, 0600) ? 1 : 0;
}

}  // namespace wardcore::startup
