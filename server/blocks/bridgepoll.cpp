/*
 * Each tick of a channel reads the reply to its previous request, turns it into input and output
 * states, and sends the next request. PollBridgeChannel sets State; processInput and processOutput
 * compare it with the state they kept (Counter for an input, Last[1] for the output) and turn a
 * difference into pictures, events, alarms and reactions. Output commands and remote tests are
 * left in the TDarvoSys records, where a later tick picks them up. The four channels share the
 * device index, LinkState and UlmenRxTime, so a loss seen on one channel sends the next tick,
 * whatever its channel, into search().
 */
#include "server/blocks/bridgepoll.h"

#include "server/blocks/blocktree.h"
#include "server/blocks/inputstates.h"

#include "common/clock.h"
#include "common/objecttypes.h"

namespace kavox::blocks {

using kavox::tables::kUlmenBlocks;
using kavox::tables::TDarvoBl;
using kavox::tables::TDarvoIu;
using kavox::tables::TDarvoSd;

namespace {

constexpr uint8_t kRequestStart = 0xB5, kMark = 0xFE;
constexpr int kReplyBytes = 8;
// The last check reads offset 54 + 7 = 61, inside the 64-byte buffer and clear of byte 63, which
// holds the received count.
constexpr int kLastReplyStart = 54;  // a reply starts at offsets 0..54 of the input buffer
constexpr int kSilentReplies = 20;   // failed replies before a block's elements show no reply
constexpr int kInputs = 5;           // inputs 1..4 and the tamper input 5
constexpr int kTamperInput = 4;

// States of inputs and output 1.
constexpr int kNorm = 1, kDkPassed = 3, kNoReply = 10, kDkFailed = 11, kBridgeLost = 12, kNotDone = 13, kAlarm = 20,
              kActive = 21;
// States of output 1; on a change they also serve as the event codes.
constexpr int kOff = 100, kOn = 101;
constexpr int kCmdOff = 1, kCmdOn = 2, kCmdSent = 3;
// Event codes of a Tordal input: 110 for level 0, 111 for level 1.
constexpr int kEvClosed = 110, kEvOpened = 111;

}  // namespace

int SendBridgeRequest(kavox::startup::BridgeCalls& calls, int device, int channel, uint8_t address, uint8_t command) {
    // The sum leaves out the start byte and is cut to 8 bits: address 1 with command 149 gives 1 +
    // 254 + 149 = 404, sent as 148 (0x94).
    const uint8_t request[6] = {kRequestStart, address, kMark, command, 0x00,
                                static_cast<uint8_t>(address + kMark + command)};
    return calls.SendPacket(device, static_cast<unsigned char>(channel), 6, request);
}

// Slides over the buffer instead of expecting the frame at offset 0, so bytes in front of the
// reply do no harm.
int ReadBridgeReply(kavox::startup::BridgeCalls& calls, int device, uint8_t channel, uint8_t address, uint8_t command,
                    std::array<uint8_t, 2>& data, std::array<uint8_t, kBridgeBufferBytes>& buffer) {
    // Cleared first, so that bytes the library does not write cannot pass for an older frame.
    buffer.fill(0);
    if (const int r = calls.GetShortInputBuffer(device, channel, buffer.data())) return r;
    if (buffer[kBridgeBufferBytes - 1] < kReplyBytes) return kBridgeNoReply;
    int result = kBridgeNoReply;
    for (int i = 0; i <= kLastReplyStart; ++i) {
        if (!(buffer[i] == kRequestStart || buffer[i] == 0xFF) || buffer[i + 1] != kMark || buffer[i + 2] != address ||
            buffer[i + 3] != command)
            continue;
        unsigned s = 0;
        // The start byte stays out of the sum, which is why B5 and FF can both open a frame. Bytes
        // FE 01 9E 00 40 00 add up to 477, so the sum byte must be 221 (0xDD).
        for (int k = 1; k <= 6; ++k)
            s += buffer[i + k];
        if (static_cast<uint8_t>(s) == buffer[i + 7]) {
            data = {buffer[i + 5], buffer[i + 6]};
            return 0;
        }
        // The scan goes on after a bad sum: an intact frame further on still wins, and 103 is
        // returned when none follows.
        result = kBridgeBadSum;
    }
    return result;
}

// The records, library calls, tree, events and host are held by reference and must outlive this
// object; the settings are its own copy.
BridgeLine::BridgeLine(kavox::tables::TDarvoSys& darvo, kavox::startup::BridgeCalls& calls, int device,
                       kavox::config::ObjectTreeModel& tree, kavox::poll::PollEvents& events, BridgeHost& host,
                       BridgeSettings settings)
    : BridgeDevice(device), d_(darvo), calls_(calls), tree_(tree), events_(events), host_(host),
      s_(std::move(settings)) {}

// ---- poll tick ----

void BridgeLine::linkUp() {
    // Called for every exchange that got through to the bridge, so the status text is written just
    // when the link state changes.
    if (d_.LinkState == 1) return;
    d_.LinkState = 1;
    host_.bridgeStatus(kavox::startup::BridgeStatusText(s_.serNum, s_.speed, s_.timeoutMs));
}

// Finds the bridge again by its serial number, since its device index may have changed. It blocks
// for 100 ms before each index tried. When none matches, BridgeDevice stays -1 and LinkState stays
// lost, so the next tick searches again.
void BridgeLine::search() {
    BridgeDevice = -1;
    for (int k = 0; k < kavox::startup::kBridgeDevices; ++k) {
        GetClock().sleepMs(kBridgeSearchPauseMs);
        unsigned char id[128] = {};
        if (calls_.GetDeviceID(k, id) == 0 && kavox::startup::BridgeIdentity(id) == s_.serNum) {
            BridgeDevice = k;
            break;
        }
    }
    if (BridgeDevice >= 0) linkUp();
}

void BridgeLine::BridgeTimerTimer(int c) {
    if (c < 0 || c >= kBridgeChannels) return;
    if (d_.LinkState == kBridgeLinkLost) {
        search();
        return;
    }
    auto& list = d_.BlockList[c];
    int& pos = BridgePollPos[c];
    int& step = BridgeStep[c];
    int cmd = kBridgePoll;
    // Step 1 follows the broadcast of step 0, for which no reply is read. Step 0 itself still
    // reads the reply to the request sent at step 5.
    if (step != 1) {
        if (pos < 0) {
            // The first tick of a channel: nothing has been asked yet, so there is no reply to
            // read.
            pos = 0;
        } else if (list[pos] >= 0) {
            std::array<uint8_t, 2> data{};
            std::array<uint8_t, kBridgeBufferBytes> buffer{};
            const int b = list[pos];
            const int r = ReadBridgeReply(calls_, BridgeDevice, static_cast<uint8_t>(c + 1), static_cast<uint8_t>(b + 1),
                                          kBridgeReply, data, buffer);
            // The position moves on when the result is 149. After 148 it stays, so that the
            // acknowledgement goes to the block that reported. With the list {2, 5, -1, ...} the
            // positions run 0, 1, 0 and the addresses 3, 6, 3.
            cmd = PollBridgeChannel(c, b, r, data);
            // The position goes on through the whole list, across cycles: every listed block is
            // polled in turn (five per cycle).
            if (cmd == kBridgePoll) pos = pos + 1 < kUlmenBlocks && list[pos + 1] >= 0 ? pos + 1 : 0;
        }
    }
    if (step == 1) cmd = kBridgePoll;
    const double now = GetClock().now();
    auto pause = [&](int times) { GetClock().sleepMs(static_cast<unsigned>(times * s_.timeoutMs)); };
    if (step == 0) {
        SendBridgeRequest(calls_, BridgeDevice, c + 1, kBridgeAll, kBridgeCycleStart);
        pause(1);
    } else if (list[pos] >= 0) {
        auto& ch = d_.Kanal[c];
        // The remote test advances here by broadcasts, each followed by a pause before the block's
        // own request goes out in the same tick. Phase 4 is ended by dkResults, not here. With an
        // empty block list this branch is not reached and the phase stands still.
        if (ch.DkPhase == 1) {
            for (auto& bl : ch.Bl)
                for (auto& s : bl.Sd)
                    s.DkDone = false;
            SendBridgeRequest(calls_, BridgeDevice, c + 1, kBridgeAll, kBridgeDkStart);
            pause(1);
            ch.DkPhase = 3;
            // Both waits of the test count from this moment: the stop after DkWaitShort, the
            // results after DkWaitLong + DkWaitShort.
            UlmenRxTime = now;
        } else if (ch.DkPhase == 3 && now - UlmenRxTime >= d_.DkWaitShort) {
            SendBridgeRequest(calls_, BridgeDevice, c + 1, kBridgeAll, kBridgeDkStop);
            pause(1);
            ch.DkPhase = 4;
        } else if (ch.DkPhase == 5) {
            SendBridgeRequest(calls_, BridgeDevice, c + 1, kBridgeAll, kBridgeDkEnd);
            pause(1);
            // Phase 0 gives the alarm bits their normal meaning again and lets ChannelDkRun go on
            // to the next channel.
            ch.DkPhase = 0;
        }
        const int b = list[pos];
        TDarvoIu& out = ch.Bl[b].Iu[0];
        // A waiting output command takes the place of the poll or acknowledgement. The position
        // does not change after this, so the next tick reads this block's reply and processOutput
        // can judge the command by it.
        if (out.Counter == kCmdOff || out.Counter == kCmdOn) {
            pause(2);
            cmd = out.Counter == kCmdOff ? kBridgeOutputOff : kBridgeOutputOn;
            out.Counter = kCmdSent;
        }
        // A failed request shows up as a failed reply.
        SendBridgeRequest(calls_, BridgeDevice, c + 1, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(cmd));
    }
    // Six steps make a cycle: 0 broadcasts its start, 1 to 5 each send one block request.
    step = step == 5 ? 0 : step + 1;
}

// ---- reply decoding and state processing ----

// Every output node of block b (type 4, Num3 1) gets the picture; name gets the last one's name.
void BridgeLine::setOutputPictures(int c, int b, int picture, std::string* name) {
    // Walks the whole tree because one output may stand under several nodes, for instance as a
    // reaction of different inputs.
    for (std::size_t n = 0; n < tree_.nodes.size(); ++n) {
        const auto& o = tree_.nodes[n].obj;
        if (o.Type != kavox::ObjectType::BlockOutput || o.Num1 != c + 1 || o.Num2 != b + 1 || o.Num3 != 1) continue;
        setNodePicture(tree_, host_, static_cast<int>(n), picture);
        if (name) *name = o.Name;
    }
}

void BridgeLine::record(int type, int c, int b, int num3, int node, int code) {
    auto a = nodeEvent(tree_, node, s_.opFn, s_.opN1, s_.opN2);
    // Clears the output type that nodeEvent took from the node; the 0-based channel and block
    // become 1-based below.
    a.outType = 0;
    a.code = code;
    a.devType = type;
    a.num1 = c + 1;
    a.num2 = b + 1;
    a.num3 = num3;
    events_.AddEvent(a);
}

void BridgeLine::bridgeLost(int c) {
    // LinkState is set at once, so one loss is announced a single time; later ticks go to search()
    // instead.
    if (d_.LinkState == kBridgeLinkLost) return;
    d_.LinkState = kBridgeLinkLost;
    host_.bridgeStatus("Нет связи с устройством: " + s_.serNum);
    for (int b = 0; b < kUlmenBlocks; ++b) {
        TDarvoBl& bl = d_.Kanal[c].Bl[b];
        if (!bl.Present) continue;
        for (int i = 0; i < kInputs; ++i) {
            TDarvoSd& s = bl.Sd[i];
            if (!s.Present) continue;
            s.State = kBridgeLost;
            if (s.Counter == kBridgeLost) continue;
            setNodePicture(tree_, host_, s.NodeIndex, s.Controlled ? 8 : 13);
            // -1 equals neither level, so the first good reply after the loss takes the level anew
            // and records it.
            if (s.Tordal) s.Value = -1;
            if (s.Controlled) {
                record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, kBridgeLost);
                host_.raiseAlarm(1);
                host_.writeInputImage(c, b, i, kNoReply);
            }
            // Counter is set along with State, so processInput, which runs next for the polled
            // block, sees no change and does not report the loss twice.
            s.Counter = kBridgeLost;
        }
        TDarvoIu& out = bl.Iu[0];
        if (!out.Present) continue;
        out.State = kBridgeLost;
        if (out.Last[1] != kBridgeLost) {
            setOutputPictures(c, b, 8, nullptr);
            out.Last[1] = kBridgeLost;
        }
    }
}

