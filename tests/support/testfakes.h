// Test doubles of the program's seams: a clock that advances at once, prompts answered from a
// script, and a launcher that records instead of starting. They live with the tests, never in the
// programs' libraries.
#pragma once

#include "common/clock.h"
#include "common/processlauncher.h"
#include "common/prompt.h"
#include "common/sound.h"

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kavox {

// A clock under a test's control: sleepMs advances it at once.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t startTick = 0, double startNow = 46000.5) : tick_(startTick), now_(startNow) {}
    uint32_t tickMs() override { return tick_; }
    void sleepMs(unsigned ms) override { advance(ms); }
    double now() override { return now_; }
    void advance(unsigned ms) {
        tick_ += ms;
        now_ += ms / 86400000.0;
    }
    void setNow(double now) { now_ = now; }

private:
    uint32_t tick_;
    double now_;
};

// Raised by a ScriptedPrompt (in its throwing mode) on a prompt the test did not expect.
struct UnexpectedPrompt : std::logic_error {
    using std::logic_error::logic_error;
};

// Prompts for tests: each expected prompt is listed in order with its answer. Anything else (an
// unexpected prompt, another text or caption, an answer the box lacks) is a failure: recorded in
// failures() and, in the throwing mode, raised as UnexpectedPrompt. Never blocks.
class ScriptedPrompt : public Prompt {
public:
    enum class OnUnexpected { Throw, Record };
    explicit ScriptedPrompt(OnUnexpected mode = OnUnexpected::Throw) : mode_(mode) {}

    // The next prompt must show text (and caption, when given); it is answered with answer.
    ScriptedPrompt& expect(std::string text, PromptButton answer, std::string caption = {});

    PromptButton ask(const PromptRequest& request) override;

    const std::vector<PromptRequest>& asked() const { return asked_; }
    const std::vector<std::string>& failures() const { return failures_; }
    // Expected prompts that have not come yet.
    std::size_t pending() const { return script_.size() - next_; }

private:
    struct Step {
        std::string text;
        std::string caption;
        PromptButton answer;
    };
    PromptButton fail(const PromptRequest& request, std::string why);

    OnUnexpected mode_;
    std::vector<Step> script_;
    std::size_t next_ = 0;
    std::vector<PromptRequest> asked_;
    std::vector<std::string> failures_;
};

// Records what would be started and ended; hands out made-up process ids from 100000 on.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    struct Start {
        std::string program;
        std::vector<std::string> args;
        std::string workDir;
        pid_t pid;
    };
    pid_t startDetached(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workDir, std::string* error = nullptr) override;
    bool end(pid_t pid) override;

    bool failStarts = false;         // when set, every start fails
    std::vector<Start> starts;       // in call order
    std::vector<pid_t> ends;         // every pid passed to end, in call order

private:
    pid_t nextPid_ = 100000;
    std::set<pid_t> live_;
};

// Records what would be heard: every call in order, as text ("loop <path>", "beep <hz> <ms>",
// "stop"), and what plays now (a looped wave goes on until stopAll, as the real player's does).
class RecordingSound : public Sound {
public:
    void playLooped(const std::string& wavePath) override;
    void beep(int frequencyHz, int durationMs) override;
    void stopAll() override;

    std::vector<std::string> calls;
    std::string looping;  // the wave that plays; empty when none
};

}  // namespace kavox
