/*
 * Turns the latest values of a device into pictures, events, sounds and follow-up commands.
 * SyncStates locks the line and runs one Step, whose run() picks a path by the pending command:
 * give up an exhausted one, compare the units with their previous values, or pass a diagnostics
 * read to the panel. Inputs go before outputs because a Tordal input also judges its paired
 * output. The panel goes last, so it asks for a read only when no input has raised a command. Work
 * that must not hold the lock collects in later_ and runs in order afterwards.
 */
#include "server/udp/syncstates.h"

#include "server/udp/udpframes.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace kavox::udp {

namespace {

constexpr int kInputType = 11;
constexpr int kOutputType = 12;
const char* const kDkCaption = "Выполнение команды ДК";
const char* const kTordalCaption = "Выполнение команды УЗ \"Quarn\"";

// Times are in days, so one unit of progress is about 0.86 s and the value reaches maximum at the
// deadline. With a maximum of 100 and 10 s left, 10 / 86400 * 100000 is 11.57, which gives 88; a
// 60 s wait starts at 30.
int gaugeProgress(int maximum, double deadline, double now) {
    return static_cast<int>(maximum - (deadline - now) * 100000.0);
}

// One step under the line's lock; what must wait for the lock to be released is queued.
class Step {
public:
    // Binds dev_ to the record at once, so device must already be checked and the Step must not
    // outlive rec.
    Step(tables::TKavo2SysCh& rec, int line, int device, double now, UdpStatesHost& host)
        : rec_(rec), dev_(rec.Dev[static_cast<size_t>(device)]), line_(line), device_(device), now_(now),
          host_(host) {}

    void run() {
        if (!dev_.Present || dev_.Kind != kKindPemo) return;
        // A command 1-4 with fewer than five sends matches no branch: nothing is compared until it
        // is acknowledged or its sends run out.
        if (dev_.Command >= 1 && dev_.Command <= 4 && dev_.CommandRepeat >= kCommandSendsMax) {
            reportFailedCommand();
        } else if (dev_.Command == 0 && dev_.CommandRepeat == 0) {
            selection_ = host_.selection();
            remoteTestGauge();
            for (size_t i = 0; i < std::min<size_t>(dev_.Inputs.size(), kPemoInputs); ++i) input(static_cast<int>(i));
            for (size_t j = 0; j < std::min<size_t>(dev_.Outputs.size(), kPemoOutputs); ++j) output(static_cast<int>(j));
            diagnosticsPanel();
        } else if (dev_.Command == 5 && dev_.CommandRepeat == 0) {
            selection_ = host_.selection();
            const bool shown = host_.diagnosticsShown();
            // Returns to state polling. diagnosticsPanel() asks for the next read after a
            // comparison, so state polls and reads alternate while the selected block's panel is
            // shown.
            setCommand(0);
            if (shown && selectedBlock()) later_.push_back([this] { host_.showKavo2Diag(1, line_, device_); });
            else if (shown) host_.hideDiagnostics();
        }
    }

    // Events, reactions and diagnostics, in their order, after the lock is released.
    std::vector<std::function<void()>> later_;

private:
    void setCommand(int command) {
        dev_.Command = command;
        dev_.CommandRepeat = 0;
    }

    // Copies what the event needs now, because the unit may change once the lock is released. The
    // closure also uses this, so the Step must live until later_ has run.
    void event(int code, int type, int unit, const TAlarmUnit& u) {
        journal::EventArgs a;
        a.code = code;
        a.devType = type;
        a.num1 = device_;
        a.num2 = unit;
        a.num3 = line_;
        a.name = u.Name;
        a.popup = u.AlarmMsgOn;
        later_.push_back([this, a] { host_.recordUdpEvent(a, line_); });
    }

    // A report of input i: a controlled input gets its picture, the event and the sound; an
    // uncontrolled one only its own picture. The picture is returned, not set.
    int report(int i, TAlarmUnit& u, int code, int controlledIcon, int uncontrolledIcon, int sound) {
        if (!u.Controlled) return uncontrolledIcon;
        event(code, kInputType, i, u);
        host_.setSoundLevel(sound);
        return controlledIcon;
    }

    bool selectedBlock() const {
        return selection_ && selection_->udpAddress == rec_.Host && selection_->udpPort == rec_.Port &&
               (selection_->type == kInputType || selection_->type == kOutputType);
    }

