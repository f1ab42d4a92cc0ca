// Record layouts of the three shared-memory areas that wardcore, wardsetup and wardmap exchange:
//  - OprosMappingObject (TOprosImage): the state image, written by the server, read by the plan
//    window every 100 ms;
//  - CfgMappingObject (TOutObj): the mailbox towards the plan window (server or configurator);
//  - PlanMappingObject (TOutObj): the mailbox from the plan window (clicked or moved icons).
//
// Wire facts: little-endian, texts are zero-terminated Windows-1251 bytes in fixed fields (at most
// the field's size less one byte, then a zero), offsets in bytes from the start of the area.
// Three processes share the areas without a lock: every field has one writing program, every
// 32-bit value is written in one store, and a text written together with a code is written
// before the code (release store of the code, acquire load on the reading side).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavox::areas {

// Area names: files of these names in the runtime folder.
inline constexpr const char* kOprosAreaName = "OprosMappingObject";
inline constexpr const char* kCfgAreaName = "CfgMappingObject";
inline constexpr const char* kPlanAreaName = "PlanMappingObject";

// Dimensions of the image, the server's device tables' own.
inline constexpr int kKavoLines = 256;         // Kavo serial lines, index 0..255
inline constexpr int kKavoAddresses = 101;     // address index 0..100 (address - 1)
inline constexpr int kKavoElements = 12;       // elements of one device, 0..11
inline constexpr int kBlockChannels = 4;       // block-line channels, 0..3
inline constexpr int kBlocksPerChannel = 128;  // blocks of one channel, 0..127
inline constexpr int kBlockInputs = 9;         // inputs of one block, 0..8
inline constexpr int kBlockOutputs = 3;        // outputs 1..3 (and 4..6 in BlockOutputs2)
inline constexpr int kUnitSections = 4;        // sections of the one processing unit of a line

inline constexpr std::size_t kTextFieldBytes = 500;  // every text field, zero byte included

// State codes with a fixed meaning in the image.
inline constexpr int32_t kStateNothingStored = 0;
inline constexpr int32_t kStateNotUnderControl = 136;

// Mailbox command and report codes (Command of TOutObj).
inline constexpr int32_t kCmdNone = 0;
inline constexpr int32_t kCmdSelectIcon = 1;    // server/configurator -> plan: select IconName
inline constexpr int32_t kCmdCreateIcon = 2;    // configurator -> plan
inline constexpr int32_t kCmdDeleteIcon = 3;    // configurator -> plan
inline constexpr int32_t kReportIconClick = 4;  // plan -> server/configurator
inline constexpr int32_t kReportIconMoved = 5;  // plan -> configurator, edit mode only
inline constexpr int32_t kCmdAcknowledge = 6;   // acknowledgement of a report; the plan's echo of it
inline constexpr int32_t kCmdDeleteChild = 7;   // configurator -> plan
inline constexpr int32_t kCmdMoveIcon = 8;      // configurator -> plan

#pragma pack(push, 1)

// OprosMappingObject, 1,276,420 bytes.
struct alignas(4) TOprosImage {
    uint8_t Running;                 // 1 while the server runs, 0 before it starts and after it stops
    char PlanPath[kTextFieldBytes];  // plan picture path ([PARAMS] PlanPath), written once at start
    uint8_t ResetFlag;               // 1 after an alarm reset; 0 again when a new alarm state is stored
    uint8_t Reserved1[2];            // zero
    // State code of element k of the device at address index a on Kavo line l.
    int32_t LineStates[kKavoLines][kKavoAddresses][kKavoElements];
    // State code of input k of block b of block-line channel c.
    int32_t BlockInputs[kBlockChannels][kBlocksPerChannel][kBlockInputs];
    // State code of outputs 1..3 of block b of channel c.
    int32_t BlockOutputs[kBlockChannels][kBlocksPerChannel][kBlockOutputs];
    // The same for outputs 4..6 (version-2 blocks).
    int32_t BlockOutputs2[kBlockChannels][kBlocksPerChannel][kBlockOutputs];
    // State code of section s of the processing unit on Kavo line l.
    int32_t SectionStates[kKavoLines][kUnitSections];
    uint8_t Spare[12];  // zero
};

// Record of both mailboxes, CfgMappingObject and PlanMappingObject, 2,028 bytes.
struct alignas(4) TOutObj {
    uint8_t Mode;                    // Cfg: 1 edit mode (configurator), 0 view mode; Plan: copy of it
    char PlanPath[kTextFieldBytes];  // edit mode: plan picture to show
    uint8_t Reserved1;
    // Write generation of the record's texts: odd while their writer is changing them (see
    // beginTextWrite). A writer that never sets it leaves it 0.
    uint16_t TextGeneration;
    int32_t ReloadCounter;             // edit mode: 1 new configuration, 2 opened one
    int32_t Command;                   // command (Cfg) or report (Plan) code; 0 none
    char StatusText[kTextFieldBytes];  // text for the plan window's status bar
    char IconName[kTextFieldBytes];    // "img_<type>_<Num1>_<Num2>_<Num3>"
    int32_t ImageIndex;                // image list entry when IconPath names no file
    char IconPath[kTextFieldBytes];    // picture file of the icon
    int32_t X;                         // left edge of a moved icon (report 5), pixels
    int32_t Y;                         // top edge of a moved icon (report 5), pixels
    uint8_t IconVisible;               // the object's icon is shown on the plan
    uint8_t Reserved2[3];
};

