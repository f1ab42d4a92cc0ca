/*
 * Runs the module from process start to exit code. RunWardview prepares Qt, refuses a second
 * instance, opens the log and calls runModule, which reads the settings, prepares the backgrounds,
 * builds the window and its Backend and stays in the event loop until something ends it. Each
 * successful page load leads to StartPage, which binds the backend and starts the page's script.
 * FatalFault gathers faults from the window and from exceptions, and a recorded fault overrides
 * any other exit code. A restart is tried only after a clean end.
 */
#include "view/host/hostapp.h"

#include "common/paths.h"
#include "common/prompt.h"
#include "common/stopsignals.h"
#include "common/ui/messageboxprompt.h"
#include "view/core/assets.h"
#include "view/core/configuration.h"
#include "view/core/instance.h"
#include "view/core/modulelog.h"
#include "view/core/svgprepare.h"
#include "view/host/backend.h"
#include "view/host/webview.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace kavox::view {
namespace {

// Steps 5 to 17 of the entry, after the log is open. Throws on an unexpected fault.
int runModule(const std::vector<std::string>& args, FatalFault& faults) {
    Log(std::string(kVersionText) + " started with QtWebEngine (Chromium " + qWebEngineChromiumVersion() + ")");

    const std::string exe = OwnExecutable();
    if (exe.empty()) {
        ErrorBox(kNoProgramPathText);
        Log("cannot read /proc/self/exe");
        return kExitFailed;
    }
    const std::string programFolder = ProgramFolder();
    // A restart runs the program by the name it was started with (the program folder's link, not
    // the file behind it), so whoever watches that name finds the new instance.
    std::error_code cwdError;
    // The error_code form of current_path doesn't throw; if the folder can't be read, an empty
    // string is passed on.
    std::string restartPath = StartedProgram(args.empty() ? std::string() : args[0],
                                             std::filesystem::current_path(cwdError).string());
    if (restartPath.empty()) restartPath = exe;

    const std::string settingsFile = SettingsFileName(args);
    Log("Using configuration from " + settingsFile);
    Configuration cfg;
    // An error in the settings is only logged, and the start goes on with whatever cfg then holds.
    if (const std::string error = cfg.read(settingsFile); !error.empty()) Log(error);

    const char* path = std::getenv("PATH");
    const std::string converter = FindSvgConverter(programFolder, path ? path : "");
    // This runs before the window exists, so a slow conversion delays it. The notices wait here
    // until the page can show them.
    const std::vector<std::string> notices =
        PrepareBackgrounds({cfg.SecurityBackground, cfg.NetworkBackground, cfg.ComboBackground}, converter, HostLog());

    WebView::Settings ws;
    ws.Title = std::string("Графический модуль - ") + kVersionText;
    ws.Left = cfg.WndLeft;
    ws.Top = cfg.WndTop;
    ws.Width = cfg.WndWidth;
    ws.Height = cfg.WndHeight;
    ws.Resizable = true;
    WebView window(ws);
    // faults belongs to RunWardview and so outlives the window that keeps this reference.
    window.setFaultHandler([&faults](const std::string& text) { faults.fault(text); });
    // A stop signal (SIGTERM, SIGINT) ends the module as a confirmed close does: the page's unload
    // saves, the log line, a clean exit; nothing is asked.
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (const int stopFd = InstallStopSignals(); stopFd >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(stopFd, QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&window, stopFd] {
            // The notifier fires as long as the descriptor has something to read, so it is emptied
            // first.
            DrainStopSignals(stopFd);
            window.terminate();
        });
    }
    window.setMinWidth(800);
    window.disableWindowControl();
    // Placed before the first show, so that the window manager puts the frame at the saved place.
    if (cfg.WndWidth > 639 && cfg.WndHeight > 479)
        window.setPlacement(cfg.WndLeft, cfg.WndTop, cfg.WndWidth, cfg.WndHeight, cfg.Maximized ? 3 : 1);
    window.show();