// Closes a remote test for the whole channel, whichever block was just polled. Inputs 1 to 4
// marked DK that have not answered get state 11; the tamper input takes no part.
void BridgeLine::dkResults(int c, double now) {
    auto& ch = d_.Kanal[c];
    if (ch.DkPhase != 4 || now - UlmenRxTime < d_.DkWaitLong + d_.DkWaitShort) return;
    ch.DkPhase = 5;
    for (int b = 0; b < kUlmenBlocks; ++b) {
        TDarvoBl& bl = ch.Bl[b];
        if (!bl.Present) continue;
        for (int i = 0; i < 4; ++i) {
            TDarvoSd& s = bl.Sd[i];
            if (s.Present && s.DK && !s.DkDone) {
                // Setting both fields hides the change from processInput, so the failure is
                // recorded here once. The first good reply after the test replaces the state.
                s.State = s.Counter = kDkFailed;
                record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, kDkFailed);
            }
            s.DkDone = false;
        }
    }
}

int BridgeLine::PollBridgeChannel(int c, int b, int result, const std::array<uint8_t, 2>& data) {
    if (c < 0 || c >= kBridgeChannels || b < 0 || b >= kUlmenBlocks) return kBridgePoll;
    auto& ch = d_.Kanal[c];
    TDarvoBl& bl = ch.Bl[b];
    TDarvoIu& out = bl.Iu[0];
    int cmd = kBridgePoll;
    if (result == 0) {
        linkUp();
        bl.NoAnswer = 0;
        // Decoded before the inputs, because a Tordal input's alarm bit is judged by the output
        // state.
        out.State = (data[0] & 0x40) ? kOn : kOff;
        if (bl.Sd[kTamperInput].Present) {
            if (data[1] & 0x80) {
                bl.Sd[kTamperInput].State = kActive;
                cmd = kBridgeAck;
            } else {
                bl.Sd[kTamperInput].State = kNorm;
            }
        }
        for (int i = 0; i < 4; ++i) {
            TDarvoSd& s = bl.Sd[i];
            if (!s.Present) continue;
            const bool alarm = (data[1] >> i) & 1;
            // Outside a test an alarm bit is an alarm; during one it means that the input
            // answered. For a Tordal input the bit is normal while the output is on and gives
            // state 21 while it is off.
            if (ch.DkPhase == 0) {
                if (alarm) {
                    s.State = s.Tordal ? (out.State == kOn ? kNorm : kActive) : kAlarm;
                    cmd = kBridgeAck;
                } else {
                    s.State = kNorm;
                }
            } else if (alarm) {
                // Answered the remote test: shown at once.
                s.DkDone = true;
                s.State = kDkPassed;
                if (s.Counter != kDkPassed) record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, kDkPassed);
                s.Counter = kDkPassed;
            }
        }
    } else if (result >= 1 && result <= 4) {
        // Codes 1 to 4 mean that the bridge itself failed. Code 5, 102 and 103 count against the
        // block alone.
        bridgeLost(c);
    } else {
        linkUp();
        // The count is tested before it is raised: failures 1 to 20 leave the states as they were,
        // and the 21st in a row sets 10. One good reply starts the count again.
        if (bl.NoAnswer >= kSilentReplies) {
            for (int i = 0; i < kInputs; ++i)
                if (bl.Sd[i].Present) bl.Sd[i].State = kNoReply;
            if (out.Present) out.State = kNoReply;
        } else {
            ++bl.NoAnswer;
        }
    }
    dkResults(c, GetClock().now());
    // Inputs go before the output: a Tordal input compares out.Last[1] with out.State, and
    // processOutput makes them equal.
    for (int i = 0; i < kInputs; ++i)
        if (bl.Sd[i].Present) processInput(c, b, i, data);
    if (out.Present) processOutput(c, b);
    showGauge(c, b);
    showDiag(c, b, data);
    return cmd;
}

