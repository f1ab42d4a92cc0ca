// wardmap: the site-plan window of the complex. Started without arguments by wardcore or the
// configurator; a second instance ends at once without a word.
#include "common/myapi.h"
#include "common/paths.h"
#include "common/ui/messageboxprompt.h"
#include "plan/ui/mainform.h"

#include <QApplication>
#include <QFont>

#include <cstdlib>

int main(int argc, char** argv) {
    kavox::SetProgramName(argc > 0 ? argv[0] : "wardmap");
    if (kavox::CreateInstanceMutex("Kavox_wardmap_by_Orbel") == 0) return 0;
    // Without a display the window goes to the offscreen platform; a platform chosen is kept.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("План"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    kavox::ui::InstallProgramPrompt();

    kavox::plan::TMainForm form;
    if (!form.FormCreate()) return 1;
    form.show();
    return app.exec();
}
