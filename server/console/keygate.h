// The administrator key gate of privileged console actions: the removable drives are searched for
// a key file auidit.adm whose keyed check verifies under this installation's secret. Nothing is
// remembered between two searches.
#pragma once

#include "common/removabledrives.h"

#include <string>

namespace kavox::console {

struct KeyGateEnv {
    DriveSources drives;       // where the drives are listed from
    std::string secretFolder;  // the folder holding kavox.secret (the program folder)
};

// True when a listed drive's root holds a key file of exactly 24 bytes whose check matches.
// Drives that are gone, files that are missing or of another size, and wrong checks are skipped
// silently; without the installation secret no key verifies. Shows nothing and throws nothing.
bool AdminKeyPresent(const KeyGateEnv& env);

// The texts of the key prompt: the question, its caption, the failure and its caption.
struct KeyPromptTexts {
    std::string ask, askCaption, notFound, notFoundCaption;
};

// The prompt of a privileged action: the question (OK/Cancel); any answer but OK ends the action
// without a further box and without a search; OK searches, and a search that finds no key shows
// the failure box. True when the action may go on.
bool AskAdminKey(const KeyPromptTexts& texts, const KeyGateEnv& env);

}  // namespace kavox::console