void BridgeLine::processInput(int c, int b, int i, const std::array<uint8_t, 2>& data) {
    auto& ch = d_.Kanal[c];
    TDarvoBl& bl = ch.Bl[b];
    TDarvoSd& s = bl.Sd[i];
    TDarvoIu& out = bl.Iu[0];
    // Levels are bits 0 to 3 of the first data byte for inputs 1 to 4 and bit 5 for the tamper:
    // 0x42 means output on and input 2 at level 1.
    const int level = i < 4 ? (data[0] >> i) & 1 : (data[0] >> 5) & 1;
    const bool dkIdle = ch.DkPhase == 0;
    const bool outOn = out.State == kOn;

    // Input 1 watches an output command.
    if (i == 0 && s.LastAlarm != -1) {
        if (s.LastAlarm < s_.gaugeMax) {
            ++s.LastAlarm;
        } else if (out.Flag) {
            out.Counter = out.State == kOn ? kCmdOff : kCmdOn;
            out.Flag = false;
            s.LastAlarm = 0;
        } else {
            record(kavox::ObjectType::BlockInput, c, b, 1, s.NodeIndex, kNotDone);
            s.LastAlarm = -1;
        }
    }

    if (s.State != s.Counter) {
        int icon = 6;
        switch (s.State) {
            case kNorm:
            case kDkPassed:
                icon = s.Controlled ? (level && dkIdle ? 9 : 7) : (level && dkIdle ? 14 : 12);
                break;
            case kNoReply:
            case kBridgeLost:
                icon = s.Controlled ? 8 : 13;
                if (s.Tordal) s.Value = -1;
                break;
            case kDkFailed:
                icon = s.Controlled ? 7 : 12;
                break;
            case kAlarm:
                icon = s.Controlled ? (dkIdle ? 9 : 7) : (dkIdle ? 14 : 12);
                break;
            case kActive:
                icon = s.Controlled ? (level ? 9 : 7) : (level ? 14 : 12);
                break;
            default:
                break;
        }
        setNodePicture(tree_, host_, s.NodeIndex, icon);
        // Uncontrolled inputs change their picture but give no event, alarm or reaction here.
        if (s.Controlled && s.State != kNorm && s.State != kDkPassed) {
            if (s.State != kDkFailed) record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, s.State);
            if (inAlarmClass(s.State) && s.State != kDkFailed) {
                host_.raiseAlarm(1);
                host_.writeInputImage(c, b, i, s.State == kBridgeLost ? kNoReply : s.State);
            }
            if (runsReactions(s.State)) runReactions(s.NodeIndex);
        }
        // Back from no reply: the state the block shows is recorded once more.
        if (s.Counter == kNoReply && s.State != kNoReply && ((s.State == kNorm && !level) || (s.State != kNorm && level)))
            record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, s.State);
        s.Counter = s.State;
    }

    // A level counts just in the normal state, outside a test and after a good reply. A failed
    // read leaves the data bytes zero, which would otherwise pass for level 0.
    if (s.State != kNorm || !dkIdle || bl.NoAnswer != 0) return;
    if (level == s.Value) {
        if (s.Tordal && out.Last[1] != out.State) {
            // A Tordal picture combines level and output, so it is redrawn when the output alone
            // has changed.
            setNodePicture(tree_, host_, s.NodeIndex, level ? (outOn ? 36 : 38) : (outOn ? 39 : 37));
            out.Last[1] = out.State;
        }
        return;
    }
    if (!s.Controlled) {
        setNodePicture(tree_, host_, s.NodeIndex, level ? 14 : 12);
    } else if (!s.Tordal) {
        setNodePicture(tree_, host_, s.NodeIndex, level ? 9 : 7);
        // Only the return to level 0 is recorded here; the rise to 1 changes just the picture.
        if (!level) record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, kNorm);
    } else {
        int code = 0;
        if (level && outOn) {
            code = kEvOpened;
            setNodePicture(tree_, host_, s.NodeIndex, 36);
        } else if (!level && outOn) {
            code = kEvClosed;
            setNodePicture(tree_, host_, s.NodeIndex, 39);
        } else if (!level) {
            code = kEvClosed;
            setNodePicture(tree_, host_, s.NodeIndex, 37);
        } else {
            setNodePicture(tree_, host_, s.NodeIndex, 38);
            // With the output off, level 1 gives an event only when the old level was unknown:
            // from 0 to 1 just picture 38 is set, from -1 to 1 event 111 is recorded too.
            if (s.Value == -1) code = kEvOpened;
        }
        if (code) record(kavox::ObjectType::BlockInput, c, b, i + 1, s.NodeIndex, code);
        // A level change at a controlled Tordal input ends the running command count, which input
        // 1 keeps for the whole block.
        bl.Sd[0].LastAlarm = -1;
        out.Last[1] = out.State;
    }
    s.Value = level;
}

