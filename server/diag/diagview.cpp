/*
 * Decides which diagnostics face the console shows for a node of the object tree, and fills the
 * grid and panel models as poll results arrive. One table of object families drives both ways in:
 * DiagItemClick opens or closes the view, and ShowDiagnosticsFor moves an open view to a newly
 * selected node. They keep the node's index in node_ and aim the snapshots and DiagFirstShow at
 * its object; later calls look node_ up again to decide what to draw. attach has to come first,
 * since without a tree no node leads to an object. Public operations that change the models end in
 * notify, so the window can redraw.
 */
#include "server/diag/diagview.h"

#include "server/diag/bodgrid.h"

#include "common/objecttypes.h"
#include "server/udp/udpframes.h"

#include <mutex>

namespace kavox::diag {

namespace {

// Name the configuration loader gives the root node by default; the menu command refuses it.
const std::string kRootName = "Система";

}  // namespace

// Keeps bare pointers without owning them, so the tables and the tree must outlive the view or be
// replaced by another call. Edition 2 makes familyOf use the bridge family instead of the table.
void DiagView::attach(tables::DeviceTables* tables, const config::ObjectTreeModel* tree, int edition) {
    tables_ = tables;
    tree_ = tree;
    edition_ = edition;
}

// Null stands for a missing tree, node -1 or an index past the end, so callers test the result and
// not the index. The pointer leads into the tree's own storage; the view keeps only the index and
// looks it up on each use.
const tables::SCfgObj* DiagView::object(int node) const {
    if (!tree_ || node < 0 || node >= static_cast<int>(tree_->nodes.size())) return nullptr;
    return &tree_->nodes[static_cast<std::size_t>(node)].obj;
}

// Built anew on each call, so the snapshots of the tables are used as soon as attach has run.
// Before that the spare snapshots take the writes, and callers need no null check.
PanelFillers DiagView::fillers() {
    return PanelFillers{Grid, Panel, tables_ ? *tables_->DiagSnapshot : spareDiag_,
                        tables_ ? *tables_->BodDiagSnapshot : spareBod_};
}

// Address 0 means that no device is followed; ShowDiagGrid and ShowCableDiag derive a flag for
// their fillers from it. Lines count from 1, hence the 1 here.
void DiagView::resetSnapshots() {
    auto f = fillers();
    f.diag.Address = 0;
    f.diag.Line = 1;
    f.diag.Reset();
    f.bod.Address = 0;
    f.bod.Line = 1;
    f.bod.Reset();
}

// Aims one snapshot at the object and leaves the other as it was, so a caller that must drop the
// old device resets both first. Num1 is the address and Num3 the line, both counted from 1 as
// ShowDiagCounters expects.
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

// Acts only while the panel is showing, so a selection in the tree cannot open a closed view
// through it.
void DiagView::toGrid() {
    if (!GroupBox4Visible) return;
    ScrollBox1Visible = false;
    GroupBox4Visible = false;
    GroupBox10Visible = true;
}

// The mirror of toGrid, acting only while the grid is showing. The scroll box and the panel are
// switched together, because DiagItemClick recognises an open panel by ScrollBox1Visible alone.
void DiagView::toPanel() {
    if (!GroupBox10Visible) return;
    ScrollBox1Visible = true;
    GroupBox4Visible = true;
    GroupBox10Visible = false;
}

// Does not notify; the caller does so once its other changes are made.
void DiagView::hideAll() {
    ScrollBox1Visible = false;
    GroupBox4Visible = false;
    GroupBox10Visible = false;
}

// Concentrator inputs and Hodan units have panel kinds of their own, while for the other types the
// object type itself serves as the kind. The zeros are starting values that stand until a filler
// is called with real readings.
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
            // A Pelta gets its own filler only when the menu command opens the view. After a
            // selection the general device filler makes this first call.
            if (o.Type == T::Pelta && peltaFiller)
                f.ShowPeltaDiag(kPanelPelta, 0, 0, 0.0, 0.0, 0.0, 0, 0, 0);
            else
                f.ShowDeviceDiag(o.Type, 0, 0, 0.0, 0.0, 0, 0);
            break;
    }
}

// Leaves node_, the snapshots and the face flags alone, so the new layout is seen only if the grid
// face is already showing.
void DiagView::LayoutDiagGrid(int kind, int element) {
    Grid.LayoutDiagGrid(kind, element);
    notify();
}

