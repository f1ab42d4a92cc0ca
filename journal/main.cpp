// wardlog: the journal viewer of the monitoring complex.
#include "common/instancenames.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/messageboxprompt.h"
#include "journal/ui/mainform.h"

#include <QApplication>
#include <QFont>

#include <cstdlib>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;

// Without a display, and whenever prompts are logged instead of shown, the window goes to the
// offscreen platform. A platform chosen by the caller is kept.
void choosePlatform() {
    auto set = [](const char* name) { return name && *name; };
    if (set(std::getenv("KAVOX_PROMPT_LOG")))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (!set(std::getenv("DISPLAY")) && !set(std::getenv("WAYLAND_DISPLAY")))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavox;
    SetProgramName(argc > 0 ? argv[0] : "wardlog");
    choosePlatform();
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(8);
    QApplication::setFont(font);
    ui::InstallProgramPrompt();
    ui::InstallRussianTranslation();

    lang::LangFile lang;
    lang.open(ProgramFolder() + lang::kLangFileName);
    const std::string alreadyRunning = lang.text("APP", "MsgStr1", "Программа уже запущена!");
    const std::string warning = lang.text("MSGSTRING", "WarningMsg", "Предупреждение");
    if (CreateInstanceMutex(kWardlogInstance) == 0) {
        ShowPrompt(alreadyRunning, warning, PromptIcon::Warning);
        return kExitRefused;
    }
    try {
        wardlog::TMainForm form;
        if (!form.FormCreate()) return kExitRefused;
        form.show();
        return app.exec() == 0 ? kExitClean : kExitRefused;
    } catch (const std::exception& e) {
        ShowPrompt(e.what(), "wardlog", PromptIcon::Error);
        return kExitRefused;
    }
}
