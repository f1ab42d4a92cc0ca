// The entry of wardcore, without widgets: the texts of its refusal boxes, the single-instance
// rule (one server; never beside the configurator or the device-tuning module) and the guard that
// shows an exception escaping the run. Boxes go through the prompt seam (GetPrompt()).
#pragma once

#include <functional>
#include <string>

namespace kavox::server {

// Application title of the server; also the caption of its exception box.
inline constexpr char kApplicationTitle[] = "Server";

// Exit codes: 0 only after a clean close, so a service manager can tell a failed start.
inline constexpr int kExitClean = 0;
inline constexpr int kExitRefused = 1;  // another instance, the configurator or tuning module, a failed start

struct EntryTexts {
    std::string msgStr1;     // [APP] MsgStr1: another server runs
    std::string msgStr4;     // [APP] MsgStr4: the configurator runs
    std::string msgStr5;     // [APP] MsgStr5: the device-tuning module runs
    std::string warningMsg;  // [MSGSTRING] WarningMsg: caption of every refusal box
};

// Reads the entry texts from <programFolder>lang1.ini (programFolder ends with '/'); a missing file
// or key gives the built-in text.
EntryTexts ReadEntryTexts(const std::string& programFolder);

// Takes the server's single-instance lock, held for the rest of the process's life, and checks
// that neither the configurator nor the device-tuning module runs. True when the server may
// start; otherwise the refusal box has been shown and the process should end (kExitRefused). A
// runtime folder that cannot be used is refused the same way, with its reason as the text.
bool TakeServerInstance(const EntryTexts& texts);

// Runs body; an exception escaping it is shown in a box (the application title as caption, error
// icon, OK). Returns kExitClean when body returned, kExitRefused after an exception.
int RunGuarded(const std::function<void()>& body);

}  // namespace kavox::server
