#include "server/diag/diagview.h"

#include "common/objecttypes.h"
#include "server/udp/udpframes.h"

#include <mutex>

namespace kavox::diag {

namespace {

// Name the configuration loader gives the root node by default; the menu command refuses it.
const std::string kRootName = "Система";

}  // namespace

void DiagView::attach(tables::DeviceTables* tables, const config::ObjectTreeModel* tree, int edition) {
    tables_ = tables;
    tree_ = tree;
    edition_ = edition;
}

const tables::SCfgObj* DiagView::object(int node) const {
    if (!tree_ || node < 0 || node >= static_cast<int>(tree_->nodes.size())) return nullptr;
    return &tree_->nodes[static_cast<std::size_t>(node)].obj;
}

PanelFillers DiagView::fillers() {
    return PanelFillers{Grid, Panel, tables_ ? *tables_->DiagSnapshot : spareDiag_,
                        tables_ ? *tables_->BodDiagSnapshot : spareBod_};
}

void DiagView::resetSnapshots() {
    auto f = fillers();
    f.diag.Address = 0;
    f.diag.Line = 1;
    f.diag.Reset();
    f.bod.Address = 0;
    f.bod.Line = 1;
    f.bod.Reset();
}

void DiagView::follow(bool block, const tables::SCfgObj& o) {
    auto f = fillers();
    if (block) {
        f.bod.Address = o.Num1;
        f.bod.Line = o.Num3;
    } else {
        f.diag.Address = o.Num1;
        f.diag.Line = o.Num3;
    }
}

void DiagView::toGrid() {
    if (!GroupBox4Visible) return;
    ScrollBox1Visible = false;
    GroupBox4Visible = false;
    GroupBox10Visible = true;
}

void DiagView::toPanel() {
    if (!GroupBox10Visible) return;
    ScrollBox1Visible = true;
    GroupBox4Visible = true;
    GroupBox10Visible = false;
}

void DiagView::hideAll() {
    ScrollBox1Visible = false;
    GroupBox4Visible = false;
    GroupBox10Visible = false;
}

void DiagView::layoutPanelFor(const tables::SCfgObj& o, bool peltaFiller) {
    auto f = fillers();
    using T = kavox::ObjectType;
    switch (o.Type) {
        case T::ConcentratorInput:
            f.LayoutDiagPanel(kPanelConcentrator);
            f.ShowConcentratorDiag(0, 0, 0, 0);
            break;
        case T::HodanUnit:
            f.LayoutDiagPanel(kPanelHodan);
            f.ShowHodanDiag(0, 0, 0, 0);
            break;
        default:
            f.LayoutDiagPanel(o.Type);
            if (o.Type == T::Pelta && peltaFiller)
                f.ShowPeltaDiag(kPanelPelta, 0, 0, 0.0, 0.0, 0.0, 0, 0, 0);
            else
                f.ShowDeviceDiag(o.Type, 0, 0, 0.0, 0.0, 0, 0);
            break;
    }
}

void DiagView::LayoutDiagGrid(int kind, int element) {
    Grid.LayoutDiagGrid(kind, element);
    notify();
}

void DiagView::LayoutDiagPanel(int kind) {
    fillers().LayoutDiagPanel(kind);
    notify();
}

bool DiagView::DiagItemClick(int node) {
    const tables::SCfgObj* o = object(node);
    if (!o) return true;
    if (o->Name == kRootName) return false;
    if (ScrollBox1Visible || GroupBox10Visible) {
        hideAll();
        notify();
        return true;
    }
    node_ = node;
    GroupBox10Visible = false;
    GroupBox4Visible = false;
    using T = kavox::ObjectType;
    if (edition_ == 2) {
        if (o->Type == T::BlockInput || o->Type == T::BlockOutput) {
            // The bridge grid of the block line is laid out by its own view.
            ScrollBox1Visible = false;
            GroupBox10Visible = true;
        }
        notify();
        return true;
    }
    resetSnapshots();
    auto f = fillers();
    f.LayoutDiagPanel(0);
    hideAll();
    auto grid = [&] { GroupBox10Visible = true; };
    auto panel = [&] {
        GroupBox4Visible = true;
        ScrollBox1Visible = true;
    };
    switch (o->Type) {
        case T::KavoMirta:
        case T::KavoMirtaC:
            grid();
            follow(false, *o);
            DiagFirstShow = 0;
            Grid.LayoutDiagGrid(o->Type == T::KavoMirta ? kGridMirta : kGridMirtaC, 1);
            break;
        case T::Fjorn:
        case T::Gulen:
        case T::Pelta:
        case T::ConcentratorInput:
        case T::HodanUnit: {
            const bool block = o->Type == T::ConcentratorInput || o->Type == T::HodanUnit;
            panel();
            follow(block, *o);
            DiagFirstShow = block ? 1 : 0;
            layoutPanelFor(*o, true);
            break;
        }
        case T::BrisaTavel:
            grid();
            follow(true, *o);
            DiagFirstShow = 1;
            Grid.LayoutDiagGrid(kGridBrisa, o->Num2);
            // Then the selection of the node lays the grid out again for the object.
            ShowDiagnosticsFor(node);
            break;
        case T::BlockInput2:
            grid();
            Grid.LayoutDiagGrid(kGridUlmen, 0);
            break;
        case T::BlockOutput2:
            grid();
            f.LayoutDiagPanel(kPanelUlmen);  // its first step lays the grid out as kind 33
            break;
        case T::PemoInput:
        case T::PemoOutput: {
            grid();
            follow(true, *o);
            Grid.LayoutDiagGrid(kGridPemo, 0);
            kavox::serial::TKavoReply unknown;
            unknown.fill(-1);
            FillPemoValues(Grid, unknown);
            break;
        }
        case T::BodBrisa:
        case T::SectionBrisa:
        case T::UnitBrisa:
        case T::BodOmbra:
        case T::SectionOmbra:
        case T::UnitOmbra:
            // The processing units' grids are laid out by their own view.
            grid();
            break;
        default:
            break;
    }
    notify();
    return true;
}

void DiagView::ShowDiagnosticsFor(int node) {
    const tables::SCfgObj* o = object(node);
    if (!o) return;
    node_ = node;
    resetSnapshots();
    auto f = fillers();
    f.LayoutDiagPanel(0);
    auto panelOff = [&] {
        if (GroupBox4Visible) f.LayoutDiagPanel(0);
    };
    using T = kavox::ObjectType;
    switch (o->Type) {
        case T::Group:
            toGrid();
            if (GroupBox10Visible) {
                GroupBox10Visible = false;
                Grid.LayoutDiagGrid(0, 0);
            }
            break;
        case T::KavoMirta:
        case T::KavoMirtaC:
            toGrid();
            if (GroupBox10Visible) {
                DiagFirstShow = 0;
                follow(false, *o);
                Grid.LayoutDiagGrid(o->Type == T::KavoMirta ? kGridMirta : kGridMirtaC, 0);
            }
            break;
        case T::Fjorn:
        case T::Gulen:
        case T::Pelta:
        case T::ConcentratorInput:
        case T::HodanUnit: {
            const bool block = o->Type == T::ConcentratorInput || o->Type == T::HodanUnit;
            toPanel();
            DiagFirstShow = block ? 1 : 0;
            if (GroupBox4Visible) {
                follow(block, *o);
                layoutPanelFor(*o, false);
            }
            break;
        }
        case T::BrisaTavel:
            DiagFirstShow = 1;
            toGrid();
            if (GroupBox10Visible) {
                follow(true, *o);
                Grid.LayoutDiagGrid(kGridBrisa, o->Num2);
            }
            break;
        case T::BlockInput:
        case T::BlockOutput:
            // Edition 2: the bridge grid (its own view) stays where it is; else an empty panel.
            if (edition_ != 2) {
                toPanel();
                panelOff();
            }
            break;
        case T::BlockInput2:
        case T::BlockOutput2:
            toGrid();
            if (GroupBox10Visible) Grid.LayoutDiagGrid(kGridUlmen, 0);
            break;
        case T::PemoInput:
        case T::PemoOutput:
            toGrid();
            if (GroupBox10Visible) {
                DiagFirstShow = 0;
                follow(false, *o);
                Grid.LayoutDiagGrid(kGridPemo, 0);
            }
            break;
        case T::BodBrisa:
        case T::BodOmbra:
            toGrid();
            fillers().bod.Address = o->Num1;
            break;
        case T::SectionBrisa:
        case T::SectionOmbra:
            panelOff();
            break;
        case T::UnitBrisa:
        case T::UnitOmbra:
            toGrid();
            break;
        case T::LomarCamera:
            panelOff();
            break;
        case T::UlmenCamera:
        case T::LomarMtvCamera:
        case T::LomarQueueCamera:
        case T::LomarQueueCamera2:
        case T::VoskelCamera:
        case T::AdamRelay:
        case T::DisplayBoard:
        case T::NelkaIp:
        case T::OnvifCamera:
        case T::NetworkDevice:
            toPanel();
            panelOff();
            break;
        default:
            break;
    }
    notify();
}

int DiagView::gridObjectType() const {
    const tables::SCfgObj* o = object(node_);
    return o ? o->Type : 0;
}

int DiagView::gridObjectLine() const {
    const tables::SCfgObj* o = object(node_);
    return o ? o->Num3 : 0;
}

void DiagView::ShowDiagGrid(int kind, int state, int flags, double level1, int, int, int b1, int b2) {
    auto f = fillers();
    FillSensorValues(Grid, f.diag.Address != 0 || f.bod.Address != 0, kind, state, flags, level1, b1, b2);
    notify();
}

void DiagView::ShowDeviceDiag(int kind, int state, int flags, double level1, double level2, int b1, int b2) {
    fillers().ShowDeviceDiag(kind, state, flags, level1, level2, b1, b2);
    notify();
}

void DiagView::ShowPeltaDiag(int kind, int state, int flags, double level1, double level2, double level3,
                             int zoneByte1, int zoneByte2, int flags2) {
    fillers().ShowPeltaDiag(kind, state, flags, level1, level2, level3, zoneByte1, zoneByte2, flags2);
    notify();
}

void DiagView::ShowPemoDiag(const kavox::serial::TKavoReply& reply) {
    FillPemoValues(Grid, reply);
    notify();
}

void DiagView::ShowConcentratorDiag(int state, int s1, int s2, int s3) {
    fillers().ShowConcentratorDiag(state, s1, s2, s3);
    notify();
}

void DiagView::ShowHodanDiag(int state, int s1, int s2, int s3) {
    fillers().ShowHodanDiag(state, s1, s2, s3);
    notify();
}

void DiagView::ShowCableDiag(const kavox::serial::TKavoReply& reply, const std::array<int, 12>& filterOn,
                             int element) {
    FillCableValues(Grid, fillers().bod.Address != 0, reply, filterOn, element);
    notify();
}

void DiagView::ShowDiagCounters(int element) {
    const tables::SCfgObj* o = object(node_);
    if (!tables_ || !o || o->Num1 < 1 || o->Num1 > tables::kKavoAddresses || o->Num3 < 1 ||
        o->Num3 > tables::kKavoLines)
        return;
    const auto& d = tables_->KavoSys->Dev[static_cast<std::size_t>(o->Num3 - 1)][static_cast<std::size_t>(o->Num1 - 1)];
    std::array<int, 12> thresholds{};
    for (std::size_t i = 0; i < thresholds.size(); ++i) thresholds[i] = d.SensorParams[i / 3][i % 3];
    FillThresholds(Grid, thresholds, element);
    notify();
}

void DiagView::ShowKavo2Diag(int kind, int line, int dev) {
    constexpr int kPemoKind = 1;
    if (kind != kPemoKind || !tables_ || line < 0 || line >= tables::kUdpLines || dev < 0 ||
        dev >= tables::kKavoAddresses)
        return;
    auto& ch = tables_->Kavo2Sys->Line[static_cast<std::size_t>(line)];
    UdpPemoValues v;
    {
        std::lock_guard<std::mutex> lock(ch.Lock);
        const auto& d = ch.Dev[static_cast<std::size_t>(dev)];
        using namespace kavox::udp;
        auto values = [](const tables::TAlarmUnit& u) {
            return UdpUnitValues{Cur(u, kNoLink), Cur(u, kState), Cur(u, kWas), Cur(u, kEnabled), Cur(u, kOutState)};
        };
        for (std::size_t i = 0; i < v.inputs.size() && i < d.Inputs.size(); ++i) v.inputs[i] = values(d.Inputs[i]);
        for (std::size_t j = 0; j < v.outputs.size() && j < d.Outputs.size(); ++j) v.outputs[j] = values(d.Outputs[j]);
        v.dkWas = d.Flag1 ? 1 : 0;
        v.dkNow = d.Flag2 ? 1 : 0;
    }
    FillUdpPemoValues(Grid, v);
    notify();
}

}  // namespace kavox::diag
