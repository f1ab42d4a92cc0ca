// The configurator's object tree: every node owns one object record; the root is the group made
// by New. Absolute indexes count nodes in tree order (root 0, every node before its children).
#pragma once

#include "common/kavoxini/kavoxini.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavox::setup {

// A node's record: the file's keys plus the plan picture, which is kept in memory only.
struct SetupObject {
    ini::ObjectRecord rec;
    int ImageIndex = 0;  // picture of wardmap's list shown while no icon file is set
};

struct TreeNode {
    SetupObject obj;
    int picture = 4;  // tree picture
    TreeNode* parent = nullptr;
    std::vector<std::unique_ptr<TreeNode>> children;

    int depth() const;  // 0 for the root
    TreeNode* prevSibling() const;
    TreeNode* nextSibling() const;
    int indexInParent() const;
};

class SetupTree {
public:
    SetupTree();

    // Empties the tree and makes a new root group of that name (selected).
    void reset(const std::string& rootName);

    TreeNode* root() const { return root_.get(); }
    TreeNode* selected() const { return selected_; }
    void select(TreeNode* node) { selected_ = node; }

    // Nodes in tree order, the root first.
    std::vector<TreeNode*> nodes() const;
    int absoluteIndex(const TreeNode* node) const;  // -1 when not in the tree
    TreeNode* at(int index) const;                  // nullptr outside
    int count() const { return static_cast<int>(nodes().size()); }

    // The first node in tree order for which pred holds.
    TreeNode* find(const std::function<bool(const TreeNode&)>& pred) const;

    TreeNode* addChild(TreeNode* parent, SetupObject obj, int picture);
    // Removes a node with its descendants (never the root). The selection moves to the parent
    // when it was inside the removed part.
    void remove(TreeNode* node);
    // Moves node in front of its previous sibling; false (nothing changes) when there is none.
    bool moveUp(TreeNode* node);

private:
    std::unique_ptr<TreeNode> root_;
    TreeNode* selected_ = nullptr;
};

}  // namespace kavox::setup