    void reportFailedCommand() {
        for (size_t i = 0; i < std::min<size_t>(dev_.Inputs.size(), kPemoInputs); ++i) {
            auto& u = dev_.Inputs[i];
            if (!u.Present || u.Wanted < 1 || u.Wanted > 4) continue;
            if (u.Controlled) {
                host_.setIcon(u.NodeIndex, 10);
                event(13, kInputType, static_cast<int>(i), u);
            } else {
                host_.setIcon(u.NodeIndex, 32);
            }
            // A status bit is 0 or 1, never -1, so the next comparison sees a change and replaces
            // the failure picture: a controlled, enabled input read as quiet gets event 1 and
            // picture 7.
            Prev(u, kWas) = Prev(u, kState) = Prev(u, kEnabled) = -1;
            u.Wanted = 0;
        }
        setCommand(0);
    }

    void remoteTestGauge() {
        if (!selection_ || selection_->udpAddress != host_.lineAddress(line_)) return;
        const double end = dev_.CommandTime + kRemoteTestDays;
        if (end > now_) host_.showGauge(kDkCaption, gaugeProgress(host_.gaugeMaximum(), end, now_));
    }

    // The first matching case wins. A lost link hides everything else, a Tordal input has its own
    // rules, and a switched-off input raises no alarm. During a remote test a latched alarm means
    // the input passed, so it must not reach the alarm case below.
    void input(int i) {
        auto& u = dev_.Inputs[static_cast<size_t>(i)];
        if (!u.Present || u.NodeIndex <= 0) return;
        Cur(u, kNoLink) = dev_.NoAnswer ? 1 : 0;
        if (Cur(u, kNoLink) == 1) {
            if (Cur(u, kNoLink) != Prev(u, kNoLink)) host_.setIcon(u.NodeIndex, report(i, u, 10, 8, 13, 3));
            // -1 marks the values as unknown while the link is down, so they cannot be taken for a
            // quiet input.
            Cur(u, kWas) = Cur(u, kState) = Cur(u, kEnabled) = -1;
        } else if (u.Tordal) {
            tordal(i);
        } else if (Cur(u, kEnabled) == 0) {
            if (Cur(u, kEnabled) != Prev(u, kEnabled)) {
                event(100, kInputType, i, u);
                host_.setIcon(u.NodeIndex, 11);
            }
            Cur(u, kWas) = Cur(u, kState) = -1;
        } else if (dev_.Flag1 || dev_.Flag2) {
            remoteTest(i, u);
        } else if (Cur(u, kWas) == 1) {
            // With kWas going 0, 1, 1 over three steps, the second step reports the alarm and the
            // third queues command 2. report() queues the event first, so it is recorded before
            // the reactions run.
            if (Cur(u, kWas) != Prev(u, kWas)) {
                host_.setIcon(u.NodeIndex, report(i, u, 20, 9, 14, 1));
                if (u.Controlled) later_.push_back([this, i] { host_.alarmReactions(line_, device_, i); });
            } else {
                setCommand(2);  // reported at an earlier step: reset the latch
            }
        } else if (Cur(u, kWas) == 0) {
            if (Cur(u, kState) == 1 && Cur(u, kState) != Prev(u, kState)) {
                host_.setIcon(u.NodeIndex, u.Controlled ? 9 : 14);  // alarm now, not latched: no event
            } else if (Cur(u, kState) != Prev(u, kState)) {
                if (u.Controlled) event(1, kInputType, i, u);
                host_.setIcon(u.NodeIndex, u.Controlled ? 7 : 12);
            }
        }
        Prev(u, kNoLink) = Cur(u, kNoLink);
        u.SavePrevious();
    }

    void remoteTest(int i, TAlarmUnit& u) {
        if (Cur(u, kWas) == 1) {
            Cur(u, kDkDone) = 1;
            if (u.Controlled && Cur(u, kDkDone) != Prev(u, kDkDone)) event(3, kInputType, i, u);
        }
        // The test is judged 10 s after its last send. report() is reached only for an input whose
        // kDkDone is still below 1, so a passed input gets picture 6 without event or sound.
        if (dev_.CommandTime + kRemoteTestDays < now_) {
            host_.hideGauge();
            host_.setIcon(u.NodeIndex, Cur(u, kDkDone) < 1 ? report(i, u, 11, 10, 32, 3) : 6);
            // Marks the result as given, so a further step with the test flags still set does not
            // report the failure again.
            Cur(u, kDkDone) = 1;
            Cur(u, kWas) = Cur(u, kState) = -1;
            setCommand(2);
        }
    }

