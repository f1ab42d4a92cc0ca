// The prompt seam: every message box and modal question of the programs goes through Prompt.
//
// Programs install the message-box implementation (common/ui); whole-program tests set
// KAVOX_PROMPT_LOG to a file, and every prompt is then appended to it as one JSON object per line
// and answered automatically instead of shown; unit tests install a ScriptedPrompt. Texts are UTF-8.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavox {

enum class PromptIcon { None, Information, Warning, Error, Question };

// One button of a box. A box's buttons are an OR of these (PromptButtons).
enum class PromptButton : unsigned {
    None = 0,
    Ok = 1u << 0,
    Cancel = 1u << 1,
    Abort = 1u << 2,
    Retry = 1u << 3,
    Ignore = 1u << 4,
    Yes = 1u << 5,
    No = 1u << 6,
};
using PromptButtons = unsigned;

constexpr PromptButtons operator|(PromptButton a, PromptButton b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
constexpr PromptButtons operator|(PromptButtons a, PromptButton b) { return a | static_cast<unsigned>(b); }
constexpr bool HasButton(PromptButtons set, PromptButton b) { return (set & static_cast<unsigned>(b)) != 0; }

// The usual button sets of a message box.
inline constexpr PromptButtons kButtonsOk = static_cast<unsigned>(PromptButton::Ok);
inline constexpr PromptButtons kButtonsOkCancel = PromptButton::Ok | PromptButton::Cancel;
inline constexpr PromptButtons kButtonsYesNo = PromptButton::Yes | PromptButton::No;
inline constexpr PromptButtons kButtonsYesNoCancel = PromptButton::Yes | PromptButton::No | PromptButton::Cancel;
inline constexpr PromptButtons kButtonsAbortRetryIgnore = PromptButton::Abort | PromptButton::Retry | PromptButton::Ignore;
inline constexpr PromptButtons kButtonsRetryCancel = PromptButton::Retry | PromptButton::Cancel;

// The name shown on one button where a box's text names its buttons ("Прервать", "Повтор", ...).
struct PromptButtonText {
    PromptButton button = PromptButton::None;
    std::string text;  // UTF-8
};

struct PromptRequest {
    std::string text;
    std::string caption;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = kButtonsOk;
    PromptButton defaultButton = PromptButton::None;  // None: the box's own default
    std::vector<PromptButtonText> buttonTexts;        // buttons not listed show the standard name
};

class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the box (or stands in for it) and returns the button chosen, one of request.buttons.
    virtual PromptButton ask(const PromptRequest& request) = 0;
    // Shows a box that nobody has to answer before the program goes on: it stays on screen until
    // closed while the caller returns at once. Prompts that answer at once (logs, scripts) take it
    // as a box answered by its automatic answer.
    virtual void notify(const PromptRequest& request) { ask(request); }
};

// The prompt in use; SetPrompt(nullptr) restores the built-in one, which writes the box to
// standard error and answers it as AutomaticAnswer does. Not owned.
Prompt& GetPrompt();
void SetPrompt(Prompt* prompt);

// Shorthand for GetPrompt().ask(...).
PromptButton ShowPrompt(const std::string& text, const std::string& caption, PromptIcon icon,
                        PromptButtons buttons = kButtonsOk, PromptButton defaultButton = PromptButton::None);

// Shorthand for GetPrompt().notify(...) with an OK button.
void ShowNotice(const std::string& text, const std::string& caption, PromptIcon icon);

// The answer given when nobody is there to click: the default button when the request names one
// that the box has, else the first of OK, Yes, Ignore that the box has; a box with none of these
// answers Cancel, else No, else its first button (display order below).
PromptButton AutomaticAnswer(const PromptRequest& request);

// Names used in the log: "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No" (and "" for
// None); icons "none", "information", "warning", "error", "question".
const char* ButtonName(PromptButton button);
const char* IconName(PromptIcon icon);
// The buttons of a set in display order: OK, Yes, No, Abort, Retry, Ignore, Cancel.
std::vector<PromptButton> ButtonsInOrder(PromptButtons buttons);

// One log line without its line break:
// {"caption":"...","text":"...","icon":"warning","buttons":["OK"],"answer":"OK"}
// Strings are JSON-escaped; malformed UTF-8 becomes U+FFFD.
std::string PromptToJson(const PromptRequest& request, PromptButton answer);
// A JSON string literal (with its quotes) for a UTF-8 text.
std::string JsonString(const std::string& utf8);

// Appends every prompt to a file as one JSON line and answers it automatically.
class LogPrompt : public Prompt {
public:
    explicit LogPrompt(std::string path) : path_(std::move(path)) {}
    PromptButton ask(const PromptRequest& request) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A LogPrompt on $KAVOX_PROMPT_LOG when that names a file, else nullptr.
std::unique_ptr<Prompt> PromptFromEnvironment();


}  // namespace kavox
