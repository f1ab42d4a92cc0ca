// wardsetup: the configurator of the complex. Runs alone, and only while neither the server nor
// the client console runs, so the server never reads a configuration that is being edited.
//
// Exit status: 0 after the window closed; 1 when refused (another instance, the server or the
// console runs) or when a plan mailbox cannot be had.
#include "common/instancenames.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "common/myapi.h"
#include "common/paths.h"
#include "common/prompt.h"
#include "common/ui/messageboxprompt.h"
#include "setup/ui/mainform.h"

#include <QApplication>
#include <QFont>

#include <exception>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitRefused = 1;

}  // namespace

int main(int argc, char** argv) {
    kavox::SetProgramName(argc > 0 ? argv[0] : "wardsetup");
    kavox::lang::LangFile lang;
    lang.open(kavox::lang::LangFilePath());
    const std::string msg1 = lang.text("APP", "MsgStr1", "Программа уже запущена!");
    const std::string msg2 =
        lang.text("APP", "MsgStr2", "Для работы программы необходимо завершить работу модуля \"Клиент\"!");
    const std::string msg3 =
        lang.text("APP", "MsgStr3", "Для работы программы необходимо завершить работу модуля \"Сервер\"!");
    const std::string warning = lang.text("MSGSTRING", "WarningMsg", "Предупреждение");

    kavox::ui::ChooseProgramPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Настройка"));
    QFont::insertSubstitution(QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans"));
    QApplication::setFont(QFont(QStringLiteral("Microsoft Sans Serif"), 8));
    kavox::ui::InstallProgramPrompt();
    kavox::ui::InstallRussianTranslation();

    if (kavox::CreateInstanceMutex(kavox::kWardsetupInstance) == 0) {
        kavox::ShowPrompt(msg1, warning, kavox::PromptIcon::Warning);
        return kExitRefused;
    }
    if (!kavox::MutexFree(kavox::kWardcoreInstance)) {
        kavox::ShowPrompt(msg3, warning, kavox::PromptIcon::None);
        return kExitRefused;
    }
    if (!kavox::MutexFree(kavox::kWardconsoleInstance)) {
        kavox::ShowPrompt(msg2, warning, kavox::PromptIcon::None);
        return kExitRefused;
    }
    try {
        kavox::setup::TMainForm form;
        if (!form.FormCreate()) return kExitRefused;
        form.show();
        return app.exec() == 0 ? kExitClean : kExitRefused;
    } catch (const std::exception& e) {
        kavox::ShowPrompt(e.what(), "Настройка", kavox::PromptIcon::Error);
        return kExitRefused;
    }
}
