// The state engine of a Pemo-IP block (kind 11): its eight inputs, the barrier pairs (an input
// that reports the position of a barrier driven by the output of the same number), its four
// outputs, the state image, and the pass's events written to MySQL as one multi-row insert.
//
// A barrier pair: an output command of the operator or a client sets the output's request,
// command 35 and a countdown of KavoLineQuota passes. The barrier is open while its input's live
// alarm bit is set; it has done what was asked when it is open with the output off or closed with
// the output on (events 111 and 110). A countdown that runs out first fails the input (state 11,
// event 13). A barrier that moves without a command (events 113 and 112) makes the output follow
// it at the next output command.
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

constexpr int kOut = kavox::tables::kPemoOutputElement;
constexpr int kPemoNum1 = 255;      // Num1 of the block's output objects
constexpr int kBarrierClosed = 37;  // pictures of a barrier's position input
constexpr int kBarrierOpen = 38;
constexpr int kOutputOnPicture = 23;
constexpr int kOutputOffPicture = 24;
constexpr int kCommandPasses = 3;  // polls an output command stays pending
constexpr int kDkTakenBit = 0x40;  // reply p6: a remote test has taken place
constexpr int kFollowStarting = 2, kFollowUnderWay = 1;

int pick(bool controlled, int on, int off) {
    return controlled ? on : off;
}

}  // namespace

void LinePoll::newAlarmCondition() {
    if (env_.image) kavox::areas::setResetFlag(*env_.image, false);
}

void LinePoll::passEvent(int node, int code, bool popup) {
    passTuples_ += env_.events.AddEventValues(eventArgs(node, code, popup));
    ++passEvents_;
}

void LinePoll::endPass() {
    // Rows are flushed even while MySQL writing is off, so the shift table never lags the pass.
    if (passEvents_ > 0) env_.events.InsertPass(passTuples_);
    passTuples_.clear();
    passEvents_ = 0;
}

void LinePoll::pemoOutputPictures(const Dev& d, int output, int pic) {
    const auto& nodes = env_.tree.nodes;
    for (std::size_t n = 1; n < nodes.size(); ++n) {
        const auto& o = nodes[n].obj;
        if (o.Type == ObjectType::PemoOutput && o.Num3 == d.PortNum && o.Num1 == kPemoNum1 && o.Num2 == output + 1)
            setPicture(static_cast<int>(n), pic);
    }
}

