/*
 * Gates a console action on a key file: the installation secret is loaded first, then the listed
 * drive roots are tried in turn until one record verifies against it. The prompt starts that
 * search only after an OK answer.
 */
#include "server/console/keygate.h"

#include "common/admkey.h"
#include "common/installkey.h"
#include "common/prompt.h"

#include <sys/stat.h>

namespace kavox::console {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool AdminKeyPresent(const KeyGateEnv& env) {
    // A standard exception raised anywhere in the search counts as no key found, so a failure
    // refuses the action.
    try {
        std::string secret;
        if (!LoadSecret(env.secretFolder, secret)) return false;
        for (const std::string& root : ListKeyDrives(env.drives)) {
            if (!isFolder(root)) continue;  // no medium
            TAdmAudit rec;
            if (!ReadAdmAudit(rec, root + kAdmAuditFile)) continue;
            if (AdmAuditVerifies(rec, secret)) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

bool AskAdminKey(const KeyPromptTexts& texts, const KeyGateEnv& env) {
    if (ShowPrompt(texts.ask, texts.askCaption, PromptIcon::Question, kButtonsOkCancel) != PromptButton::Ok)
        return false;
    if (AdminKeyPresent(env)) return true;
    ShowPrompt(texts.notFound, texts.notFoundCaption, PromptIcon::Error, kButtonsOk);
    return false;
}

}  // namespace kavox::console
