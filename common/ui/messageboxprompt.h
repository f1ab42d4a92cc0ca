// The prompt of the window programs: a modal QMessageBox with no owner window.
#pragma once

#include "common/prompt.h"

class QMessageBox;
class QString;

namespace kavox::ui {

// The width a window needs for the window manager to show its title whole, px: the title in a
// bold title font and the icon and buttons of the frame beside it.
int TitleWidthPx(const QString& title);

// Makes a message box (its title set) at least as wide as TitleWidthPx of its title; every box a
// program shows goes through this, the prompt's boxes included.
void KeepTitleWhole(QMessageBox& box);

class MessageBoxPrompt : public Prompt {
public:
    PromptButton ask(const PromptRequest& request) override;
    // A box that is not modal and stays above the program's windows; it deletes itself when closed.
    void notify(const PromptRequest& request) override;
};

// Chooses Qt's platform before the application object exists: offscreen whenever prompts are
// logged instead of shown (KAVOX_PROMPT_LOG) and when there is no display; a platform chosen by
// the caller is kept.
void ChooseProgramPlatform();

// Installs the program's prompt for its whole life: the log of $KAVOX_PROMPT_LOG when set (boxes
// are then answered, never shown), else MessageBoxPrompt. Needs a QApplication for the boxes.
void InstallProgramPrompt();

// Before the application exists: without a display, and whenever prompts are logged instead of
// shown, the windows go to the offscreen platform. A platform chosen by the caller is kept.
void ChooseProgramPlatform();

// Loads Qt's own Russian translation (qtbase_ru), so standard buttons and dialogs read "Да",
// "Нет", "Отмена" ...; every program of the complex calls it once its application exists. False
// (and a line on standard error) when the translation is not installed.
bool InstallRussianTranslation();

}  // namespace kavox::ui
