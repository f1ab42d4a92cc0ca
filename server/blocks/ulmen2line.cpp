/*
 * Drives one request-and-reply cycle per port from a timer tick. A tick first ages the barrier
 * countdowns, then collects serial bytes and looks for the reply of the block at the current poll
 * position. A valid reply is decoded into the shared block records, the state processing compares
 * them with the previous pass to produce pictures, events, sounds and reactions, and the next
 * block's request follows in the same tick. Commands travel the other way through those records:
 * setting Counter on an output and Mode on its block is enough, as the block's next request
 * carries them out.
 */
#include "server/blocks/ulmen2line.h"

#include "server/blocks/blocktree.h"
#include "server/blocks/inputstates.h"

#include "common/clock.h"
#include "common/objecttypes.h"
#include "server/tables/auxsys.h"

#include <algorithm>

namespace kavox::blocks {

using kavox::tables::kSecondDays;
using kavox::tables::kUlmenBlocks;
using kavox::tables::kUlmenInputs;
using kavox::tables::kUlmenOutputs;
using kavox::tables::TDarvoBl;
using kavox::tables::TDarvoIu;
using kavox::tables::TDarvoSd;

namespace {

// A zero-based index: the tamper input comes right after the eight sensor inputs, so it is input 9
// in events and in the tree.
constexpr int kTamperInput = 8;
constexpr int kSensorInputs = 8;
constexpr int kCallInputFirst = 3;  // inputs 4..6 call through outputs 1..3
constexpr int kNotControlledImage = 136;

// Input states.
constexpr int kDone = 4, kNorm = 1, kDkPassed = 3, kNoLink = 10, kDkFailed = 11, kBarrierFailed = 13,
              kAlarm = 20, kActive = 21;
// Output states and set-points.
constexpr int kOn = 1, kOff = 2;
// Set-points live in an output's Counter. They are separate from the reported State, because a
// command can be pending while the device still reports the old position.
constexpr int kCmdOn = 1, kCmdOff = 2;

// Event codes.
constexpr int kEvClosed = 110, kEvOpened = 111, kEvClosedByKey = 112, kEvOpenedByKey = 113;
// Input states double as event codes when processInput records them (20 for an alarm, 10 for a
// lost link), so a new event number must stay clear of the state values above.
constexpr int kEvOutgoingCall = 143, kEvCallEnded = 144, kEvIncomingCall = 145;
constexpr int kEvOutputOff = 100, kEvOutputOn = 101;

}  // namespace

// Starts with all bytes 0. The lost-link path relies on that: a silent block is processed with no
// alarm bits and no tamper bit.
struct Ulmen2Line::Reply {
    bool found = false;
    uint8_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
};

Ulmen2Line::Ulmen2Line(kavox::tables::TDarvoSys2& darvo, std::array<kavox::serial::CSerial*, kUlmen2Ports> ports,
                       kavox::config::ObjectTreeModel& tree, kavox::poll::PollEvents& events, Ulmen2Host& host,
                       Ulmen2Settings settings)
    : d_(darvo), ports_(ports), tree_(tree), events_(events), host_(host), s_(std::move(settings)),
      readBuf_(kUlmen2RxBytes) {
    // Both limits must be at least 1. With a maxErr of 0 the test NoAnswer >= maxErr would hold
    // even right after a good reply and mark the block as lost. Starting the tick counter at the
    // interval lets the first tick send a request without waiting.
    for (int p = 0; p < kUlmen2Ports; ++p) {
        s_.interval[p] = std::max(1, s_.interval[p]);
        s_.maxErr[p] = std::max(1, s_.maxErr[p]);
        UlmenMTicks[p] = s_.interval[p];
        rx_[p].assign(kUlmen2RxBytes, 0);
    }
}

// ---- poll tick ----

void Ulmen2Line::countdowns(int p) {
    // Runs over the whole port and not just the polled block, so a barrier's time passes at the
    // same rate however many blocks are in the poll list.
    for (int b = 0; b < kUlmenBlocks; ++b) {
        for (int i = 0; i < kUlmenOutputs; ++i) {
            TDarvoSd& s = d_.Bl[p][b].Sd[i];
            int& left = s.LastAlarm;
            // A new command starts at 1200. The first tick makes it 1199 and reports progress 1;
            // the count then stops at 1, which marks the run-out.
            if (left > 1) {
                --left;
                if (selectedIs(tree_, p + 1, b + 1, i + 1)) host_.commandProgress(kUlmen2BarrierTicks - left, true);
            } else if (left == 1) {
                // Stays 1 until the state processing has taken the run-out.
                s.State = kBarrierFailed;
                if (selectedIs(tree_, p + 1, b + 1, i + 1)) host_.commandProgress(kUlmen2BarrierTicks, false);
            } else if (s.State == kBarrierFailed) {
                s.State = 0;
            }
        }
    }
}

// Appends what the port received. The buffer keeps the latest kUlmen2RxBytes bytes: when more
// arrive between two requests the oldest are dropped (and counted).
void Ulmen2Line::gather(int p, int n) {
    std::vector<int>& buf = rx_[p];
    int& count = UlmenMRxCount[p];
    if (n <= 0) return;
    const int* src = readBuf_.data();
    // The new bytes alone fill the buffer, so everything held before is dropped together with the
    // oldest part of the new data.
    if (n >= kUlmen2RxBytes) {
        UlmenMRxDropped[p] += count + n - kUlmen2RxBytes;
        src += n - kUlmen2RxBytes;
        n = kUlmen2RxBytes;
        count = 0;
    } else if (count + n > kUlmen2RxBytes) {
        // With 9990 bytes held and 20 arriving, drop is 10: the remaining 9980 move to the front,
        // the tail is zeroed and the 20 new bytes end exactly at 10000. Zeroing the tail keeps the
        // rule findReply depends on, that bytes past the count are 0.
        const int drop = count + n - kUlmen2RxBytes;
        UlmenMRxDropped[p] += drop;
        std::copy(buf.begin() + drop, buf.begin() + count, buf.begin());
        std::fill(buf.begin() + count - drop, buf.end(), 0);
        count -= drop;
    }
    std::copy(src, src + n, buf.begin() + count);
    count += n;
}

// Looks for the polled block's reply in what was gathered. Bytes past the gathered count are 0,
// so a reply still arriving is simply not found yet (the bytes stay until the next request). A
// candidate whose bytes sum to 0 may be one whose tail is missing (a block at address 4 with all
// data 0 sums to 0 too): the late bytes get 150 ms to arrive and are laid after what came; the
// frame then counts only when all nine bytes are there.
bool Ulmen2Line::findReply(int p, int a, Reply& r) {
    std::vector<int>& buf = rx_[p];
    // While block 1 of this port counts as lost, 01 is also accepted as the third header byte,
    // whichever address is being polled.
    const bool lostFirst = d_.Bl[p][0].Flag;
    for (int i = 0; i + kUlmen2ReplyBytes <= kUlmen2RxBytes && i < UlmenMRxCount[p]; ++i) {
        if (buf[i] != 0xB5 || buf[i + 1] != 0xFE) continue;
        if (!(buf[i + 2] == 0xFE || (buf[i + 2] == 0x01 && lostFirst))) continue;
        if (buf[i + 3] != a) continue;
        // Adds the bytes after B5 up to d3 and keeps the low eight bits. For address 5 with d1 =
        // 0x20 and other data 0 this is FE + FE + 05 + 20 = 0x221, so the ninth byte must be 0x21.
        // It reads the buffer afresh on each call, which the second call after the late bytes
        // needs.
        auto sum = [&] {
            int s = 0;
            for (int k = 1; k <= 7; ++k)
                s += buf[i + k];
            return s & 0xFF;
        };
        int s = sum();
        if (s == 0) {
            GetClock().sleepMs(kUlmen2LateBytesWaitMs);
            // readBuf_ can be reused here because the earlier bytes were already copied into the
            // port's own buffer. If nothing came, gather returns at once and the candidate fails
            // the length check below.
            gather(p, ports_[p]->ReadAll(readBuf_.data()));
            s = sum();
        }
        // Only a whole frame counts: zeros past what came are no reply bytes.
        if (i + kUlmen2ReplyBytes > UlmenMRxCount[p] || buf[i + 8] != s) continue;
        r.found = true;
        r.d0 = static_cast<uint8_t>(buf[i + 4]);
        r.d1 = static_cast<uint8_t>(buf[i + 5]);
        r.d2 = static_cast<uint8_t>(buf[i + 6]);
        r.d3 = static_cast<uint8_t>(buf[i + 7]);
        return true;
    }
    return false;
}

// Turns a reply into states only; events and pictures are left to ProcessUlmen2States, which
// compares State with Last[0]. The order inside matters: the test result is written after the
// plain alarm or norm states so that it replaces them, and the auto-off check comes last so that
// its set-point request is not overwritten by an earlier Mode.
void Ulmen2Line::decode(int p, int b, const Reply& r, double now) {
    TDarvoBl& bl = d_.Bl[p][b];
    const bool alarm = r.d1 & 0x20, tamper = r.d1 & 0x40, dkRunning = r.d1 & 0x80;
    if (alarm) {
        if (tamper) {
            if (bl.Sd[kTamperInput].Present) bl.Sd[kTamperInput].State = kActive;
            bl.Mode = kUlmen2PollAfterAlarm;
        }
        if (dkRunning) {
            for (int k = 0; k < kSensorInputs; ++k) {
                TDarvoSd& s = bl.Sd[k];
                if (!s.DK) continue;
                if ((r.d2 >> k) & 1) {
                    // An input already in alarm (Value 1) cannot prove that it works by
                    // triggering, so only one that was quiet before counts as having answered the
                    // test.
                    if (s.Value == 0) s.DkDone = true;
                } else if (bl.Counter == 0) {
                    bl.Mode = kUlmen2PollAfterAlarm;
                }
            }
        } else {
            for (int k = 0; k < kSensorInputs; ++k)
                if (bl.Sd[k].Present) bl.Sd[k].State = (r.d2 >> k) & 1 ? kAlarm : kNorm;
            bl.Mode = kUlmen2PollAfterAlarm;
        }
    } else {
        // A failed barrier run is kept until processInput has seen it; overwriting it with the
        // norm here would lose the failure.
        for (auto& s : bl.Sd)
            if (s.Present && s.State != kBarrierFailed) s.State = kNorm;
        // A pending set-point survives a reply without alarm, so the outputs are sent again with
        // the next request.
        if (bl.Mode != kUlmen2SetPoint) bl.Mode = kUlmen2Poll;
    }
    // The result is judged only when a reply arrives after the test time has passed, and answers
    // carried by that same reply still count. Tested inputs get 3 or 11, and Counter 0 allows the
    // next test.
    if (bl.Counter == 2 && bl.Time1 + d_.DkInterval[p] <= now) {
        for (int k = 0; k < kSensorInputs; ++k) {
            TDarvoSd& s = bl.Sd[k];
            if (s.Present && s.DK) s.State = s.DkDone ? kDkPassed : kDkFailed;
        }
        bl.Counter = 0;
        bl.Mode = kUlmen2PollAfterAlarm;
    }
    for (int k = 0; k < kUlmenOutputs; ++k) {
        TDarvoIu& o = bl.Iu[k];
        if ((r.d1 >> k) & 1) {
            o.State = kOn;
            // Repeats with each reply that still shows the output on, until the device reports it
            // off.
            if (o.AutoOff > 0 && now > o.OffTime) {
                o.Counter = kCmdOff;
                bl.Mode = kUlmen2SetPoint;
            }
        } else {
            o.State = kOff;
        }
        bl.Iu2[k].State = (r.d3 >> k) & 1 ? kOn : kOff;
    }
}

// Does nothing unless the selected tree node belongs to the block just processed. Second-group
// outputs are numbered after the first three, so Num3 = 5 reads Iu2[1].
void Ulmen2Line::showDiag(int p, int a, const Reply& r) {
    if (!host_.diagVisible()) return;
    const int sel = tree_.selected;
    if (sel < 0 || sel >= static_cast<int>(tree_.nodes.size())) return;
    const auto& o = tree_.nodes[static_cast<std::size_t>(sel)].obj;
    if (o.Num1 != p + 1 || o.Num2 != a) return;
    const TDarvoBl& bl = d_.Bl[p][a - 1];
    int state = 0;
    if (o.Type == kavox::ObjectType::BlockInput2 && o.Num3 >= 1 && o.Num3 <= kUlmenInputs)
        state = bl.Sd[o.Num3 - 1].State;
    else if (o.Type == kavox::ObjectType::BlockOutput2 && o.Num3 >= 1 && o.Num3 <= kUlmenOutputs)
        state = bl.Iu[o.Num3 - 1].State;
    else if (o.Type == kavox::ObjectType::BlockOutput2 && o.Num3 > kUlmenOutputs && o.Num3 <= 2 * kUlmenOutputs)
        state = bl.Iu2[o.Num3 - 1 - kUlmenOutputs].State;
    else
        return;
    UlmenMDiagBits bits;
    bits.alarm = r.d1 & 0x20;
    bits.tamper = r.d1 & 0x40;
    bits.tamperInput = r.d1 & 0x10;
    bits.dkRunning = r.d1 & 0x80;
    bits.dkInput = r.d1 & 0x08;
    bits.alarmBits = r.d0;
    bits.triggerBits = r.d2;
    bits.outputs = r.d1 & 0x07;
    bits.outputs2 = r.d3 & 0x07;
    host_.ShowUlmenMDiag(state, bits);
}

// Asking again while a test runs starts it over, since Counter goes from 2 back to 1. When no
// input is in the norm, Counter stays as it is but the earlier answers are already cleared.
bool RequestBlockDk(TDarvoBl& bl) {
    bool anyNorm = false;
    for (auto& s : bl.Sd) {
        s.DkDone = false;
        anyNorm = anyNorm || s.Last[0] == kNorm;
    }
    if (anyNorm) bl.Counter = 1;
    return anyNorm;
}

// Called after the poll position has moved and before sendRequest, so a test asked here starts
// with the request sent in the same tick.
void Ulmen2Line::periodicDk(int p, double now) {
    const int a = d_.BlockList[p][UlmenMPollPos[p]];
    if (!s_.autoDk || a < 1 || a > kUlmenBlocks) return;
    TDarvoBl& bl = d_.Bl[p][a - 1];
    if (now <= bl.NextDk || bl.Counter != 0) return;
    if (!RequestBlockDk(bl)) return;  // asked again at the block's next visit
    for (auto& s : bl.Sd)
        s.Flag4 = true;
    // Advancing from the due time, and not from now, keeps the tests on a fixed rhythm. After a
    // long gap, each visit that can start a test makes up one interval until NextDk is ahead
    // again.
    bl.NextDk += kAutoDkIntervalDays;
}

void Ulmen2Line::sendRequest(int p) {
    const int a = d_.BlockList[p][UlmenMPollPos[p]];
    if (a < 1 || a > kUlmenBlocks) return;
    TDarvoBl& bl = d_.Bl[p][a - 1];
    int param = 0;
    // A remote test goes before a pending set-point and replaces its command byte in Mode.
    if (bl.Counter == 1) {
        bl.Mode = kUlmen2DkStart;
        bl.Counter = 2;
        bl.Time1 = GetClock().now();
    } else if (bl.Mode == kUlmen2SetPoint) {
        // One parameter byte sets both output groups at once, bits 0 to 2 for Iu and bits 4 to 6
        // for Iu2. An output without a command must therefore repeat its last processed state, or
        // it would be switched by accident. If Iu[0] is commanded on and only Iu2[1] was on, the
        // byte is 0x01 + 0x20 = 0x21.
        for (int k = 0; k < kUlmenOutputs; ++k) {
            auto bit = [](const TDarvoIu& o) {
                if (o.Counter == kCmdOn) return 1;
                if (o.Counter == kCmdOff) return 0;
                return o.Last[0] == kOn ? 1 : 0;
            };
            param |= bit(bl.Iu[k]) << k;
            param |= bit(bl.Iu2[k]) << (4 + k);
        }
    }
    // A failed write looks like a silent block.
    ports_[p]->SendBlockCmd(static_cast<uint8_t>(a), bl.Mode, param);
    // Restarts the reply wait and empties the buffer, so bytes gathered for the previous request
    // cannot be matched against this one.
    UlmenMTicks[p] = 0;
    UlmenMRxCount[p] = 0;
    std::fill(rx_[p].begin(), rx_[p].end(), 0);
}

void Ulmen2Line::UlmenMTimerTimer(int p) {
    if (p < 0 || p >= kUlmen2Ports || s_.portNum[p] == 0 || s_.objCount[p] < 1 || !ports_[p]) return;
    const double now = GetClock().now();
    countdowns(p);
    const int a = d_.BlockList[p][UlmenMPollPos[p]];
    if (a < 1 || a > kUlmenBlocks) return;
    TDarvoBl& bl = d_.Bl[p][a - 1];
    // This blocks the calling thread, and does so on each tick for as long as a lost block 1 is
    // the one being polled.
    if (a == 1 && bl.Flag) GetClock().sleepMs(kUlmen2FirstBlockWaitMs);

    Reply r;
    const int n = ports_[p]->ReadAll(readBuf_.data());
    if (n > 0) {
        gather(p, n);
        findReply(p, a, r);
    }
    if (r.found) {
        bl.NoAnswer = 0;
        bl.Flag = false;
        // Ends the wait early: the check below falls through and the next request leaves in this
        // tick.
        UlmenMTicks[p] = s_.interval[p];
        decode(p, a - 1, r, now);
    } else {
        ++bl.NoAnswer;
    }

    // Counts the wait for the reply. NoAnswer rises on these waiting ticks too, so maxErr is
    // measured in ticks and not in requests.
    if (UlmenMTicks[p] < s_.interval[p]) {
        ++UlmenMTicks[p];
        return;
    }
    std::array<uint8_t, 9> bits{};
    // Cancels a running remote test and any pending set-point mode, because the block can no
    // longer confirm either. Flag also switches on the special handling of block 1 above.
    if (bl.NoAnswer >= s_.maxErr[p]) {
        bl.Counter = 0;
        bl.Flag = true;
        for (auto& s : bl.Sd)
            s.State = kNoLink;
        for (int k = 0; k < kUlmenOutputs; ++k) {
            if (bl.Iu[k].Present) bl.Iu[k].State = kNoLink;
            if (bl.Iu2[k].Present) bl.Iu2[k].State = kNoLink;
        }
        bl.Mode = kUlmen2Poll;
        r = Reply{};
    }
    // A block that is silent but not yet lost is neither processed nor left: the same address is
    // asked again. With interval 3 and maxErr 10, each unanswered request costs 4 ticks, so
    // NoAnswer reaches 4, 8 and 12 and the third request ends in a lost link. From then on one
    // silent request is enough to move on.
    if (bl.NoAnswer == 0 || bl.NoAnswer >= s_.maxErr[p]) {
        for (int k = 0; k < kSensorInputs; ++k)
            bits[k] = (r.d0 >> k) & 1;
        // During a remote test an input that answers is not an alarm.
        if ((r.d1 & 0x20) && (r.d1 & 0x80))
            for (int k = 0; k < kSensorInputs; ++k)
                if (bl.Sd[k].DK && ((r.d2 >> k) & 1) && bl.Sd[k].Value == 0) bits[k] = 0;
        ProcessUlmen2States(p, a - 1, bits, r.d1 & 0x10);
        showDiag(p, a, r);
        const int next = UlmenMPollPos[p] + 1;
        // The list ends at the first 0 or at its full length; either way polling returns to the
        // first entry.
        UlmenMPollPos[p] = next < kUlmenBlocks && d_.BlockList[p][next] != 0 ? next : 0;
    }
    periodicDk(p, now);
    sendRequest(p);
}

// ---- state processing ----

void Ulmen2Line::recordInput(int p, int b, int i, int code, bool popup, bool xmlOnly) {
    const TDarvoSd& s = d_.Bl[p][b].Sd[i];
    auto a = nodeEvent(tree_, s.NodeIndex, s_.opFn, s_.opN1, s_.opN2);
    a.code = code;
    a.devType = kavox::ObjectType::BlockInput2;
    a.num1 = p + 1;
    a.num2 = b + 1;
    a.num3 = i + 1;
    a.popup = popup;
    // Alarm-class events on the first state change after a remote test or a control command take
    // the XML queue instead of the normal event path.
    if (xmlOnly)
        events_.QueueEventXml(a);
    else
        events_.AddEvent(a);
}

// Position event of barrier input i for the given position bit against its output: 111 opened,
// 112 closed by key while the output is on; 113 opened by key, 110 closed while it is off.
int Ulmen2Line::positionEvent(int p, int b, int i, int bit) const {
    const int out = d_.Bl[p][b].Iu[i].State;
    if (out == kOn) return bit ? kEvOpened : kEvClosedByKey;
    if (out == kOff) return bit ? kEvOpenedByKey : kEvClosed;
    // With the output state unknown, for example after a lost link, the position bit has no
    // influence. The old and the new position then give the same code, so no movement is seen.
    return kEvOpened;
}

void Ulmen2Line::ProcessUlmen2States(int p, int b, const std::array<uint8_t, 9>& bits, bool tamperInput) {
    if (p < 0 || p >= kUlmen2Ports || b < 0 || b >= kUlmenBlocks) return;
    const double now = GetClock().now();
    TDarvoBl& bl = d_.Bl[p][b];
    // Inputs must go before outputs: processInput compares a call output's State with its Last[0],
    // and processOutput brings the two into line.
    for (int i = 0; i < kUlmenInputs; ++i)
        if (bl.Sd[i].Present) processInput(p, b, i, bits, tamperInput, now);
    for (int k = 0; k < kUlmenOutputs; ++k) {
        if (bl.Iu[k].Present) processOutput(p, b, k, false);
        host_.writeOutputImage(p, b, k, bl.Iu[k].State);
    }
    for (int k = 0; k < kUlmenOutputs; ++k) {
        if (bl.Iu2[k].Present) processOutput(p, b, k, true);
        host_.writeOutput2Image(p, b, k, bl.Iu2[k].State);
    }
}

void Ulmen2Line::processInput(int p, int b, int i, const std::array<uint8_t, 9>& bits, bool tamperInput,
                              double now) {
    TDarvoBl& bl = d_.Bl[p][b];
    TDarvoSd& s = bl.Sd[i];
    // A barrier drives the output of its own number (inputs 1..3); a call input rings through
    // output input - 3 (inputs 4..6). Elsewhere the flags have no output and are not used.
    const bool tordal = s.Tordal && i < kUlmenOutputs;
    const bool call = s.ConnectBlock && !tordal && i >= kCallInputFirst && i < kCallInputFirst + kUlmenOutputs;
    // The tamper input gets its bit from the separate flag, as the reply's alarm byte covers only
    // the eight sensors.
    const int bit = i == kTamperInput ? (bits[8] || tamperInput) : bits[i];
    TDarvoIu* own = tordal ? &bl.Iu[i] : nullptr;
    TDarvoIu* callOut = call ? &bl.Iu[i - kCallInputFirst] : nullptr;
    int& countdown = s.LastAlarm;

    int icon = 6;
    bool writeImage = true;
    switch (s.State) {
        case kNorm:
            if (tordal) {
                icon = own->State == kOn || own->State == kOff ? (bit ? 38 : 37) : 6;
            } else if (call) {
                // The image is written here from the output's state. The flag stops the general
                // write further down, even if the alarm bit turns this norm into an alarm in
                // between.
                writeImage = false;
                if (callOut->State == kOn) {
                    icon = 44;
                    host_.writeInputImage(p, b, i, kAlarm);
                    if (callOut->Last[0] != kOn) host_.clearImageResetFlag();
                } else if (callOut->State == kOff) {
                    icon = 43;
                    host_.writeInputImage(p, b, i, kNorm);
                }
            } else {
                icon = s.Controlled ? (bit ? 9 : 7) : (bit ? 14 : 12);
            }
            break;
        case kDkPassed:
            icon = s.Controlled ? (bit ? 9 : 7) : (bit ? 14 : 12);
            break;
        case kNoLink:
            icon = s.Controlled ? 8 : 13;
            s.Flag2 = false;
            break;
        case kDkFailed:
            icon = s.Controlled ? 10 : 32;
            break;
        case kBarrierFailed:
            // Returning to the last processed state hides the first failure, and the set-point is
            // derived from the position: a barrier whose output is on and whose position bit is
            // still 1 is told off again. Clearing Flag2 makes a second run-out count as a real
            // failure.
            if (tordal && s.Flag2) {
                // The console's command gets one more run.
                s.Flag2 = false;
                s.State = s.Last[0];
                if (own->State == kOn && s.Value)
                    own->Counter = kCmdOff;
                else if (own->State == kOff && !s.Value)
                    own->Counter = kCmdOn;
                bl.Mode = kUlmen2SetPoint;
                countdown = kUlmen2BarrierTicks;
                host_.commandProgress(0, true);
                icon = 6;
            } else {
                icon = s.Controlled ? 10 : 32;
            }
            break;
        case kAlarm:
            if (!s.Controlled) {
                icon = 14;
            } else if (tordal) {
                icon = 38;
            } else if (call) {
                icon = 44;
            } else {
                icon = 9;
                // Remembers that the alarm was taken over. Value returns to 0 at the end of this
                // method, once the input has been in the norm on two passes running.
                s.Value = 1;
            }
            break;
        case kActive:
            icon = s.Controlled ? 9 : 14;
            break;
        default:
            break;
    }

    if (i == kTamperInput && tamperInput) s.State = kActive;
    // The live bit outranks a decoded norm. For a barrier this happens on each pass while its
    // position bit is 1.
    if (i < kSensorInputs && s.State == kNorm && bit) s.State = kAlarm;
    setNodePicture(tree_, host_, s.NodeIndex, icon);
    // Keeps an open barrier from looking like a new change each time. The first pass goes from 1
    // to 20 and then to 21 below; on the next, 1 becomes 20 and here 21, which equals Last[0].
    if (tordal && s.State == kAlarm && s.Last[0] == kActive) s.State = kActive;
    if (!(call && s.State == kNorm) && writeImage)
        host_.writeInputImage(p, b, i, s.Controlled ? s.State : kNotControlledImage);

    if (s.State != s.Last[0]) {
        // Alarm and sound.
        if ((s.State == kNoLink || s.State == kDkFailed) && s.Controlled) {
            // A sound level of 1 is kept; otherwise a lost link or a failed test raises level 3.
            host_.raiseAlarm(host_.soundLevel() == 1 ? 1 : 3);
        } else if (s.State == kAlarm && tordal) {
            // Without a running command the barrier settles as active; with one, reaching this
            // position completes the command.
            if (countdown < 1) {
                s.State = kActive;
            } else {
                s.State = kDone;
                countdown = 0;
            }
        } else if (s.State == kAlarm && call && s.Controlled) {
            host_.clearImageResetFlag();
            if (callOut->State == kOff) host_.setSoundLevel(2);
        } else if (((s.State == kAlarm) || (s.State == kActive && !tordal)) && s.Controlled) {
            if (!s.Flag && !s.Flag5) host_.raiseAlarm(1);
        }

        if (s.Controlled) {
            const bool quiet = s.Flag || s.Flag5;
            if (tordal && s.State != kNoLink && s.State != kBarrierFailed) {
                // k describes the present position and e the one last taken over, so k != e means
                // the barrier moved. An event is also due when the previous state said nothing
                // certain about the position.
                int k = positionEvent(p, b, i, bit);
                const int e = positionEvent(p, b, i, s.Value);
                const int prev = s.Last[0];
                if (k != e || prev == 0 || prev == kNoLink || prev == kBarrierFailed) {
                    // The position did not change after a failed run, so the event is recorded
                    // without the by-key form: 112 becomes 110 and 113 becomes 111.
                    if (prev == kBarrierFailed && k == e) {
                        if (k == kEvClosedByKey) k = kEvClosed;
                        if (k == kEvOpenedByKey) k = kEvOpened;
                    }
                    host_.commandProgress(0, false);
                    recordInput(p, b, i, k, s.AlarmMsgOn);
                }
                if (countdown > 0) {
                    s.State = kDone;
                    countdown = 0;
                }
            } else if (call && s.State == kAlarm) {
                if (callOut->State == kOff) {
                    recordInput(p, b, i, kEvIncomingCall, s.AlarmMsgOn);
                } else {
                    // The output is not off here. Flag3 tells a call a client asked for from one
                    // that is ending, and the set-point follows: on for the first, off for the
                    // second.
                    if (s.Flag3) {
                        recordInput(p, b, i, kEvOutgoingCall, s.AlarmMsgOn);
                        callOut->Counter = kCmdOn;
                    } else {
                        recordInput(p, b, i, kEvCallEnded, s.AlarmMsgOn);
                        callOut->Counter = kCmdOff;
                    }
                    bl.Mode = kUlmen2SetPoint;
                    s.Flag3 = false;
                }
            } else if (s.State != kNorm) {
                // A passed periodic test is left out of the event log on purpose; a failed one is
                // still recorded.
                if (s.State == kDkPassed && s.Flag4) {
                } else if (!inAlarmClass(s.State)) {
                    recordInput(p, b, i, s.State, false);
                } else {
                    recordInput(p, b, i, s.State, s.AlarmMsgOn, quiet);
                }
            }
            if (!tordal && s.State == kNorm) {
                recordInput(p, b, i, kNorm, false);
                if (s.Last[0] == kNoLink) recordInput(p, b, i, kNorm, false);
            }
            // Marks the run-out as handled, which lets countdowns clear the failed state on the
            // next tick.
            if (tordal && s.State == kBarrierFailed && countdown == 1) countdown = 0;
            if (runsReactions(s.State)) runReactions(p, s.NodeIndex, now);
        } else {
            host_.writeInputImage(p, b, i, kNotControlledImage);
        }
        // Flags are used up by a state change and not by every pass, so the quiet period after a
        // test lasts until the input next changes state. They must be reset after the alarm and
        // event code above has read them.
        s.Flag4 = false;
        if (s.Controlled) s.Flag5 = false;
        s.Flag = s.State == kDkPassed || s.State == kDkFailed;
    }

    if (s.Value != bit) {
        // State and Last[0] are both in the norm, so the change block above was skipped and a
        // barrier's closing has to be recorded here.
        if (s.Value && !bit && s.Controlled && s.State == kNorm && s.Last[0] == kNorm && !tamperInput) {
            if (tordal) {
                if (countdown > 0) {
                    s.State = kDone;
                    countdown = 0;
                    host_.commandProgress(0, false);
                }
                recordInput(p, b, i, positionEvent(p, b, i, bit), s.AlarmMsgOn);
            }
            s.Value = bit;
        }
        if (tordal) s.Value = bit;
    }
    s.Last[0] = s.State;
}

// Only queues the switching: a target output gets its set-point here, and its block sends it when
// its turn in the poll list comes.
void Ulmen2Line::runReactions(int p, int node, double now) {
    kavox::poll::ReactionRun run;
    run.now = now;
    run.source = kavox::poll::ReactionSource::BlockLine;
    forEachChild(tree_, node, [&](const kavox::tables::SCfgObj& o) {
        if (o.Type == kavox::ObjectType::BlockOutput2) {
            if (o.Num2 < 1 || o.Num2 > kUlmenBlocks || o.Num3 < 1 || o.Num3 > 2 * kUlmenOutputs) return;
            TDarvoBl& target = d_.Bl[p][o.Num2 - 1];
            TDarvoIu& out = o.Num3 <= kUlmenOutputs ? target.Iu[o.Num3 - 1] : target.Iu2[o.Num3 - 1 - kUlmenOutputs];
            // Outputs that are already on or have no link are left alone, so a repeated alarm does
            // not extend a running switch-off delay.
            if (out.Last[0] != kOff) return;
            // Times are in days, hence the factor per second.
            if (out.AutoOff > 0) out.OffTime = now + kavox::tables::AutoOffSeconds(out.AutoOff) * kSecondDays;
            out.Counter = kCmdOn;
            target.Mode = kUlmen2SetPoint;
        } else if (o.Type == kavox::ObjectType::LomarMtvCamera || o.Type == kavox::ObjectType::LomarQueueCamera ||
                   o.Type == kavox::ObjectType::DisplayBoard) {
            host_.otherReaction(o, run);
        }
    });
}

// Acts only when the state changed since the last pass. For a call output it also updates the
// picture and image of the matching call input, so the two show the same thing.
void Ulmen2Line::processOutput(int p, int b, int k, bool second) {
    TDarvoBl& bl = d_.Bl[p][b];
    TDarvoIu& o = second ? bl.Iu2[k] : bl.Iu[k];
    if (o.State == o.Last[0]) return;
    int icon = o.State == kOn ? 23 : o.State == kOff ? 24 : o.State == kNoLink ? 8 : 6;
    const TDarvoSd& callIn = bl.Sd[k + kCallInputFirst];
    const bool call = !second && callIn.ConnectBlock && !callIn.Tordal;
    if (call && o.State == kOn) {
        icon = 44;
        setNodePicture(tree_, host_, callIn.NodeIndex, 44);
        host_.writeInputImage(p, b, k + kCallInputFirst, kActive);
        host_.clearImageResetFlag();
    } else if (call && o.State == kOff) {
        icon = 43;
        setNodePicture(tree_, host_, callIn.NodeIndex, 43);
        host_.writeInputImage(p, b, k + kCallInputFirst, kNorm);
    }
    const int num3 = second ? k + 1 + kUlmenOutputs : k + 1;
    std::string name;
    // The search does not stop at the first match, so each node showing this output gets the
    // picture; the name stays empty when there is none.
    for (std::size_t n = 0; n < tree_.nodes.size(); ++n) {
        const auto& obj = tree_.nodes[n].obj;
        if (obj.Type == kavox::ObjectType::BlockOutput2 && obj.Num1 == p + 1 && obj.Num2 == b + 1 && obj.Num3 == num3) {
            setNodePicture(tree_, host_, static_cast<int>(n), icon);
            name = obj.Name;
        }
    }
    const bool tordal = !second && bl.Sd[k].Tordal;
    // Barrier and call outputs write no event of their own, since their inputs already record the
    // movement or the call.
    if (!tordal && !call && (o.State == kOn || o.State == kOff || o.State == kNoLink)) {
        auto a = nodeEvent(tree_, -1, s_.opFn, s_.opN1, s_.opN2);
        a.code = o.State == kOn ? kEvOutputOn : o.State == kOff ? kEvOutputOff : kNoLink;
        // A popup is limited to a lost link on a first-group output and follows the message
        // setting of the input with the same number.
        a.popup = o.State == kNoLink && !second && bl.Sd[k].AlarmMsgOn;
        a.devType = kavox::ObjectType::BlockOutput2;
        a.num1 = p + 1;
        a.num2 = b + 1;
        a.num3 = num3;
        a.name = name;
        a.outType = 0;
        events_.AddEvent(a);
    }
    o.Last[0] = o.State;
}

}  // namespace kavox::blocks
