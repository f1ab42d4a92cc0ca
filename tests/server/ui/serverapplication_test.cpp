#include "entry.h"
#include "prompt.h"
#include "serverapplication.h"

#include <QTimer>

#include <gtest/gtest.h>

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
