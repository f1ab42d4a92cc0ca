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

namespace {

constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;

}  // namespace

int main(int argc, char** argv) {
    using namespace kavox;
    // With argc 0 there is no usable argv[0], so the literal stands in.
    SetProgramName(argc > 0 ? argv[0] : "wardlog");
    ui::ChooseProgramPlatform();
    QApplication app(argc, argv);
    // Where Microsoft Sans Serif is not installed, Qt takes DejaVu Sans instead.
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
    // A result of 0 is the refusal. Both texts are read before this line because the box needs
    // them, and no form exists yet that would have to be undone.
    if (CreateInstanceMutex(kWardlogInstance) == 0) {
        ShowPrompt(alreadyRunning, warning, PromptIcon::Warning);
        return kExitRefused;
    }
    try {
        wardlog::TMainForm form;
        // A false result leaves before show() and the event loop, so the form goes without its
        // closing question or the saving done there.
        if (!form.FormCreate()) return kExitRefused;
        form.show();
        return app.exec() == 0 ? kExitClean : kExitRefused;
    } catch (const std::exception& e) {
        ShowPrompt(e.what(), "wardlog", PromptIcon::Error);
        return kExitRefused;
    }
}