void LinePoll::pemoBlock(Dev& d, int line, int result, const char* flags, const TKavoReply& reply) {
    passTuples_.clear();
    passEvents_ = 0;
    const int quota = env_.settings.KavoLineQuota[static_cast<std::size_t>(line)];
    const bool dkTaken = (reply[6] & kDkTakenBit) != 0;
    constexpr uint8_t alarmBit = 0;  // a Pemo-IP block has no block alarm

    for (int i = 0; i < kavox::tables::kPemoInputs; ++i) {
        const auto el = static_cast<std::size_t>(i);
        if (!d.ElemPresent[el]) continue;
        const bool pair = PemoPaired(d, i);
        const bool c = d.Controlled[el];
        const bool flag = flags[i] != 0;
        int& state = d.State[el];
        const int prev = d.PrevState[el];
        const int node = d.NodeIndex[el];

        // The countdown of a pair's output command.
        int& countdown = d.ElemCountdown[el];
        if (countdown > 1) {
            --countdown;
        } else if (countdown == 1) {
            if (d.PulsePhase[el] == kFollowUnderWay) {
                d.Command = command::kPultEnd;
                d.CommandRepeat = kCommandPasses;
                countdown = quota;
            } else {
                state = EventCode::CommandFailed;
                countdown = 0;
            }
        }

        if (state == prev && !(flag != d.LastElemFlag[el] && result > 0)) continue;

        int pic = picture::kOther;
        bool recognised = true;
        switch (state) {
            case EventCode::Norm:
            case EventCode::RemoteTestDone:
            case EventCode::On:
                pic = !flag || dkTaken || state == EventCode::RemoteTestDone
                          ? pick(c, picture::kNorm, picture::kNormOff)
                          : pick(c, picture::kAlarm, picture::kAlarmOff);
                break;
            case EventCode::NoLink:
                pic = pick(c, picture::kNoLink, picture::kNoLinkOff);
                break;
            case EventCode::CommandFailed:
                pic = pick(c, picture::kFault, picture::kFaultOff);
                break;
            case EventCode::AlarmTriggered:
                pic = pick(c, picture::kAlarm, picture::kAlarmOff);
                if (c) {
                    env_.alarmFlag = true;
                    newAlarmCondition();
                    // A barrier opened while its output is off is where it was sent: no sound.
                    SoundLevel =
                        pair && d.State[static_cast<std::size_t>(kOut + i)] == EventCode::Off ? 0 : kSoundAlarm;
                }
                break;
            case EventCode::Off:
                pic = picture::kSwitchedOff;
                break;
            default:
                recognised = false;
                break;
        }

        if (pair) {
            if (state == EventCode::NoLink) {
                countdown = 0;
                d.PulsePhase[el] = 0;
                passEvent(node, EventCode::NoLink);
                d.LastElemFlag[el] = flag;
            } else if (state == EventCode::CommandFailed) {
                d.PulsePhase[el] = 0;
                passEvent(node, EventCode::CommandFailed);
            } else {
                d.LastElemFlag[el] = flag;
                const int out = d.State[static_cast<std::size_t>(kOut + i)];
                if (state == EventCode::Norm && (out == EventCode::Off || out == EventCode::On)) {
                    const bool open = flag;
                    const bool matches = open == (out == EventCode::Off);
                    pic = open ? kBarrierOpen : kBarrierClosed;
                    if (matches) {
                        d.PulsePhase[el] = 0;
                        countdown = 0;
                    } else {
                        d.PulsePhase[el] = kFollowStarting;
                    }
                    int event = 0;
                    if (open && matches &&
                        (prev == 0 || prev == EventCode::NoLink || prev == EventCode::AlarmTriggered))
                        event = EventCode::Open;
                    if (open && !matches && prev == EventCode::CommandFailed) event = EventCode::Open;
                    if (open && !matches && (prev == 0 || prev == EventCode::AlarmTriggered))
                        event = EventCode::OpenedByKey;
                    if (!open && matches) event = EventCode::Closed;
                    if (!open && !matches)
                        event = prev == EventCode::CommandFailed ? EventCode::Closed : EventCode::ClosedByKey;
                    if (event != 0) passEvent(node, event);
                }
            }
        } else {
            if (c && state == EventCode::Norm && prev == EventCode::Norm && !flag && d.LastElemFlag[el] && result > 0) {
                passEvent(node, EventCode::Norm);  // the live alarm has just dropped
            } else if (c && state != prev && state == EventCode::Norm && d.LastElemFlag[el]) {
                // The integration clients see the norm at once; the row follows when the live alarm drops.
                env_.events.QueueEventXml(eventArgs(node, EventCode::Norm, false));
            }
            d.LastElemFlag[el] = flag;
        }

        setPicture(node, pic);
        if (c && state != prev) {
            const auto alarmEffects = [&] {
                env_.alarmFlag = true;
                newAlarmCondition();
                if (state < EventCode::AlarmTriggered)
                    SoundLevel = kSoundFault;
                else if (!pair)
                    SoundLevel = kSoundAlarm;
            };
            if (isAlarmOrFault(state)) alarmEffects();
            if (state == EventCode::Norm && !pair && prev != EventCode::RemoteTestDone) {
                if (alarmBit == 0 && !flag) passEvent(node, EventCode::Norm);
            } else if (recognised && !pair && prev != EventCode::RemoteTestDone) {
                if (isAlarmOrFault(state)) {
                    alarmEffects();
                    passEvent(node, state, d.AlarmMsgOn[el]);
                } else if (state == EventCode::RemoteTestDone && d.DkAuto) {
                    state = EventCode::Norm;  // answers to the periodic test stay out of the journal
                } else {
                    passEvent(node, state);
                }
            }
            if (!pair && state >= EventCode::AlarmTriggered && state <= EventCode::AlarmLast) RunAlarmReactions(node);
        }
        d.PrevState[el] = state;
    }

    for (int m = 0; m < kavox::tables::kPemoOutputs; ++m) {
        const auto o = static_cast<std::size_t>(kOut + m);
        if (!d.ElemPresent[o] || d.State[o] == d.PrevState[o]) continue;
        const int state = d.State[o];
        const bool c = d.Controlled[o];
        int pic = picture::kOther;
        if (state == EventCode::NoLink) pic = pick(c, picture::kNoLink, picture::kNoLinkOff);
        if (state == EventCode::Off) pic = kOutputOffPicture;
        if (state == EventCode::On) pic = kOutputOnPicture;
        pemoOutputPictures(d, m, pic);
        if (c && !PemoPaired(d, m)) {
            if (state == EventCode::NoLink) {
                env_.alarmFlag = true;
                SoundLevel = kSoundFault;
                newAlarmCondition();
                passEvent(d.NodeIndex[o], state, d.AlarmMsgOn[o]);
            } else {
                passEvent(d.NodeIndex[o], state);
            }
        }
        d.PrevState[o] = state;
    }

    endPass();

    for (int k = 0; k < kavox::tables::kKavoElements; ++k) {
        const auto el = static_cast<std::size_t>(k);
        int v = d.State[el];
        if (!d.Controlled[el])
            v = kNotControlledImageValue;
        else if (v == EventCode::Norm && d.LastElemFlag[el])
            v = EventCode::AlarmTriggered;
        storeImage(line, d.Address - 1, k, v);
    }
}

}  // namespace kavox::poll
