// The send step of a Kavo line: the device's pending command (with its repeat limit, the in-tick
// tries of the commands that must be confirmed at once, and what each kind is sent), or its state
// poll; the handling of an acknowledgement (reply 0x30); the countdowns of a Pemo-IP block and
// the one repeat of a sensor's failed remote test.
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"
#include "server/serial/exchange.h"

#include <algorithm>

namespace kavox::poll {

namespace {

using kavox::serial::kKavoAnyAddr;
constexpr uint8_t kBroadcast = 255;  // all devices of the line
constexpr int kSensorDkWindow = 6400;   // a sensor's remote-test window: 6400 / (50 x devices) polls
constexpr int kSensorDkPollMs = 50;
constexpr int kPemoDkWindowMs = 15000;  // a Pemo-IP block's remote-test window, ms
constexpr int kPemoRequestedDkMs = 20000;
constexpr int kPemoAlarmAckPasses = 3;  // passes a Pemo-IP block keeps its alarm acknowledgement
constexpr int kPemoInputs = kavox::tables::kPemoInputs;
constexpr int kPemoOutputs = kavox::tables::kPemoOutputs;
constexpr int kOut = kavox::tables::kPemoOutputElement;

// A code counts as pending when it lies from kWrite to kPultStart, kNone excepted, or is kTwoByte.
// Whatever else Command holds is treated as no command, so the device gets its state poll.
bool pending(int command) {
    return (command >= command::kWrite && command <= command::kPultStart && command != command::kNone) ||
           command == command::kTwoByte;
}

bool isBlockDevice(int kind) { return kind == ObjectType::BodBrisa || kind == ObjectType::BodOmbra; }

uint8_t lowByte(int v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

// The more devices share the line, the fewer polls each gets within the window: 10 devices give
// 6400 / 500 = 12 tries. The division is whole, so above 128 devices the result is 0, the same as
// for a line that polls nobody.
int LinePoll::sensorDkTries(int line) const {
    const int count = env_.tables.KavoSys->PollCount[static_cast<std::size_t>(line)];
    return count > 0 ? kSensorDkWindow / (kSensorDkPollMs * count) : 0;
}

// Repeat limit: a kind 0 command given up becomes 34, so the state poll goes out instead.
void LinePoll::applyRepeatLimit(Dev& e) {
    // Kind 11 stays out of the limit because its CommandRepeat runs the other way: pemoCounters()
    // counts it down, while here it counts sends upwards. Clearing it when nothing is pending lets
    // the next command start from zero.
    if (!pending(e.Command) || e.Kind == 11) {
        if (e.Kind != 11) e.CommandRepeat = 0;
        return;
    }
    // The test comes before the increment, so a command goes out once more than the limit says:
    // with a limit of 3, the passes that find 0, 1, 2 and 3 send it and the fifth gives up.
    if (e.CommandRepeat > command::kRepeatLimit) {
        if (e.Kind == 0) {
            // The state shows the failure in either case; the journal hears of it only when the
            // element is controlled.
            e.State[0] = EventCode::CommandFailed;
            if (e.Controlled[0]) recordEvent(e, 0, EventCode::CommandFailed);
            e.CommandRepeat = 0;
            e.Command = command::kNone;
            return;
        }
        // Unlike kind 0, the element states are left alone here. Only the journal gets the
        // failure, one event for each element that is present and controlled.
        if (e.Kind == 1 && e.Command == command::kWrite) {
            // A zone mask the concentrator never takes is given up like a sensor's command.
            for (int k = 0; k < kavox::tables::kKavoElements; ++k) {
                const auto el = static_cast<std::size_t>(k);
                if (e.ElemPresent[el] && e.Controlled[el]) recordEvent(e, k, EventCode::CommandFailed);
            }
            e.CommandRepeat = 0;
            e.Command = command::kNone;
            return;
        }
        // Other kinds keep sending, their elements shown as not carried out.
        for (int k = 0; k < kavox::tables::kKavoElements; ++k)
            if (e.ElemPresent[static_cast<std::size_t>(k)]) e.State[static_cast<std::size_t>(k)] = EventCode::CommandFailed;
        // The counter stays above the limit, so later passes come back here and set the failed
        // state again until the command is acknowledged or replaced. No event is recorded on this
        // path.
        return;
    }
    ++e.CommandRepeat;
}

// Up to five tries of send, a wait and a read from readAddr; true at the first acknowledgement.
bool LinePoll::trySend(int line, int readAddr, unsigned waitMs, const std::function<void()>& send) {
    // The wait happens inside the tick, so a silent device holds up its line for all the tries.
    // The result of send is dropped by the void function type: a frame that could not be written
    // looks the same as one that was not answered.
    return kavox::serial::ExchangeWithTries(env_.ports[static_cast<std::size_t>(line)], readAddr, waitMs, reply::kAck,
                                            send);
}

// Gives no value when a pending command took this pass, and otherwise whether the state poll was
// written. Commands sent once stay in e.Command, to be repeated on later passes until
// acknowledged() or the repeat limit clears them; those confirmed by trySend() are finished here,
// answered or not.
std::optional<bool> LinePoll::sendForDevice(int line, Dev& e) {
    auto& port = env_.ports[static_cast<std::size_t>(line)];
    const uint8_t addr = lowByte(e.Address);
    constexpr bool wake = true;
    // Has to run before the switch: a command given up here turns into kNone, and the same pass
    // then already sends the state poll.
    applyRepeatLimit(e);
    const auto& sv = e.SetupValues;
    const auto done = [&e] {
        e.Command = command::kNone;
        e.CommandRepeat = 0;
    };
    const unsigned interval = static_cast<unsigned>(lineInterval(line));

    switch (pending(e.Command) ? e.Command : command::kNone) {
    case command::kWrite:
        switch (e.Kind) {
        case 0: port.SendCommand20(addr, sv[0], sv[1], sv[2], wake); break;
        case 2: port.SendCommand2C(addr, sv[3], sv[4], wake); break;
        case 5: port.SendCommand2Fb(addr, sv[3], sv[4], sv[5], sv[1], wake); break;
        case 1: port.SendZoneMask(addr, e.OutputOn[0], e.OutputOn[1], e.OutputOn[2], e.OutputOn[3], wake); break;
        // The frame carries all inputs at once, so the mask starts from the present states and the
        // requests are laid over them. Say inputs 0 and 2 are not Off, input 1 is Off with a
        // request for On, and input 2 has a request for Off: the mask is binary 011, that is 3.
        case 11: {
            uint8_t mask = 0;
            for (int i = 0; i < kPemoInputs; ++i) {
                const auto el = static_cast<std::size_t>(i);
                if (e.State[el] != EventCode::Off) mask |= static_cast<uint8_t>(1u << i);
                if (e.SwitchRequest[el] == EventCode::On) mask |= static_cast<uint8_t>(1u << i);
                if (e.SwitchRequest[el] == EventCode::Off) mask &= static_cast<uint8_t>(~(1u << i));
            }
            port.SendOutputMask(kBroadcast, mask, false);
            break;
        }
        default: break;
        }
        return std::nullopt;
    // Processing units are sent nothing for a remote test; the command is just dropped. For the
    // others the test helper has by now set the window or recorded the failure, so the command
    // ends here in both cases.
    case command::kRemoteTest:
        if (e.Kind == 11)
            pemoRemoteTest(line, e);
        else if (!isBlockDevice(e.Kind))
            remoteTest(line, e);
        done();
        return std::nullopt;
    case command::kPultEnd:
        if (e.Kind == 3) port.SendPultEnd(addr, wake);
        if (e.Kind == 11) {
            pemoOutputSwitch(line, e);
            done();
        }
        return std::nullopt;
    // The three ways differ in framing and in whose answer counts: a processing unit gets the
    // extended frame and its own wait, kind 11 is addressed by broadcast and may answer from any
    // address, the rest answer from their own address.
    case command::kAlarmAck:
        if (isBlockDevice(e.Kind)) {
            trySend(line, e.Address, kBlockAckWaitMs, [&] { return port.SendExtCommand24(addr, wake); });
        } else if (e.Kind == 11) {
            trySend(line, kKavoAnyAddr, interval, [&] { return port.SendCommand24(kBroadcast, false); });
        } else {
            // The acknowledgement goes out twice before the first read.
            port.SendCommand24(addr, wake);
            trySend(line, e.Address, interval, [&] { return port.SendCommand24(addr, wake); });
        }
        done();
        return std::nullopt;
    case command::kOff: port.SendOff(addr, wake); return std::nullopt;
    case command::kOn: port.SendOn(addr, wake); return std::nullopt;
    case command::kPultStart: port.SendPultStart(addr, wake); return std::nullopt;
    // Kind 3 keeps the command until it is acknowledged. A processing unit is asked once and the
    // command is cleared right away, even if nothing was selected; its CommandRepeat goes back to
    // zero on the next pass without a command.
    case command::kTwoByte:
        if (e.Kind == 3) port.SendCommand2F(addr, sv[3], sv[4], sv[1], 0, wake);
        if (isBlockDevice(e.Kind)) {
            sendBlockUnitRequest(line, e);
            e.Command = command::kNone;
        }
        return std::nullopt;
    default:
        e.CommandRepeat = 0;
        return sendStatePoll(line, e);
    }
}

// The result says whether the poll frame was written in full, not whether the device answered. For
// kind 7 the command byte is taken from the device's own RequestCode, so that field decides what
// the reply is about.
std::optional<bool> LinePoll::sendStatePoll(int line, Dev& e) {
    auto& port = env_.ports[static_cast<std::size_t>(line)];
    const uint8_t addr = lowByte(e.Address);
    switch (e.Kind) {
    case 2: return port.SendPoll2D(addr, true);
    case 3: case 5: return port.SendPoll2E(addr, true);
    case 7: return port.SendCommand(addr, lowByte(e.RequestCode), true);
    case 11: return port.SendPoll(kBroadcast, false);
    case ObjectType::BodBrisa: case ObjectType::BodOmbra: return port.SendExtPoll(addr, true);
    default: return port.SendPoll(addr, true);  // kinds 0, 1, 6, 111
    }
}

// Command 47 to a processing unit: the parameters of the unit selected in the object tree. With
// nothing selected the command is dropped.
void LinePoll::sendBlockUnitRequest(int line, Dev& e) {
    const auto* o = object(env_.tree.selected);
    if (!o) return;
    // The last two digits of Num2 give the unit and the hundreds give the group, which goes into
    // the top bit. 205 gives unit 6 and group 0, so the byte is 6; 305 gives unit 6 and group 1,
    // so it is 128 + 6 = 134. The unit is at most 100 and so never reaches that bit.
    const int n = o->Num2;
    const int u = n % 100 + 1;
    int g = n / 100 - 1;
    g = g <= 1 ? 0 : 1;
    env_.ports[static_cast<std::size_t>(line)].SendExtCmd1(lowByte(e.Address), kavox::serial::cmd::kTwoByte,
                                                           lowByte(g * 128 + u), true);
}

// An acknowledgement opens the window in which the test result is awaited. Without one no window
// is opened and the failure is only journalled, for elements that have a tree node; the element
// states are not changed.
void LinePoll::remoteTest(int line, Dev& e) {
    auto& port = env_.ports[static_cast<std::size_t>(line)];
    const uint8_t addr = lowByte(e.Address);
    if (trySend(line, e.Address, static_cast<unsigned>(lineInterval(line)), [&] { return port.SendDk(addr, true); })) {
        e.DkRequested = true;
        e.DkTries = sensorDkTries(line);
        return;
    }
    for (int i = 0; i < kPemoInputs; ++i)
        if (e.NodeIndex[static_cast<std::size_t>(i)] > 0) recordEvent(e, i, EventCode::CommandFailed);
}

void LinePoll::pemoRemoteTest(int line, Dev& e) {
    auto& port = env_.ports[static_cast<std::size_t>(line)];
    const int interval = lineInterval(line);
    const bool acked =
        trySend(line, kKavoAnyAddr, static_cast<unsigned>(interval), [&] { return port.SendDk(kBroadcast, false); });
    const int count = env_.tables.KavoSys->PollCount[static_cast<std::size_t>(line)];
    // Set whether or not the block answered, and it replaces the count pemoCounters() chose when
    // it queued the test. An interval of 100 ms and 3 devices give 15000 / 300 = 50 passes.
    e.DkTries = count > 0 ? kPemoDkWindowMs / (interval * count) : 0;
    if (acked) {
        for (int i = 0; i < kPemoInputs; ++i)
            e.SwitchRequest[static_cast<std::size_t>(i)] = 0;
        return;
    }
    for (int i = 0; i < kPemoInputs; ++i) {
        const auto el = static_cast<std::size_t>(i);
        if (e.NodeIndex[el] > 0 && !e.TordalFlag[el] && e.DkAllowed[el]) recordEvent(e, i, EventCode::CommandFailed);
    }
}

// One frame sets all outputs together, so the mask begins with the outputs that are On now; an
// output nobody asked about would otherwise be switched off.
void LinePoll::pemoOutputSwitch(int line, Dev& e) {
    uint8_t m = 0;
    for (int i = 0; i < kPemoOutputs; ++i)
        if (e.State[static_cast<std::size_t>(kOut + i)] == EventCode::On) m |= static_cast<uint8_t>(1u << i);
    std::string name;
    for (int i = 0; i < kPemoOutputs; ++i) {
        const auto o = static_cast<std::size_t>(kOut + i);
        const auto bit = static_cast<uint8_t>(1u << i);
        // A phase of 2 or 1 goes before a switch request on the same output, which then waits. The
        // phase drops by one per call, before the frame is sent, so a start at 2 covers two calls
        // even if one of them gets no answer.
        int& follow = e.PulsePhase[static_cast<std::size_t>(i)];
        if (follow == 2 || follow == 1) {
            // The output follows a move that happened without a command: to the other position.
            if (e.State[o] == EventCode::Off) m |= bit;
            if (e.State[o] == EventCode::On) m &= static_cast<uint8_t>(~bit);
            follow = follow == 2 ? 1 : 0;
        } else if (e.SwitchRequest[o] == EventCode::On || e.SwitchRequest[o] == EventCode::Off) {
            if (e.SwitchRequest[o] == EventCode::On)
                m |= bit;
            else
                m &= static_cast<uint8_t>(~bit);
            // Only one name is kept: if outputs 1 and 3 are both requested, a failure event
            // carries the name of output 3. With no request at all the name stays empty and the
            // event keeps its own.
            name = e.InputName[o];
        }
    }
    auto& port = env_.ports[static_cast<std::size_t>(line)];
    if (trySend(line, kKavoAnyAddr, static_cast<unsigned>(lineInterval(line)),
                [&] { return port.SendOutputSwitch(kBroadcast, m, false); }))
        return;
    // One event stands for the whole mask. It is built from the node of element 0, then given the
    // output type and name so that it reads as an output's failure.
    EventArgs a = eventArgs(e.NodeIndex[0], EventCode::CommandFailed, false);
    a.devType = ObjectType::PemoOutput;
    if (!name.empty()) a.name = name;
    env_.events.AddEvent(a);
}

// Takes over what the device has just accepted and frees it for the next command. It relies on
// d.Command still holding the code that was sent, so the command is cleared last.
void LinePoll::acknowledged(int line, Dev& d) {
    d.MissCount = 0;
    const auto& sv = d.SetupValues;
    if (d.Kind == 11) {
        if (d.Command == command::kPultEnd)
            for (int i = kOut; i < kOut + kPemoOutputs; ++i)
                d.SwitchRequest[static_cast<std::size_t>(i)] = 0;
        if (d.Command == command::kWrite || d.Command == command::kRemoteTest)
            for (int i = 0; i < kPemoInputs; ++i)
                d.SwitchRequest[static_cast<std::size_t>(i)] = 0;
    } else {
        switch (d.Command) {
        case command::kWrite:
            // The first two values change places: sv[0] goes to LastStatus[1] and sv[1] to
            // LastStatus[0]. Kind 5 leaves entries 3 to 5 as they were.
            d.LastStatus[1] = sv[0];
            if (d.Kind != 5)
                for (int i = 3; i <= 5; ++i)
                    d.LastStatus[static_cast<std::size_t>(i)] = sv[static_cast<std::size_t>(i)];
            d.LastStatus[0] = sv[1];
            d.LastStatus[2] = sv[2];
            break;
        case command::kTwoByte:
            for (int i = 3; i <= 5; ++i)
                d.LastStatus[static_cast<std::size_t>(i)] = sv[static_cast<std::size_t>(i)];
            // Entries 3, 4, 6 and 7 match the arguments kind 3 is sent with this command: sv[3],
            // sv[4], sv[1] and 0.
            d.LastStatus[6] = sv[1];
            d.LastStatus[7] = 0;
            break;
        case command::kPultStart:
            d.State[0] = EventCode::PanelWork;
            break;
        case command::kRemoteTest:
            d.DkRequested = true;
            d.DkTries = sensorDkTries(line);
            break;
        default: break;
        }
    }
    d.Command = command::kNone;
    d.CommandRepeat = 0;
}

// CommandRepeat is the number of further calls a command survives: set to 3, it reaches 0 after
// three calls and the fourth drops the command. A remote test is exempt because it is queued below
// without a count and would be lost if not yet sent.
void LinePoll::pemoCounters(int line, Dev& d) {
    if (d.CommandRepeat < 1) {
        if (d.Command != command::kNone && d.Command != command::kRemoteTest) {
            d.Command = command::kNone;
            d.CommandRepeat = 0;
        }
    } else {
        --d.CommandRepeat;
    }
    // 1 marks the end of the window and 0 means no window is running, so the verdict falls once.
    // From 3, two calls count down and the third judges the inputs that are not Off, allow the
    // test, have no TordalFlag and have not reported it done.
    if (d.DkTries == 1) {
        d.DkTries = 0;
        for (int i = 0; i < kPemoInputs; ++i) {
            const auto el = static_cast<std::size_t>(i);
            if (d.State[el] != EventCode::Off && !d.DkDone[el] && !d.TordalFlag[el] && d.DkAllowed[el])
                d.State[el] = EventCode::RemoteTestFailed;
        }
        d.Command = command::kAlarmAck;
        d.CommandRepeat = kPemoAlarmAckPasses;
    } else if (d.DkTries >= 2) {
        --d.DkTries;
    }
    // Handled last, so a new request wins over the alarm acknowledgement just queued. Clearing
    // DkDone keeps results of the previous test from passing for this one.
    if (d.DkRequested) {
        d.DkDone.fill(false);
        d.DkRequested = false;
        d.Command = command::kRemoteTest;
        const int count = env_.tables.KavoSys->PollCount[static_cast<std::size_t>(line)];
        // PollTimerCount is taken as at least 1. With 2 devices, an interval of 100 and a count of
        // 2 the window is 20000 / 400 = 50 calls; a divisor of 0 leaves no window.
        const int divisor = count * lineInterval(line) * std::max(1, PollTimerCount);
        d.DkTries = divisor > 0 ? kPemoRequestedDkMs / divisor : 0;
    }
}

// DkStage limits this to one repeat: the first failure is taken back to Norm and the test queued
// again, while a second one finds stage 1 and stays visible.
void LinePoll::repeatFailedRemoteTest(Dev& d) {
    if (d.State[0] != EventCode::RemoteTestFailed || d.DkStage != 0) return;
    d.State[0] = EventCode::Norm;
    d.DkStage = 1;
    d.Command = command::kRemoteTest;
    d.CommandRepeat = 0;
}

}  // namespace kavox::poll
