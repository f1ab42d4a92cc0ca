/*
 * Puts node pictures on tree items. showAll() discards the node-to-item table and passes every
 * model node through showPicture(), which finds the item with item() and sets its icon from
 * TreePicture(); a later change of one node's picture takes the same path.
 */
#include "server/ui/treepictures.h"

#include "common/ui/devicesymbols.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace kavox::server {

QIcon TreePicture(int index) {
    static std::vector<QIcon> cache;
    if (index < 0 || index >= kTreePictureCount) return {};
    // The first valid index draws the whole set; later calls copy from it.
    if (cache.empty())
        for (int i = 0; i < kTreePictureCount; ++i)
            cache.emplace_back(ui::DeviceSymbol(i, kTreePictureSizePx));
    return cache[static_cast<std::size_t>(index)];
}

QTreeWidgetItem* TreePictures::item(int nodeIndex) {
    if (!tree_ || !model_ || nodeIndex < 0) return nullptr;
    // A size mismatch means the table is not built yet or the node count has changed. Nodes
    // without a tree item stay null.
    if (items_.size() != model_->nodes.size()) {
        items_.assign(model_->nodes.size(), nullptr);
        for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
            const int i = (*it)->data(0, Qt::UserRole).toInt();
            if (i >= 0 && i < static_cast<int>(items_.size())) items_[static_cast<std::size_t>(i)] = *it;
        }
    }
    return nodeIndex < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(nodeIndex)] : nullptr;
}

void TreePictures::showAll() {
    items_.clear();
    if (!model_) return;
    for (std::size_t i = 0; i < model_->nodes.size(); ++i)
        showPicture(static_cast<int>(i), model_->nodes[i].picture);
}

void TreePictures::showPicture(int nodeIndex, int picture) {
    if (QTreeWidgetItem* it = item(nodeIndex)) it->setIcon(0, TreePicture(picture));
}

}  // namespace kavox::server
