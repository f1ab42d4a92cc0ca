// The state-engine branch of the multi-input devices (concentrators, Hodan units, Brisa/Tavel
// units): each configured element on its own. A changed state gets its tree picture and, for an
// element under control, its event (pushed at once), the alarm and its sound, and for an alarm
// the reactions over the element's children. A change of the device alarm bit (a Brisa/Tavel
// unit's fault) shows the alarm picture while it is set and, when it falls, the element's state
// again with its event. Then the element's state goes into the state image.
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

bool isAlarm(int state) { return state >= EventCode::AlarmTriggered && state <= EventCode::AlarmLast; }

// The picture of an element's state; with alarmShown, norm shows as alarm.
int elementPicture(int state, bool controlled, bool alarmShown) {
    switch (state) {
    case EventCode::Norm:
        if (alarmShown) return controlled ? picture::kAlarm : picture::kAlarmOff;
        return controlled ? picture::kNorm : picture::kNormOff;
    case EventCode::ConfigChangedAtPanel: case EventCode::RemoteTestDone: case EventCode::CommandDone:
    case EventCode::On:
        return controlled ? picture::kNorm : picture::kNormOff;
    case EventCode::NoLink: return controlled ? picture::kNoLink : picture::kNoLinkOff;
    case EventCode::RemoteTestFailed: case EventCode::SensingElementFault:
        return controlled ? picture::kFault : picture::kFaultOff;
    case EventCode::AlarmTriggered: case EventCode::AlarmTamper: case EventCode::AlarmFirst: case EventCode::AlarmSecond:
        return controlled ? picture::kAlarm : picture::kAlarmOff;
    case EventCode::Off: return picture::kSwitchedOff;
    default: return picture::kOther;
    }
}

// States whose change clears the state image's reset flag when the element is under control.
bool clearsResetFlag(int state) {
    switch (state) {
    case EventCode::NoLink: case EventCode::RemoteTestFailed: case EventCode::SensingElementFault:
    case EventCode::AlarmTriggered: case EventCode::AlarmTamper: case EventCode::AlarmFirst: case EventCode::AlarmSecond:
        return true;
    default: return false;
    }
}

}  // namespace

void LinePoll::multiInput(Dev& d, int line, bool alarmBit, const char* outputFlags) {
    for (int j = 0; j < kavox::tables::kKavoElements; ++j) {
        const auto el = static_cast<std::size_t>(j);
        if (!d.ElemPresent[el]) continue;
        const bool controlled = d.Controlled[el];
        const bool flag = j < kOutputFlags && outputFlags[j] != 0;
        const int node = d.NodeIndex[el];
        const int state = d.State[el];
        const bool silentPass = (state == EventCode::RemoteTestDone || state == EventCode::Norm) && d.DkAuto;
        bool recorded = false;

        if (state != d.PrevState[el]) {
            setPicture(node, elementPicture(state, controlled, alarmBit || flag));
            if (controlled) {
                if (clearsResetFlag(state)) newAlarmCondition();
                if (silentPass) {
                    // A periodic remote test that passes stays out of the journal.
                } else {
                    if (isAlarmOrFault(state)) {
                        env_.alarmFlag = true;
                        SoundLevel = isAlarm(state) ? kSoundAlarm : kSoundFault;
                        recordEvent(d, j, state, d.AlarmMsgOn[el], true);
                        recorded = true;
                    } else if (!alarmBit && !flag) {
                        recordEvent(d, j, state, false, true);
                        recorded = true;
                    }
                    d.DkAuto = false;
                }
                if (isAlarm(state)) RunAlarmReactions(node);
            }
            d.PrevState[el] = state;
        }

        if (alarmBit != d.AlarmBitSeen[el] && state != EventCode::Undetermined && d.MissCount == 0) {
            if (alarmBit) {
                setPicture(node, controlled ? picture::kAlarm : picture::kAlarmOff);
            } else {
                setPicture(node, elementPicture(state, controlled, false));
                // The state shown again is recorded again, unless this pass already recorded it.
                if (controlled && !silentPass && !recorded) {
                    if (isAlarmOrFault(state))
                        recordEvent(d, j, state, d.AlarmMsgOn[el], true);
                    else if (!flag)
                        recordEvent(d, j, state, false, true);
                }
            }
            d.AlarmBitSeen[el] = alarmBit;
        }

        storeImage(line, d.Address - 1, j, controlled ? state : kNotControlledImageValue);
    }
}

}  // namespace kavox::poll