void DiagView::LayoutDiagPanel(int kind) {
    fillers().LayoutDiagPanel(kind);
    notify();
}

// ---- one table for the menu command and the selection ------------------------------------------

namespace {

using T = kavox::ObjectType;

enum class Face { None, Grid, Panel };
enum class Switch { None, ToGrid, ToPanel };  // what a selection does to the face
enum class Follow { None, Sensor, Block, BlockAddress };  // the snapshot set to the object's address
// Follow and Layout values reach the member functions as int, because the header cannot name types
// that are local to this source file. followObject and layoutFamily cast them back.
enum class Layout { None, Mirta, MirtaC, Panel, Brisa, Ulmen, UlmenOutput, Pemo, Bod, Bridge, GroupClose };

// How an object type's diagnostics open (menu command) and follow a selection in the tree.
struct Family {
    std::initializer_list<int> types;
    Face open;                 // the face the menu command opens (None: the view stays closed)
    Switch select;             // the face a selection switches to
    // The two can differ: a Pemo block goes into the block snapshot on opening but into the sensor
    // snapshot on selection.
    Follow followOpen, followSelect;
    int selectorOpen, selectorSelect;  // DiagFirstShow (-1: unchanged)
    bool selectorAlways;       // the selection sets it even while its face is hidden
    Layout layout;
};

// The first row that holds the type wins. A type in no row gets no face from the menu command, and
// a selection of it only resets the snapshots and empties the panel. The group row closes either
// face: with the panel open, toGrid swaps it for the grid, the grid then counts as visible, and
// GroupClose hides it.
const Family kFamilies[] = {
    {{T::Group}, Face::None, Switch::ToGrid, Follow::None, Follow::None, -1, -1, false, Layout::GroupClose},
    {{T::KavoMirta}, Face::Grid, Switch::ToGrid, Follow::Sensor, Follow::Sensor, 0, 0, false, Layout::Mirta},
    {{T::KavoMirtaC}, Face::Grid, Switch::ToGrid, Follow::Sensor, Follow::Sensor, 0, 0, false, Layout::MirtaC},
    {{T::Fjorn, T::Gulen, T::Pelta}, Face::Panel, Switch::ToPanel, Follow::Sensor, Follow::Sensor, 0, 0, true,
     Layout::Panel},
    {{T::ConcentratorInput, T::HodanUnit}, Face::Panel, Switch::ToPanel, Follow::Block, Follow::Block, 1, 1, true,
     Layout::Panel},
    {{T::BrisaTavel}, Face::Grid, Switch::ToGrid, Follow::Block, Follow::Block, 1, 1, true, Layout::Brisa},
    {{T::BlockInput2}, Face::Grid, Switch::ToGrid, Follow::None, Follow::None, -1, -1, false, Layout::Ulmen},
    {{T::BlockOutput2}, Face::Grid, Switch::ToGrid, Follow::None, Follow::None, -1, -1, false, Layout::UlmenOutput},
    {{T::PemoInput, T::PemoOutput}, Face::Grid, Switch::ToGrid, Follow::Block, Follow::Sensor, -1, 0, false,
     Layout::Pemo},
    {{T::BodBrisa, T::BodOmbra}, Face::Grid, Switch::ToGrid, Follow::None, Follow::BlockAddress, -1, -1, false,
     Layout::Bod},
    {{T::SectionBrisa, T::SectionOmbra}, Face::Grid, Switch::None, Follow::None, Follow::None, -1, -1, false,
     Layout::Bod},
    {{T::UnitBrisa, T::UnitOmbra}, Face::Grid, Switch::ToGrid, Follow::None, Follow::None, -1, -1, false, Layout::Bod},
    {{T::BlockInput, T::BlockOutput, T::UlmenCamera, T::LomarMtvCamera, T::LomarQueueCamera, T::LomarQueueCamera2,
      T::VoskelCamera, T::AdamRelay, T::DisplayBoard, T::NelkaIp, T::OnvifCamera, T::NetworkDevice},
     Face::None, Switch::ToPanel, Follow::None, Follow::None, -1, -1, false, Layout::None},
};
// The block line behind the USB bridge (Lomar-M-Ulmen edition): the only diagnostics it has.
const Family kBridgeFamily{{T::BlockInput, T::BlockOutput}, Face::Grid, Switch::None, Follow::None, Follow::None,
                           -1, -1, false, Layout::Bridge};

// Edition 2 knows only the two block types and bypasses the table, where the same types open no
// face. Null means that the type has no family, and both callers test for it.
const Family* familyOf(int type, int edition) {
    if (edition == 2) return type == T::BlockInput || type == T::BlockOutput ? &kBridgeFamily : nullptr;
    for (const auto& f : kFamilies)
        for (int t : f.types)
            if (t == type) return &f;
    return nullptr;
}

// The grid layout of a processing-unit node: a section shows its whole unit.
int bodLayoutType(int type) {
    if (type == T::SectionBrisa) return T::BodBrisa;
    if (type == T::SectionOmbra) return T::BodOmbra;
    return type;
}

}  // namespace

