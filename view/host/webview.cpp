#include "view/host/webview.h"

#include "common/prompt.h"
#include "common/ui/keepinview.h"
#include "common/ui/windowplacement.h"
#include "view/core/modulelog.h"
#include "view/core/windowrect.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace kavox::view {

void RegisterPageScheme() {
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void PrepareEngineEnvironment() {
    // The engine's sandbox refuses to run as root.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (platform && std::string(platform) == "offscreen" && !(flags && *flags))
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
}

// The page object: the synchronous call channel (prompt), the navigation rule, and no boxes of
// the engine's own.
class WebPage : public QWebEnginePage {
public:
    explicit WebPage(WebView* owner) : QWebEnginePage(owner), owner_(owner) {}

protected:
    bool javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result) override {
        if (msg != QLatin1String(kInvokePromptTag)) return false;
        return owner_->invoke(defaultValue, result);
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        return owner_->acceptNavigation(url, isMainFrame);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level == ErrorMessageLevel)
            std::fprintf(stderr, "wardview page: %s (%s:%d)\n", message.toUtf8().constData(),
                         source.left(80).toUtf8().constData(), line);
    }

private:
    WebView* owner_;
};

WebView::WebView(const Settings& settings) {
    setWindowTitle(QString::fromStdString(settings.Title.empty() ? "WebView" : settings.Title));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    page_ = new WebPage(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);  // the page draws its own menus
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    // Alarm sounds start when a packet arrives, with nobody at the keyboard.
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    layout->addWidget(view_);
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loading_ = false;
        emit loadFinished(ok);
    });
    // A few navigations (about:blank among them) are never offered to acceptNavigationRequest:
    // when the page leaves the embedded address anyway, the embedded page is loaded again.
    connect(page_, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (loading_ || html_.empty() || url == QUrl(QString::fromLatin1(kPageBaseUrl))) return;
        refused_.push_back(url.toString().toStdString());
        Log("Navigation to " + url.toString().toStdString() + " refused");
        QMetaObject::invokeMethod(
            this, [this] { load(html_); }, Qt::QueuedConnection);
    });

    QRect desk(0, 0, 1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) desk = screen->availableGeometry();
    const WindowRect r =
        InitialWindowRect(settings.Left, settings.Top, settings.Width, settings.Height, desk.width(), desk.height());
    resize(r.width, r.height);
    move(desk.left() + r.left, desk.top() + r.top);
    if (!settings.Resizable) setFixedSize(r.width, r.height);
}

WebView::~WebView() = default;

void WebView::load(const std::string& html) {
    html_ = html;
    loading_ = true;
    page_->setHtml(QString::fromStdString(html), QUrl(QString::fromLatin1(kPageBaseUrl)));
}

void WebView::bind(std::shared_ptr<Binding> binding) {
    const std::string js = binding->JS();
    // A page loaded again is bound again: the binding of the same name is replaced.
    std::erase_if(bindings_, [&](const auto& b) { return b->Name() == binding->Name(); });
    bindings_.push_back(std::move(binding));
    page_->runJavaScript(QString::fromStdString(js));
    // The page copy exists before the first call.
    const Binding& b = *bindings_.back();
    page_->runJavaScript(
        QString::fromStdString("(function(){var m=" + b.SyncJson() +
                               ";var o=window[m.scope];o.data=m.data;if(o.render){o.render(m.data);}})();"));
}

void WebView::eval(const std::string& text) {
    page_->runJavaScript(QString::fromStdString("(function(){" + text + ";})();"));
}

void WebView::injectCss(const std::string& css) {
    eval("var s=document.createElement('style');s.type='text/css';s.appendChild(document.createTextNode(" +
         JsonString(css) + "));(document.head||document.documentElement).appendChild(s)");
}

void WebView::dispatch(std::function<void()> f) {
    QMetaObject::invokeMethod(
        this, [this, f = std::move(f)] { guarded(f); }, Qt::QueuedConnection);
}

void WebView::guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (faultHandler_)
            faultHandler_(e.what());
        else
            std::fprintf(stderr, "wardview: %s\n", e.what());
    } catch (...) {
        if (faultHandler_)
            faultHandler_("unknown fault");
        else
            std::fprintf(stderr, "wardview: unknown fault\n");
    }
}

