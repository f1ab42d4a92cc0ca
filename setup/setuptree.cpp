/*
 * Keeps nodes in unique_ptr child lists with raw parent back-pointers, so a node's address stays
 * fixed while lists grow or are reordered. Index lookups and searches run over a fresh preorder
 * list built by nodes(), which costs a full pass and means an index goes stale once the tree
 * changes. Removal repairs the selection before any node is destroyed.
 */
#include "setup/setuptree.h"

#include <algorithm>

namespace kavox::setup {

int TreeNode::depth() const {
    int d = 0;
    for (const TreeNode* p = parent; p; p = p->parent)
        ++d;
    return d;
}

int TreeNode::indexInParent() const {
    if (!parent) return -1;
    for (std::size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this) return static_cast<int>(i);
    return -1;
}

TreeNode* TreeNode::prevSibling() const {
    const int i = indexInParent();
    // Testing i > 0 covers both the first child (0) and the root (-1), so parent is not
    // dereferenced for the root.
    return i > 0 ? parent->children[static_cast<std::size_t>(i - 1)].get() : nullptr;
}

TreeNode* TreeNode::nextSibling() const {
    const int i = indexInParent();
    if (i < 0 || static_cast<std::size_t>(i + 1) >= parent->children.size()) return nullptr;
    return parent->children[static_cast<std::size_t>(i + 1)].get();
}

SetupTree::SetupTree() {
    reset("");
}

void SetupTree::reset(const std::string& rootName) {
    root_ = std::make_unique<TreeNode>();
    root_->obj.rec.Name = rootName;
    root_->picture = 4;
    selected_ = root_.get();
}

namespace {
void walk(TreeNode* n, std::vector<TreeNode*>& out) {
    out.push_back(n);
    for (auto& c : n->children)
        walk(c.get(), out);
}
}  // namespace

std::vector<TreeNode*> SetupTree::nodes() const {
    std::vector<TreeNode*> out;
    walk(root_.get(), out);
    return out;
}

int SetupTree::absoluteIndex(const TreeNode* node) const {
    const auto all = nodes();
    const auto it = std::find(all.begin(), all.end(), node);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

TreeNode* SetupTree::at(int index) const {
    const auto all = nodes();
    return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)] : nullptr;
}

TreeNode* SetupTree::find(const std::function<bool(const TreeNode&)>& pred) const {
    for (TreeNode* n : nodes())
        if (pred(*n)) return n;
    return nullptr;
}

TreeNode* SetupTree::addChild(TreeNode* parent, SetupObject obj, int picture) {
    auto node = std::make_unique<TreeNode>();
    node->obj = std::move(obj);
    node->picture = picture;
    node->parent = parent;
    parent->children.push_back(std::move(node));
    return parent->children.back().get();
}

void SetupTree::remove(TreeNode* node) {
    if (!node || !node->parent) return;
    // Must run before the erase: walking up from the selection meets node when it is selected or
    // is an ancestor of the selection, and selected_ would otherwise point into freed memory.
    for (const TreeNode* s = selected_; s; s = s->parent)
        if (s == node) {
            selected_ = node->parent;
            break;
        }
    auto& sib = node->parent->children;
    sib.erase(sib.begin() + node->indexInParent());
}

bool SetupTree::moveUp(TreeNode* node) {
    if (!node || !node->parent) return false;
    const int i = node->indexInParent();
    if (i <= 0) return false;
    auto& sib = node->parent->children;
    // Only the owning pointers trade places, so parent links, subtrees and the selection stay
    // valid. With A, B, C, moving C gives A, C, B.
    std::swap(sib[static_cast<std::size_t>(i)], sib[static_cast<std::size_t>(i - 1)]);
    return true;
}

}  // namespace kavox::setup