// Only queues commands for child outputs; each goes out when the target block's own channel next
// sends it a request.
void BridgeLine::runReactions(int node) {
    kavox::poll::ReactionRun run;
    run.now = GetClock().now();
    run.source = kavox::poll::ReactionSource::BlockLine;
    forEachChild(tree_, node, [&](const kavox::tables::SCfgObj& o) {
        if (o.Type == kavox::ObjectType::BlockOutput) {
            // The numbers come from the configuration and index the tables below, so they are
            // checked first. The return skips this child, not the rest.
            if (o.Num1 < 1 || o.Num1 > kBridgeChannels || o.Num2 < 1 || o.Num2 > kUlmenBlocks || o.Num3 != 1) return;
            TDarvoIu& target = d_.Kanal[o.Num1 - 1].Bl[o.Num2 - 1].Iu[0];
            // An output that is on, in trouble or already has a command waiting is left alone.
            if (target.State == kOff && target.Counter == 0) target.Counter = kCmdOn;
        } else if (o.Type == kavox::ObjectType::LomarMtvCamera) {
            host_.otherReaction(o, run);
        }
    });
}

void BridgeLine::processOutput(int c, int b) {
    TDarvoIu& out = d_.Kanal[c].Bl[b].Iu[0];
    if (out.Last[1] != out.State) {
        const int picture = out.State == kNoReply || out.State == kBridgeLost ? 8
                            : out.State == kOff                               ? 24
                            : out.State == kOn                                ? 23
                                                                              : 6;
        std::string name;
        setOutputPictures(c, b, picture, &name);
        if (out.State == kOn || out.State == kOff) {
            // Node -1 fills in the operator alone; the name comes from the last matching output
            // node and is empty when there is none.
            auto a = nodeEvent(tree_, -1, s_.opFn, s_.opN1, s_.opN2);
            a.code = out.State;
            a.devType = kavox::ObjectType::BlockOutput;
            a.num1 = c + 1;
            a.num2 = b + 1;
            a.num3 = 1;
            a.name = name;
            events_.AddEvent(a);
        }
        out.Last[1] = out.State;
    } else if (out.Counter == kCmdSent) {
        // The command was sent and the output did not change.
        for (std::size_t n = 0; n < tree_.nodes.size(); ++n) {
            const auto& o = tree_.nodes[n].obj;
            if (o.Type == kavox::ObjectType::BlockOutput && o.Num1 == c + 1 && o.Num2 == b + 1 && o.Num3 == 1) {
                record(kavox::ObjectType::BlockOutput, c, b, 1, static_cast<int>(n), kNotDone);
                break;
            }
        }
    }
    // The verdict falls on the first exchange after sending, and clearing the mark frees the
    // output for the next command.
    if (out.Counter == kCmdSent) out.Counter = 0;
}