    // Input i and output i form a pair. The input alone chooses the picture and both together the
    // code: input 0 with output 1 gives picture 37 and code 110. While either is unknown (-1),
    // code stays 0 and no state event is written.
    void tordal(int i) {
        auto& in = dev_.Inputs[static_cast<size_t>(i)];
        if (static_cast<size_t>(i) >= dev_.Outputs.size()) return;
        auto& out = dev_.Outputs[static_cast<size_t>(i)];
        const int s = Cur(in, kState), o = Cur(out, kOutState);
        int code = 0, icon = 6;
        if (s == 0 && o == 1) code = 110, icon = 37;
        else if (s == 1 && o == 0) code = 111, icon = 38;
        else if (s == 0 && o == 0) code = 112, icon = 37;
        else if (s == 1 && o == 1) code = 113, icon = 38;
        host_.setIcon(in.NodeIndex, icon);
        double& deadline = in.Time;
        int32_t& wait = Cur(in, kTordalWait);
        // While a deadline runs, a change of the output alone is the command taking effect and
        // stays silent until the input follows. If the output turns on after 2 s and the input
        // after 10 s, event 113 comes at 10 s, and clearing wait keeps the timeout below from
        // firing.
        if ((s != Prev(in, kState) || (o != Prev(out, kOutState) && deadline < now_)) && code != 0) {
            event(code, kInputType, i, in);
            deadline = 0;
            wait = 0;
        }
        // The input did not follow in time: event 13 records the failure, then the code records
        // the state the pair is in.
        if (wait == 1 && deadline < now_) {
            event(13, kInputType, i, in);
            deadline = 0;
            wait = 0;
            if (code != 0) event(code, kInputType, i, in);
        }
        if (wait == 2 && deadline < now_) {
            // Asks for the opposite of the present state: an output that is on gets 1 (off),
            // otherwise 2 (on). The input then has 60 s to follow.
            out.Wanted = o == 1 ? 1 : 2;
            setCommand(4);
            deadline = now_ + kTordalDays;
            wait = 1;
            host_.setGaugeProgress(0);
        }
        if (selection_ && selection_->nodeIndex == in.NodeIndex) {
            if (deadline > now_) host_.showGauge(kTordalCaption, gaugeProgress(host_.gaugeMaximum(), deadline, now_));
            else host_.hideGauge();
        }
        // The output was compared here as half of the pair, so its previous values move on here;
        // input() does the same for the input after this returns.
        Prev(out, kNoLink) = Cur(out, kNoLink);
        out.SavePrevious();
    }

    void output(int j) {
        auto& u = dev_.Outputs[static_cast<size_t>(j)];
        if (!u.Present || u.NodeIndex <= 0) return;
        Cur(u, kNoLink) = dev_.NoAnswer ? 1 : 0;
        if (Cur(u, kNoLink) == 1) {
            if (Cur(u, kNoLink) != Prev(u, kNoLink)) {
                event(10, kOutputType, j, u);
                host_.setSoundLevel(3);
                outputIcon(j, 8);
            }
            // Unknown while the link is down; the change test above is skipped in this case, so no
            // switching event is written.
            Cur(u, kOutState) = -1;
        } else if (Cur(u, kOutState) != Prev(u, kOutState)) {
            const int state = Cur(u, kOutState);
            if (state == 1) event(101, kOutputType, j, u);
            else if (state == 0) event(100, kOutputType, j, u);
            outputIcon(j, state == 1 ? 23 : state == 0 ? 24 : 6);
        }
        Prev(u, kNoLink) = Cur(u, kNoLink);
        u.SavePrevious();
    }

    void outputIcon(int j, int icon) {
        for (int node : host_.outputNodes(rec_.Host, j)) host_.setIcon(node, icon);
    }

    void diagnosticsPanel() {
        if (!host_.diagnosticsShown()) return;
        if (selectedBlock()) {
            // A command raised by an input or a Tordal pair in this same step takes precedence
            // over the diagnostics read.
            if (device_ == kPemoDevice && dev_.Command == 0) setCommand(5);
            later_.push_back([this] { host_.showKavo2Diag(1, line_, device_); });
        } else {
            host_.hideDiagnostics();
        }
    }

    tables::TKavo2SysCh& rec_;
    TKavo2Dev& dev_;
    const int line_;
    const int device_;
    const double now_;
    UdpStatesHost& host_;
    std::optional<UdpStatesHost::Selection> selection_;
};

}  // namespace

void SyncStates(tables::TKavo2SysCh& rec, int line, int device, double now, UdpStatesHost& host) {
    if (device < 0 || device >= static_cast<int>(rec.Dev.size())) return;
    Step step(rec, line, device, now, host);
    {
        std::lock_guard<std::mutex> lock(rec.Lock);
        step.run();
    }
    // step is still alive here, as the closures need, and the lock is free for calls that take it.
    for (auto& f : step.later_) f();
}

}  // namespace kavox::udp
