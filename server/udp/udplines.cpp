/*
 * Owns one poll thread per line and acts as the window for their steps. CreateThreads builds the
 * threads, ResumeThreads starts them and StopThreads ends them. Each step comes in through the
 * callback, which runs SyncStates with this object as host, so the host methods change the tree,
 * journal and sound. recorded_ notes that an event was written, letting the callback flush once
 * after the whole step.
 */
#include "server/udp/udplines.h"

#include "common/objecttypes.h"

namespace kavox::udp {

// env has been moved from by then, so wake is read from the member; env_ must be declared before
// caller_.
UdpLines::UdpLines(UdpLinesEnv env) : env_(std::move(env)), caller_(env_.wake) {}

// The threads hold references to caller_ and to this object, so they must end before the members
// go.
UdpLines::~UdpLines() { StopThreads(); }

void UdpLines::CreateThreads() {
    if (!threads_.empty() || !env_.sys.Present) return;
    // A line needs both an address and a record; with three addresses and two records, two threads
    // are made.
    const size_t lines = std::min(env_.addresses.size(), env_.sys.Line.size());
    for (size_t l = 0; l < lines; ++l) {
        const int line = static_cast<int>(l);
        threads_.push_back(std::make_unique<TKavoOprosThread>(
            env_.sys.Line[l], line, caller_,
            [this](int ln, int device, double stepTime) {
                SyncStates(env_.sys.Line[static_cast<size_t>(ln)], ln, device, stepTime, *this);
                if (!recorded_) return;
                recorded_ = false;  // also when a step ran inside this one: its flush wrote ours too
                if (env_.flush) env_.flush();
            },
            env_.clock));
    }
}

void UdpLines::ResumeThreads() {
    for (auto& t : threads_) t->Start();
}

void UdpLines::StopThreads() { StopPollThreads(threads_, caller_); }

void UdpLines::recordUdpEvent(const journal::EventArgs& a, int line) {
    journal::EventArgs e = a;
    e.opFn = env_.operatorFn;
    e.opN1 = env_.operatorN1;
    e.opN2 = env_.operatorN2;
    if (env_.record) env_.record(e, line);
    recorded_ = true;
}

void UdpLines::setIcon(int nodeIndex, int icon) {
    if (nodeIndex < 0 || nodeIndex >= static_cast<int>(env_.tree.nodes.size())) return;
    auto& node = env_.tree.nodes[static_cast<size_t>(nodeIndex)];
    // Steps may set the same picture again and again, as a Tordal input does, so only a change
    // reaches the console.
    if (node.picture == icon) return;
    node.picture = icon;
    env_.console.showPicture(nodeIndex, icon);
}

void UdpLines::setSoundLevel(int level) { env_.poll.SoundLevel = level; }

void UdpLines::alarmReactions(int line, int device, int input) {
    if (line < 0 || line >= static_cast<int>(env_.sys.Line.size())) return;
    // device is not checked here: it must be a valid index, as SyncStates ensures for the calls it
    // queues.
    const auto& dev = env_.sys.Line[static_cast<size_t>(line)].Dev[static_cast<size_t>(device)];
    if (input < 0 || input >= static_cast<int>(dev.Inputs.size())) return;
    env_.poll.RunUdpAlarmReactions(dev.Inputs[static_cast<size_t>(input)].NodeIndex);
}

std::vector<int> UdpLines::outputNodes(const std::string& host, int output) {
    std::vector<int> found;
    const auto& nodes = env_.tree.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& o = nodes[i].obj;
        // Num2 counts from 1, so output 0 matches objects with Num2 1.
        if (o.Type == ObjectType::PemoOutput && o.Num1 == 255 && o.Num2 == output + 1 && o.UdpAddress == host)
            found.push_back(static_cast<int>(i));
    }
    return found;
}

std::optional<UdpStatesHost::Selection> UdpLines::selection() {
    const int s = env_.tree.selected;
    if (s < 0 || s >= static_cast<int>(env_.tree.nodes.size())) return std::nullopt;
    const auto& o = env_.tree.nodes[static_cast<size_t>(s)].obj;
    // Returns a copy, so the step keeps one consistent selection throughout.
    return Selection{s, o.Type, o.UdpAddress, o.UdpPort};
}

std::string UdpLines::lineAddress(int line) {
    if (line < 0 || line >= static_cast<int>(env_.addresses.size())) return {};
    return env_.addresses[static_cast<size_t>(line)];
}

}  // namespace kavox::udp
