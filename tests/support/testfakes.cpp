/*
 * Implements test doubles that record their calls and answer from prepared state. A ScriptedPrompt
 * walks through its expected steps by next_ and sends a mismatch to fail(), while the launcher and
 * the sound keep lists of calls beside a small picture of what is running or playing.
 */
#include "tests/support/testfakes.h"

namespace kavox {

ScriptedPrompt& ScriptedPrompt::expect(std::string text, PromptButton answer, std::string caption) {
    script_.push_back(Step{std::move(text), std::move(caption), answer});
    return *this;
}

PromptButton ScriptedPrompt::fail(const PromptRequest& request, std::string why) {
    // Recorded before the throw, so failures() still shows it when the exception is caught on the
    // way.
    failures_.push_back(why);
    if (mode_ == OnUnexpected::Throw) throw UnexpectedPrompt(why);
    return AutomaticAnswer(request);
}

PromptButton ScriptedPrompt::ask(const PromptRequest& request) {
    asked_.push_back(request);
    const std::string shown = "prompt \"" + request.caption + "\": \"" + request.text + "\"";
    if (next_ >= script_.size()) return fail(request, "unexpected " + shown);
    // The step is used up even when it does not match, so the next prompt is compared with the
    // next step.
    const Step& step = script_[next_++];
    if (step.text != request.text || (!step.caption.empty() && step.caption != request.caption))
        return fail(request, "expected \"" + step.caption + "\": \"" + step.text + "\", got " + shown);
    if (!HasButton(request.buttons, step.answer))
        return fail(request, std::string("scripted answer ") + ButtonName(step.answer) + " is not on " + shown);
    return step.answer;
}

pid_t RecordingProcessLauncher::startDetached(const std::string& program, const std::vector<std::string>& args,
                                              const std::string& workDir, std::string* error) {
    if (failStarts) {
        if (error) *error = "cannot start " + program;
        // A failed start is recorded too, with -1, and uses up no process id.
        starts.push_back(Start{program, args, workDir, -1});
        return -1;
    }
    const pid_t pid = nextPid_++;
    starts.push_back(Start{program, args, workDir, pid});
    live_.insert(pid);
    return pid;
}

bool RecordingProcessLauncher::end(pid_t pid) {
    ends.push_back(pid);
    // True just for an id that was started and not yet ended; a second end of the same id gives
    // false.
    return live_.erase(pid) != 0;
}

void RecordingSound::playLooped(const std::string& wavePath) {
    calls.push_back("loop " + wavePath);
    if (looping.empty()) looping = wavePath;  // a playing loop goes on
}

void RecordingSound::beep(int frequencyHz, int durationMs) {
    calls.push_back("beep " + std::to_string(frequencyHz) + " " + std::to_string(durationMs));
}

void RecordingSound::stopAll() {
    calls.push_back("stop");
    looping.clear();
}

}  // namespace kavox
