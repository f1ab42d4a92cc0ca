/*
 * Turns the object list of kavox.ini into the tables the view mode walks. readPlanConfig collects
 * the records; PlanModel::addObject maps an object's numbers to one element, gives that element
 * its state pictures and marks it and the system around it present. The block-line and line-device
 * halves are allocated separately, on the first object that passes the range checks, so either
 * pointer may stay null. The order of pictures in a slot list must match the slot numbers that
 * renderBlockElement and renderLineElement return.
 */
#include "plan/planmodel.h"

#include "common/kavoxini/kavoxini.h"

#include <algorithm>
#include <initializer_list>

namespace kavox::plan {
namespace {

bool inRange(int value, int first, int last) {
    return value >= first && value <= last;
}

// Slot pictures: the listed list pictures from slot 0 on; the paths of slots first..last taken
// from the object's keys, each only when it names an existing file (or as read with !check).
void fillSlots(PictureSlots& slots, std::initializer_list<int> pictures, const PlanObject& o, int last,
               const PlanModel::FileExists& exists, bool check = true) {
    int k = 0;
    for (int p : pictures)
        slots.ImageIndex[static_cast<std::size_t>(k++)] = p;
    for (int s = 0; s <= last; ++s) {
        const std::string& path = o.IconPath[static_cast<std::size_t>(s)];
        // Without the file test even a path to a missing file goes into the slot; with it the slot
        // keeps an empty path and its list picture counts.
        if (!check) {
            slots.setIconPath(s, path);
        } else if (!path.empty() && exists(path)) {
            slots.setIconPath(s, path);
        }
    }
}

}  // namespace

// The shared empty string gives the returned reference something to name when no array has been
// allocated. The caller keeps k within 0..7.
const std::string& PictureSlots::iconPath(int k) const {
    static const std::string kNone;
    return IconPath ? (*IconPath)[static_cast<std::size_t>(k)] : kNone;
}

// An empty path allocates nothing, so an element without files costs one null pointer; once the
// array exists, an empty path clears its slot.
void PictureSlots::setIconPath(int k, const std::string& path) {
    if (path.empty() && !IconPath) return;
    if (!IconPath) IconPath = std::make_unique<std::array<std::string, kPictureSlots>>();
    (*IconPath)[static_cast<std::size_t>(k)] = path;
}

TKavo_KoncentratorDev& TKavoSys::makeDevice(int line, int addressIndex) {
    auto& slot = Devices[static_cast<std::size_t>(line * areas::kKavoAddresses + addressIndex)];
    if (!slot) slot = std::make_unique<TKavo_KoncentratorDev>();
    return *slot;
}

PlanConfig readPlanConfig(const std::string& path) {
    PlanConfig cfg;
    IniFile ini;
    ini::ReadConfigurationFile(path, ini);  // an unreadable file leaves ini empty: every default
    const ini::KeyReader r(ini, ini::Reader::Map);
    cfg.UlmenVersion = r.integer("ULMEN", "Version");
    // A negative Count would turn into a huge size in the reserve below; the clamp makes it 0, and
    // a Count above the limit reads only the first kMaxObjects sections.
    const int count = std::clamp(r.integer("TREE", "Count"), 0, ini::kMaxObjects);
    cfg.objects.reserve(static_cast<std::size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const ini::ObjectRecord rec = ini::ReadObject(r, n);
        PlanObject o;
        o.Type = rec.Type;
        o.Num1 = rec.Num1;
        o.Num2 = rec.Num2;
        o.Num3 = rec.Num3;
        o.IconVisible = rec.IconVisible;
        o.Tordal = rec.Tordal;
        o.ConnectBlock = rec.ConnectBlock;
        o.IconPath = rec.IconPath;
        o.X = rec.X;
        o.Y = rec.Y;
        cfg.objects.push_back(std::move(o));
    }
    return cfg;
}

// With version 2, type 4 and Num3 5 the type turns into 43, and iconName makes that type 44 with
// Num3 2. With another version the type goes on as read.
std::string objectIconName(int ulmenVersion, int type, int num1, int num2, int num3) {
    if (ulmenVersion == 2) {
        if (type == 3) type = 33;
        if (type == 4) type = 43;
    }
    return areas::iconName(type, num1, num2, num3);  // 43 with Num3 4..6 becomes 44
}

// Tordal is asked before ConnectBlock, as in addObject, so an input that carries both counts as
// one with a protection device.
int firstPicture(int type, bool tordal, bool connectBlock) {
    switch (type) {
        case 1:
        case 8:
        case 9:
        case 21:
        case 91:
        case 111:
            return 5;
        case 2:
            return 10;
        case 11:
            return tordal ? 49 : 10;
        case 10:
            return 15;
        case 3:
        case 33:
            return tordal ? 49 : connectBlock ? 56 : 0;
        case 4:
        case 7:
        case 12:
        case 43:
        case 44:
            return 28;
        case 5:
        case 6:
        case 24:
        case 25:
        case 32:
        case 41:
        case 42:
        case 51:
            return 48;
        case 14:
        case 15:
        case 16:
        case 17:
        case 30:
        case 31:
            return 38;
        case 26:
        case 29:
            return 50;
        case 27:
        case 28:
            return 43;
        default:
            return kNoPicture;
    }
}

bool neverHasIcon(int type) {
    return type == 24 || type == 25 || type == 32;
}

TUlmenSys& PlanModel::ulmenSys() {
    if (!ulmen_) ulmen_ = std::make_unique<TUlmenSys>();
    return *ulmen_;
}

TKavoSys& PlanModel::kavoSys() {
    if (!kavo_) kavo_ = std::make_unique<TKavoSys>();
    return *kavo_;
}

// The range checks come before the first call that allocates or marks something, so a rejected
// object leaves the model and generation_ as they were. A second object for the same element
// replaces its pictures but leaves LastState alone.
bool PlanModel::addObject(const PlanObject& o, const FileExists& exists) {
    const int t = o.Type;
    // Line devices: line = Num3 (1..256), address = Num1 (1..101).
    const bool lineDevice = t == 1 || t == 111 || t == 9 || t == 2 || t == 10 || t == 26 || t == 29 || t == 27 ||
                            t == 30 || t == 11 || t == 12;
    if (lineDevice) {
        if (!inRange(o.Num3, 1, areas::kKavoLines)) return false;
        const int line = o.Num3 - 1;
        int address = 0;
        // How Num2 gives the element depends on the type: 12 with type 10 gives 11, 203 with type
        // 27 gives 2 (the last two digits drop out), and types 1, 9, 26, 29 and 111 use Num2 as it
        // stands.
        int element = 0;
        if (t == 11 || t == 12) {
            address = kIpBlockAddressIndex;
            // Inputs 1..8 become elements 0..7 and outputs 1..4 elements 8..11. That puts output 3
            // (element 10) eight places after input 3 (element 2), the distance at which
            // renderLineElement's guard is taken.
            element = t == 11 ? o.Num2 - 1 : o.Num2 + 7;
            if (t == 11 ? !inRange(o.Num2, 1, 8) : !inRange(o.Num2, 1, 4)) return false;
        } else {
            if (!inRange(o.Num1, 1, areas::kKavoAddresses)) return false;
            address = o.Num1 - 1;
            // A concentrator's inputs 1..12 (as the server keeps them) are its elements 0..11.
            if (t == 10 || t == 2)
                element = o.Num2 - 1;
            else if (t == 27 || t == 30)
                element = o.Num2 / 100;
            else
                element = o.Num2;
            // A section's element 1..4 shows the line's section state 0..3.
            if ((t == 27 || t == 30) ? !inRange(element, 1, areas::kUnitSections)
                                     : !inRange(element, 0, areas::kKavoElements - 1))
                return false;
        }
        TKavoSys& sys = kavoSys();
        TKavo_KoncentratorDev& dev = sys.makeDevice(line, address);
        TDd& e = dev.Elements[static_cast<std::size_t>(element)];
        // Starts from empty slots, since fillSlots skips a path that names no file: otherwise an
        // earlier object's path would stay in that slot.
        e.Pictures = PictureSlots{};
        switch (t) {
            case 1:
            case 111:
            case 9:  // a Gulen sensor is a line device as these are
                fillSlots(e.Pictures, {5, 6, 7, 8, 9}, o, 7, exists);
                break;
            case 2:  // a concentrator input shows the states of the inputs of IP blocks
                fillSlots(e.Pictures, {10, 11, 12, 13, 14}, o, 7, exists);
                break;
            case 10:
                fillSlots(e.Pictures, {15, 16, 17, 18, 19, 20, 21}, o, 7, exists);
                break;
            case 26:
            case 29:
                fillSlots(e.Pictures, {50, 51, 52, 53, 54}, o, 7, exists);
                break;
            case 27:
                fillSlots(e.Pictures, {43, 44, 45, 46, 47}, o, 4, exists, false);
                break;
            case 30:
                fillSlots(e.Pictures, {38, 39, 40, 41, 42}, o, 4, exists, false);
                break;
            case 11:
                // The two lists place the same state in different slots: for state 10
                // renderLineElement returns slot 5, picture 36, with a protection device and slot
                // 3, picture 13, without.
                if (o.Tordal)
                    fillSlots(e.Pictures, {49, 32, 33, 34, 35, 36}, o, 7, exists);
                else
                    fillSlots(e.Pictures, {10, 11, 12, 13, 14}, o, 7, exists);
                break;
            case 12:
                fillSlots(e.Pictures, {28, 29, 30, 31}, o, 7, exists);
                break;
        }
        if (t == 11 || t == 12) e.Tordal = o.Tordal;
        // A section's device is made present (and typed) by its processing unit's own object.
        if (t != 27 && t != 30) {
            dev.Present = true;
            // Inputs and outputs of an IP block share the device at address index 100, so both
            // record type 11 and their order in the file does not matter.
            dev.Type = (t == 12) ? 11 : t;
        }
        e.Present = true;
        sys.Present = true;
        // Counts a successful add even when the element was present already, as its pictures may
        // have changed.
        ++generation_;
        return true;
    }
    const bool input = t == 3 || t == 33;
    const bool output = t == 4 || t == 43 || t == 44;
    if (!input && !output) return false;
    // Outputs are numbered 1..6 across both groups, hence twice kBlockOutputs.
    if (!inRange(o.Num1, 1, areas::kBlockChannels) || !inRange(o.Num2, 1, areas::kBlocksPerChannel) ||
        !inRange(o.Num3, 1, input ? areas::kBlockInputs : 2 * areas::kBlockOutputs))
        return false;
    TUlmenSys& sys = ulmenSys();
    TDarvoKanal& ch = sys.Channels[static_cast<std::size_t>(o.Num1 - 1)];
    TDarvoBl& bl = ch.Blocks[static_cast<std::size_t>(o.Num2 - 1)];
    TDarvoSd* sd = nullptr;
    if (input) {
        sd = &bl.Inputs[static_cast<std::size_t>(o.Num3 - 1)];
        sd->Pictures = PictureSlots{};
        sd->Tordal = o.Tordal;
        sd->ConnectBlock = o.ConnectBlock;
        if (o.Tordal)
            fillSlots(sd->Pictures, {32, 33, 34, 35, 36, 55}, o, 5, exists);
        else if (o.ConnectBlock)
            fillSlots(sd->Pictures, {56, 57, 58, 59, 60}, o, 5, exists);
        else
            fillSlots(sd->Pictures, {0, 1, 2, 3, 4}, o, 5, exists);
    } else {
        // Num3 2 is OutputsA[1] and Num3 5 is OutputsB[1]. The 4 is kBlockOutputs + 1 written out
        // and has to change with it.
        sd = o.Num3 <= areas::kBlockOutputs ? &bl.OutputsA[static_cast<std::size_t>(o.Num3 - 1)]
                                            : &bl.OutputsB[static_cast<std::size_t>(o.Num3 - 4)];
        sd->Pictures = PictureSlots{};
        fillSlots(sd->Pictures, {28, 29, 30, 31}, o, 3, exists);
    }
    sd->Present = true;
    bl.Present = true;
    ch.Present = true;
    sys.Present = true;
    ++generation_;
    return true;
}

}  // namespace kavox::plan
