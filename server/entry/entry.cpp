#include "entry.h"

#include "inifile.h"
#include "instancenames.h"
#include "myapi.h"
#include "paths.h"
#include "prompt.h"

#include <cstdio>
#include <exception>

namespace kavox::server {

EntryTexts ReadEntryTexts(const std::string& programFolder) {
    IniFile ini;
    ini.load(programFolder + "lang1.ini");  // a missing file reads as empty
    EntryTexts t;
    t.msgStr1 = ini.readString("APP", "MsgStr1", "Программа уже запущена!");
    t.msgStr4 = ini.readString("APP", "MsgStr4",
                               "Для работы программы необходимо завершить работу модуля \"Настройка\"!");
    t.msgStr5 = ini.readString("APP", "MsgStr5",
                               "Для работы программы необходимо завершить работу модуля \"Настройка изделий\"!");
    t.warningMsg = ini.readString("MSGSTRING", "WarningMsg", "Предупреждение");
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
        return 0;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "Unknown exception";
    }
    std::fprintf(stderr, "wardcore: %s\n", what.c_str());
    ShowPrompt(what, kApplicationTitle, PromptIcon::Error, kButtonsOk);
    return 0;
}

}  // namespace kavox::server
