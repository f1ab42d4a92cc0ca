/*
 * Appends nodes to the flat object tree and finds a node's level by following parent indexes up to
 * a top-level node.
 */
#include "server/config/objecttree.h"

namespace kavox::config {

int ObjectTreeModel::append(int parent, ObjNode node) {
    node.parent = parent;
    nodes.push_back(std::move(node));
    return static_cast<int>(nodes.size()) - 1;
}

int ObjectTreeModel::depth(int index) const {
    int d = 0;
    for (int p = nodes[static_cast<std::size_t>(index)].parent; p >= 0; p = nodes[static_cast<std::size_t>(p)].parent) ++d;
    return d;
}

}  // namespace kavox::config
