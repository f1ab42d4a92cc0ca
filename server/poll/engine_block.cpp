// The state engine of a processing unit (kinds 26 Brisa-M/Tavel-M and 29 Ombra): its detection
// units, its four sections (latched at the highest state shown until the alarm reset), the device
// with its section summary, the state image and the alarm reactions, and the pass's events written
// to MySQL as one multi-row insert. Sections record no events; units and the device do.
//
// The two families differ in their units (eight condition flags and two sensing elements, or four
// flags and one), in what a unit shows when a triggering and a fault meet, in their sounds, and
// in when the device's reactions run; the differences are named where they apply.
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/blockunits.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

using namespace block;
using kavox::tables::TDd;

constexpr int kAfterReset = -2;  // PrevState[0] after an alarm reset: the next change is silent
constexpr int kNoValue = -1;
constexpr int kReadyBit = 0x01;
// Events of a Brisa-M/Tavel-M unit's two sensing elements.
constexpr int kElement1Triggered = 22, kElement2Triggered = 23;
constexpr int kElement2Fault = 13;

int pick(bool controlled, int on, int off) {
    return controlled ? on : off;
}

bool isShownAsAlarm(int state) {
    return state == EventCode::NoLink || state == EventCode::RemoteTestFailed || state == EventCode::Fault ||
           state == EventCode::AlarmTriggered || state == EventCode::AlarmTamper;
}

// Picture of a section, or of the device from its section summary.
int sectionPicture(int state, bool controlled, bool alarmBit) {
    if (state == EventCode::Norm)
        return alarmBit ? pick(controlled, picture::kAlarm, picture::kAlarmOff)
                        : pick(controlled, picture::kNorm, picture::kNormOff);
    return isShownAsAlarm(state) ? pick(controlled, picture::kAlarm, picture::kAlarmOff) : picture::kOther;
}

}  // namespace

void LinePoll::ResetBlockDevices() {
    auto& k = *env_.tables.KavoSys;
    for (auto& line : k.Dev) {
        for (auto& d : line) {
            if (!d.Present || (d.Kind != ObjectType::BodBrisa && d.Kind != ObjectType::BodOmbra)) continue;
            d.PrevState[0] = kAfterReset;
            d.DevPrevState = kNoValue;
            for (auto& s : d.Sections)
                LatchedState(s) = kNoValue;
        }
    }
}

void LinePoll::blockDevice(Dev& d, int line, uint8_t alarmBit, const TKavoReply& reply) {
    passTuples_.clear();
    passEvents_ = 0;
    const bool ombra = d.Kind == ObjectType::BodOmbra;
    const bool readyBit = (reply[6] & kReadyBit) != 0;
    const bool ready = readyBit && (ombra || d.State[0] != EventCode::NoLink);

    for (auto& u : d.Units)
        if (u.Present) blockUnit(d, u, ready);
    blockSections(d, line, ready);

    // The device's picture from its section summary, when the summary rose (or shows no link).
    const bool c = d.Controlled[0];
    const int node = d.NodeIndex[0];
    const int summary = d.DevState;
    if ((d.DevPrevState < summary || summary == EventCode::NoLink) && d.State[0] != EventCode::NoLink) {
        setPicture(node, sectionPicture(summary, c, alarmBit != 0));
        d.DevPrevState = summary;
    }
    if (alarmBit != 0) setPicture(node, pick(c, picture::kAlarm, picture::kAlarmOff));

    blockDeviceState(d, alarmBit);

    const int state = d.State[0];
    int image = state;
    if (summary > state && state != EventCode::NoLink)
        image = summary == EventCode::NoLink || summary == EventCode::RemoteTestFailed || summary == EventCode::Fault
                    ? EventCode::AlarmTriggered
                    : summary;
    storeImage(line, d.Address - 1, 0, c ? image : kNotControlledImageValue);

    // The device's reactions run at every pass while the condition holds.
    const int reactFrom = ombra ? EventCode::NoLink : EventCode::AlarmTriggered;
    if (state >= reactFrom || summary >= EventCode::AlarmTriggered) {
        if (!ombra) newAlarmCondition();
        RunAlarmReactions(node);
    }
    endPass();
}

