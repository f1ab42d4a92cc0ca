// wardview's window: one top-level window over a QWebEngineView that shows the embedded page.
//
// The page is loaded from memory with the base address "wardview:index.html" (a local scheme, so
// file:// plan pictures load and the page, finding no "://" in its location, runs embedded);
// every other navigation is refused. The page calls the host synchronously: each call record
// travels as a prompt() that the page makes, answered by the host after the method ran (see
// view/core/binding.h). Other threads reach the page only through dispatch(), which runs their
// functions on the window's thread in posting order.
#pragma once

#include "view/core/binding.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QWebEngineView;

namespace kavox::view {

inline constexpr char kPageScheme[] = "wardview";
inline constexpr char kPageBaseUrl[] = "wardview:index.html";
inline constexpr std::chrono::milliseconds kUnloadWaitMs{5000};  // at most, for handlers.unload()
inline constexpr int kMinRequestedWidth = 320, kMinRequestedHeight = 240;

// Registers the page's scheme; must run before the application object exists.
void RegisterPageScheme();

// Sets the engine's switches for this machine (no sandbox as root, no GPU offscreen) unless the
// caller chose them; must run before the application object exists.
void PrepareEngineEnvironment();

// The window's placement: the normal (restored) rectangle and the show state.
struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
    int show = 1;  // 1 normal, 2 minimised, 3 maximised
};

class WebPage;

class WebView : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::string Title;
        int Left = 0, Top = 0, Width = 0, Height = 0;
        bool Resizable = true;
    };

    explicit WebView(const Settings& settings);
    ~WebView() override;

    // Shows html with the page's base address; loadFinished tells the outcome. When the page
    // leaves its address by a navigation that cannot be refused beforehand, html is loaded again
    // (and loadFinished comes again: the page is then started anew).
    void load(const std::string& html);

    // Binds a host object into the page: evaluates its script and adds it to the calls the page
    // can make. Window's thread only.
    void bind(std::shared_ptr<Binding> binding);

    // Runs text in the page, wrapped as "(function(){" + text + ";})();". Window's thread only.
    void eval(const std::string& text);
    // Adds a style sheet to the page's head.
    void injectCss(const std::string& css);

    // Runs f on the window's thread, after the functions dispatched before it. Any thread.
    void dispatch(std::function<void()> f);

    void disableWindowControl();
    void enableWindowControl();
    bool controlsLocked() const { return locked_; }
    void setMinWidth(int width);
    Placement getPlacement() const;
    void setPlacement(int left, int top, int width, int height, int show);

    // Ends the window's run: after the current page call has returned, the page's
    // handlers.unload() runs (at most kUnloadWaitMs), then the application's loop quits.
    void terminate();

    // Called with the fault's text when a page call or a dispatched function throws; the handler
    // ends the program. Without one the fault goes to standard error.
    void setFaultHandler(std::function<void(const std::string&)> handler) { faultHandler_ = std::move(handler); }

    // Navigations the page tried and the window refused (main frame and frames), for the log.
    const std::vector<std::string>& refusedNavigations() const { return refused_; }

    QWebEngineView* view() const { return view_; }

signals:
    void loadFinished(bool ok);
    // After handlers.unload() ran (or its wait passed), just before the loop is asked to quit.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class WebPage;
    // A page call record (window's thread, inside the page's prompt); the reply for the page, or
    // false when no binding took it.
    bool invoke(const QString& record, QString* reply);
    bool acceptNavigation(const QUrl& url, bool mainFrame);
    void guarded(const std::function<void()>& f);
    void runUnloadAndQuit();

    QWebEngineView* view_ = nullptr;
    WebPage* page_ = nullptr;
    std::vector<std::shared_ptr<Binding>> bindings_;
    std::function<void(const std::string&)> faultHandler_;
    std::vector<std::string> refused_;
    std::string html_;  // the embedded page, loaded again when the page leaves it
    bool locked_ = false;
    bool loading_ = false;  // our own load is under way: its navigation is allowed
    bool terminating_ = false;
    bool closeConfirmed_ = false;
};

}  // namespace kavox::view
