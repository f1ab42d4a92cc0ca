// Shared helpers of the loader tests: a private program folder with a kavox.ini and the loaded
// result.
#pragma once

#include "common/clock.h"
#include "tests/support/testfakes.h"
#include "server/config/loadconfig.h"
#include "common/datetime.h"
#include "common/inifile.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace loadtest {

namespace fs = std::filesystem;
using namespace kavox::config;
using namespace kavox::tables;

// PathEnd::Slash makes path end in a slash, so the members below can append a file name to it
// directly.
struct ProgramFolder : kavox::testsupport::TempFolder {
    ProgramFolder() : TempFolder("wardcore_config", kavox::testsupport::PathEnd::Slash) {}
    void copyFixture(const char* name, const char* as) {
        fs::copy_file(std::string(CONFIG_FIXTURES) + "/" + name, path + as, fs::copy_options::overwrite_existing);
    }
    std::string ini() const { return path + "kavox.ini"; }
};

struct Loaded {
    CoreSettings settings;
    DeviceTables tables;
    ObjectTreeModel tree;
    LomarTreeModel lomarTree;
    kavox::operators::TSysOperatorList operators;
    std::vector<std::string> udp;
    std::string problem;
    int result = 0;

    // A negative node becomes a huge size_t in the cast, so at() throws instead of reading out of
    // range.
    const SCfgObj& obj(int node) const { return tree.nodes.at(static_cast<std::size_t>(node)).obj; }
    // Line and address count from 1: dev(2, 4) reads Dev[1][3].
    const TKavo_KoncentratorDev& dev(int line, int address) const { return tables.KavoSys->Dev[line - 1][address - 1]; }
};

// The clock the loader reads: 2026-12-16 23:45.
inline double fixtureNow() { return kavox::EncodeDateTime({2026, 12, 16, 23, 45, 0, 0}); }

inline std::unique_ptr<Loaded> load(const ProgramFolder& folder, int edition = kavox::kEditionBase) {
    // The clock lives on this stack frame while SetClock keeps a global pointer to it, so the
    // pointer must be cleared on both ways out, the normal return and the rethrow. Otherwise later
    // clock reads would go through a dangling pointer.
    kavox::FakeClock clock(0, fixtureNow());
    kavox::SetClock(&clock);
    auto out = std::make_unique<Loaded>();
    LoadEnv env;
    env.Edition = edition;
    env.ProgramFolder = folder.path;
    try {
        out->result = LoadConfig(folder.ini(), env,
                                 {out->settings, out->tables, out->tree, out->lomarTree, out->operators, out->udp},
                                 &out->problem);
    } catch (...) {
        kavox::SetClock(nullptr);
        throw;
    }
    kavox::SetClock(nullptr);
    return out;
}

// Rewrites keys of the folder's kavox.ini.
template <class F>
void editIni(const ProgramFolder& folder, F&& edit) {
    kavox::IniFile ini;
    // ASSERT_TRUE needs a void function and leaves only this helper: after a failed load neither
    // edit nor save runs, but the calling test carries on.
    ASSERT_TRUE(ini.load(folder.ini()));
    edit(ini);
    ASSERT_TRUE(ini.save(folder.ini()));
}

}  // namespace loadtest
