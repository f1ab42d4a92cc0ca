// The server's object tree as plain data: one node per loaded object plus the root, in
// depth-first order (every object before its children, siblings in order), so a node's position
// is its absolute tree index. The window builds its tree view from this model.
#pragma once

#include "server/tables/cfgobj.h"

#include <string>
#include <vector>

namespace kavox::config {

inline constexpr int kNoPicture = -1;

struct ObjNode {
    int parent = -1;              // index of the parent node; -1 for a top-level node
    int picture = kNoPicture;     // image (and selected image) of the tree's image list
    int section = 0;              // number N of the Obj_%d section the object was read from; 0 root
    tables::SCfgObj obj;          // the object's record
};

struct ObjectTreeModel {
    std::vector<ObjNode> nodes;   // depth-first order; nodes[0] is the root after loading
    int selected = -1;            // selected node

    void clear() {
        nodes.clear();
        selected = -1;
    }
    // Adds a node as the last child of parent (-1: top level) and returns its index. Only valid
    // when parent is the last node or one of its ancestors, which keeps the order depth-first.
    int append(int parent, ObjNode node);
    int depth(int index) const;   // 0 for a top-level node
};

// The video-matrix tree: monitors at the top, their cameras below.
struct LomarNode {
    int parent = -1;
    std::string text;             // "Монитор %d" / "Камера %d"
    int picture = kNoPicture;
    tables::SLomarObj data;
};

struct LomarTreeModel {
    std::vector<LomarNode> nodes;
    int selected = -1;
    void clear() {
        nodes.clear();
        selected = -1;
    }
};

}  // namespace kavox::config
