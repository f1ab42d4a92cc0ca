/*
 * Turns the replies of the relay modules into accepted relay states, and those states into tree
 * pictures and journal events. Adam4068TimerTimer drives the cycle: readAnswer stores the reply of
 * the module at AdamPollIndex, the index moves on, the next request goes out and
 * UpdateAdamRelayStates publishes the result. The index is what ties a reply to its module, so it
 * must not be changed between two ticks. Readings pass through Polled, PrevPolled, State and
 * EventState, while wishes travel the other way through Command.
 */
#include "server/aux/adampoll.h"

#include "common/clock.h"
#include "common/eventcodes.h"
#include "common/myapi.h"
#include "common/objecttypes.h"

#include <array>

namespace kavox::aux {

namespace {

using kavox::EventCode;
constexpr int kModules = kavox::tables::kAdamModules;
constexpr int kRelays = kavox::tables::kAdamRelays;
constexpr int kKindWrite = 3;  // "#AA00DD"
constexpr int kKindSync = 5;   // "#**"
constexpr int kKindRead = 6;   // "$AA6"
constexpr char kCr = 0x0D;

// A hex digit's value; any other character counts 0.
int hexOr0(char c) {
    const int v = kavox::HexValue(static_cast<unsigned char>(c));
    return v < 0 ? 0 : v;
}

int relayPicture(int state) {
    switch (state) {
        case EventCode::NoLink:
            return relaypicture::kNoLink;
        case EventCode::Off:
            return relaypicture::kOff;
        case EventCode::On:
            return relaypicture::kOn;
        default:
            return relaypicture::kOther;
    }
}

}  // namespace

void AdamPoll::readAnswer(int module) {
    auto& sys = env_.sys;
    auto& m = sys.Module[static_cast<std::size_t>(module - 1)];
    int& missed = sys.MissCount[static_cast<std::size_t>(module - 1)];
    std::array<char, kavox::serial::kAdamReplyOutBytes> out{};
    if (env_.port.ReadAdamReply(out) == 1) {
        missed = 0;
        // A reply without this frame still ends the run of silent polls, but the relay states stay
        // as they were.
        if (out[0] != '!' || out[7] != kCr) return;
        // With the digits '2' and '1' v is 33, so bits 0 and 5 are set and relays 0 and 5 are on.
        const int v = 16 * hexOr0(out[1]) + hexOr0(out[2]);
        const double now = kavox::GetClock().now();
        for (int i = 0; i < kRelays; ++i) {
            const auto r = static_cast<std::size_t>(i);
            if (!m.RelayPresent[r]) continue;
            if (v & (1 << i)) {
                m.Polled[r] = EventCode::On;
                // The wish is set again at each reading that still finds the relay on after
                // OffTime, so an off command that had no effect is repeated.
                if (m.AutoOff[r] > 0 && now > m.OffTime[r]) m.Command[r] = EventCode::Off;
            } else {
                m.Polled[r] = EventCode::Off;
            }
            // A new state is taken when two answers in a row agree.
            if (m.Polled[r] == m.PrevPolled[r])
                m.State[r] = m.Polled[r];
            else
                m.PrevPolled[r] = m.Polled[r];
        }
        return;
    }
    // No answer (nothing read, or no "!" ... CR among the bytes).
    if (missed > kAdamSilentPollsLimit) {
        // The count stops at 6, one above the limit. PrevPolled is kept, so a first answer that
        // matches it restores State at once.
        for (int i = 0; i < kRelays; ++i)
            if (m.RelayPresent[static_cast<std::size_t>(i)]) m.State[static_cast<std::size_t>(i)] = EventCode::NoLink;
    } else {
        ++missed;
    }
}

void AdamPoll::Adam4068TimerTimer() {
    if (env_.portNum == 0 || env_.objCount < 1) return;
    auto& sys = env_.sys;
    if (AdamPollIndex < 0 || AdamPollIndex >= kModules) AdamPollIndex = 0;
    const int a = sys.ModuleList[static_cast<std::size_t>(AdamPollIndex)];
    if (a < 1 || a > kModules) return;  // no module listed
    readAnswer(a);

    // Next module; after the last one of the list, the synchronised sampling and the first again.
    // A full list (255 modules) wraps the same way after its last entry.
    const int next = AdamPollIndex + 1;
    if (next < kModules && sys.ModuleList[static_cast<std::size_t>(next)] != 0) {
        AdamPollIndex = next;
    } else {
        static constexpr std::array<int, 8> kNone{};
        env_.port.SendAdamRequest(0, kKindSync, kNone);
        AdamPollIndex = 0;
    }

    const int b = sys.ModuleList[static_cast<std::size_t>(AdamPollIndex)];
    auto& m = sys.Module[static_cast<std::size_t>(b - 1)];
    std::array<int, 8> values{};
    bool wish = false;
    for (int i = 0; i < kRelays; ++i) {
        const auto r = static_cast<std::size_t>(i);
        if (m.Command[r] == EventCode::On || m.Command[r] == EventCode::Off) {
            values[r] = m.Command[r];
            wish = true;
        } else {
            // A write sets the eight relays together, so those without a wish go out with their
            // accepted state; otherwise switching one relay could change the others.
            values[r] = m.State[r];
        }
        m.Command[r] = 0;
    }
    env_.port.SendAdamRequest(b, wish ? kKindWrite : kKindRead, values);
    UpdateAdamRelayStates();
}

void AdamPoll::UpdateAdamRelayStates() {
    auto& nodes = env_.tree.nodes;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const auto& o = nodes[n].obj;
        if (o.Type != kavox::ObjectType::AdamRelay) continue;
        // Num1 counts modules from 1 and Num2 relays from 0; nodes outside the tables are skipped
        // before the numbers serve as indices.
        if (o.Num1 < 1 || o.Num1 > kModules || o.Num2 < 0 || o.Num2 >= kRelays) continue;
        auto& m = env_.sys.Module[static_cast<std::size_t>(o.Num1 - 1)];
        const auto r = static_cast<std::size_t>(o.Num2);
        const int picture = relayPicture(m.State[r]);
        if (nodes[n].picture != picture) {
            nodes[n].picture = picture;
            env_.console.showPicture(static_cast<int>(n), picture);
        }
        // With -1 no state has been stored yet, so the first one is stored without an event.
        // EventState belongs to the relay, not to the tree node: of two nodes naming one relay,
        // the first logs the change.
        if (m.State[r] != m.EventState[r] && m.EventState[r] != -1) {
            kavox::journal::EventArgs a;
            a.code = m.State[r];
            a.devType = o.Type;
            a.num1 = o.Num1;
            a.num2 = o.Num2;
            a.num3 = o.Num3;
            a.name = o.Name;
            a.opFn = env_.operatorFn;
            a.opN1 = env_.operatorN1;
            a.opN2 = env_.operatorN2;
            env_.events.AddEvent(a);
        }
        m.EventState[r] = m.State[r];
    }
}

}  // namespace kavox::aux