// Changes the models, and for a group the grid's flag as well, but does not notify; the callers do
// that once at the end.
void DiagView::layoutFamily(int layout, const tables::SCfgObj& o, bool opening) {
    auto f = fillers();
    switch (static_cast<Layout>(layout)) {
        case Layout::Mirta:
        case Layout::MirtaC:
            // The menu command passes element 1 and a selection passes element 0.
            Grid.LayoutDiagGrid(static_cast<Layout>(layout) == Layout::Mirta ? kGridMirta : kGridMirtaC,
                                opening ? 1 : 0);
            break;
        case Layout::Panel:
            layoutPanelFor(o, opening);
            break;
        case Layout::Brisa:
            Grid.LayoutDiagGrid(kGridBrisa, o.Num2);
            break;
        case Layout::Ulmen:
            Grid.LayoutDiagGrid(kGridUlmen, 0);
            break;
        case Layout::UlmenOutput:
            // A selection lays out only the grid. Opening goes through the panel layout and sets
            // the panel's images too, although this family opens the grid face.
            if (!opening) {
                Grid.LayoutDiagGrid(kGridUlmen, 0);
                break;
            }
            f.LayoutDiagPanel(kPanelUlmen);  // its first step lays the grid out as kind 33
            ShowUlmen2DiagImages(Panel, {});
            break;
        case Layout::Pemo:
            Grid.LayoutDiagGrid(kGridPemo, 0);
            if (opening) {
                // An element of a reply is an int, so -1 lies outside 0 to 255 and cannot be
                // mistaken for a received byte.
                kavox::serial::TKavoReply unknown;
                unknown.fill(-1);
                FillPemoValues(Grid, unknown);
            }
            break;
        case Layout::Bod:
            // The qualified name is needed: inside the class the bare name finds the member
            // ShowBodDiag, which hides the free function.
            kavox::diag::ShowBodDiag(Grid, bodLayoutType(o.Type));
            break;
        case Layout::Bridge:
            kavox::diag::LayoutBridgeDiag(Grid);
            break;
        case Layout::GroupClose:
            GroupBox10Visible = false;
            Grid.LayoutDiagGrid(0, 0);
            break;
        case Layout::None:
            break;
    }
}

void DiagView::followObject(int follow, const tables::SCfgObj& o) {
    switch (static_cast<Follow>(follow)) {
        case Follow::Sensor: this->follow(false, o); break;
        case Follow::Block: this->follow(true, o); break;
        case Follow::BlockAddress: fillers().bod.Address = o.Num1; break;
        case Follow::None: break;
    }
}

