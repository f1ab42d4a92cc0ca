// The plan window's model of the configured objects: which element of the block lines or of the
// Kavo lines each object stands for, the picture of each of its states, and the icons the plan
// shows for the objects. Built from kavox.ini; only ever added to while the program runs.
//
// Every index comes from the configuration file and is range-checked here: an object whose
// address lies outside the tables gets no model entry (its icon, if any, still appears).
#pragma once

#include "common/areas/areas.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavox::plan {

inline constexpr int kPictureSlots = 8;           // picture slots of one element, 0..7
inline constexpr int kPictureCount = 61;          // pictures of the program's list, 0..60
inline constexpr int kNoPicture = -1;             // slot without a list picture (empty 32 x 32)
inline constexpr int kIpBlockAddressIndex = 100;  // address slot 101: inputs and outputs of an IP block

// Picture slots of one element: slot k shows the file iconPath(k) when it names an existing file,
// else list picture ImageIndex[k]. The paths are kept apart and only when an object names one,
// so an element stays small: the view mode walks hundreds of thousands of them every tick.
struct PictureSlots {
    std::array<int32_t, kPictureSlots> ImageIndex{kNoPicture, kNoPicture, kNoPicture, kNoPicture,
                                                  kNoPicture, kNoPicture, kNoPicture, kNoPicture};

    const std::string& iconPath(int k) const;
    void setIconPath(int k, const std::string& path);

private:
    std::unique_ptr<std::array<std::string, kPictureSlots>> IconPath;
};

// One block-line input or output.
struct TDarvoSd {
    bool Present = false;
    int32_t LastState = 0;      // state shown last
    bool ResetSeen = false;     // an alarm reset has been taken since the last state change
    bool Tordal = false;        // the input carries a protection device
    bool ConnectBlock = false;  // the input carries a communication block
    PictureSlots Pictures;
};

struct TDarvoBl {
    bool Present = false;
    std::array<TDarvoSd, areas::kBlockInputs> Inputs;
    std::array<TDarvoSd, areas::kBlockOutputs> OutputsA;  // outputs 1..3
    std::array<TDarvoSd, areas::kBlockOutputs> OutputsB;  // outputs 4..6
};

struct TDarvoKanal {
    bool Present = false;
    std::array<TDarvoBl, areas::kBlocksPerChannel> Blocks;
};

struct TUlmenSys {
    bool Present = false;
    std::array<TDarvoKanal, areas::kBlockChannels> Channels;
};

// One element of a line device.
struct TDd {
    bool Present = false;
    int32_t LastState = 0;
    bool Tordal = false;  // the element carries a protection device
    PictureSlots Pictures;
};

struct TKavo_KoncentratorDev {
    bool Present = false;
    int32_t Type = 0;  // object type of the device
    std::array<TDd, areas::kKavoElements> Elements;
};

// Line devices [line index 0..255][address index 0..100]; a device record exists only once an
// object has named it.
struct TKavoSys {
    bool Present = false;
    std::vector<std::unique_ptr<TKavo_KoncentratorDev>> Devices =
        std::vector<std::unique_ptr<TKavo_KoncentratorDev>>(areas::kKavoLines * areas::kKavoAddresses);

    TKavo_KoncentratorDev* device(int line, int addressIndex) const {
        return Devices[static_cast<std::size_t>(line * areas::kKavoAddresses + addressIndex)].get();
    }
    TKavo_KoncentratorDev& makeDevice(int line, int addressIndex);
};

// What the loader takes of one Obj_%d section.
struct PlanObject {
    int Type = 0, Num1 = 0, Num2 = 0, Num3 = 0;
    bool IconVisible = false;
    bool Tordal = false;
    bool ConnectBlock = false;
    std::array<std::string, kPictureSlots> IconPath;  // Icon1Path..Icon8Path
    int X = 10, Y = 10;                               // icon position, panel pixels
};

// An icon the plan shows for an object.
struct IconPlacement {
    std::string name;  // "img_<type>_<Num1>_<Num2>_<Num3>"
    int x = 0, y = 0;
    std::string file;          // Icon1Path when it names an existing file, else empty
    int picture = kNoPicture;  // list picture when file is empty; kNoPicture: the template's picture
};

// The configuration as the plan window reads it.
struct PlanConfig {
    int UlmenVersion = 2;
    std::vector<PlanObject> objects;
};

// Reads [ULMEN] Version, [TREE] Count and the objects' keys of the kavox.ini at path. A file that
// cannot be read, or is not a configuration, reads as every key at its default (no objects).
PlanConfig readPlanConfig(const std::string& path);

// The name of an object's icon on the plan: with block-line version 2 a block-line input (type
// 3) is named as type 33 and an output (type 4) as type 43; an output 4..6 of type 43 as type 44
// with Num3 - 3.
std::string objectIconName(int ulmenVersion, int type, int num1, int num2, int num3);

// First picture of a new icon whose Icon1Path names no existing file; kNoPicture for types the
// list has no picture for.
int firstPicture(int type, bool tordal, bool connectBlock);

// Object types that never get an icon, whatever their IconVisible says.
bool neverHasIcon(int type);

// The whole plan model.
class PlanModel {
public:
    using FileExists = std::function<bool(const std::string&)>;

    // Adds one object's model entry (whether or not its icon is shown). False when its type has
    // no entry or its address lies outside the tables.
    bool addObject(const PlanObject& object, const FileExists& exists);

    TUlmenSys* ulmen() const { return ulmen_.get(); }
    TKavoSys* kavo() const { return kavo_.get(); }
    // Grows whenever an element, device, block or channel becomes present.
    uint64_t generation() const { return generation_; }

private:
    TUlmenSys& ulmenSys();
    TKavoSys& kavoSys();

    std::unique_ptr<TUlmenSys> ulmen_;  // allocated on the first block-line object
    std::unique_ptr<TKavoSys> kavo_;    // allocated on the first line-device object
    uint64_t generation_ = 0;
};

}  // namespace kavox::plan
