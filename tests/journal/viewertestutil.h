// Set-up shared by wardlog's window tests: a kavox.ini whose database nobody serves, and the
// recording prompt in place for a test's lifetime.
#pragma once

#include "common/inifile.h"
#include "common/prompt.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"

#include <string>

namespace kavox::wardlog::viewertest {

// kavox.ini in folder with the database on a local port where nothing listens: the window starts
// with its connect box and an empty grid.
inline bool WriteUnreachableDatabase(const std::string& folder) {
    IniFile ini;
    ini.writeString("MYSQL", "Host", "127.0.0.1");
    ini.writeInteger("MYSQL", "Port", testsupport::freeLowPort());
    return ini.save(folder + "/kavox.ini");
}

// Every prompt recorded (answered as the automatic answer does) while this lives.
struct RecordedPrompts {
    RecordedPrompts() { SetPrompt(&prompt); }
    ~RecordedPrompts() { SetPrompt(nullptr); }
    RecordedPrompts(const RecordedPrompts&) = delete;
    RecordedPrompts& operator=(const RecordedPrompts&) = delete;
    ScriptedPrompt prompt{ScriptedPrompt::OnUnexpected::Record};
};

}  // namespace kavox::wardlog::viewertest
