// TMainForm, operator console: the object tree's click (the plan mailbox), the selection of an
// object asked by the plan window, and the mailbox timer that serves the plan window's clicks.
#include "server/ui/mainform.h"
#include "common/objecttypes.h"

#include "common/areas/planareas.h"
#include "common/areas/serverareas.h"

#include <QTreeWidget>

namespace kavox::server {

namespace {

class FormMailboxHost : public areas::MailboxHost {
public:
    FormMailboxHost(TMainForm& form, kavox::tables::DeviceTables* tables) : form_(form), tables_(tables) {}
    void resetDiagnostics() override {
        if (!tables_) return;
        tables_->DiagSnapshot->Address = 0;
        tables_->DiagSnapshot->Line = 1;
        tables_->DiagSnapshot->Reset();
        tables_->BodDiagSnapshot->Address = 0;
        tables_->BodDiagSnapshot->Line = 1;
        tables_->BodDiagSnapshot->Reset();
    }
    void selectObject(const areas::IconAddress& o) override { form_.SelectObject(o.type, o.num1, o.num2, o.num3); }

private:
    TMainForm& form_;
    kavox::tables::DeviceTables* tables_;
};

}  // namespace

void TMainForm::CfgTimerTimer() {
    if (!Areas.CfgMap || !Areas.PlanMap) return;
    FormMailboxHost host(*this, Tables.get());
    areas::cfgTimerTick(*Areas.CfgMap, *Areas.PlanMap, host);
}

bool TMainForm::SelectObject(int type, int num1, int num2, int num3) {
    for (std::size_t i = 0; i < Tree.nodes.size(); ++i) {
        const auto& o = Tree.nodes[i].obj;
        if (Tree.nodes[i].section == 0 || o.Type != type || o.Num1 != num1 || o.Num2 != num2 || o.Num3 != num3)
            continue;
        const auto found = ObjTree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : found) {
            if (item->data(0, Qt::UserRole).toInt() != static_cast<int>(i)) continue;
            activateWindow();
            ObjTree->setFocus();
            ObjTree->setCurrentItem(item);
            Tree.selected = static_cast<int>(i);
            ObjTreeClick();
            return true;
        }
    }
    return false;
}

void TMainForm::ObjTreeClick() {
    const QTreeWidgetItem* item = ObjTree->currentItem();
    if (!item) return;
    const int i = item->data(0, Qt::UserRole).toInt();
    if (i < 0 || i >= static_cast<int>(Tree.nodes.size())) return;
    Tree.selected = i;
    const auto& o = Tree.nodes[i].obj;
    // The plan mailbox write; the panel, diagnostics and console parts of the click join with
    // the console.
    if (!Areas.CfgMap || o.Type == kavox::ObjectType::NetworkDevice) return;
    areas::writeTreeClick(*Areas.CfgMap, areas::iconName(o.Type, o.Num1, o.Num2, o.Num3), o.IconVisible,
                          areas::objectStatusText(o.Name, item->text(0).toStdString(), o.Type));
}

}  // namespace kavox::server
