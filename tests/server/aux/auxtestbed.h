// Shared pieces of the auxiliary devices' tests: recording journal and tree, and an object tree
// of relay objects.
#pragma once

#include "common/objecttypes.h"
#include "server/config/objecttree.h"
#include "server/poll/pollhost.h"

#include <map>
#include <vector>

namespace kavox::auxtest {

class RecordingEvents : public kavox::poll::PollEvents {
public:
    void AddEvent(const kavox::journal::EventArgs& a) override { events.push_back(a); }
    void AddEventPush(const kavox::journal::EventArgs& a) override { events.push_back(a); }
    std::vector<kavox::journal::EventArgs> events;
};

class RecordingConsole : public kavox::poll::PollConsole {
public:
    void showPicture(int node, int picture) override { pictures[node] = picture; }
    std::map<int, int> pictures;
};

// Adds a relay object (module, relay 0..7) under the root; returns its node.
inline int AddRelayNode(kavox::config::ObjectTreeModel& tree, int module, int relay, const char* name) {
    if (tree.nodes.empty()) tree.nodes.push_back({});
    kavox::config::ObjNode n;
    n.parent = 0;
    n.obj.Type = kavox::ObjectType::AdamRelay;
    n.obj.Num1 = module;
    n.obj.Num2 = relay;
    n.obj.Name = name;
    return tree.append(0, n);
}

}  // namespace kavox::auxtest
