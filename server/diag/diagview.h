// The diagnostics view of the console without widgets: which face an object opens (the grid
// GroupBox10 or the image panel ScrollBox1/GroupBox4), the device the line polls are to follow
// (the snapshots and DiagFirstShow), and the fillers the polls call. The window shows the models
// and their face flags, and calls changed() after each change of them.
#pragma once

#include "server/blocks/ulmen2line.h"
#include "server/config/objecttree.h"
#include "server/diag/diaggrid.h"
#include "server/diag/diagpanel.h"
#include "server/poll/pollhost.h"
#include "server/tables/tables.h"

#include <functional>

namespace kavox::diag {

class DiagView : public kavox::poll::DiagnosticsView {
public:
    // The tables (their snapshots), the object tree and the edition of this run; until then the
    // view shows nothing and its fillers change nothing.
    void attach(tables::DeviceTables* tables, const config::ObjectTreeModel* tree, int edition);

    // Face flags (what the window shows).
    bool GroupBox10Visible = false;  // the grid
    bool ScrollBox1Visible = false;  // the panel's scroll box
    bool GroupBox4Visible = false;   // the panel
    // Which snapshot the line poll refreshes: 0 the line sensor (DiagSnapshot), 1 the block device
    // (BodDiagSnapshot).
    int DiagFirstShow = 0;

    DiagGrid Grid;    // AdvStringGrid1 and the caption of GroupBox10
    DiagPanel Panel;  // GroupBox4

    // Called after every change of the faces, the grid or the panel.
    std::function<void()> changed;

    // The menu command "Диагностика" for tree node `node`: opens the view for its object or closes
    // the open view. False when the node is the root named "Система" (the window tells the operator
    // "Не выбран объект!" and nothing changes).
    bool DiagItemClick(int node);
    // What a selection in the tree does to the view: snapshots reset, the panel emptied, then
    // the face switched, the device to follow chosen and the family laid out for node's object.
    void ShowDiagnosticsFor(int node);

    void LayoutDiagGrid(int kind, int element);
    void LayoutDiagPanel(int kind);
    // Hides the grid face (the UDP poll when the selection left the block it showed).
    void HideGrid() {
        GroupBox10Visible = false;
        notify();
    }
    // A UDP line's Pemo-IP block (device `dev` of UDP line `line`); acts only for kind 1.
    void ShowKavo2Diag(int kind, int line, int dev);
    // The node the view was last opened or moved to (-1 none).
    int shownNode() const { return node_; }

    // DiagnosticsView: what the line poll asks and calls.
    bool gridPanelVisible() const override { return GroupBox10Visible; }
    bool imagePanelVisible() const override { return GroupBox4Visible; }
    int diagFirstShow() const override { return DiagFirstShow; }
    int gridObjectType() const override;
    int gridObjectLine() const override;
    int gridObjectAddress() const override;
    void ShowDiagGrid(int kind, int state, int flags, double level1, int, int, int b1, int b2) override;
    void ShowDeviceDiag(int kind, int state, int flags, double level1, double level2, int b1, int b2) override;
    void ShowPeltaDiag(int kind, int state, int flags, double level1, double level2, double level3, int zoneByte1,
                       int zoneByte2, int flags2) override;
    void ShowPemoDiag(const kavox::serial::TKavoReply& reply) override;
    void ShowConcentratorDiag(int state, int s1, int s2, int s3) override;
    void ShowHodanDiag(int state, int s1, int s2, int s3) override;
    void ShowCableDiag(const kavox::serial::TKavoReply& reply, const std::array<int, 12>& filterOn,
                       int element) override;
    void ShowDiagCounters(int element) override;
    // Processing units: the layout anew at a lost link, the unit's table, a detection unit's record.
    void ShowBodDiag(int type, int section) override;
    void ShowParamTable(int line, int device, const kavox::serial::TKavoReply& reply) override;
    bool ShowParamValues(int type, int num2, int num3, const kavox::serial::TKavoReply& reply, int num1,
                         int code) override;

    // Block lines: the bridge grid and its values, the Ulmen interface values from a block frame.
    void LayoutBridgeDiag();
    void ShowBridgeDiag(const std::array<std::array<std::string, 2>, 7>& cells);
    void ShowUlmenMDiag(int state, const kavox::blocks::UlmenMDiagBits& bits);

private:
    const tables::SCfgObj* object(int node) const;
    PanelFillers fillers();
    void notify() {
        if (changed) changed();
    }
    void resetSnapshots();
    void follow(bool block, const tables::SCfgObj& o);
    void toGrid();
    void toPanel();
    void hideAll();
    // Lays the panel out for a panel family's object (8, 9, 91, 2, 21) and makes the view's own
    // first call of its filler (peltaFiller: a Pelta object's with the Pelta filler).
    void layoutPanelFor(const tables::SCfgObj& o, bool peltaFiller);
    // One family's layout (opening: by the menu command, else by a selection in the tree), and
    // the snapshot it follows (kinds of the family table in diagview.cpp).
    void layoutFamily(int layout, const tables::SCfgObj& o, bool opening);
    void followObject(int follow, const tables::SCfgObj& o);

    tables::DeviceTables* tables_ = nullptr;
    const config::ObjectTreeModel* tree_ = nullptr;
    int edition_ = 0;
    int node_ = -1;
    tables::TDiagSnapshot spareDiag_;  // stand-ins until the tables are attached
    tables::TBodDiagSnapshot spareBod_;
};

}  // namespace kavox::diag
