// The prompt of the window programs: a modal QMessageBox with no owner window.
#pragma once

#include "prompt.h"

namespace kavox::ui {

class MessageBoxPrompt : public Prompt {
public:
    PromptButton ask(const PromptRequest& request) override;
};

// Installs the program's prompt for its whole life: the log of $KAVOX_PROMPT_LOG when set (boxes
// are then answered, never shown), else MessageBoxPrompt. Needs a QApplication for the boxes.
void InstallProgramPrompt();

}  // namespace kavox::ui
