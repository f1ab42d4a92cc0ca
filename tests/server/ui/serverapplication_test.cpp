#include "server/entry/entry.h"
#include "server/integration/serverdispatcher.h"
#include "tests/support/testfakes.h"
#include "common/prompt.h"
#include "server/ui/serverapplication.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using namespace kavox;
using namespace kavox::server;

TEST(ServerApplication, ExceptionInAHandlerEndsTheLoopAndIsShownByTheEntry) {
    static int argc = 1;
    static char name[] = "test_wardcore_ui";
    static char* argv[] = {name, nullptr};
    ServerApplication app(argc, argv);

    ScriptedPrompt prompt;
    SetPrompt(&prompt);
    prompt.expect("poll table missing", PromptButton::Ok, kApplicationTitle);
    bool laterTimerRan = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("poll table missing"); });
    QTimer::singleShot(5000, [&laterTimerRan] { laterTimerRan = true; });
    EXPECT_EQ(RunGuarded([&app] { app.execOrRethrow(); }), kExitRefused);
    SetPrompt(nullptr);
    EXPECT_EQ(prompt.pending(), 0u);
    EXPECT_TRUE(prompt.failures().empty());
    EXPECT_FALSE(laterTimerRan);

    // The loop can run again afterwards, and a plain quit raises nothing.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    EXPECT_NO_THROW(app.execOrRethrow());
}

// The server's main thread runs Qt's own UNIX event dispatcher, never the GLib one, whatever the
// environment it was started from.
TEST(ServerApplication, RunsQtsOwnUnixEventDispatcher) {
    ::unsetenv("QT_NO_GLIB");
    static int argc = 1;
    static char name[] = "test_wardcore_ui";
    static char* argv[] = {name, nullptr};
    ServerApplication app(argc, argv);
    EXPECT_EQ(integration::EventDispatcherName(), "QUnixEventDispatcherQPA");
}