void LinePoll::blockDeviceState(Dev& d, uint8_t alarmBit) {
    const bool ombra = d.Kind == ObjectType::BodOmbra;
    const int state = d.State[0];
    const int prev = d.PrevState[0];
    if (state == prev) return;
    const bool c = d.Controlled[0];
    const bool silent = prev == kAfterReset;
    if (state >= d.DevState || state == EventCode::NoLink || prev == EventCode::NoLink) {
        int pic = picture::kOther;
        switch (state) {
            case EventCode::Norm:
            case EventCode::RemoteTestDone:
                pic = alarmBit != 0 ? pick(c, picture::kAlarm, picture::kAlarmOff)
                                    : pick(c, picture::kNorm, picture::kNormOff);
                break;
            case EventCode::NoLink:
            case EventCode::RemoteTestFailed:
                pic = state == EventCode::NoLink ? pick(c, picture::kNoLink, picture::kNoLinkOff)
                                                 : pick(c, picture::kFault, picture::kFaultOff);
                if (c) {
                    env_.alarmFlag = true;
                    if (!silent) SoundLevel = kSoundFault;
                    if (!silent || !ombra) newAlarmCondition();
                }
                break;
            case EventCode::AlarmTriggered:
            case EventCode::AlarmTamper:
                pic = pick(c, picture::kAlarm, picture::kAlarmOff);
                if (c) {
                    env_.alarmFlag = true;
                    if (!silent) SoundLevel = kSoundAlarm;
                    if (!silent && ombra) newAlarmCondition();
                }
                break;
            default:
                break;
        }
        setPicture(d.NodeIndex[0], pic);
    }
    if (!silent && c) {
        const bool popup = isAlarmOrFault(state) && d.AlarmMsgOn[0];
        if (prev == EventCode::NoLink) {
            // The link is back: every unit is compared afresh, so each condition still present is
            // recorded again and each unit in norm records its norm.
            for (auto& u : d.Units) {
                if (!u.Present) continue;
                PrevState1(u) = kNoValue;
                PrevState2(u) = kNoValue;
                for (int f = 0; f < kFlags; ++f)
                    Prev(u, static_cast<Flag>(f)) = !Now(u, static_cast<Flag>(f));
            }
        }
        passEvent(d.NodeIndex[0], state, popup);
    }
    d.PrevState[0] = state;
}

void LinePoll::blockSections(Dev& d, int line, bool ready) {
    const bool noLink = d.State[0] == EventCode::NoLink;
    for (std::size_t i = 0; i < d.Sections.size(); ++i) {
        TDd& s = d.Sections[i];
        if (!s.Present) continue;
        const bool c = s.Controlled;
        const int section = static_cast<int>(i);
        if (noLink) {
            State(s) = EventCode::NoLink;
            if (env_.image)
                kavox::areas::storeSectionState(*env_.image, line, section,
                                                c ? EventCode::NoLink : kNotControlledImageValue);
            setPicture(s.NodeIndex, pick(c, picture::kNoLink, picture::kNoLinkOff));
            continue;
        }
        if (!ready) {
            setPicture(s.NodeIndex, picture::kOther);
            continue;
        }
        // A section is shown again only when its state rises above the one latched since the
        // alarm reset; its reactions run once per rise.
        const int state = State(s);
        if (state <= LatchedState(s)) continue;
        setPicture(s.NodeIndex, sectionPicture(state, c, false));
        LatchedState(s) = state;
        const int image = !c                           ? kNotControlledImageValue
                          : state == EventCode::NoLink ? EventCode::AlarmTriggered
                                                       : state;
        if (env_.image) kavox::areas::storeSectionState(*env_.image, line, section, image);
        if (state >= EventCode::AlarmTriggered && c) {
            newAlarmCondition();
            RunAlarmReactions(s.NodeIndex);
        }
    }
}

