// The entry of wardview: single instance, log, engine check, settings, backgrounds, the window
// with the embedded page, the loop, and the restart the page may ask for.
#pragma once

#include <string>
#include <vector>

namespace kavox::view {

class Backend;
class WebView;

inline constexpr char kVersionText[] = "wardview v1.29 (r.12.11.2019)";
inline constexpr char kErrorCaption[] = "Ошибка";
inline constexpr char kAlreadyRunningText[] = "Графический модуль уже запущен";
inline constexpr char kLogOpenFailedText[] = "Не удалось открыть файл журнала";
inline constexpr char kFatalText[] = "Неустранимая ошибка. Приложение остановлено.";
inline constexpr char kNoProgramPathText[] = "Не удалось запросить рабочий каталог";
inline constexpr char kPageLoadFailedText[] = "Не удалось загрузить страницу графического модуля.";

inline constexpr int kExitClean = 0;
inline constexpr int kExitFailed = 1;

// The script that starts the page: the embedded script followed by
// ";handlers.start(<baseDir>, <settings file>)", both values JSON-encoded.
std::string StartScript(const std::string& pageScript, const std::string& baseDir, const std::string& settingsFile);

// On the window's thread, once the page has loaded: binds backend, adds the embedded style sheet,
// runs the embedded script and starts the page; then each notice (plain text) is shown in the
// page's message box.
void StartPage(WebView& window, Backend& backend, const std::string& baseDir, const std::string& settingsFile,
               const std::vector<std::string>& notices = {});

// An unexpected fault of a page call, a dispatched call or a start-up step: the box "Неустранимая
// ошибка. Приложение остановлено.", the log line "AppCrush: " + text, and the end of the loop
// (the program then ends with status 1). Only the first fault is told.
class FatalFault {
public:
    void fault(const std::string& text);
    bool faulted() const { return faulted_; }

private:
    bool faulted_ = false;
};

// A modal error box (caption "Ошибка", error icon) through the prompt seam.
void ErrorBox(const std::string& text);

int RunWardview(int argc, char** argv);

}  // namespace kavox::view
