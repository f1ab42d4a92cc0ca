// Fixture of the configurator's window tests: one offscreen QApplication for the test program, a
// program folder and runtime folder of the test's own, and a scripted prompt installed for it.
#pragma once

#include "common/prompt.h"
#include "tests/support/programsandbox.h"
#include "tests/support/testfakes.h"

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace kavox::setup::testing {

class SetupWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "wardsetup_window_test";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        ::setenv("KAVOX_HOME", box_.home.c_str(), 1);
        ::setenv("KAVOX_RUNTIME_DIR", box_.run.c_str(), 1);
        SetPrompt(&prompt_);
    }
    void TearDown() override { SetPrompt(nullptr); }

    // A file of the test's program folder.
    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream f(box_.home + "/" + name, std::ios::binary);
        f << bytes;
    }
    std::string readFile(const std::string& name) const { return testsupport::readFile(box_.home + "/" + name); }

    testsupport::ProgramSandbox box_{"kavox-setup-window"};
    ScriptedPrompt prompt_;
};

// A window test in which every scripted answer is used and no prompt came unexpected.
class AnsweredPromptsWindowTest : public SetupWindowTest {
protected:
    void TearDown() override {
        EXPECT_EQ(prompt_.pending(), 0u);
        EXPECT_TRUE(prompt_.failures().empty());
        SetupWindowTest::TearDown();
    }
};

}  // namespace kavox::setup::testing