void BridgeLine::showGauge(int c, int b) {
    // The selected node's type is not compared, so input 1 and output 1 of the block both show the
    // count.
    if (!selectedIs(tree_, c + 1, b + 1, 1)) return;
    const int countdown = d_.Kanal[c].Bl[b].Sd[0].LastAlarm;
    if (countdown < 0)
        host_.commandProgress(0, false);
    else
        host_.commandProgress(countdown, true);
}

void BridgeLine::showDiag(int c, int b, const std::array<uint8_t, 2>& data) {
    if (!host_.diagVisible() || !selectedIs(tree_, c + 1, b + 1, 0)) return;
    const TDarvoBl& bl = d_.Kanal[c].Bl[b];
    const std::string noLink = "Нет связи!";
    auto yesNo = [](bool v) { return std::string(v ? "Да [1]" : "Нет [0]"); };
    BridgeDiagCells cells;
    for (int i = 0; i < kInputs; ++i) {
        const bool alarm = i < 4 ? (data[1] >> i) & 1 : (data[1] >> 7) & 1;
        const bool level = i < 4 ? (data[0] >> i) & 1 : (data[0] >> 5) & 1;
        const bool lost = bl.Sd[i].State == kNoReply;
        cells[i] = {lost ? noLink : yesNo(alarm), lost ? noLink : yesNo(level)};
    }
    // selectedIs has already proved the selection valid. Rows 6 and 7 have no state of their own
    // and follow the input with the selected node's Num3.
    const int num3 = tree_.nodes[static_cast<std::size_t>(tree_.selected)].obj.Num3;
    const bool lost = num3 >= 1 && num3 <= kInputs && bl.Sd[num3 - 1].State == kNoReply;
    auto have = [](bool v) { return std::string(v ? "Есть [1]" : "Нет [0]"); };
    cells[5] = {lost ? noLink : have(data[1] & 0x40), lost ? noLink : have(data[0] & 0x10)};
    cells[6] = {lost ? noLink : std::string(data[0] & 0x40 ? "Вкл [1]" : "Выкл [0]"), ""};
    host_.ShowBridgeDiag(cells);
}

}  // namespace kavox::blocks