    // Declared after the window, so it is destroyed before it; the Backend holds only a bare
    // pointer to the window.
    Backend backend(&window, cfg);
    backend.Init();
    bool loadFailed = false;
    QObject::connect(&window, &WebView::loadFinished, &window, [&](bool ok) {
        if (loadFailed) return;
        if (!ok) {
            // Set before the box opens, so a further load report is ignored and the user sees one
            // message.
            loadFailed = true;
            ErrorBox(kPageLoadFailedText);
            Log("the page failed to load");
            QCoreApplication::exit(kExitFailed);
            return;
        }
        window.dispatch([&] { StartPage(window, backend, "file://" + programFolder, settingsFile, notices); });
    });
    // Loading starts only after loadFinished is connected, so no report can be missed.
    window.load(MustAsset("html/index.html"));

    QApplication::exec();
    backend.shutdown();
    // A failure of any kind wins over a requested restart, which is then not tried.
    if (faults.faulted() || loadFailed || backend.failed()) return kExitFailed;
    Log(std::string(kVersionText) + " stopped.");

    if (backend.needRestart()) {
        // The program name is left out because restartPath takes its place: "wardview a.json"
        // leaves just "a.json".
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        Log(RestartLogLine(restartPath, rest));
        std::string error;
        if (restartApp(restartPath, rest, &error) < 0) {
            Log(error);
            return kExitFailed;
        }
    }
    return kExitClean;
}

}  // namespace

std::string StartScript(const std::string& pageScript, const std::string& baseDir, const std::string& settingsFile) {
    // The semicolon closes the script's last statement: "f()" with "a" and "b" gives
    // f();handlers.start("a", "b").
    return pageScript + ";handlers.start(" + JsonString(baseDir) + ", " + JsonString(settingsFile) + ")";
}

void StartPage(WebView& window, Backend& backend, const std::string& baseDir, const std::string& settingsFile,
               const std::vector<std::string>& notices) {
    // The binding comes before the script, so handlers.start can already call the backend; the
    // notices go last, in their order.
    window.bind(backend.MakeBinding());
    window.injectCss(MustAsset("html/_.css"));
    window.eval(StartScript(MustAsset("html/_.js"), baseDir, settingsFile));
    for (const std::string& notice : notices)
        window.eval("showMessageBox(" + JsonString(notice) + ")");
}

void FatalFault::fault(const std::string& text) {
    if (faulted_) return;
    // Set before the box, so only the first fault is shown and logged. With no event loop running
    // the exit call has no effect; RunWardview then takes the result from faulted().
    faulted_ = true;
    ErrorBox(kFatalText);
    Log("AppCrush: " + text);
    QCoreApplication::exit(kExitFailed);
}

void ErrorBox(const std::string& text) {
    ShowPrompt(text, kErrorCaption, PromptIcon::Error, kButtonsOk);
}

int RunWardview(int argc, char** argv) {
    SetProgramName(argc > 0 ? argv[0] : "wardview");
    // Copied before QApplication is built, because Qt removes the options it knows from argv.
    const std::vector<std::string> args(argv, argv + argc);
    ui::ChooseProgramPlatform();
    PrepareEngineEnvironment();
    RegisterPageScheme();
    // Qt needs this attribute set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ui::InstallProgramPrompt();
    ui::InstallRussianTranslation();

    // A restarted instance first lets the one that started it end.
    WaitForPreviousInstance();
    if (isRunning()) {
        // An instance that is just closing gets a moment to go before the start is refused.
        std::this_thread::sleep_for(kInstanceRecheckMs);
        if (isRunning()) {
            ErrorBox(kAlreadyRunningText);
            return kExitFailed;  // a refusal: only a clean close ends with 0
        }
    }

    // Done only after the instance check, so a refused start leaves the running instance's log
    // alone.
    RotateLog();
    if (!HostLog().open(kLogFile)) {
        ErrorBox(kLogOpenFailedText);
        return kExitFailed;
    }

    // Lives outside the try block, so the handlers can still record a fault after runModule's own
    // objects are gone.
    FatalFault faults;
    int code = kExitFailed;
    try {
        code = runModule(args, faults);
    } catch (const std::exception& e) {
        faults.fault(e.what());
    } catch (...) {
        faults.fault("unknown fault");
    }
    HostLog().close();
    return faults.faulted() ? kExitFailed : code;
}

}  // namespace kavox::view
