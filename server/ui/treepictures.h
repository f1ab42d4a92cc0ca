// The object tree's image list (ImageList1): the shared device symbols at 16 x 16, one per index
// the loader and the state engines give a node, and the console side of the polls that puts a
// node's new picture on its tree item.
#pragma once

#include "common/ui/devicesymbols.h"
#include "server/config/objecttree.h"
#include "server/poll/pollhost.h"

#include <QIcon>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace kavox::server {

inline constexpr int kTreePictureCount = ui::kDeviceSymbolCount;  // indexes 0..46
inline constexpr int kTreePictureSizePx = 16;

// Picture `index` of the image list; an empty icon for an index outside it.
QIcon TreePicture(int index);

// Puts the pictures of the tree model's nodes on the items of a tree widget whose items carry
// their node index as user data (column 0).
class TreePictures : public kavox::poll::PollConsole {
public:
    void attach(QTreeWidget* tree, const kavox::config::ObjectTreeModel* model) {
        tree_ = tree;
        model_ = model;
        items_.clear();
    }
    // Every node's picture, after the tree was filled.
    void showAll();
    void showPicture(int nodeIndex, int picture) override;
    // The tree item of a node (null for an index outside the tree); the look-up table is built
    // at the first call after the tree was filled (showAll) or attached.
    QTreeWidgetItem* item(int nodeIndex);

private:
    QTreeWidget* tree_ = nullptr;
    const kavox::config::ObjectTreeModel* model_ = nullptr;
    std::vector<QTreeWidgetItem*> items_;  // by node index, built when first needed
};

}  // namespace kavox::server
