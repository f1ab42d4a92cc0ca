// The state engine of a line device: dispatch by kind and the branch of the single-state sensors
// (kinds 0, 2, 3, 5, 111). It compares the new state with the one of the last pass, shows a change
// on the tree, records it, raises the alarm and its sound, runs the alarm reactions and writes the
// state image (at every call, changed or not).
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

// An element that is not under control gets the Off variant of its picture, but panel work and
// switched off look the same either way. A code with no case here gets kOther.
int StatePicture(int state, bool controlled) {
    switch (state) {
    case EventCode::Norm: case EventCode::ConfigChangedAtPanel: case EventCode::RemoteTestDone: case EventCode::CommandDone:
    case EventCode::PanelWorkEnded: case EventCode::On:
        return controlled ? picture::kNorm : picture::kNormOff;
    case EventCode::NoLink:
        return controlled ? picture::kNoLink : picture::kNoLinkOff;
    case EventCode::RemoteTestFailed: case EventCode::Fault: case EventCode::CommandFailed: case EventCode::FaultUnnamed:
    case EventCode::PanelWorkSwitched:
    case EventCode::LineFault:
        return controlled ? picture::kFault : picture::kFaultOff;
    case EventCode::AlarmTriggered: case EventCode::AlarmTamper: case EventCode::AlarmConfigChanged:
    case EventCode::AlarmFirst: case EventCode::AlarmSecond: case EventCode::AlarmZone3:
        return controlled ? picture::kAlarm : picture::kAlarmOff;
    case EventCode::PanelWork: return picture::kFault;
    case EventCode::Off: return picture::kSwitchedOff;
    default: return picture::kOther;
    }
}

LinePoll::LinePoll(PollEnv env) : SoundLevel(env.soundLevel ? *env.soundLevel : ownSoundLevel_), env_(std::move(env)) {
    KavoPollPos.fill(-1);
}

// Returns the poll positions to the constructor's -1 and gives every KavoAutoDkTime entry the same
// time, so none keeps a value from before the call.
void LinePoll::StartLines(double now) {
    KavoPollPos.fill(-1);
    KavoAutoDkTime.fill(now);
}

// The range test has to come before the cast, since a negative node would turn into a huge index.
// The pointer leads into the tree itself, so it must not outlive a change to the node list.
const kavox::tables::SCfgObj* LinePoll::object(int node) const {
    if (node < 0 || node >= static_cast<int>(env_.tree.nodes.size())) return nullptr;
    return &env_.tree.nodes[static_cast<std::size_t>(node)].obj;
}

// A node outside the tree still yields usable arguments: the code, operator and popup are set,
// while the type, numbers and name keep their defaults.
EventArgs LinePoll::eventArgs(int node, int code, bool popup) const {
    EventArgs a;
    a.code = code;
    if (const auto* o = object(node)) {
        a.devType = o->Type;
        a.num1 = o->Num1;
        a.num2 = o->Num2;
        a.num3 = o->Num3;
        a.name = o->Name;
    }
    a.opFn = env_.operatorFn;
    a.opN1 = env_.operatorN1;
    a.opN2 = env_.operatorN2;
    a.popup = popup;
    a.outType = 0;
    return a;
}

void LinePoll::recordEvent(const Dev& d, int el, int code, bool popup, bool push) {
    const EventArgs a = eventArgs(d.NodeIndex[static_cast<std::size_t>(el)], code, popup);
    if (push)
        env_.events.AddEventPush(a);
    else
        env_.events.AddEvent(a);
}

void LinePoll::setPicture(int node, int pic) {
    if (node < 0 || node >= static_cast<int>(env_.tree.nodes.size())) return;
    env_.tree.nodes[static_cast<std::size_t>(node)].picture = pic;
    env_.console.showPicture(node, pic);
}

// dev counts from zero, so callers pass d.Address - 1: address 101 is stored as 100. Without an
// image the call does nothing.
void LinePoll::storeImage(int line, int dev, int element, int code) {
    if (env_.image) kavox::areas::storeLineState(*env_.image, line, dev, element, code);
}

// multiInput does not take the cleared alarm bit for a real fall while MissCount is above 0.
void LinePoll::ProcessDeviceStateCleared(int result, int dev, int line) {
    const std::array<char, kOutputFlags> flags{};
    const TKavoReply reply{};
    ProcessDeviceState(result, dev, line, 0, flags.data(), reply);
}

void LinePoll::ProcessDeviceState(int result, int dev, int line, uint8_t blockAlarm, const char* outputFlags,
                                  const TKavoReply& reply) {
    if (line < 0 || line >= kavox::tables::kKavoLines || dev < 0 || dev >= kavox::tables::kKavoAddresses) return;
    Dev& d = env_.tables.KavoSys->Dev[static_cast<std::size_t>(line)][static_cast<std::size_t>(dev)];
    switch (d.Kind) {
    case 0: case 2: case 3: case 5: case 111:
        singleState(d, line, outputFlags);
        break;
    case 1: case 6: case 7:
        // Reduced to a bool because multiInput compares it with the bit it last saw; any nonzero
        // value counts as set.
        multiInput(d, line, blockAlarm != 0, outputFlags);
        break;
    case 11:
        pemoBlock(d, line, result, outputFlags, reply);
        break;
    case ObjectType::BodBrisa: case ObjectType::BodOmbra:
        blockDevice(d, line, blockAlarm, reply);
        break;
    default:
        // Pemo-IP blocks and block devices have branches of their own, built with their
        // decoders.
        break;
    }
}

void LinePoll::singleState(Dev& d, int line, const char* outputFlags) {
    const int state = d.State[0];
    const bool controlled = d.Controlled[0];
    const int node = d.NodeIndex[0];
    // An alarm held over three passes is therefore recorded and sounded once, on the first.
    if (state != d.PrevState[0]) {
        setPicture(node, StatePicture(state, controlled));
        // Without control a change is only shown, yet PrevState still advances below, so switching
        // control on later does not by itself record a state already held.
        if (controlled) {
            // DkAuto covers one change only: RemoteTestDone passes silently and clears it, and a
            // following Norm is recorded as usual.
            if ((state == EventCode::RemoteTestDone || state == EventCode::Norm) && d.DkAuto) {
                // A periodic remote test that passes stays out of the journal.
                d.DkAuto = false;
            } else {
                if (isAlarmOrFault(state)) {
                    env_.alarmFlag = true;
                    // Relies on the numbering of the codes: among alarms and faults, those below
                    // AlarmTriggered are faults.
                    SoundLevel = state < EventCode::AlarmTriggered ? kSoundFault : kSoundAlarm;
                    newAlarmCondition();
                    recordEvent(d, 0, state, d.AlarmMsgOn[0], true);
                } else {
                    recordEvent(d, 0, state, false, true);
                }
                // Any other outcome also ends the periodic test, so the later return to norm is
                // recorded.
                d.DkAuto = false;
            }
            // Runs for faults as well as alarms, unlike multiInput, and once per change.
            if (isAlarmOrFault(state)) RunAlarmReactions(node);
        }
        d.PrevState[0] = state;
        d.LastElemFlag[0] = outputFlags[0] != 0;
    }
    // A sensor not under control stores the fixed value whatever its state, so its alarm does not
    // reach the image.
    storeImage(line, d.Address - 1, 0, controlled ? state : kNotControlledImageValue);
}

}  // namespace kavox::poll
