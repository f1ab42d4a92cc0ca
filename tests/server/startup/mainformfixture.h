// The main window's tests in the test process, offscreen: one QApplication for the run, and per
// test a program folder (KAVOX_HOME) and runtime folder of its own with scripted prompts, a clock
// whose waits pass at once and a recording process launcher.
#pragma once

#include "common/clock.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "server/journal/shifttable.h"
#include "server/startup/login.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kavox::testsupport {

// The operator log-in answered by the test: the chosen item and password; what was offered.
class ScriptedLogin : public kavox::startup::OperatorLogin {
public:
    kavox::startup::LoginChoice ask(const std::vector<std::string>& items,
                                    const kavox::startup::LoginTexts& texts) override {
        offered = items;
        caption = texts.caption;
        ++asked;
        return answer;
    }
    kavox::startup::LoginChoice answer;
    std::vector<std::string> offered;
    std::string caption;
    int asked = 0;
};

class MainFormFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_mainform";
        static char* argv[] = {name, nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        std::string t = (std::filesystem::temp_directory_path() / "wardcore-mainform-XXXXXX").string();
        root_ = ::mkdtemp(t.data());
        home_ = root_ + "/home/";
        std::filesystem::create_directories(home_);
        ::setenv("KAVOX_HOME", home_.c_str(), 1);
        ::setenv("KAVOX_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        kavox::SetPrompt(&prompt_);
        kavox::SetClock(&clock_);
        kavox::SetProcessLauncher(&launcher_);
    }
    void TearDown() override {
        for (const auto& f : prompt_.failures())
            ADD_FAILURE() << f;
        EXPECT_EQ(prompt_.pending(), 0u);
        kavox::SetProcessLauncher(nullptr);
        kavox::SetClock(nullptr);
        kavox::SetPrompt(nullptr);
        ::unsetenv("KAVOX_HOME");
        ::unsetenv("KAVOX_RUNTIME_DIR");
        std::filesystem::remove_all(root_);
    }
    // Event codes of the shift table's rows, in order.
    std::vector<int> events() const {
        std::vector<int> out;
        kavox::journal::ShiftTable t;
        if (!t.open(home_ + "AppData/")) return out;
        for (int64_t cnt = 1; cnt <= t.rowCount() + 100; ++cnt)
            if (auto r = t.row(cnt)) out.push_back(r->Type);
        return out;
    }

    std::string root_, home_;
    kavox::ScriptedPrompt prompt_{kavox::ScriptedPrompt::OnUnexpected::Record};
    kavox::FakeClock clock_;
    kavox::RecordingProcessLauncher launcher_;
};

}  // namespace kavox::testsupport
