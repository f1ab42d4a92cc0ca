// One tick of a Kavo line: the periodic remote test, the read of the reply to the previous
// request, the reply dispatch or the no-answer handling (loss of link), the state-engine call,
// the advance of the poll position, the send for the next device and the next interval.
#include "common/clock.h"
#include "common/eventcodes.h"
#include "common/objecttypes.h"
#include "server/poll/linepoll.h"

namespace kavox::poll {

namespace {

using kavox::tables::kKavoAddresses;
using kavox::tables::kKavoElements;
using kavox::tables::kKavoLines;

constexpr int kBrisaPollIntervalMs = 200;  // a Brisa-M/Tavel-M processing unit's reply needs 140 ms at 4800 Bd
constexpr int kOmbraPollIntervalMs = 300;  // an Ombra's needs 233 ms
constexpr int kDirectionTimers = 4;

bool isKind(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind) return true;
    return false;
}

}  // namespace

int LinePoll::lineInterval(int line) const { return env_.settings.KavoPortInterval[static_cast<std::size_t>(line)]; }

int LinePoll::KavoPollTick(int line) {
    if (line < 0 || line >= kKavoLines) return -1;
    auto& k = *env_.tables.KavoSys;
    const auto L = static_cast<std::size_t>(line);
    if (!k.LineUsed[L]) return -1;
    const double now = kavox::GetClock().now();
    auto& port = env_.ports[L];
    if (env_.settings.KavoPortNum[L] == 0) return port.LastWriteOk < 1 ? kFailedWriteIntervalMs : lineInterval(line);

    TickData t;
    t.line = line;
    periodicRemoteTest(line, now);

    int& pos = KavoPollPos[L];
    if (pos != -1) {
        const int addr = k.PollOrder[L][static_cast<std::size_t>(pos)];
        if (addr >= 1 && addr <= kKavoAddresses) {
            Dev& d = k.Dev[L][static_cast<std::size_t>(addr - 1)];
            t.result = port.LastWriteOk < 1 ? 0 : port.ReadReply(d.Address, t.reply);
            if (t.result != 1 || !dispatch(t, d)) noAnswer(t, d);
            postDecoding(t, d);
        }
    }

    // Advance: after the last device of the order (or position 100) the pass starts again.
    if (pos < kKavoAddresses - 1 && k.PollOrder[L][static_cast<std::size_t>(pos + 1)] != 0)
        ++pos;
    else
        pos = 0;

    const int addr = k.PollOrder[L][static_cast<std::size_t>(pos)];
    if (addr < 1 || addr > kKavoAddresses) return lineInterval(line);
    Dev& e = k.Dev[L][static_cast<std::size_t>(addr - 1)];
    const std::optional<bool> polled = sendForDevice(line, e);
    if (e.Kind == ObjectType::BodBrisa) e.DiagValue = kBrisaPollIntervalMs;
    if (e.Kind == ObjectType::BodOmbra) e.DiagValue = kOmbraPollIntervalMs;
    for (int i = 0; i < kDirectionTimers; ++i) {
        int& timer = e.SectionCount[static_cast<std::size_t>(i)];
        timer = timer > 0 ? timer - 1 : 0;
    }
    if (polled) port.LastWriteOk = *polled ? 1 : 0;

    if (port.LastWriteOk < 1) return kFailedWriteIntervalMs;
    return e.DiagValue != 0 ? e.DiagValue : lineInterval(line);
}

void LinePoll::periodicRemoteTest(int line, double now) {
    auto& k = *env_.tables.KavoSys;
    const auto L = static_cast<std::size_t>(line);
    if (!k.AutoDk || KavoPollPos[L] != 0 || !(now > KavoAutoDkTime[L] + k.AutoDkPeriod)) return;
    KavoAutoDkTime[L] = now;
    for (auto& d : k.Dev[L]) {
        for (int e = 0; e < kKavoElements; ++e) {
            const auto el = static_cast<std::size_t>(e);
            // Once the command is 33 the test no longer holds for the record's later elements.
            if (d.Present && d.State[el] == EventCode::Norm && d.DkAllowed[el] && d.Command == command::kNone) {
                d.Command = command::kRemoteTest;
                d.CommandRepeat = 0;
                d.DkAuto = true;
                d.DkStage = 0;
                d.DkDone[el] = false;
            }
        }
    }
}

