// The UDP lines of the server: one poll thread per UDP address, created suspended and started as
// the last step of start-up, stopped by the close while their calls into the main thread are
// still served; and the window's side of their main-thread step over the object tree, the line
// poll (sound, reactions) and the journal.
#pragma once

#include "common/clock.h"
#include "server/config/objecttree.h"
#include "server/poll/linepoll.h"
#include "server/poll/pollhost.h"
#include "server/udp/kavooprosthread.h"
#include "server/udp/syncstates.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavox::udp {

struct UdpLinesEnv {
    tables::TKavo2Sys& sys;
    const std::vector<std::string>& addresses;  // UdpAddressList: line L = position L
    config::ObjectTreeModel& tree;
    poll::PollConsole& console;
    poll::LinePoll& poll;  // sound level and the alarm reactions
    // AddUdpEvent of the recorder (the event's own line).
    std::function<void(const journal::EventArgs&, int line)> record;
    // The end of a step that recorded events: the journal rows written and the counters shown
    // (recorded rows are not written one by one).
    std::function<void()> flush;
    const std::string& operatorFn;
    const std::string& operatorN1;
    const std::string& operatorN2;
    Clock& clock;
    // Called from a poll thread: have the main thread call Serve() soon.
    std::function<void()> wake;
};

class UdpLines : public UdpStatesHost {
public:
    explicit UdpLines(UdpLinesEnv env);
    ~UdpLines() override;

    // One suspended thread per UDP address (none when no UDP object was loaded).
    void CreateThreads();
    void ResumeThreads();
    // Asks every thread to end and waits, serving their calls meanwhile; frees them.
    void StopThreads();
    // Main thread: runs the steps the threads wait for.
    void Serve() { caller_.serve(); }
    size_t ThreadCount() const { return threads_.size(); }
    // Threads started and not ended.
    size_t RunningThreadCount() const {
        size_t n = 0;
        for (const auto& t : threads_) n += t->Ended() ? 0 : 1;
        return n;
    }

    // UdpStatesHost over the tree, the poll and the journal. The gauge and the diagnostics panel
    // are left to the window.
    void recordUdpEvent(const journal::EventArgs& a, int line) override;
    void setIcon(int nodeIndex, int icon) override;
    void setSoundLevel(int level) override;
    void alarmReactions(int line, int device, int input) override;
    std::vector<int> outputNodes(const std::string& host, int output) override;
    std::optional<Selection> selection() override;
    std::string lineAddress(int line) override;

private:
    UdpLinesEnv env_;
    bool recorded_ = false;  // events recorded since the last flush (main thread only)
    SyncCaller caller_;
    std::vector<std::unique_ptr<TKavoOprosThread>> threads_;
};

}  // namespace kavox::udp
