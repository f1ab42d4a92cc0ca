// The browser engine in a test program: one QApplication prepared as wardview prepares it
// (engine flags, the page scheme), waiting on the window's events, and scripts run in the page.
#pragma once

#include "view/host/webview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace kavox::view::enginetest {

// Generous: several builds share this machine and the engine starts a process of its own.
inline constexpr std::chrono::seconds kEngineWait{60};

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        PrepareEngineEnvironment();
        RegisterPageScheme();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "kavox_engine_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Serves the window's events until done or wait has passed; done's last answer.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds wait = kEngineWait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Serves the window's events for a while (for checking that something does not happen).
inline void serveFor(std::chrono::milliseconds span) {
    waitUntil([] { return false; }, span);
}

// Runs script in the window's page and waits for its value.
inline QVariant runJs(WebView& window, const QString& script) {
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    window.view()->page()->runJavaScript(script, [state](const QVariant& v) {
        state->second = v;
        state->first = true;
    });
    EXPECT_TRUE(waitUntil([&] { return state->first; })) << script.toStdString();
    return state->second;
}

}  // namespace kavox::view::enginetest
