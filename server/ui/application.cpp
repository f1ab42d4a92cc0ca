#include "server/ui/application.h"

#include "server/entry/entry.h"
#include "server/ui/mainform.h"
#include "common/ui/messageboxprompt.h"
#include "server/ui/operatorsdlg.h"
#include "server/ui/qtsound.h"
#include "common/paths.h"
#include "server/ui/serverapplication.h"

#include <cstdlib>

namespace kavox::server {

int RunWardcore(int argc, char** argv) {
    SetProgramName(argc > 0 ? argv[0] : "wardcore");
    ui::ChooseProgramPlatform();
    ServerApplication app(argc, argv);
    ui::InstallProgramPrompt();
    InstallProgramLogin();

    ui::InstallRussianTranslation();
    // The alarm sounds through the machine's audio output (silent, with one notice, without one).
    QtSound sound;
    SetSound(&sound);
    struct SoundUninstall {
        ~SoundUninstall() { SetSound(nullptr); }
    } soundUninstall;

    const EntryTexts texts = ReadEntryTexts(ProgramFolder());
    if (!TakeServerInstance(texts)) return kExitRefused;

    int code = kExitClean;
    const int guarded = RunGuarded([&app, &code] {
        TMainForm form;
        if (form.startup().Ended) {
            // Its box has been shown (none when a stop signal ended it); the program ends.
            code = form.startup().Stopped ? kExitClean : kExitRefused;
            return;
        }
        form.show();
        app.execOrRethrow();
    });
    return guarded != kExitClean ? guarded : code;
}

}  // namespace kavox::server
