// The alarm reactions over the child objects of an element's tree node, one action per child
// type. Their effects are consumed elsewhere: the Pemo-IP output command by the line poll, the
// monitor queues and Lomar-M-TV cameras by the video link, the tour lists by the matrix tour, the
// Voskel points and relay wishes by their timers. Every number a child carries is checked against
// the tables: a child outside them does nothing.
#include "common/clock.h"
#include "common/objecttypes.h"
#include "common/processlauncher.h"
#include "server/poll/linepoll.h"
#include "server/tables/locate.h"
#include "server/udp/udpframes.h"

#include <mutex>

namespace kavox::poll {

namespace {

using kavox::tables::SCfgObj;
using kavox::tables::Table;

constexpr double kSecondsPerDay = 86400.0;
constexpr int kLomarQueueSlots = 4;       // cameras per monitor queue (type 51)
constexpr int kLomarQueue2Slots = 3;      // cameras of the queue of type 52
constexpr int kLomarQueues = 2;
constexpr int kReactionCommandPasses = 3;  // passes a Pemo-IP block keeps the output command

// Puts camera into the slots first..first+count-1 of q: the first empty one (-1), or, when all
// are taken, the last after moving the others up by one (the first drops out).
void pushQueue(kavox::journal::MonitorQueue& q, int first, int count, int camera) {
    for (int i = first; i < first + count; ++i) {
        if (q[static_cast<std::size_t>(i)] == -1) {
            q[static_cast<std::size_t>(i)] = camera;
            return;
        }
    }
    for (int i = first; i < first + count - 1; ++i)
        q[static_cast<std::size_t>(i)] = q[static_cast<std::size_t>(i + 1)];
    q[static_cast<std::size_t>(first + count - 1)] = camera;
}

}  // namespace

void LinePoll::RunAlarmReactions(int node) {
    auto& nodes = env_.tree.nodes;
    if (node < 0 || node >= static_cast<int>(nodes.size())) return;
    auto& t = env_.tables;
    const double now = kavox::GetClock().now();
    std::array<int, kavox::tables::kLomarMonitors> tourCount{};  // type-5 children taken per monitor
    // The subtree of a node follows it at once (depth-first order); the first node whose parent
    // lies before the node is outside it.
    for (std::size_t i = static_cast<std::size_t>(node) + 1; i < nodes.size(); ++i) {
        if (nodes[i].parent < node) break;
        if (nodes[i].parent != node) continue;
        const SCfgObj& o = nodes[i].obj;
        switch (o.Type) {
        case ObjectType::PemoOutput: {
            const auto at = kavox::tables::Locate(o.Type, o.Num1, o.Num2, o.Num3);
            Dev* block = kavox::tables::KavoDevice(t, at);
            if (!block) break;
            const auto e = static_cast<std::size_t>(at.index);
            if (block->PrevState[e] == EventCode::Off) {
                block->SwitchRequest[e] = EventCode::On;
                // An output switched on by an alarm keeps its switch-off delay.
                if (block->AutoOff[e] > 0)
                    block->StateTime[e] = now + kavox::tables::AutoOffSeconds(block->AutoOff[e]) / kSecondsPerDay;
            }
            block->Command = command::kPultEnd;
            block->CommandRepeat = kReactionCommandPasses;
            break;
        }
        case ObjectType::LomarQueueCamera:
            if (env_.lomarQueue && o.Num1 >= 1 && o.Num1 <= kLomarQueues)
                pushQueue(*env_.lomarQueue, (o.Num1 - 1) * kLomarQueueSlots, kLomarQueueSlots, o.Num2);
            break;
        case ObjectType::LomarQueueCamera2:
            if (env_.lomarQueue) pushQueue(*env_.lomarQueue, 0, kLomarQueue2Slots, o.Num1);
            break;
        case ObjectType::LomarCamera: {
            const auto at = kavox::tables::Locate(o.Type, o.Num1, o.Num2, o.Num3);
            if (!at) break;
            auto& m = t.LomarSys->Monitor[static_cast<std::size_t>(at.line)];
            if (!m.Camera[static_cast<std::size_t>(at.index)]) break;
            int& k = tourCount[static_cast<std::size_t>(at.line)];
            if (k >= kavox::tables::kLomarCameras) break;
            m.TourPos = 0;
            m.TourWait = 0;
            m.Tour[static_cast<std::size_t>(k++)] = o.Num2;
            m.TourActive = true;
            break;
        }
        case ObjectType::VoskelCamera:
            t.VoskelSys->SetOutput(o.Num1, true);
            break;
        default:
            sharedReaction(o, now);
            break;
        }
    }
}

void LinePoll::RunUdpAlarmReactions(int node) {
    auto& nodes = env_.tree.nodes;
    if (node < 0 || node >= static_cast<int>(nodes.size())) return;
    const double now = kavox::GetClock().now();
    for (std::size_t i = static_cast<std::size_t>(node) + 1; i < nodes.size(); ++i) {
        if (nodes[i].parent < node) break;
        if (nodes[i].parent != node) continue;
        const SCfgObj& o = nodes[i].obj;
        if (o.Type != ObjectType::PemoOutput) {
            sharedReaction(o, now);
            continue;
        }
        // An output of a Pemo-IP block on UDP line Num3 - 1 is switched on through that line.
        const int line = o.Num3 - 1, output = o.Num2 - 1;
        if (line < 0 || line >= kavox::tables::kUdpLines || output < 0 || output >= kavox::udp::kPemoOutputs) continue;
        auto& rec = env_.tables.Kavo2Sys->Line[static_cast<std::size_t>(line)];
        std::lock_guard<std::mutex> lock(rec.Lock);
        auto& block = rec.Dev[kavox::udp::kPemoDevice];
        if (!block.Present || static_cast<std::size_t>(output) >= block.Outputs.size()) continue;
        auto& out = block.Outputs[static_cast<std::size_t>(output)];
        if (kavox::udp::Cur(out, kavox::udp::kOutState) == 1) continue;
        out.Wanted = 2;
        block.Command = 4;  // switch the outputs
        block.CommandRepeat = 0;
    }
}

void LinePoll::sharedReaction(const SCfgObj& o, double now) {
    auto& t = env_.tables;
    switch (o.Type) {
    case ObjectType::DevLineCamera:
        startViewer(o);
        break;
    case ObjectType::LomarMtvCamera:
        if (env_.addMtvCamera) env_.addMtvCamera(o.Num1, o.Num2, o.Num3, o.IconPath[0]);
        break;
    case ObjectType::AdamRelay: {
        if (env_.settings.AdamPortNum == 0) break;
        const auto at = kavox::tables::Locate(o.Type, o.Num1, o.Num2, o.Num3);
        if (at.table != Table::AdamRelay) break;
        auto& m = t.Adam4068Sys->Module[static_cast<std::size_t>(at.line)];
        const auto r = static_cast<std::size_t>(at.index);
        if (m.State[r] == EventCode::On) break;
        m.Command[r] = EventCode::On;
        if (m.AutoOff[r] > 0) m.OffTime[r] = now + kavox::tables::AutoOffSeconds(m.AutoOff[r]) / kSecondsPerDay;
        break;
    }
    default:
        break;
    }
}

void LinePoll::startViewer(const kavox::tables::SCfgObj& o) {
    const int s = o.Num1 - 1;
    if (s < 0 || s >= kViewerSlots) return;
    const auto slot = static_cast<std::size_t>(s);
    if (Viewers.ViewerUsed[slot]) return;  // this camera's viewer is open
    Viewers.ViewerUsed[slot] = true;
    const int left = o.Num2, top = o.Num3;
    const int right = o.X < o.Num2 ? o.Num2 + kViewerWidthPx : o.X;
    const int bottom = o.Y < o.Num3 ? o.Num3 + kViewerHeightPx : o.Y;
    const int stream = o.OutType != 0 ? 1 : 0;
    using std::to_string;
    const std::vector<std::string> params{"--simple",       "-c",           to_string(s),      "--window-pos",
                                          to_string(left),  to_string(top), to_string(right),  to_string(bottom),
                                          "--cam-stream",   to_string(stream), "-m"};
    // A start that fails is not noticed: the slot stays used until the alarm reset.
    Viewers.ViewerPid[slot] = kavox::GetProcessLauncher().startDetached(env_.settings.DevLinePath, params, std::string());
}

void LinePoll::EndViewers() {
    for (int s = 0; s < kViewerSlots; ++s) {
        const auto slot = static_cast<std::size_t>(s);
        if (!Viewers.ViewerUsed[slot]) continue;
        if (Viewers.ViewerPid[slot] > 0) kavox::GetProcessLauncher().end(Viewers.ViewerPid[slot]);
        Viewers.ViewerUsed[slot] = false;
        Viewers.ViewerPid[slot] = 0;
    }
}

}  // namespace kavox::poll