// The reply dispatch by code, length and kind. False when no row takes the reply (it then
// counts as a failed poll).
bool LinePoll::dispatch(TickData& t, Dev& d) {
    const int c = t.code(), n = t.length(), kind = d.Kind;
    if (c == reply::kState31 && n == 3 && (kind == 0 || kind == 2)) {
        decodeMirta(t, d);
    } else if (c == reply::kState31 && n == 4 && kind == 111) {
        decodeMirtaC(t, d);
    } else if (c == reply::kState41 && kind == 1) {
        decodeConcentrator(t, d);
    } else if (c == reply::kState41 && kind == 6) {
        decodeHodan(t, d);
    } else if (c == reply::kState41 && n == 4 && kind == 11) {
        decodePemo(t, d);
    } else if (c == reply::kState41 && kind == 11) {
        d.MissCount = 0;  // a Pemo-IP reply of another length keeps the link and is not decoded
    } else if (c == reply::kState33 && n == 5 && kind == 3) {
        decodeGulen(t, d);
    } else if (c == reply::kState33 && n == 7 && kind == 5) {
        decodePelta(t, d);
    } else if ((c == reply::kState32 || c == reply::kState33) && kind == 7) {
        decodeBrisa(t, d);
    } else if ((c == reply::kState31 || c == reply::kState32) &&
               ((kind == ObjectType::BodBrisa && (n == 0x36 || n == 0x3D)) ||
                (kind == ObjectType::BodOmbra && (n == 0x66 || n == 0x6A)))) {
        decodeBlockDevice(t, d);
    } else if (c == reply::kAck) {
        acknowledged(t.line, d);
    } else {
        t.result = kavox::serial::kReplyNoMarker;
        return false;
    }
    return true;
}

void LinePoll::noAnswer(TickData& t, Dev& d) {
    const auto L = static_cast<std::size_t>(t.line);
    if ((d.Kind == 0 || d.Kind == 111) && d.State[0] == EventCode::PanelWork) {
        d.MissCount = 0;  // a sensor in panel work is not expected to answer
        return;
    }
    if (d.MissCount > env_.settings.KavoNoAnswerTicks[L]) {
        showLinkLoss(t.line, d, t);
        d.MissCount = 0;
        if (isKind(d.Kind, {0, 2, 3, 5, 111})) {
            d.State[0] = EventCode::NoLink;
        } else {
            for (int e = 0; e < kKavoElements; ++e) {
                const auto el = static_cast<std::size_t>(e);
                if (!d.ElemPresent[el]) continue;
                d.State[el] = EventCode::NoLink;
                if (e < kDirectionTimers) d.SectionCount[el] = 0;
            }
        }
        d.Command = command::kNone;
        d.CommandRepeat = 0;
        d.DkTries = 0;
        d.DkRequested = false;
        return;
    }
    ++d.MissCount;
}

void LinePoll::showLinkLoss(int line, Dev& d, const TickData& t) {
    const auto& diag = *env_.tables.DiagSnapshot;
    const auto& bod = *env_.tables.BodDiagSnapshot;
    const bool sensorShown = diag.Address == d.Address && diag.Line == line + 1;
    const bool bodShown = bod.Address == d.Address && bod.Line == line + 1;
    auto& view = env_.diag;
    if (sensorShown) view.ShowDeviceDiag(d.Kind, EventCode::NoLink, 0, 0, 0, 0, 0);
    if (view.gridPanelVisible() && (sensorShown || bodShown))
        view.ShowDiagGrid(d.Kind == 7 ? EventCode::NoLink : d.Kind, EventCode::NoLink, 0, 0, 0, 0, 0, 0);
    if (view.gridPanelVisible() && view.gridObjectLine() == line + 1) {
        if (d.Kind == 11 && view.gridObjectType() == ObjectType::PemoInput) view.ShowPemoDiag(t.reply);
        // The unit's own node, one of its sections or one of its detection units: laid out anew
        // (the view keeps a detection unit's own layout), every value emptied.
        if ((d.Kind == ObjectType::BodBrisa || d.Kind == ObjectType::BodOmbra) &&
            ProcessingUnitOf(view.gridObjectType()) == d.Kind && view.gridObjectAddress() == d.Address)
            view.ShowBodDiag(d.Kind, 0);
    }
}

void LinePoll::postDecoding(TickData& t, Dev& d) {
    if (d.Kind == 11) pemoCounters(t.line, d);
    if (!isKind(d.Kind, {1, 7, 11, ObjectType::BodBrisa, ObjectType::BodOmbra})) repeatFailedRemoteTest(d);

    // Final form check.
    if (t.result == 1) {
        const int c = t.code(), n = t.length();
        bool keep = true;
        if (d.Kind == 11) keep = c == reply::kState41 && n == 4;
        if (d.Kind == 7) keep = (c == reply::kState33 && n == 3) || (c == reply::kState32 && n == 0x1C);
        if (d.Kind == 0) keep = c == reply::kState31 && n == 3;
        if (!keep) t.result = kavox::serial::kReplyNoMarker;
    }

    if (t.code() == reply::kAck) return;  // an acknowledgement never reaches the state engine
    const int dev = d.Address - 1;
    if (t.result == 1 || d.State[0] == EventCode::NoLink) {
        ProcessDeviceState(t.result, dev, t.line, t.blockAlarm, t.outputFlags.data(), t.reply);
        return;
    }
    if (d.Kind == ObjectType::BodBrisa || d.Kind == ObjectType::BodOmbra) return;
    // A state that the cycle or a decoder changed without a reply (a failed remote test, an
    // abandoned command).
    for (std::size_t e = 0; e < 8; ++e) {
        if (d.State[e] == EventCode::RemoteTestFailed || d.State[e] != d.PrevState[e]) {
            ProcessDeviceState(t.result, dev, t.line, t.blockAlarm, t.outputFlags.data(), t.reply);
            return;
        }
    }
}

}  // namespace kavox::poll