#pragma pack(pop)

static_assert(sizeof(TOprosImage) == 1276420);
static_assert(offsetof(TOprosImage, Running) == 0);
static_assert(offsetof(TOprosImage, PlanPath) == 1);
static_assert(offsetof(TOprosImage, ResetFlag) == 501);
static_assert(offsetof(TOprosImage, LineStates) == 504);
static_assert(offsetof(TOprosImage, BlockInputs) == 1241592);
static_assert(offsetof(TOprosImage, BlockOutputs) == 1260024);
static_assert(offsetof(TOprosImage, BlockOutputs2) == 1266168);
static_assert(offsetof(TOprosImage, SectionStates) == 1272312);
static_assert(offsetof(TOprosImage, Spare) == 1276408);

static_assert(sizeof(TOutObj) == 2028);
static_assert(offsetof(TOutObj, Mode) == 0);
static_assert(offsetof(TOutObj, PlanPath) == 1);
static_assert(offsetof(TOutObj, TextGeneration) == 502);
static_assert(offsetof(TOutObj, ReloadCounter) == 504);
static_assert(offsetof(TOutObj, Command) == 508);
static_assert(offsetof(TOutObj, StatusText) == 512);
static_assert(offsetof(TOutObj, IconName) == 1012);
static_assert(offsetof(TOutObj, ImageIndex) == 1512);
static_assert(offsetof(TOutObj, IconPath) == 1516);
static_assert(offsetof(TOutObj, X) == 2016);
static_assert(offsetof(TOutObj, Y) == 2020);
static_assert(offsetof(TOutObj, IconVisible) == 2024);

// Area sizes in bytes: every program creates the areas with exactly these sizes.
inline constexpr std::size_t kOprosAreaBytes = sizeof(TOprosImage);
inline constexpr std::size_t kMailboxAreaBytes = sizeof(TOutObj);

// --- Field access shared by both sides -------------------------------------------------------

// One 32-bit store or load of a shared code. The areas are page-aligned mappings and every
// 32-bit field sits at a multiple of 4 (checked above), so these are single aligned accesses.
inline void storeCode(int32_t& field, int32_t value) {
    std::atomic_ref<int32_t>(field).store(value, std::memory_order_release);
}
inline int32_t loadCode(const int32_t& field) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_acquire);
}
inline void storeFlag(uint8_t& field, uint8_t value) {
    std::atomic_ref<uint8_t>(field).store(value, std::memory_order_release);
}
inline uint8_t loadFlag(const uint8_t& field) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(field)).load(std::memory_order_acquire);
}

// Texts of a mailbox under its write generation. A text field can be rewritten while its code
// stays the same (a series of removals under one code), and a reader in the other process can
// then catch it half written ("img_3_1_1_15" over "img_3_1_1_5" passes through "img_3_1_1_1").
// The writer makes the generation odd before it changes texts and even again after; a reader
// takes the generation before it copies texts and keeps the copies only when it was even and is
// unchanged after (otherwise it tries again at its next tick).
inline void beginTextWrite(TOutObj& box) {
    std::atomic_ref<uint16_t> g(box.TextGeneration);
    g.store(static_cast<uint16_t>(g.load(std::memory_order_relaxed) | 1u), std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}
inline void endTextWrite(TOutObj& box) {
    std::atomic_ref<uint16_t> g(box.TextGeneration);
    g.store(static_cast<uint16_t>(g.load(std::memory_order_relaxed) + 1u), std::memory_order_release);
}
inline uint16_t textGeneration(const TOutObj& box) {
    return std::atomic_ref<uint16_t>(const_cast<uint16_t&>(box.TextGeneration)).load(std::memory_order_acquire);
}
inline bool textsConsistent(const TOutObj& box, uint16_t before) {
    std::atomic_thread_fence(std::memory_order_acquire);
    const uint16_t after =
        std::atomic_ref<uint16_t>(const_cast<uint16_t&>(box.TextGeneration)).load(std::memory_order_relaxed);
    return (before & 1u) == 0 && after == before;
}

// Writes a UTF-8 text into a text field as Windows-1251: at most 499 bytes, then zero bytes to
// the end of the field.
void writeText(char (&field)[kTextFieldBytes], std::string_view utf8);

// Reads a text field as UTF-8. The field may come from another program: reading stops at the
// first zero byte and never goes past byte 499.
std::string readText(const char (&field)[kTextFieldBytes]);

// --- Icon names ------------------------------------------------------------------------------

// Object type and address as an icon names them.
struct IconAddress {
    int type = 0;
    int num1 = 0;
    int num2 = 0;
    int num3 = 0;
    bool operator==(const IconAddress&) const = default;
};

// "img_<type>_<Num1>_<Num2>_<Num3>" of an object; an output 4..6 of a version-2 block (type 43
// with Num3 above 3) is named as type 44 with Num3 - 3.
std::string iconName(int type, int num1, int num2, int num3);

// Reads an icon name the way "img_%d_%d_%d_%d" is scanned: the fields in order, each a decimal
// number with an optional sign after optional blanks; a field that does not parse, and every
// field after it, stays 0. A number that does not fit an int does not parse.
IconAddress parseIconName(std::string_view name);

// The object a clicked icon stands for: parseIconName with type 44 read back as type 43 with
// Num3 + 3.
IconAddress clickedObject(std::string_view name);

}  // namespace kavox::areas