bool WebView::invoke(const QString& record, QString* reply) {
    // Only the embedded page may call the host.
    if (page_->url() != QUrl(QString::fromLatin1(kPageBaseUrl))) return false;
    const std::string text = record.toStdString();
    bool taken = false;
    guarded([&] {
        for (const auto& b : bindings_) {
            if (b->Call(text)) {
                *reply = QString::fromStdString(b->SyncJson());
                taken = true;
                return;
            }
        }
    });
    return taken;
}

bool WebView::acceptNavigation(const QUrl& url, bool mainFrame) {
    // Only our own load of the embedded page; pictures are no navigation and load as usual.
    if (mainFrame && loading_ && (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String(kPageScheme)))
        return true;
    refused_.push_back(url.toString().toStdString());
    Log("Navigation to " + url.toString().toStdString() + " refused");
    return false;
}

void WebView::closeEvent(QCloseEvent* event) {
    event->ignore();  // the window closes only when the program ends its loop
    if (locked_ || terminating_) return;
    const PromptButton answer =
        ShowPrompt("Закрыть графический модуль?", "Внимание!", PromptIcon::Warning, kButtonsYesNo);
    if (answer == PromptButton::Yes) terminate();
}

void WebView::disableWindowControl() {
    Qt::WindowFlags f = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMaximizeButtonHint;
    f &= ~(Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    locked_ = true;
    // The frame stays where it is while the border narrows: the placement saved later is the same
    // rectangle in both modes, so a restart from edit mode does not grow the window.
    ui::ChangeKeepingFrame(this, [this, f] {
        if (f != windowFlags()) {
            const bool shown = isVisible();
            setWindowFlags(f);
            if (shown) show();
        }
        // Qt always offers the window manager the resize and minimise functions; the hold writes
        // the locked window's hints without them (and without close), so its border no longer
        // resizes it while moving and maximising stay, and brings it back where it is minimised
        // anyway.
        ui::HeldWindowActions actions;
        actions.maximize = true;
        actions.menu = true;
        ui::HoldWindowInView(this, actions);
    });
}

void WebView::enableWindowControl() {
    Qt::WindowFlags f = windowFlags() | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
    locked_ = false;
    ui::ChangeKeepingFrame(this, [this, f] {
        ui::ReleaseWindow(this);
        if (f != windowFlags()) {
            // Qt writes its own hints again with the new flags.
            const bool shown = isVisible();
            setWindowFlags(f);
            if (shown) show();
        }
    });
}

void WebView::setMinWidth(int width) {
    setMinimumWidth(width);
}

Placement WebView::getPlacement() const {
    Placement p;
    p.show = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    // The restored rectangle with the frame around it.
    const ui::FrameRect r = ui::WindowFrameRect(this);
    p.left = r.left;
    p.top = r.top;
    p.width = r.width;
    p.height = r.height;
    return p;
}

void WebView::setPlacement(int left, int top, int width, int height, int show) {
    // The rectangle is the frame's: the window is placed in normal state, then maximised or
    // minimised (shown so when it is on screen already, else when it is shown).
    if (isMaximized() || isMinimized()) showNormal();
    ui::PlaceWindowFrame(this, {left, top, width, height});
    const Qt::WindowState state = show == 3 ? Qt::WindowMaximized : show == 2 ? Qt::WindowMinimized : Qt::WindowNoState;
    if (state == Qt::WindowNoState) return;
    if (!isVisible())
        setWindowState(windowState() | state);
    else if (state == Qt::WindowMaximized)
        showMaximized();
    else
        showMinimized();
}

void WebView::terminate() {
    if (terminating_) return;
    terminating_ = true;
    // Queued: a page call that asked for the end returns first.
    QMetaObject::invokeMethod(
        this, [this] { runUnloadAndQuit(); }, Qt::QueuedConnection);
}

void WebView::runUnloadAndQuit() {
    auto done = std::make_shared<bool>(false);
    QPointer<WebView> self(this);
    auto finish = [self, done] {
        if (*done) return;
        *done = true;
        if (self) emit self->unloaded();
        QCoreApplication::exit(0);
    };
    page_->runJavaScript(
        QStringLiteral("(function(){if(window.handlers&&typeof handlers.unload==='function'){handlers.unload();}})();"),
        [finish](const QVariant&) { finish(); });
    QTimer::singleShot(kUnloadWaitMs, this, finish);
}

}  // namespace kavox::view