// Works as a toggle: if a face is open, it is closed whichever node was given, and node_ keeps the
// earlier node. An index without an object returns true and changes nothing, so false is left for
// the root name alone.
bool DiagView::DiagItemClick(int node) {
    const tables::SCfgObj* o = object(node);
    if (!o) return true;
    // Tested before the toggle, so the command on the root leaves an open view open.
    if (o->Name == kRootName) return false;
    if (ScrollBox1Visible || GroupBox10Visible) {
        hideAll();
        notify();
        return true;
    }
    node_ = node;
    GroupBox10Visible = false;
    GroupBox4Visible = false;
    const Family* fam = familyOf(o->Type, edition_);
    if (edition_ != 2) {
        // The snapshots and both faces start empty (the edition with the bridge keeps them).
        resetSnapshots();
        fillers().LayoutDiagPanel(0);
        hideAll();
    }
    // A type without a family or without a face still becomes the shown node, but the view stays
    // closed.
    if (fam && fam->open != Face::None) {
        if (fam->open == Face::Grid) {
            ScrollBox1Visible = false;
            GroupBox10Visible = true;
        } else {
            GroupBox4Visible = true;
            ScrollBox1Visible = true;
        }
        followObject(static_cast<int>(fam->followOpen), *o);
        // A selector of -1 leaves the choice of snapshot as it was, for example with the Ulmen
        // blocks.
        if (fam->selectorOpen >= 0) DiagFirstShow = fam->selectorOpen;
        layoutFamily(static_cast<int>(fam->layout), *o, true);
        // A Brisa/Tavel unit is then selected anew, which lays the grid out again for the object.
        if (fam->layout == Layout::Brisa) ShowDiagnosticsFor(node);
    }
    notify();
    return true;
}

// Moving from a Fjorn to a KavoMirta with the panel open runs like this: the snapshots are
// cleared, toGrid swaps the faces, `visible` becomes true, the sensor snapshot takes the new
// address, DiagFirstShow becomes 0 and the Mirta grid is laid out with element 0.
void DiagView::ShowDiagnosticsFor(int node) {
    const tables::SCfgObj* o = object(node);
    if (!o) return;
    node_ = node;
    resetSnapshots();
    fillers().LayoutDiagPanel(0);
    if (const Family* fam = familyOf(o->Type, edition_)) {
        if (fam->select == Switch::ToGrid) toGrid();
        if (fam->select == Switch::ToPanel) toPanel();
        // Read after the switch above, which may just have brought up the family's face. A family
        // that opens no face is judged by the grid, and this is how the group row gets to its
        // closing layout.
        const bool visible = fam->open == Face::Panel ? GroupBox4Visible : GroupBox10Visible;
        // BlockAddress is followed even while the view is closed. The other kinds wait for the
        // family's face to be visible, so until then their snapshot stays at address 0.
        if (fam->followSelect == Follow::BlockAddress) followObject(static_cast<int>(fam->followSelect), *o);
        if (fam->selectorAlways && fam->selectorSelect >= 0) DiagFirstShow = fam->selectorSelect;
        if (visible && fam->layout != Layout::None) {
            if (fam->followSelect != Follow::BlockAddress) followObject(static_cast<int>(fam->followSelect), *o);
            if (!fam->selectorAlways && fam->selectorSelect >= 0) DiagFirstShow = fam->selectorSelect;
            layoutFamily(static_cast<int>(fam->layout), *o, false);
        }
    }
    notify();
}

void DiagView::ShowBodDiag(int type, int) {
    // The poll declared the unit's link lost: the shown node's layout written anew (a detection
    // unit keeps its own).
    const tables::SCfgObj* o = object(node_);
    // Without a shown object this is 0, and the layout then comes from the type the poll passed
    // in.
    const int shown = o ? o->Type : 0;
    const bool unitNode = shown == T::UnitBrisa || shown == T::UnitOmbra;
    kavox::diag::ShowBodDiag(Grid, unitNode ? shown : bodLayoutType(type));
    notify();
}

void DiagView::ShowParamTable(int line, int device, const kavox::serial::TKavoReply& reply) {
    const tables::SCfgObj* o = object(node_);
    if (!tables_ || !o || line < 0 || line >= tables::kKavoLines || device < 0 || device >= tables::kKavoAddresses)
        return;
    // `device` counts from 0 but the reply carries the address counted from 1: device 4 accepts
    // only a reply with 5 in element 2.
    if (reply[2] != device + 1) return;  // not the shown unit's reply
    const auto& unit = tables_->KavoSys->Dev[static_cast<std::size_t>(line)][static_cast<std::size_t>(device)];
    kavox::diag::ShowParamTable(Grid, o->Type, unit, reply);
    notify();
}

// Hands the filler's result back to the caller. The two unnamed numbers are part of the interface
// but are not used by this view.
bool DiagView::ShowParamValues(int type, int, int, const kavox::serial::TKavoReply& reply, int num1, int code) {
    const bool latched = kavox::diag::ShowParamValues(Grid, type, reply, num1, code);
    notify();
    return latched;
}

