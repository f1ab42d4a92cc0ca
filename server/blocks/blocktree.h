// Object-tree helpers the block lines share: the selected node's address, node pictures, the
// event a node gives and the walk over a node's children (the alarm reactions).
#pragma once

#include "server/blocks/ulmen1line.h"
#include "server/config/objecttree.h"
#include "server/journal/recorder.h"

#include <string>

namespace kavox::blocks {

// The node's object, or nullptr when node is not a node of the tree.
inline const kavox::tables::SCfgObj* nodeObject(const kavox::config::ObjectTreeModel& tree, int node) {
    if (node < 0 || node >= static_cast<int>(tree.nodes.size())) return nullptr;
    return &tree.nodes[static_cast<std::size_t>(node)].obj;
}

// True when the selected node has Num1, Num2 and Num3 (Num3 0: any).
inline bool selectedIs(const kavox::config::ObjectTreeModel& tree, int num1, int num2, int num3) {
    const auto* o = nodeObject(tree, tree.selected);
    return o && o->Num1 == num1 && o->Num2 == num2 && (num3 == 0 || o->Num3 == num3);
}

// The node's picture in the tree model, then shown.
inline void setNodePicture(kavox::config::ObjectTreeModel& tree, Ulmen1Host& host, int node, int picture) {
    if (!nodeObject(tree, node)) return;
    tree.nodes[static_cast<std::size_t>(node)].picture = picture;
    host.showPicture(node, picture);
}

// An event of the node's object (its name and output type) by the logged-in operator.
inline kavox::journal::EventArgs nodeEvent(const kavox::config::ObjectTreeModel& tree, int node,
                                           const std::string& opFn, const std::string& opN1,
                                           const std::string& opN2) {
    kavox::journal::EventArgs a;
    if (const auto* o = nodeObject(tree, node)) {
        a.name = o->Name;
        a.outType = o->OutType;
    }
    a.opFn = opFn;
    a.opN1 = opN1;
    a.opN2 = opN2;
    return a;
}

// fn(child object) for each child of node in tree order (a subtree follows its node).
template <class Fn>
void forEachChild(const kavox::config::ObjectTreeModel& tree, int node, Fn fn) {
    if (!nodeObject(tree, node)) return;
    for (std::size_t n = static_cast<std::size_t>(node) + 1; n < tree.nodes.size(); ++n) {
        if (tree.nodes[n].parent < node) break;
        if (tree.nodes[n].parent == node) fn(tree.nodes[n].obj);
    }
}

}  // namespace kavox::blocks