void LinePoll::blockUnit(Dev& d, TDd& u, bool ready) {
    const bool ombra = d.Kind == ObjectType::BodOmbra;
    const bool c = u.Controlled;
    const int node = u.NodeIndex;
    if (d.State[0] == EventCode::NoLink) {
        setPicture(node, pick(c, picture::kNoLink, picture::kNoLinkOff));
        ShownState(u) = EventCode::NoLink;
        return;
    }
    if (!ready) {
        setPicture(node, picture::kOther);
        if (ombra) ShownState(u) = kNoValue;
        return;
    }
    const auto flagsAsBefore = [&] {
        for (int f = 0; f < kFlags; ++f)
            if (Now(u, static_cast<Flag>(f)) != Prev(u, static_cast<Flag>(f))) return false;
        return true;
    };
    if (!ombra && flagsAsBefore() && State1(u) == PrevState1(u) && State2(u) == PrevState2(u) &&
        d.State[0] == d.PrevState[0])
        return;

    const bool fresh = PrevState1(u) == kNoValue;  // first comparison since start or a link restore
    int pic = picture::kOther;
    int shown = kNoValue;
    bool any = false;
    for (int f = 0; f < kFlags; ++f)
        any = any || Now(u, static_cast<Flag>(f));

    const auto rises = [&](Flag f) { return Now(u, f) && !Prev(u, f); };
    const auto steadyFresh = [&](Flag f) { return Now(u, f) && Prev(u, f) && fresh; };
    const auto event = [&](int code) {
        env_.alarmFlag = true;
        SoundLevel = ombra && code != EventCode::AlarmTriggered ? kSoundFault : kSoundAlarm;
        newAlarmCondition();
        passEvent(node, code, u.AlarmMsgOn);
    };
    const auto repeat = [&](int code) { env_.events.QueueEventXml(eventArgs(node, code, false)); };
    const auto keep = [&](std::initializer_list<Flag> group) {
        for (Flag f : group)
            Prev(u, f) = Now(u, f);
    };

    if (!any) {
        pic = pick(c, picture::kNorm, picture::kNormOff);
        shown = EventCode::Norm;
        const bool norm1 = State1(u) == EventCode::Norm && PrevState1(u) != EventCode::Norm;
        const bool norm2 = !ombra && State2(u) == EventCode::Norm && PrevState2(u) != EventCode::Norm;
        if (c && (norm1 || norm2)) passEvent(node, EventCode::Norm);
        keep({Triggered1, Triggered2, Fault1, Fault2, NoLink, LinkLost, Tamper, TamperAlarm});
    } else {
        const bool linkFlag = Now(u, NoLink) || Now(u, LinkLost);
        if (!ombra && (Now(u, TamperAlarm) || Now(u, Tamper))) {
            pic = pick(c, picture::kAlarm, picture::kAlarmOff);
            shown = EventCode::AlarmTamper;
            if (c && rises(TamperAlarm))
                event(EventCode::AlarmTamper);
            else if (c && steadyFresh(TamperAlarm))
                repeat(EventCode::AlarmTamper);
        }
        keep({Tamper, TamperAlarm});
        const int trig1 = ombra ? +EventCode::AlarmTriggered : kElement1Triggered;
        for (const auto& [flag, code] : {std::pair{Triggered1, trig1}, std::pair{Triggered2, kElement2Triggered}}) {
            if (ombra && flag == Triggered2) break;
            if (Now(u, flag)) {
                if (shown != EventCode::AlarmTamper) {
                    pic = pick(c, picture::kAlarm, picture::kAlarmOff);
                    shown = EventCode::AlarmTriggered;
                }
                if (c && rises(flag))
                    event(code);
                else if (c && !ombra && Now(u, flag) && Prev(u, flag) && fresh)
                    repeat(code);
            }
            keep({flag});
        }
        for (const auto& [flag, code] : {std::pair{Fault1, +EventCode::Fault}, std::pair{Fault2, kElement2Fault}}) {
            if (ombra && flag == Fault2) break;
            if (Now(u, flag)) {
                // An Ombra unit shows its fault over a triggering; a Brisa-M unit only over norm.
                if (ombra) {
                    pic = pick(c, picture::kFault, picture::kFaultOff);
                    shown = EventCode::Fault;
                } else if (shown < EventCode::AlarmTriggered) {
                    pic = pick(c, picture::kFault, picture::kFaultOff);
                    shown = EventCode::RemoteTestFailed;
                }
                if (!linkFlag && c && rises(flag))
                    event(code);
                else if (!linkFlag && c && !ombra && steadyFresh(flag))
                    repeat(code);
            }
            keep({flag});
        }
        if (linkFlag) {
            // A fault still present when the link returns is recorded again.
            Prev(u, Fault1) = false;
            Prev(u, Fault2) = false;
            shown = EventCode::NoLink;
            pic = pick(c, picture::kNoLink, picture::kNoLinkOff);
            if (c && rises(LinkLost))
                event(EventCode::NoLink);
            else if (c && rises(NoLink) && fresh)
                event(EventCode::NoLink);
            else if (c && !ombra && steadyFresh(NoLink))
                repeat(EventCode::NoLink);
        }
        keep({NoLink, LinkLost});
    }
    PrevState1(u) = State1(u);
    if (!ombra) PrevState2(u) = State2(u);
    setPicture(node, pic);
    ShownState(u) = shown;
}

}  // namespace kavox::poll