void DiagView::LayoutBridgeDiag() {
    kavox::diag::LayoutBridgeDiag(Grid);
    notify();
}

void DiagView::ShowBridgeDiag(const std::array<std::array<std::string, 2>, 7>& cells) {
    FillBridgeValues(Grid, cells);
    notify();
}

void DiagView::ShowUlmenMDiag(int state, const kavox::blocks::UlmenMDiagBits& bits) {
    kavox::diag::ShowUlmenMDiag(Grid, state, bits);
    notify();
}

// This getter and the next two look the node up at each call and give 0 when there is no object.
// Lines and addresses count from 1, so 0 cannot be taken for a real one.
int DiagView::gridObjectType() const {
    const tables::SCfgObj* o = object(node_);
    return o ? o->Type : 0;
}

int DiagView::gridObjectLine() const {
    const tables::SCfgObj* o = object(node_);
    return o ? o->Num3 : 0;
}

int DiagView::gridObjectAddress() const {
    const tables::SCfgObj* o = object(node_);
    return o ? o->Num1 : 0;
}

// The second argument of the filler is true once either snapshot follows a device. The two unnamed
// parameters are not shown in the grid.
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

// Only the block snapshot counts here, whereas ShowDiagGrid accepts an address in either one.
void DiagView::ShowCableDiag(const kavox::serial::TKavoReply& reply, const std::array<int, 12>& filterOn,
                             int element) {
    FillCableValues(Grid, fillers().bod.Address != 0, reply, filterOn, element);
    notify();
}

// Needs no reply from the line: the thresholds come from the device table. Both numbers are
// checked before 1 is taken off them, since a 0 would otherwise turn into a huge index.
void DiagView::ShowDiagCounters(int element) {
    const tables::SCfgObj* o = object(node_);
    if (!tables_ || !o || o->Num1 < 1 || o->Num1 > tables::kKavoAddresses || o->Num3 < 1 ||
        o->Num3 > tables::kKavoLines)
        return;
    const auto& d = tables_->KavoSys->Dev[static_cast<std::size_t>(o->Num3 - 1)][static_cast<std::size_t>(o->Num1 - 1)];
    std::array<int, 12> thresholds{};
    // Flattens four elements of three thresholds each: i = 7 reads SensorParams[2][1].
    // SensorSettings::readBrisa fills this field from the device's reply.
    for (std::size_t i = 0; i < thresholds.size(); ++i) thresholds[i] = d.SensorParams[i / 3][i % 3];
    FillThresholds(Grid, thresholds, element);
    notify();
}

// `line` and `dev` both count from 0 here, unlike the Num3 and Num1 of a tree object.
void DiagView::ShowKavo2Diag(int kind, int line, int dev) {
    constexpr int kPemoKind = 1;
    if (kind != kPemoKind || !tables_ || line < 0 || line >= tables::kUdpLines || dev < 0 ||
        dev >= tables::kKavoAddresses)
        return;
    auto& ch = tables_->Kavo2Sys->Line[static_cast<std::size_t>(line)];
    UdpPemoValues v;
    {
        // The lock covers only the copying into `v`. The grid is filled and the window told after
        // its release, so changed() does not run while this function holds the line's lock.
        std::lock_guard<std::mutex> lock(ch.Lock);
        const auto& d = ch.Dev[static_cast<std::size_t>(dev)];
        using namespace kavox::udp;
        auto values = [](const tables::TAlarmUnit& u) {
            return UdpUnitValues{Cur(u, kNoLink), Cur(u, kState), Cur(u, kWas), Cur(u, kEnabled), Cur(u, kOutState)};
        };
        // The smaller of the two sizes ends each loop, so neither array is read or written past
        // its end if their lengths differ.
        for (std::size_t i = 0; i < v.inputs.size() && i < d.Inputs.size(); ++i) v.inputs[i] = values(d.Inputs[i]);
        for (std::size_t j = 0; j < v.outputs.size() && j < d.Outputs.size(); ++j) v.outputs[j] = values(d.Outputs[j]);
        v.dkWas = d.Flag1 ? 1 : 0;
        v.dkNow = d.Flag2 ? 1 : 0;
    }
    FillUdpPemoValues(Grid, v);
    notify();
}

}  // namespace kavox::diag
