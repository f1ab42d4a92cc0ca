#include "server/entry/entry.h"

#include "common/inifile.h"
#include "common/instancenames.h"
#include "common/lang/langdefaults.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"

#include <cstdio>
#include <exception>

namespace kavox::server {

EntryTexts ReadEntryTexts(const std::string& programFolder) {
    IniFile ini;
    ini.load(programFolder + "lang1.ini");  // a missing file reads as empty
    // Built-in texts come from the default-text table (the server's own where it has one).
    auto text = [&ini](const char* section, const char* key) {
        return ini.readString(section, key, kavox::lang::DefaultText(kavox::lang::kProgramServer, section, key));
    };
    EntryTexts t;
    t.msgStr1 = text("APP", "MsgStr1");
    t.msgStr4 = text("APP", "MsgStr4");
    t.msgStr5 = text("APP", "MsgStr5");
    t.warningMsg = text("MSGSTRING", "WarningMsg");
    return t;
}

bool TakeServerInstance(const EntryTexts& texts) {
    // The locks live in the runtime folder; one that cannot be used would let a second server
    // start unnoticed, so it ends the start here.
    try {
        RuntimeDir();
    } catch (const RuntimeDirError& e) {
        std::fprintf(stderr, "wardcore: %s\n", e.what());
        ShowPrompt(e.what(), texts.warningMsg, PromptIcon::Error, kButtonsOk);
        return false;
    }
    if (CreateInstanceMutex(kWardcoreInstance) == 0) {
        ShowPrompt(texts.msgStr1, texts.warningMsg, PromptIcon::Warning, kButtonsOk);
        return false;
    }
    // From here on the server's own lock is held; it goes with the process.
    if (MutexFree(kWardsetupInstance) == 0) {
        ShowPrompt(texts.msgStr4, texts.warningMsg, PromptIcon::None, kButtonsOk);
        return false;
    }
    if (MutexFree(kWardtuneInstance) == 0) {
        ShowPrompt(texts.msgStr5, texts.warningMsg, PromptIcon::None, kButtonsOk);
        return false;
    }
    return true;
}

int RunGuarded(const std::function<void()>& body) {
    std::string what;
    try {
        body();
        return kExitClean;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "Unknown exception";
    }
    std::fprintf(stderr, "wardcore: %s\n", what.c_str());
    ShowPrompt(what, kApplicationTitle, PromptIcon::Error, kButtonsOk);
    return kExitRefused;
}

}  // namespace kavox::server
