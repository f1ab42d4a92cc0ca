/*
 * Reads fixed-size frames from a serial port, turns their bits into states of block inputs and
 * outputs, and turns settled states into pictures, events, sounds, reactions and commands. The
 * poll tick runs the barrier countdowns, decodes a frame into the shared tables behind d_, then
 * lets the state pass announce whatever has settled. Commands go back through the same tables: a
 * method leaves a code in an output's Counter, and decoding that block's next answered frame sends
 * it. Remote tests likewise begin as a phase mark on a channel, picked up by the next decoded
 * frame. A slower tick tours a queue of camera groups filled by alarm reactions and writes to the
 * port directly.
 */
#include "server/blocks/ulmen1line.h"

#include "server/blocks/inputstates.h"

#include "common/clock.h"
#include "common/objecttypes.h"
#include "server/tables/auxsys.h"

#include <cmath>
#include <cstdio>

namespace kavox::blocks {

using kavox::tables::kSecondDays;
using kavox::tables::kUlmenBlocks;
using kavox::tables::kUlmenChannels;
using kavox::tables::kUlmenInputs;
using kavox::tables::kUlmenOutputs;
using kavox::tables::TDarvoBl;
using kavox::tables::TDarvoIu;
using kavox::tables::TDarvoSd;
using kavox::tables::TDarvoSys;

namespace {

// Added to OffTime after an automatic off command, so an output that stays on gets the command
// again after this pause instead of with each frame.
constexpr double kAutoOffRepeatDays = 5 * kSecondDays;
constexpr int kSilentFrames = 20;    // frames without answer before a block counts as silent
constexpr int kShortReadTicks = 20;  // ticks without a frame before the link counts as lost
constexpr int kTamperInput = 8;
constexpr int kCallInputFirst = 3;  // inputs 4..6 call through outputs 1..3

// Input states.
constexpr int kNorm = 1, kDkPassed = 3, kMarkHit = 5, kNoLink = 10, kDkFailed = 11, kBarrierFailed = 13,
              kHodanPair = 17, kAlarm = 20, kActive = 21, kTamper = 25, kMarkMissed = 26;
// Output states.
constexpr int kOn = 1, kOff = 2;
constexpr int kCmdOff = 1, kCmdOn = 2;

// Event codes of this line.
constexpr int kEvTordalOpenOn = 112, kEvTordalActiveOn = 111, kEvTordalOpenOff = 110, kEvTordalActiveOff = 113;
constexpr int kEvCallOn = 144, kEvCallOff = 145, kEvDkLocal = 133, kEvDkRemote = 1133;

// Fills the live state and both debounce stages but leaves Value alone, so processInput()
// announces the state on its next pass unless it was already the last one announced.
void setStages(TDarvoSd& s, int state) {
    s.State = s.PrevState = s.Counter = state;
}
// The output counterpart: Last[1] holds the last announced state and is left alone, so
// processOutput() sees a settled state at once and still recognises it as new.
void setStages(TDarvoIu& o, int state) {
    o.State = o.Value = o.Last[0] = state;
}

}  // namespace

// The tables, port, tree, events and host are kept as references and must outlive this object; the
// settings are its own copy.
Ulmen1Line::Ulmen1Line(kavox::tables::TDarvoSys& darvo, kavox::serial::CSerial& port,
                       kavox::config::ObjectTreeModel& tree, kavox::poll::PollEvents& events, Ulmen1Host& host,
                       Ulmen1Settings settings)
    : d_(darvo), port_(port), tree_(tree), events_(events), host_(host), s_(std::move(settings)) {}

// ---- poll tick ----

bool Ulmen1Line::selectedIs(int c, int b, int i) const {
    // The tree counts channels, blocks and elements from 1 while the tables count from 0, hence
    // the added ones. Only the numbers are compared, not the object's type.
    const int sel = tree_.selected;
    if (sel < 0 || sel >= static_cast<int>(tree_.nodes.size())) return false;
    const auto& o = tree_.nodes[static_cast<std::size_t>(sel)].obj;
    return o.Num1 == c + 1 && o.Num2 == b + 1 && o.Num3 == i + 1;
}

// LastAlarm counts a barrier command down: 0 means none is running, and 1 means time is up. A
// count of 2 drops to 1 and is handled in the same tick. From 280, that is 279 ticks, about 70 s
// at 250 ms.
void Ulmen1Line::countdowns() {
    for (int c = 0; c < kUlmenChannels; ++c) {
        auto& ch = d_.Kanal[c];
        if (!ch.Present) continue;
        for (int b = 0; b < kUlmenBlocks; ++b) {
            TDarvoBl& bl = ch.Bl[b];
            if (!bl.Present) continue;
            for (int i = 0; i < kUlmenOutputs; ++i) {
                TDarvoSd& s = bl.Sd[i];
                int& left = s.LastAlarm;
                const bool selected = selectedIs(c, b, i);
                if (left > 1) {
                    --left;
                    if (selected) host_.commandProgress(kUlmen1BarrierTicks - left, true);
                }
                // The command runs out whether or not its node is selected; only the gauge
                // follows the selection.
                if (left != 1) continue;
                // Input i and output i of a block belong together here: the input shows the
                // barrier's position and the output drives it.
                TDarvoIu& out = bl.Iu[i];
                if (out.Flag) {
                    // The repeat goes against the present position: active with the output on gets
                    // an off command, norm with the output off an on command. Counter merely holds
                    // the command until decodeBlock() sends it.
                    if (s.State == kActive && out.State == kOn) {
                        out.Counter = kCmdOff;
                        out.Flag = false;
                    } else if (s.State == kNorm && out.State == kOff) {
                        out.Counter = kCmdOn;
                        out.Flag = false;
                    }
                    // A full new period starts even when neither case above matched; Flag then
                    // stays set and the repeat is still owed at the next expiry.
                    left = kUlmen1BarrierTicks;
                    if (selected) host_.commandProgress(0, true);
                } else {
                    if (selected) host_.commandProgress(kUlmen1BarrierTicks, false);
                    // With all stages set, the failure is announced on the next state pass without
                    // waiting for the debounce.
                    setStages(s, kBarrierFailed);
                    left = 0;
                }
            }
        }
    }
}

void Ulmen1Line::OprosDarvoTimerTimer() {
    const double now = kavox::GetClock().now();
    countdowns();
    // Exactly one frame in the queue is the normal case. Fewer bytes stay queued for a later tick,
    // which counts as a tick without a frame.
    std::array<uint8_t, kUlmen1FrameBytes> frame;
    frame.fill(0xFF);
    const int n = port_.InQueue();
    if (n == kUlmen1FrameBytes) {
        port_.Read(frame.data(), kUlmen1FrameBytes);
        d_.NoFrameCount = 0;
        // The first complete frame after start or after a loss of link is dropped.
        if (d_.LinkState == 1) decodeChannels(frame, now);
        // Set after the test above, so the frame that brings the link back is consumed undecoded,
        // while the state pass below still runs and notes the link change.
        d_.LinkState = 1;
        ProcessUlmenStates();
        periodicDk(now);
        return;
    }
    if (n > kUlmen1FrameBytes) {
        // Two frames or more queued: no way to tell where a frame starts, so all is dropped.
        d_.LinkState = 1;
        // One read more than the whole frames takes the remainder too: 300 bytes give 300 / 128 +
        // 1 = 3 reads, enough for up to 384.
        for (int r = 0; r < n / kUlmen1FrameBytes + 1; ++r)
            port_.Read(frame.data(), kUlmen1FrameBytes);
        return;
    }
    // Twenty ticks raise the count to 20 and the next one declares the loss, about 5 s after the
    // last frame. The count then restarts, so the state pass is repeated at the same pace while
    // the silence lasts, but LastLinkState keeps the loss from being reported again.
    if (d_.NoFrameCount >= kShortReadTicks) {
        d_.LinkState = kUlmen1LinkLost;
        d_.NoFrameCount = 0;
        ProcessUlmenStates();
    } else {
        ++d_.NoFrameCount;
    }
}

void Ulmen1Line::decodeChannels(std::span<const uint8_t, kUlmen1FrameBytes> frame, double now) {
    for (int c = 0; c < kUlmenChannels; ++c) {
        auto& ch = d_.Kanal[c];
        if (!ch.Present) continue;
        // Phase 1 is a request left by periodicDk() or RequestChannelDk(). The old answers are
        // cleared before the start command goes out, and the channel's part of this frame is
        // skipped because it was sent before the test signal.
        if (ch.DkPhase == 1) {
            for (auto& bl : ch.Bl)
                for (auto& s : bl.Sd)
                    s.DkDone = false;
            port_.SendBlockDk(c + 1, true);
            ch.DkPhase = 3;
            UlmenRxTime = now;
            continue;
        }
        // Both waits run from the start of the test: after DkWaitShort the signal is switched off,
        // and after DkWaitShort + DkWaitLong the answers are judged. Frames decoded in between
        // collect the answers.
        if (ch.DkPhase == 3 && now - UlmenRxTime >= d_.DkWaitShort) {
            port_.SendBlockDk(c + 1, false);
            ch.DkPhase = 4;
        }
        // Blocks after the 15th have no bytes in the frame and are left alone.
        for (int b = 0; b < kUlmen1FrameBlocks; ++b) {
            if (!ch.Bl[b].Present) continue;
            // Each channel has 32 bytes, and its blocks start at the third, two bytes each.
            // Channel 2, block 3 (c = 1, b = 2) gives 32 + 2 + 4 = 38, so bytes 38 and 39. The
            // highest position, c = 3 and b = 14, ends at byte 127, the last of the frame.
            const int at = 32 * c + 2 + 2 * b;
            decodeBlock(c, b, frame[at], frame[at + 1], ch.DkPhase != 0, now);
        }
        // Checked after the blocks are decoded, so answers in this frame still count.
        if (ch.DkPhase == 4 && now - UlmenRxTime >= d_.DkWaitLong + d_.DkWaitShort) endDk(c);
    }
}

void Ulmen1Line::decodeBlock(int c, int b, uint8_t a, uint8_t bb, bool dkRunning, double now) {
    TDarvoBl& bl = d_.Kanal[c].Bl[b];
    bl.Flag = (bb & 0x10) != 0;
    // The top bit must be set in both bytes for the block to count as answering. Otherwise its
    // elements keep their last states until 20 such frames have been counted; the next one marks
    // them kNoLink. A single answer resets the count.
    if (!((a & 0x80) && (bb & 0x80))) {
        if (bl.NoAnswer >= kSilentFrames) {
            // Only State is written, so the loss still passes the debounce. A barrier failure is
            // left in place so that it can be announced first.
            for (auto& s : bl.Sd)
                if (s.Present && s.State != kBarrierFailed) s.State = kNoLink;
            for (auto& o : bl.Iu)
                if (o.Present) o.State = kNoLink;
        } else {
            ++bl.NoAnswer;
        }
        return;
    }
    bl.NoAnswer = 0;
    for (int i = 0; i < 8; ++i) {
        TDarvoSd& s = bl.Sd[i];
        if (!s.Present) continue;
        // The low four bits of the first byte are inputs 1 to 4, those of the second byte inputs 5
        // to 8. A first byte of 0x82 means the block answers and input 2 is set.
        const bool bit = i < 4 ? (a >> i) & 1 : (bb >> (i - 4)) & 1;
        if (bit) {
            // Outside a test a set bit is an alarm, or activity on a Tordal input. During a test
            // it is taken as the detector's answer and State is not touched; an input with an
            // alarm in any of its stages is not counted as having answered.
            if (!dkRunning) {
                if (!s.Tordal)
                    s.State = kAlarm;
                else if (s.State != kBarrierFailed)
                    s.State = kActive;
            } else if (!s.Tordal && s.State != kAlarm && s.PrevState != kAlarm && s.Counter != kAlarm && !s.DkDone) {
                s.DkDone = true;
            }
        } else if (s.State != kBarrierFailed) {
            s.State = kNorm;
        }
    }
    // Hodan detectors on inputs 1..4: all four in alarm, or one pair alone.
    auto hodanAlarm = [&](int i) { return bl.Sd[i].Hodan && bl.Sd[i].State == kAlarm; };
    auto alarm = [&](int i) { return bl.Sd[i].State == kAlarm; };
    // Four alarms change only State, which then settles through the debounce. A pair alone gets
    // all its stages set and is announced in this tick. With three in alarm neither pair
    // qualifies, because each needs the other two inputs out of alarm, so they stay ordinary
    // alarms.
    if (hodanAlarm(0) && hodanAlarm(1) && hodanAlarm(2) && hodanAlarm(3)) {
        for (int i = 0; i < 4; ++i)
            bl.Sd[i].State = kActive;
    } else {
        if (hodanAlarm(0) && hodanAlarm(1) && !alarm(2) && !alarm(3)) {
            setStages(bl.Sd[0], kHodanPair);
            setStages(bl.Sd[1], kHodanPair);
        }
        if (hodanAlarm(2) && hodanAlarm(3) && !alarm(0) && !alarm(1)) {
            setStages(bl.Sd[2], kHodanPair);
            setStages(bl.Sd[3], kHodanPair);
        }
    }
    for (int k = 0; k < kUlmenOutputs; ++k) {
        TDarvoIu& o = bl.Iu[k];
        if (!o.Present) continue;
        // Bits 4 to 6 of the first byte are outputs 1 to 3: 0xA0 means the block answers and
        // output 2 is on.
        const bool on = (a >> (4 + k)) & 1;
        o.State = on ? kOn : kOff;
        // Barrier outputs and outputs tied to a call input are left out of the automatic
        // switch-off. OffTime is set by runReactions() when an alarm switches the output on.
        if (on && o.AutoOff != 0 && !bl.Sd[k].Tordal && !bl.Sd[k + kCallInputFirst].ConnectBlock && now > o.OffTime) {
            o.Counter = kCmdOff;
            o.Value = o.Last[0] = o.State;
            o.OffTime = now + kAutoOffRepeatDays;
        }
        if (o.Counter == 0) continue;
        // One command carries the values of all three outputs, so the other two are filled in from
        // their debounced state. Switching output 2 on while output 1 is on and output 3 is off
        // sends 2, 2, 1.
        std::array<int, kUlmenOutputs> wanted{};
        for (int m = 0; m < kUlmenOutputs; ++m)
            wanted[m] = m == k ? o.Counter : (bl.Iu[m].Last[0] == kOn ? kCmdOn : kCmdOff);
        // Counter is cleared only when the send reports success; otherwise the command waits for
        // the block's next answered frame.
        if (port_.SendBlockOutputs(c + 1, b + 1, wanted[0], wanted[1], wanted[2])) o.Counter = 0;
    }
}

// Judges the answers collected since phase 1. A missing answer is set as a failure in all stages
// and so is announced in this tick. A good answer is announced only for requested tests: in a
// periodic one Flag4 is set and a pass changes nothing.
void Ulmen1Line::endDk(int c) {
    auto& ch = d_.Kanal[c];
    ch.DkPhase = 0;
    for (auto& bl : ch.Bl)
        for (auto& s : bl.Sd) {
            if (s.Present && s.DK) {
                if (!s.DkDone)
                    setStages(s, kDkFailed);
                else if (!s.Flag4)
                    setStages(s, kDkPassed);
            }
            s.PrevState = s.State;
            s.DkDone = false;
            s.Flag4 = false;
        }
}

void Ulmen1Line::periodicDk(double now) {
    if (!s_.autoDk) return;
    for (auto& ch : d_.Kanal) {
        // A channel already under test is passed over with NextDk unchanged, so its due test
        // starts once the running one is over.
        if (!ch.Present || ch.NextDk > now || ch.DkPhase != 0) continue;
        ch.DkPhase = 1;
        for (auto& bl : ch.Bl) {
            if (!bl.Present) continue;
            // Marks the inputs whose pass is to stay unreported; endDk() clears the marks again.
            for (auto& s : bl.Sd)
                s.Flag4 = s.Present && s.DK && !s.Tordal;
        }
        // Counted from the due time rather than from now, so late ticks do not shift the schedule.
        ch.NextDk += kAutoDkIntervalDays;
    }
}

// ---- state processing ----

kavox::journal::EventArgs Ulmen1Line::eventFor(int node) const {
    // A node outside the tree, such as -1, gives an event with just the operator's names; the
    // caller then fills in the rest.
    kavox::journal::EventArgs a;
    if (node >= 0 && node < static_cast<int>(tree_.nodes.size())) {
        a.name = tree_.nodes[static_cast<std::size_t>(node)].obj.Name;
        a.outType = tree_.nodes[static_cast<std::size_t>(node)].obj.OutType;
    }
    a.opFn = s_.opFn;
    a.opN1 = s_.opN1;
    a.opN2 = s_.opN2;
    return a;
}

// Elements without a tree node may be passed in and are ignored. The tree is updated before the
// host is told, as the host interface promises.
void Ulmen1Line::setPicture(int node, int picture) {
    if (node < 0 || node >= static_cast<int>(tree_.nodes.size())) return;
    tree_.nodes[static_cast<std::size_t>(node)].picture = picture;
    host_.showPicture(node, picture);
}

void Ulmen1Line::alarm(int soundLevel) {
    host_.raiseAlarm(soundLevel);
}

void Ulmen1Line::ProcessUlmenStates() {
    const double now = kavox::GetClock().now();
    if (d_.LinkState != d_.LastLinkState) {
        if (d_.LinkState == kUlmen1LinkLost) {
            auto a = eventFor(-1);
            a.code = kUlmen1LinkLost;
            a.name = s_.linkName;
            a.popup = d_.AnyAlarmMsg;
            events_.AddEvent(a);
            for (auto& ch : d_.Kanal)
                for (auto& bl : ch.Bl) {
                    // All stages are set because state passes are rare while no frames arrive; the
                    // loss is then announced in this very pass.
                    for (auto& s : bl.Sd)
                        if (s.Present) setStages(s, kNoLink);
                    for (auto& o : bl.Iu)
                        if (o.Present) setStages(o, kNoLink);
                }
        }
        d_.LastLinkState = d_.LinkState;
    }
    const double day = std::floor(now);
    // The first pass of a new day clears the done flags, so the same marks are expected again.
    // MarkDay starts at 0, so the first pass after start clears them too.
    if (day != MarkDay) {
        for (auto& ch : d_.Kanal)
            for (auto& bl : ch.Bl)
                for (auto& s : bl.Sd)
                    s.MarkDone.fill(false);
        MarkDay = day;
    }
    for (int c = 0; c < kUlmenChannels; ++c) {
        if (!d_.Kanal[c].Present) continue;
        for (int b = 0; b < kUlmenBlocks; ++b) {
            TDarvoBl& bl = d_.Kanal[c].Bl[b];
            if (!bl.Present) continue;
            // The tamper contact is handled as a ninth input fed from the block's flag. It returns
            // to norm only when the last frame was answered and the link is up; otherwise kNoLink
            // on that input would be overwritten.
            if (bl.Flag)
                bl.Sd[kTamperInput].State = kTamper;
            else if (bl.NoAnswer == 0 && d_.LinkState != kUlmen1LinkLost)
                bl.Sd[kTamperInput].State = kNorm;
            for (int i = 0; i < kUlmenInputs; ++i)
                if (bl.Sd[i].Present) processInput(c, b, i, now);
            for (int k = 0; k < kUlmenOutputs; ++k)
                if (bl.Iu[k].Present) processOutput(c, b, k);
        }
    }
}

// Carries one input from debounce to announcement: latch, icon and sound, event, state image, then
// reactions. The order matters, because inputEvents() may change State and clears the flags behind
// quiet.
void Ulmen1Line::processInput(int c, int b, int i, double now) {
    TDarvoBl& bl = d_.Kanal[c].Bl[b];
    TDarvoSd& s = bl.Sd[i];
    const double timeOfDay = now - std::floor(now);
    if (s.Metka)
        for (int m = 0; m < 4; ++m)
            if (s.MarkTime[m] != 0 && !s.MarkDone[m] && timeOfDay >= s.MarkTime[m] + s.MarkTolerance && s.Controlled) {
                setStages(s, kMarkMissed);
                s.MarkDone[m] = true;
            }
    // Three stages: a state is announced once seen in three passes in a row.
    if (s.State != s.PrevState) {
        // A state seen in just two passes fills PrevState and Counter, then differs on the third
        // and is not announced.
        s.PrevState = s.State;
        return;
    }
    if (s.State != s.Counter) {
        // Set when the input leaves a test result, so that the state following the test is
        // announced quietly.
        s.Flag3 = (s.State != kDkFailed && s.Counter == kDkFailed) || (s.State != kDkPassed && s.Counter == kDkPassed);
        s.Counter = s.State;
        return;
    }
    if (s.State == s.Value || s.State == kOff) return;
    s.Value = s.State;
    // An alarm held in Last[0] stays shown: a return to a non-alarm state, or the same alarm
    // again, ends here for inputs that are not Tordal. A different alarm replaces it and is
    // announced. Value is already updated by then, so the swallowed state is not retried;
    // ResetLatches() brings it back.
    if (s_.fixNewWarning == 1) {
        int& latched = s.Last[0];
        if (!inAlarmClass(latched))
            latched = s.State;
        else if (inAlarmClass(s.State) && s.State != latched)
            latched = s.State;
        else if (!s.Tordal)
            return;
    }
    const bool outputOn = i < kUlmenOutputs && bl.Iu[i].State == kOn;
    // Inputs 4 to 6 look at outputs 1 to 3: for input 5, i is 4 and the output index is 1.
    const bool callOutputOn =
        i >= kCallInputFirst && i < kCallInputFirst + kUlmenOutputs && bl.Iu[i - kCallInputFirst].State == kOn;
    const bool quiet = s.Flag3 || s.Flag5;  // first announcement after a remote test or start
    const int level = host_.soundLevel();
    bool reaction = false;
    int icon = 6;
    if (s.Controlled) {
        // Chooses the icon and sound of a controlled input. Reactions follow only alarms, tamper,
        // missed marks and activity with the input's own output off.
        switch (s.State) {
            case kNorm:
                icon = s.ConnectBlock ? (callOutputOn ? 44 : 43) : s.Tordal ? 37 : 7;
                break;
            case kNoLink:
                icon = 8;
                alarm(3);
                break;
            case kDkFailed:
            case kBarrierFailed:
            case kHodanPair:
                icon = s.State == kHodanPair ? 9 : 10;
                alarm(level == 1 ? 1 : 3);
                break;
            case kAlarm:
                icon = 9;
                // A mark reader's signal raises nothing here, since inputEvents() decides whether
                // it falls within a mark's time.
                if (!s.Metka && !quiet) {
                    if (s.ConnectBlock) icon = 44;
                    alarm(s.ConnectBlock ? 2 : 1);
                    reaction = true;
                }
                break;
            case kActive:
                // Activity is expected while the input's own output is on, so only the icon
                // changes. Inputs past the third have no such output and take the other branch.
                if (outputOn) {
                    icon = s.Tordal ? 38 : 23;
                } else {
                    icon = s.Tordal ? 38 : 9;
                    if (!quiet) {
                        alarm(1);
                        reaction = true;
                    }
                }
                break;
            case kTamper:
                icon = 9;
                if (!quiet) {
                    alarm(1);
                    reaction = true;
                }
                break;
            case kMarkMissed:
                icon = 9;
                alarm(1);
                reaction = true;
                break;
            default:
                break;
        }
    } else {
        // An input that is not controlled changes its picture but gives no sound, event or
        // reaction.
        switch (s.State) {
            case kNorm:
                icon = 12;
                break;
            case kNoLink:
                icon = 13;
                break;
            case kDkFailed:
            case kBarrierFailed:
                icon = 32;
                break;
            case kActive:
                icon = outputOn ? (s.Tordal ? 38 : 23) : 14;
                break;
            case kHodanPair:
            case kAlarm:
            case kTamper:
            case kMarkMissed:
                icon = 14;
                break;
            default:
                break;
        }
    }
    setPicture(s.NodeIndex, icon);
    if (s.NodeIndex >= 0 && s.NodeIndex < static_cast<int>(tree_.nodes.size()))
        UlmenCamName = tree_.nodes[static_cast<std::size_t>(s.NodeIndex)].obj.Name;

    if (s.Controlled) inputEvents(c, b, i, now);

    if (s.Controlled) {
        if (i < kUlmenOutputs) host_.writeOutputImage(c, b, i, bl.Iu[i].State);
        // Written after inputEvents(), so a mark hit or an accepted call appears in the image
        // instead of the raw alarm.
        host_.writeInputImage(c, b, i, s.State);
        // decodeBlock() does not replace a barrier failure with norm or activity, so it is cleared
        // here once announced; otherwise a Tordal input would stay in it.
        if (s.State == kBarrierFailed) setStages(s, 0);
    } else {
        host_.writeInputImage(c, b, i, kUlmen1NotControlledImage);
    }
    // A newly settled state ends a running barrier command, so countdowns() will not declare it
    // failed later.
    s.LastAlarm = 0;
    host_.commandProgress(0, false);

    if (s.Controlled && reaction) runReactions(s.NodeIndex, now);
}

void Ulmen1Line::inputEvents(int c, int b, int i, double now) {
    TDarvoBl& bl = d_.Kanal[c].Bl[b];
    TDarvoSd& s = bl.Sd[i];
    // States not listed give no event and leave Flag3 and Flag5 set for the next announcement.
    switch (s.State) {
        case kNorm:
        case kDkPassed:
        case kMarkHit:
        case kNoLink:
        case kDkFailed:
        case kBarrierFailed:
        case kHodanPair:
        case kAlarm:
        case kActive:
        case kTamper:
        case kMarkMissed:
            break;
        default:
            return;
    }
    auto a = eventFor(s.NodeIndex);
    a.devType = kavox::ObjectType::BlockInput;
    a.num1 = c + 1;
    a.num2 = b + 1;
    a.num3 = i + 1;
    a.popup = s.AlarmMsgOn;
    const bool linkLost = d_.LinkState == kUlmen1LinkLost;
    const bool outputOn = i < kUlmenOutputs && bl.Iu[i].State == kOn;
    auto record = [&](int code, bool popup) {
        a.code = code;
        a.popup = popup;
        events_.AddEvent(a);
    };
    // The order of the branches decides: line loss silences everything, then barriers, calls and
    // marks have their own events, and the rest are recorded by state code.
    if (linkLost) {
        // Nothing per element while the whole line is silent.
    } else if (s.Tordal && (s.State == kNorm || s.State == kActive)) {
        record(outputOn ? (s.State == kNorm ? kEvTordalOpenOn : kEvTordalActiveOn)
                        : (s.State == kNorm ? kEvTordalOpenOff : kEvTordalActiveOff),
               false);
    } else if (s.ConnectBlock && i >= kCallInputFirst && i < kCallInputFirst + kUlmenOutputs && s.State == kAlarm) {
        TDarvoIu& call = bl.Iu[i - kCallInputFirst];
        // A call while its output is on is accepted: the output is told to switch off and the
        // input is put back to norm in all stages and in Value, so the next call counts as new.
        if (call.State == kOn) {
            record(kEvCallOn, s.AlarmMsgOn);
            call.Counter = kCmdOff;
            setStages(s, kNorm);
            s.Value = kNorm;
        } else {
            record(kEvCallOff, s.AlarmMsgOn);
        }
    } else if (s.Metka && s.State == kAlarm) {
        // The signal counts as norm unless it falls in an open mark's window. A mark at 08:30 with
        // 10 minutes of tolerance accepts 08:20 to 08:40, once a day. Setting MarkDone also keeps
        // processInput() from reporting the mark as missed.
        s.State = kNorm;
        const double timeOfDay = now - std::floor(now);
        for (int m = 0; m < 4; ++m) {
            if (s.MarkTime[m] == 0 || s.MarkDone[m]) continue;
            if (timeOfDay < s.MarkTime[m] - s.MarkTolerance || timeOfDay > s.MarkTime[m] + s.MarkTolerance) continue;
            s.State = kMarkHit;
            record(kMarkHit, s.AlarmMsgOn);
            s.MarkDone[m] = true;
            if (host_.soundLevel() != 1) host_.setSoundLevel(2);
        }
    } else if (s.Metka && s.State == kNorm) {
    } else if (!inAlarmClass(s.State)) {
        record(s.State, false);
    } else if (s.Flag3 || s.Flag5) {
        // The first alarm after a test or start is passed to QueueEventXml() instead of being
        // added as an ordinary event with a popup.
        a.code = s.State;
        events_.QueueEventXml(a);
    } else {
        record(s.State, s.AlarmMsgOn);
    }
    s.Flag3 = false;
    s.Flag5 = false;
}

// Carries out the reactions configured as direct children of the alarmed input's node; deeper
// descendants are skipped.
void Ulmen1Line::runReactions(int node, double now) {
    auto& nodes = tree_.nodes;
    if (node < 0 || node >= static_cast<int>(nodes.size())) return;
    kavox::poll::ReactionRun run;
    run.now = now;
    run.source = kavox::poll::ReactionSource::BlockLine;
    // The subtree follows its node (depth-first order).
    for (std::size_t n = static_cast<std::size_t>(node) + 1; n < nodes.size(); ++n) {
        // In depth-first order a descendant's parent is the node itself or comes after it, so a
        // smaller parent index means the subtree has ended.
        if (nodes[n].parent < node) break;
        if (nodes[n].parent != node) continue;
        const auto& o = nodes[n].obj;
        const bool inTable = o.Num1 >= 1 && o.Num1 <= kUlmenChannels && o.Num2 >= 1 && o.Num2 <= kUlmenBlocks &&
                             o.Num3 >= 1 && o.Num3 <= kUlmenOutputs;
        if (o.Type == kavox::ObjectType::BlockOutput) {
            if (!inTable) continue;
            TDarvoIu& out = d_.Kanal[o.Num1 - 1].Bl[o.Num2 - 1].Iu[o.Num3 - 1];
            // An output that is on, silent or already has a command waiting is left alone, so a
            // repeated alarm neither sends again nor extends its switch-off time.
            if (out.State != kOff || out.Counter != 0) continue;
            if (out.AutoOff > 0) out.OffTime = now + kavox::tables::AutoOffSeconds(out.AutoOff) * kSecondDays;
            out.Counter = kCmdOn;
            out.Value = out.Last[0] = out.State;
        } else if (o.Type == kavox::ObjectType::UlmenCamera) {
            if (!inTable) continue;
            // Drops the step in progress and appends the new group to the four-place queue: A, B,
            // C, D plus E becomes B, C, D, E. The copy is what the tour refills from.
            UlmenCamSlots.fill(-1);
            for (int q = 0; q < 3; ++q)
                d_.CamSlots[q] = d_.CamSlots[q + 1];
            d_.CamSlots[3] = {o.Num1 - 1, o.Num2 - 1, o.Num3 - 1};
            d_.CamSlotsNext = d_.CamSlots;
        } else {
            host_.otherReaction(o, run);
        }
    }
}

void Ulmen1Line::processOutput(int c, int b, int k) {
    TDarvoBl& bl = d_.Kanal[c].Bl[b];
    TDarvoIu& o = bl.Iu[k];
    // Same three-pass debounce as for inputs, with Value and Last[0] as stages and Last[1] as the
    // last announced state.
    if (o.State != o.Value) {
        o.Value = o.State;
        return;
    }
    if (o.State != o.Last[0]) {
        o.Last[0] = o.State;
        return;
    }
    if (o.State == o.Last[1]) return;
    o.Last[1] = o.State;
    // A command still waiting when a new state settles is dropped.
    o.Counter = 0;
    int icon = 6, code = 0;
    switch (o.State) {
        case kOn:
            icon = o.IsCamGroup ? 26 : 23;
            // Camera groups use the two codes the other way round from ordinary outputs.
            code = o.IsCamGroup ? 100 : 101;
            break;
        case kOff:
            icon = o.IsCamGroup ? 26 : 24;
            code = o.IsCamGroup ? 101 : 100;
            break;
        case kNoLink:
            icon = 8;
            code = 10;
            break;
        case kTamper:
            icon = 9;
            code = 25;
            break;
        default:
            break;
    }
    TDarvoSd& call = bl.Sd[k + kCallInputFirst];
    // The call input tied to this output follows its state: input k + 4, counted from 1, is shown
    // as active while the output is on.
    if (call.ConnectBlock) {
        if (o.State == kOn) {
            setPicture(call.NodeIndex, 44);
            host_.writeInputImage(c, b, k + kCallInputFirst, kActive);
            host_.clearImageResetFlag();
        } else if (o.State == kOff) {
            setPicture(call.NodeIndex, 43);
            host_.writeInputImage(c, b, k + kCallInputFirst, kNorm);
        }
    }
    host_.writeOutputImage(c, b, k, o.State);
    std::string name;
    // An output may appear in the tree more than once, also as a camera group. All matching nodes
    // get the picture; the event takes the name of the last match.
    for (std::size_t n = 0; n < tree_.nodes.size(); ++n) {
        const auto& obj = tree_.nodes[n].obj;
        if ((obj.Type == kavox::ObjectType::BlockOutput || obj.Type == kavox::ObjectType::UlmenCamera) &&
            obj.Num1 == c + 1 && obj.Num2 == b + 1 && obj.Num3 == k + 1) {
            setPicture(static_cast<int>(n), icon);
            name = obj.Name;
        }
    }
    // Barrier and call outputs give no event of their own, since inputEvents() reports them
    // through their inputs. Pictures and image are already updated by this point.
    if (code == 0 || d_.LinkState == kUlmen1LinkLost || bl.Sd[k].Tordal || call.ConnectBlock) return;
    auto a = eventFor(-1);
    a.code = code;
    a.devType = kavox::ObjectType::BlockOutput;
    a.num1 = c + 1;
    a.num2 = b + 1;
    a.num3 = k + 1;
    a.name = name;
    events_.AddEvent(a);
}

// ---- remote test per channel ----

bool RequestChannelDk(TDarvoSys& d, int channel, bool remote, kavox::poll::PollEvents& events,
                      const std::string& channelWord, const OperatorNames& op) {
    if (channel < 0 || channel >= kUlmenChannels) return false;
    auto& ch = d.Kanal[channel];
    if (d.LinkState == kUlmen1LinkLost || ch.DkPhase != 0) return false;
    // This only files the request; the start command goes out when decodeChannels() handles the
    // next frame. True therefore means accepted, not finished.
    ch.DkPhase = 1;
    kavox::journal::EventArgs a;
    a.code = remote ? kEvDkRemote : kEvDkLocal;
    a.num3 = channel;  // the channel counted from 0
    a.name = channelWord + " " + std::to_string(channel + 1);
    a.opFn = op.fn;
    a.opN1 = op.n1;
    a.opN2 = op.n2;
    events.AddEvent(a);
    return true;
}

bool Ulmen1Line::DkUlmenChannel(int channel, bool remote) {
    return RequestChannelDk(d_, channel, remote, events_, s_.channelWord, {s_.opFn, s_.opN1, s_.opN2});
}

bool Ulmen1Line::DkAllUlmenChannels() { return dkRun_.start(); }

bool Ulmen1Line::DarvoDkTimerTimer() {
    // Channels of the run are asked as local tests, so each passes the same refusal checks and
    // gives the same event as a single request.
    return dkRun_.step(d_, [this](int channel) { DkUlmenChannel(channel, false); });
}

// ---- camera-group tour ----

void Ulmen1Line::DarvoCamTimerTimer() {
    // Entries are picked on ticks where phase is false and sent on the following tick, so one
    // queue entry takes two ticks.
    const bool phase = UlmenCamPhase;
    UlmenCamPhase = !phase;
    if (UlmenCamSlots[3] == -1) {
        for (int c = 0; c < kUlmenChannels; ++c) {
            if (!d_.Kanal[c].Present) continue;
            for (int b = 0; b < kUlmenBlocks; ++b) {
                const TDarvoBl& bl = d_.Kanal[c].Bl[b];
                if (!bl.Present) continue;
                for (int k = 0; k < kUlmenOutputs; ++k) {
                    const TDarvoIu& o = bl.Iu[k];
                    if (!o.Present || !o.IsCamGroup || o.State == kOn) continue;
                    // The group just commanded keeps its address in the first three slots and is
                    // not reset to idle until the tour has moved on to another.
                    if (c == UlmenCamSlots[0] && b == UlmenCamSlots[1] && k == UlmenCamSlots[2]) continue;
                    // Back to idle: the bits of all three outputs set.
                    port_.SendBlockOutputs(c + 1, b + 1, 2, 2, 2);
                    return;
                }
            }
        }
    } else {
        // Sends the step chosen on the previous tick. Setting the last slot to -1 marks it as
        // sent, and the entry then leaves the queue.
        const int v = UlmenCamSlots[3];
        const int c = UlmenCamSlots[0], b = UlmenCamSlots[1], k = UlmenCamSlots[2];
        if (k == 0)
            port_.SendBlockOutputs(c + 1, b + 1, v, 2, 2);
        else if (k == 1)
            port_.SendBlockOutputs(c + 1, b + 1, 2, v, 2);
        else
            port_.SendBlockOutputs(c + 1, b + 1, 1, 1, v);
        UlmenCamSlots[3] = -1;
        if (phase)
            for (auto& q : d_.CamSlots)
                if (q.Channel == c && q.Block == b && q.Output == k) q = {};
    }
    if (phase) return;
    for (const auto& q : d_.CamSlots) {
        if (q.Channel < 0) continue;
        UlmenCamSlots = {q.Channel, q.Block, q.Output, 1};
        if (s_.hasCamGroups && host_.videoClients() > 0) host_.sendCameraGroup(UlmenCamName, true);
        return;
    }
    // Once the queue is empty it is refilled from its copy, so the tour goes round until
    // ResetCamTour() is called.
    for (int q = 0; q < 4; ++q)
        if (d_.CamSlotsNext[q].Channel >= 0) d_.CamSlots[q] = d_.CamSlotsNext[q];
}

// Both lists must be emptied, or the copy would refill the queue on a later tick.
void Ulmen1Line::ResetCamTour() {
    d_.CamSlots.fill({});
    d_.CamSlotsNext.fill({});
}

void Ulmen1Line::ResetLatches() {
    if (s_.fixNewWarning != 1) return;
    for (auto& ch : d_.Kanal)
        for (auto& bl : ch.Bl)
            for (auto& s : bl.Sd) {
                if (!s.Present || s.Last[0] == kNorm) continue;
                // Value of -1 matches no state, which forces a new announcement. An input back at
                // norm is announced on the next pass, as its stages are already norm; one still in
                // alarm first passes the debounce again.
                s.Last[0] = -1;
                s.PrevState = s.Counter = kNorm;
                s.Value = -1;
            }
}

// ---- guard-tour marks ----

void Ulmen1Line::SaveMarkEdit(int node, const std::array<int32_t, 8>& marks, const std::array<int32_t, 2>& tolerance) {
    // The qualified name is needed, because an unqualified call would find this member instead of
    // the free function.
    kavox::blocks::SaveMarkEdit(tree_, d_, node, marks, tolerance);
}

void SaveMarkEdit(kavox::config::ObjectTreeModel& tree, kavox::tables::TDarvoSys& darvo, int node,
                  const std::array<int32_t, 8>& marks, const std::array<int32_t, 2>& tolerance) {
    if (node < 0 || node >= static_cast<int>(tree.nodes.size())) return;
    auto& o = tree.nodes[static_cast<std::size_t>(node)].obj;
    const bool inTable = o.Num1 >= 1 && o.Num1 <= kUlmenChannels && o.Num2 >= 1 && o.Num2 <= kUlmenBlocks &&
                         o.Num3 >= 1 && o.Num3 <= kUlmenInputs;
    // An address outside the table leaves the pointer null; the tree object is still updated.
    TDarvoSd* sd = inTable ? &darvo.Kanal[o.Num1 - 1].Bl[o.Num2 - 1].Sd[o.Num3 - 1] : nullptr;
    for (int m = 0; m < 4; ++m) {
        // An unchanged mark keeps its done flag, so one already hit today is not expected again.
        if (marks[2 * m] == o.MarkTime[2 * m] && marks[2 * m + 1] == o.MarkTime[2 * m + 1]) continue;
        o.MarkTime[2 * m] = marks[2 * m];
        o.MarkTime[2 * m + 1] = marks[2 * m + 1];
        if (sd) sd->MarkDone[m] = false;
    }
    o.MarkTolerance = tolerance;
    if (!sd) return;
    for (int m = 0; m < 4; ++m)
        sd->MarkTime[m] = o.MarkTime[2 * m] != 0 ? ((o.MarkTime[2 * m] - 1) * 60 + o.MarkTime[2 * m + 1]) / 1440.0 : 0;
    sd->MarkTolerance = (tolerance[0] * 60 + tolerance[1]) / 1440.0;
}

std::vector<std::string> BlocksBeyondFrame(const kavox::tables::TDarvoSys& d) {
    std::vector<std::string> warnings;
    for (std::size_t c = 0; c < d.Kanal.size(); ++c)
        for (std::size_t b = kUlmen1FrameBlocks; b < d.Kanal[c].Bl.size(); ++b)
            if (d.Kanal[c].Bl[b].Present)
                warnings.push_back("Ulmen channel " + std::to_string(c + 1) + ", block " + std::to_string(b + 1) +
                                   ": the controller's frame carries blocks 1 to " + std::to_string(kUlmen1FrameBlocks) +
                                   " only; this block is not polled");
    return warnings;
}

}  // namespace kavox::blocks
