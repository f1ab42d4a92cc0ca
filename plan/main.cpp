// wardmap: the site-plan window of the complex. Started without arguments by wardcore or the
// configurator; a second instance ends at once without a word.
//
// Exit status: 0 after the window closed; 1 when another instance runs, an area cannot be had
// or the start failed.
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/messageboxprompt.h"
#include "plan/ui/mainform.h"

#include <QApplication>
#include <QFont>

#include <cstdlib>
#include <exception>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;

}  // namespace

int main(int argc, char** argv) {
    kavox::SetProgramName(argc > 0 ? argv[0] : "wardmap");
    if (kavox::CreateInstanceMutex("Kavox_wardmap_by_Orbel") == 0) return kExitRefused;
    // Without a display the window goes to the offscreen platform; a platform chosen is kept.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("План"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    kavox::ui::InstallProgramPrompt();
    kavox::ui::InstallRussianTranslation();

    try {
        kavox::plan::TMainForm form;
        if (!form.FormCreate()) return kExitRefused;
        form.show();
        return app.exec() == 0 ? kExitClean : kExitRefused;
    } catch (const std::exception& e) {
        // What escapes the window is shown in a box captioned with the program's title.
        kavox::ShowPrompt(e.what(), "План", kavox::PromptIcon::Error);
        return kExitRefused;
    }
}
