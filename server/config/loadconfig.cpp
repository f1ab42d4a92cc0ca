/*
 * Turns one INI configuration into the server's working state: settings, operators, an object tree
 * and device tables. LoadConfig reads the file, a Loader works through it in a fixed order, and a
 * check of the same file then stores its findings. An object becomes a tree node placed relative
 * to the one before it, gets its picture and counters, and marks its record present in the table
 * its type and numbers lead to. Poll orders and block lists are drawn up last, from those presence
 * flags. Object counters, poll orders and the UDP address list are added to without being cleared,
 * so they must start out empty.
 */
#include "server/config/loadconfig.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/kavoxini/filecheck.h"
#include "common/kavoxini/kavoxini.h"
#include "common/objecttypes.h"
#include "server/tables/locate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace kavox::config {
namespace {

using namespace tables;
using kavox::IniFile;
using kavox::ObjectType;
using kavox::ini::KeyReader;
using kavox::ini::Reader;

// Being a double, it keeps encodeTime and the NextDk stagger from truncating to whole days.
constexpr double kMinutesPerDay = 1440.0;
// A group without children shows the same picture, written as the literal 15 in
// setPictureAndCounters; insertNode changes it to the next constant once the group gets a child.
constexpr int kRootPicture = 15;
constexpr int kGroupWithChildrenPicture = 16;
constexpr int kPemoBarrierInputs = tables::kPemoOutputs;  // Pemo-IP inputs 1..4 pair with outputs 1..4

// Both ends count, so it serves 1-based object numbers as in(v, 1, n) and 0-based indexes as in(v,
// 0, n - 1); both forms are used below.
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// readObject tests the object's Num3 against these bounds, while fillBlockLine tests the 0-based
// index of the same inputs through kUlmenOutputs. The two tests have to be changed together.
constexpr int kFirstCallInput = 4, kLastCallInput = 6;  // block inputs that call, 1-based

bool isFile(const std::string& path) {
    // With an error_code the test gives false for a path that is missing or cannot be examined,
    // instead of throwing and ending the load.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A picture path naming no file is looked for by its bare name in Icons/ next to the program;
// when it is not there either the path becomes empty.
std::string relocateIcon(const std::string& path, const std::string& folder) {
    if (path.empty() || isFile(path)) return path;
    // Both separators are cut points, so C:\pics\door.bmp and pics/door.bmp both give door.bmp. A
    // path with neither is taken whole.
    const auto cut = path.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // A path ending in a separator leaves no name, and the two dot names stand for directories, so
    // none of them can name a picture.
    if (name.empty() || name == "." || name == "..") return {};
    // The folder is joined as it stands, so ProgramFolder must already end in a separator; the
    // lookup of lomarmtv_cfg.ini relies on the same.
    const std::string local = folder + "Icons/" + name;
    return isFile(local) ? local : std::string();
}

// Time of day h:m as a fraction of a day; raises for a time that cannot exist.
double encodeTime(long long hour, long long minute, const char* what) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "%s: %lld:%lld is not a valid time", what, hour, minute);
        throw ConfigTimeError(msg);
    }
    // 8:30 gives (480 + 30) / 1440, about 0.354. The unit matches now_, which is what lets
    // readSettings add the result to a whole day.
    return (hour * 60 + minute) / kMinutesPerDay;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    // Both strings go through CP1251 first because the case-blind comparison works on text in that
    // encoding.
    return kavox::text::cp1251EqualNoCase(kavox::text::toCp1251(a), kavox::text::toCp1251(b));
}

// Bit number counts from the low bit of byte 0: number 10 sets bit 2 of mask[1], that is the value
// 4. A number outside the mask is ignored, so nothing is written past its end.
void setBit(std::array<uint8_t, kUnitMaskBytes>& mask, int number) {
    if (in(number, 0, kUnitMaskBytes * 8 - 1)) mask[number / 8] |= static_cast<uint8_t>(1u << (number % 8));
}

// Serves one load: the first-unit trackers and the record of reached lines start fresh with the
// object and are not reset by run. It writes straight into the caller's targets, so a load that
// throws leaves behind what was filled up to then.
class Loader {
public:
    Loader(const LoadEnv& env, LoadTargets t) : env_(env), t_(t), s_(t.settings), tb_(t.tables) {}

    void run(const IniFile& ini, std::string* problem);

private:
    void readSettings(const KeyReader& r, std::string* problem);
    void readOperators(const KeyReader& r);
    void readObject(const KeyReader& r, int n);
    int insertNode(SCfgObj obj, int section);
    void setPictureAndCounters(int node);
    void fillTables(int node);
    void fillSerial(SCfgObj& o, int nodeIndex);
    void fillUdp(SCfgObj& o, int nodeIndex);
    void fillBlockLine(SCfgObj& o, int nodeIndex);
    void noteFirstUnit(const UnitPlace& p, int32_t& sec2FirstUnit, int32_t& sec4FirstUnit);
    void finishLines();
    void finishLists();
    void buildLomarTree();

    // Held by reference, so the environment must outlive the loader. LoadConfig meets this by
    // creating and running the loader within one statement.
    const LoadEnv& env_;
    LoadTargets t_;
    CoreSettings& s_;
    DeviceTables& tb_;
    bool sec2Open_ = true;  // first-unit trackers: open until a unit of that section is met
    bool sec4Open_ = true;
    // Serial Kavo lines an object was located on: only their device records can be present, so
    // the poll orders are built from these lines alone (a file of a few objects then costs a few
    // records, not all 256 x 101).
    std::array<bool, kKavoLines> kavoLineReached_{};
    // Time in days, with the time of day as the fraction. It is read once in run, so the next
    // database start and the NextDk times of the blocks are counted from the same moment.
    double now_ = 0;
};

void Loader::run(const IniFile& ini, std::string* problem) {
    now_ = kavox::GetClock().now();
    const KeyReader r(ini, Reader::Core, env_.ProgramFolder);
    // Has to come before the objects: readObject needs PlanType, setPictureAndCounters needs ports
    // and the Ulmen version, and a Bod object replaces a KavoNoAnswerTicks value that is worked
    // out here.
    readSettings(r, problem);
    readOperators(r);

    // Object tree: a root, then the objects in file order.
    t_.tree.clear();
    ObjNode root;
    root.obj.Name = env_.RootCaption;
    root.picture = kRootPicture;
    // The root is the selected node at first, which gives insertNode something to place the first
    // object against.
    t_.tree.selected = t_.tree.append(-1, std::move(root));
    // The clamp keeps a negative count from turning into a huge size in the reserve below and
    // limits how many sections are read.
    const int count = std::clamp(r.integer("TREE", "Count"), 0, kavox::ini::kMaxObjects);
    t_.tree.nodes.reserve(static_cast<std::size_t>(count) + 1);
    for (int n = 1; n <= count; ++n) readObject(r, n);

    // Both steps read presence flags, so they must wait until the last object is in. An object may
    // mark a record that an earlier or later object describes.
    finishLines();
    finishLists();
    t_.tree.selected = 0;
    buildLomarTree();
}

void Loader::readSettings(const KeyReader& r, std::string* problem) {
    char name[40];
    s_.PlanType = r.integer("PARAMS", "PlanType");
    s_.PlanPath = r.text("PARAMS", "PlanPath");
    s_.SoundType = r.integer("PARAMS", "SoundType");
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "Icon%dPath", i + 1);
        s_.IconPath[i] = relocateIcon(r.text("PARAMS", name), env_.ProgramFolder);
    }
    s_.AutoStart = r.integer("PARAMS", "AutoStart");

    static_assert(kKavoLines == kavox::ini::kKavoLineCount);
    std::array<int, kavox::ini::kKavoLineCount> speed{}, interval{};
    kavox::ini::ReadKavoLineKeys(r, speed, interval);
    for (int line = 0; line < kKavoLines; ++line) {
        s_.KavoPortSpeed[line] = speed[static_cast<std::size_t>(line)];
        // The lower limit of 50 also keeps the next division away from zero.
        s_.KavoPortInterval[line] = std::max(50, interval[static_cast<std::size_t>(line)]);
        // The number of intervals that fit in 20000: an interval of 50 gives 400, one of 200 gives
        // 100. This is a value for the whole line; finishLines later shares it among the polled
        // devices.
        s_.KavoNoAnswerTicks[line] = 20000 / s_.KavoPortInterval[line];
    }
    const int autoDkHours = r.integer("Kavo", "AutoDK");
    tb_.KavoSys->AutoDk = autoDkHours != 0;
    // Hours become a fraction of a day: 6 gives 0.25. With 0 hours the period keeps the value it
    // had, and AutoDk says it is off.
    if (autoDkHours != 0) tb_.KavoSys->AutoDkPeriod = autoDkHours / 24.0;
    tb_.KavoSys->Ul = r.fractional("Kavo", "Ul");
    tb_.KavoSys->Uh = r.fractional("Kavo", "Uh");
    s_.BrisaDirectionInterval = r.integer("Kavo", "BrisaDirectionInterval");
    s_.BrisaPauseInterval = r.integer("Kavo", "BrisaPauseInterval");

    s_.UlmenVersion = r.integer("ULMEN", "Version");
    // This edition overrides whatever version the file names, so its block objects follow the
    // version 3 branch in setPictureAndCounters.
    if (env_.Edition == kEditionLomarMUlmen) s_.UlmenVersion = 3;
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "UlmenM_PortNum%d", i + 1);
        s_.UlmenMPortNum[i] = r.integer("ULMEN", name);
        std::snprintf(name, sizeof name, "UlmenM_Interval%d", i + 1);
        // The file's interval is turned into steps of 50, rounded down but at least one: 120 gives
        // 2, and 30 gives 1 instead of 0.
        s_.UlmenMInterval[i] = std::max(1, r.integer("ULMEN", name) / 50);
        std::snprintf(name, sizeof name, "UlmenM_MaxErrCnt%d", i + 1);
        // The allowed error count is multiplied by the interval in steps, so 3 errors at 2 steps
        // give 6. The product is formed in 64 bits and then capped, because two large values from
        // the file could overflow an int.
        const long long ticks = static_cast<long long>(std::max(1, r.integer("ULMEN", name))) * s_.UlmenMInterval[i];
        s_.UlmenMMaxErr[i] = static_cast<int>(std::min<long long>(ticks, std::numeric_limits<int>::max()));
    }
    s_.UlmenPortSpeed = 19200;
    s_.UlmenMPortSpeed = r.integer("ULMEN", "UlmenM_PortSpeed");
    s_.UlmenFixNewWarning = r.integer("ULMEN", "UlmenFixNewWarning");
    s_.UlmenAutoDkUse = r.integer("ULMEN", "UlmenAutoDkUse") != 0;

    s_.LomarPortNum = r.integer("LOMAR", "Port");
    // A port outside 0..4 counts as no port. Zero then hides the Lomar group, gives Lomar cameras
    // the picture for a missing port and stops buildLomarTree.
    if (s_.LomarPortNum > 4 || s_.LomarPortNum < 0) s_.LomarPortNum = 0;
    if (s_.LomarPortNum == 0) s_.LomarGroupVisible = false;
    s_.LomarPortSpeed = 3125;
    s_.VoskelPortNum = r.integer("VOSKEL", "Port");
    if (s_.VoskelPortNum < 1) s_.VoskelPortNum = 0;
    s_.VoskelPortSpeed = 19200;
    s_.VoskelInterval = 250;
    s_.AdamPortNum = r.integer("ADAM4068", "Port");
    s_.AdamPortSpeed = r.integer("ADAM4068", "PortSpeed");
    s_.AdamInterval = r.integer("ADAM4068", "Interval");
    s_.TabloPortNum = r.integer("TABLO", "Port");
    s_.TabloPortSpeed = r.integer("TABLO", "PortSpeed");
    s_.TabloBlinking = r.boolean("TABLO", "Blinking");

    s_.LomarMtvUse = r.integer("LOMARMTV", "Use") > 0;
    s_.LomarMtvPort = r.integer("LOMARMTV", "Port");
    // Smaller values, zero and negative ones included, are raised to 20.
    s_.LomarMtvKeepAlive = std::max(20, r.integer("LOMARMTV", "KeepAliveInterval"));
    s_.IntegrationUse = r.boolean("INTEGRATION", "Use");
    s_.IntegrationPort = r.integer("INTEGRATION", "Port");
    s_.IntegrationKeepAlive = r.integer("INTEGRATION", "KeepAliveInterval");
    s_.DevLinePath = r.text("INTEGRATION", "DevLine");

    s_.MySqlUse = r.integer("MYSQL", "Use");
    s_.MySqlHost = r.text("MYSQL", "Host");
    s_.MySqlPort = r.integer("MYSQL", "Port");
    s_.MySqlLogin = r.text("MYSQL", "Login");
    std::string unreadable;
    bool otherKey = false;
    // A password that cannot be read does not stop the load. The reason goes to the caller's
    // problem text if one was passed, and the two flags keep the outcome in the settings.
    s_.MySqlPassword = r.unscrambled("MYSQL", "Password", "MySQL password", &unreadable, &otherKey);
    s_.MySqlPasswordUnreadable = !unreadable.empty();
    s_.MySqlPasswordOtherKey = otherKey;
    if (problem && s_.MySqlPasswordUnreadable) *problem = unreadable;
    s_.MySqlDbName = r.text("MYSQL", "DbName");
    s_.ReasonRequired = r.boolean("MYSQL", "P1");
    s_.MeasureRequired = r.boolean("MYSQL", "P2");
    s_.AutoDbStart = r.boolean("MYSQL", "AutoDbStart");
    s_.AutoDbStartHour = r.integer("MYSQL", "AutoDbStartHour");
    s_.AutoDbStartMinute = r.integer("MYSQL", "AutoDbStartMinute");

    s_.BridgeSerNum = r.text("LOMARMULMEN", "SerNum");
    s_.BridgeSpeed = r.integer("LOMARMULMEN", "Speed");
    s_.BridgeTimeout = r.integer("LOMARMULMEN", "Timeout");
    s_.PindarUse = r.integer("PINDAR", "Use") != 0;
    s_.PindarHost = r.text("PINDAR", "Host");
    s_.PindarPort = r.integer("PINDAR", "Port");
    s_.BackupPath = r.text("BACKUP", "BackupPath");
    // List positions 0..9 keep 1..10 million rows; position 10 ("-") keeps all. A value outside the
    // list reads as 0, so the limit is never 0 rows.
    const int maxRows = r.integer("BACKUP", "MaxBdStringCnt");
    s_.MaxEventCount = maxRows == 10 ? kNoEventLimit : static_cast<long long>(maxRows) * 1000000LL + 1000000LL;

    // The hour and minute are checked only when the automatic start is on. An impossible time then
    // throws out of the load before the operators and the object tree have been touched.
    if (s_.AutoDbStart) {
        const double at = encodeTime(s_.AutoDbStartHour, s_.AutoDbStartMinute, "[MYSQL] AutoDbStart");
        // Today's start is midnight plus the time of day. If now_ is 45000.75 and the start is
        // 3:00 (0.125), 45000.125 has passed and the result is 45001.125. A start equal to now_
        // stays today.
        double next = std::floor(now_) + at;
        if (now_ > next) next += 1.0;
        s_.NextAutoDbStart = next;
    }
}

void Loader::readOperators(const KeyReader& r) {
    auto& list = t_.operators;
    list.Clear();
    // Only the value 1 switches the list on here; with another value Enabled stays as Clear left
    // it, and when that is off no operator section is read.
    if (r.integer("OPERATORS", "Use") == 1) list.Enabled = true;
    if (!list.Enabled) return;
    // The upper limit protects the indexing of Operators below, and a negative count becomes an
    // empty list.
    list.Count = std::clamp(r.integer("OPERATORS", "Count"), 0, kavox::operators::kMaxOperators);
    for (int k = 0; k < list.Count; ++k) {
        auto& op = list.Operators[static_cast<std::size_t>(k)];
        const std::string sec = kavox::ini::OperatorSection(k);
        op.FN = r.text(sec, "FN");
        op.N1 = r.text(sec, "N1");
        op.N2 = r.text(sec, "N2");
        // The password is not turned into readable text here: it is converted from the form in the
        // file to the scrambled form and kept that way.
        op.PW = kavox::ini::StoredToScrambled(r.stored(sec, "PW"));
    }
}

void Loader::readObject(const KeyReader& r, int n) {
    const std::string sec = kavox::ini::ObjectSection(n);
    const int type = r.integer(sec, "Type");
    // A skipped object leaves no node, so from here on node indexes and section numbers can
    // differ. Node.section keeps the number from the file.
    if (type == ObjectType::NetworkDevice && s_.PlanType != 1) return;  // network devices only with the graphical module

    kavox::ini::ObjectRecord rec = kavox::ini::ReadObject(r, n);
    SCfgObj o;
    o.Type = type;
    o.Num1 = rec.Num1;
    o.Num2 = rec.Num2;
    o.Num3 = rec.Num3;
    o.Level = rec.Level;
    o.Name = std::move(rec.Name);
    o.IconVisible = rec.IconVisible;
    o.X = rec.X;
    o.Y = rec.Y;
    for (int i = 0; i < 8; ++i) {
        // These slots carry addresses, logins, passwords and serial numbers, not pictures.
        const bool ipCamera = type == ObjectType::NelkaIp || type == ObjectType::OnvifCamera;
        // Kept slots are 0 to 3 for the two IP camera types, 0, 1 and 3 for a LomarMtv camera, and
        // 0 for a network device. relocateIcon would empty such a value, since it names no file.
        // Slots 4 to 7 are pictures for all types.
        const bool keep = (i == 0 && (ipCamera || type == ObjectType::LomarMtvCamera || type == ObjectType::NetworkDevice)) ||
                          ((i == 1 || i == 3) && (ipCamera || type == ObjectType::LomarMtvCamera)) || (i == 2 && ipCamera);
        o.IconPath[i] = keep ? std::move(rec.IconPath[i]) : relocateIcon(rec.IconPath[i], env_.ProgramFolder);
    }
    o.DK = rec.DK;
    o.Tordal = rec.Tordal;
    o.Hodan = rec.Hodan;
    o.Metka = rec.Metka;
    if (o.Metka) {
        // The first eight numbers are four pairs of hour and minute, the last two the tolerance.
        // The hour of a pair is stored one higher, with 0 for an unused pair; fillBlockLine undoes
        // this.
        std::copy(rec.Marks.begin(), rec.Marks.begin() + 8, o.MarkTime.begin());
        o.MarkTolerance = {rec.Marks[8], rec.Marks[9]};
    }
    o.AdamOff = rec.AdamOff;
    o.AlarmMsgOn = rec.AlarmMsgOn;
    // Only inputs 4..6 of a block call through outputs 1..3 (output = input - 3): the flag on any
    // other block input is not taken, and that input stays an ordinary one.
    const bool blockInput = type == ObjectType::BlockInput || type == ObjectType::BlockInput2;
    o.ConnectBlock = rec.ConnectBlock && (!blockInput || in(rec.Num3, kFirstCallInput, kLastCallInput));
    o.OutType = rec.OutType;
    o.PindarKk = rec.PindarKk;
    o.PindarNn = rec.PindarNn;
    o.Description = std::move(rec.Description);
    o.Lat = rec.Lat;
    o.Lon = rec.Lon;
    o.UdpUse = rec.UdpUse;
    o.UdpAddress = std::move(rec.UdpAddress);
    o.UdpPort = rec.UdpPort;

    // Slot 0 holds the camera's serial number here. A channel found for it replaces Num2; with
    // none found, Num2 stays as the object's section gave it.
    if (type == ObjectType::LomarMtvCamera && !o.IconPath[0].empty()) {
        const int channel = FindCameraChannel(env_.ProgramFolder + "lomarmtv_cfg.ini", o.IconPath[0]);
        if (channel > 0) o.Num2 = channel;
    }
    // Must precede fillTables, which copies DK into the device records: an object with Tordal or a
    // block connection has DK switched off in all of them.
    if (o.Tordal || o.ConnectBlock) o.DK = false;

    const int node = insertNode(std::move(o), n);
    // Has to run before fillTables, because with Ulmen version 2 it changes the type of a block
    // object, and the type decides which table the object goes to.
    setPictureAndCounters(node);
    t_.tree.selected = node;
    fillTables(node);
}

// Places the node by its Level relative to the selected node S: the same level makes it S's
// last sibling, a deeper one S's last child, a shallower one the last sibling of the nearest
// ancestor of that level. Where no ancestor has that level (levels that jump back past a gap,
// or a level below the root's) it becomes the last child of the nearest ancestor above it, the
// root at the latest, so every object keeps a node.
int Loader::insertNode(SCfgObj obj, int section) {
    auto& nodes = t_.tree.nodes;
    const int level = obj.Level;
    int sel = t_.tree.selected;
    int parent = -1;
    // Only a group changes its picture on getting a child; a parent of another type keeps its own.
    auto becomeChildOf = [&](int p) {
        parent = p;
        if (nodes[static_cast<std::size_t>(p)].obj.Type == ObjectType::Group)
            nodes[static_cast<std::size_t>(p)].picture = kGroupWithChildrenPicture;
    };
    const int selLevel = nodes[static_cast<std::size_t>(sel)].obj.Level;
    if (selLevel == level) {
        // The root has parent -1, so an object on the root's own level gets -1 as well and stands
        // beside it.
        parent = nodes[static_cast<std::size_t>(sel)].parent;
    } else if (selLevel < level) {
        becomeChildOf(sel);
    } else {
        // Climbs until a node is no deeper than the new object, with top trailing one step behind.
        // From a selected level 4 whose parent is level 1, an object of level 2 stops at the level
        // 1 node and becomes its child. If the climb runs off the tree, top is the outermost
        // ancestor.
        int a = sel, top = sel;
        while (a >= 0 && nodes[static_cast<std::size_t>(a)].obj.Level > level) {
            top = a;
            a = nodes[static_cast<std::size_t>(a)].parent;
        }
        if (a < 0) becomeChildOf(top);
        else if (nodes[static_cast<std::size_t>(a)].obj.Level == level) parent = nodes[static_cast<std::size_t>(a)].parent;
        else becomeChildOf(a);
    }
    ObjNode node;
    node.section = section;
    node.obj = std::move(obj);
    return t_.tree.append(parent, std::move(node));
}

void Loader::setPictureAndCounters(int index) {
    ObjNode& node = t_.tree.nodes[static_cast<std::size_t>(index)];
    SCfgObj& o = node.obj;
    auto pic = [&](bool set, int on, int off) { node.picture = set ? on : off; };
    switch (o.Type) {
    case ObjectType::Group: node.picture = 15; break;
    case ObjectType::KavoMirta: case ObjectType::ConcentratorInput: case ObjectType::Fjorn: case ObjectType::Gulen: case ObjectType::BrisaTavel: case ObjectType::PemoInput: case ObjectType::PemoOutput: case ObjectType::HodanUnit: case ObjectType::BodBrisa: case ObjectType::BodOmbra: case ObjectType::Pelta: case ObjectType::KavoMirtaC:
        node.picture = 6;
        // Counts serial objects only, since a UDP object has no serial line. finishLines uses the
        // count to decide whether to share out the line's KavoNoAnswerTicks. Sections and units,
        // handled in the next case, are not counted.
        if (!o.UdpUse && in(o.Num3, 1, kKavoLines)) ++s_.KavoLineObjCount[o.Num3 - 1];
        break;
    case ObjectType::SectionBrisa: case ObjectType::UnitBrisa: case ObjectType::SectionOmbra: case ObjectType::UnitOmbra: node.picture = 6; break;
    case ObjectType::BlockInput: case ObjectType::BlockOutput:
        if (s_.UlmenVersion == 2) {
            // The new type stays in the node, so fillTables and later users of the tree see the
            // version 2 type. Such objects are counted by channel, and the picture depends on that
            // channel's port.
            o.Type = o.Type == ObjectType::BlockInput ? ObjectType::BlockInput2 : ObjectType::BlockOutput2;
            if (in(o.Num1, 1, kUlmenChannels)) {
                pic(s_.UlmenMPortNum[o.Num1 - 1] != 0, 6, 5);
                ++s_.UlmenMObjCount[o.Num1 - 1];
            }
        } else if (s_.UlmenVersion == 3) {
            // Version 3 shows the block as available without looking at a port number, unlike
            // versions 0 and 1, which go by the first port.
            node.picture = 6;
            ++s_.UlmenObjCount;
        } else if (s_.UlmenVersion <= 1) {
            pic(s_.UlmenMPortNum[0] != 0, 6, 5);
            ++s_.UlmenObjCount;
        }
        break;
    case ObjectType::UlmenCamera:
        pic(s_.UlmenMPortNum[0] != 0, 26, 25);
        s_.HasUlmenCamGroups = true;
        ++s_.UlmenObjCount;
        break;
    case ObjectType::LomarMtvCamera:
        node.picture = 33;
        s_.HasLomarMtvCams = true;
        break;
    case ObjectType::LomarCamera:
        pic(s_.LomarPortNum != 0, 26, 25);
        ++s_.LomarObjCount;
        break;
    case ObjectType::LomarQueueCamera: case ObjectType::LomarQueueCamera2:
        pic(s_.LomarMtvUse, 26, 25);
        s_.HasLomarQueues = true;
        break;
    case ObjectType::VoskelCamera:
        pic(s_.VoskelPortNum != 0, 26, 25);
        ++s_.VoskelObjCount;
        break;
    case ObjectType::AdamRelay:
        pic(s_.AdamPortNum != 0, 6, 5);
        ++s_.AdamObjCount;
        // Only the node index is stored here; fillTables marks the relay present and takes over
        // its AutoOff. Both use the same Locate result, so they reach the same element.
        if (const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3); at.table == Table::AdamRelay)
            tb_.Adam4068Sys->Module[at.line].NodeIndex[at.index] = index;
        break;
    case ObjectType::DisplayBoard:
        pic(s_.TabloPortNum != 0, 45, 5);
        // The board counts as present even with port 0; only its picture tells the difference.
        tb_.TabloSys->Present = true;
        break;
    case ObjectType::NelkaIp: case ObjectType::OnvifCamera: case ObjectType::DevLineCamera: node.picture = 33; break;
    case ObjectType::NetworkDevice: node.picture = 46; break;
    default: break;
    }
}

void Loader::fillTables(int index) {
    SCfgObj& o = t_.tree.nodes[static_cast<std::size_t>(index)].obj;
    switch (o.Type) {
    case ObjectType::KavoMirta: case ObjectType::KavoMirtaC: case ObjectType::ConcentratorInput: case ObjectType::HodanUnit: case ObjectType::Fjorn: case ObjectType::Gulen: case ObjectType::Pelta: case ObjectType::BrisaTavel: case ObjectType::PemoInput: case ObjectType::PemoOutput:
    case ObjectType::BodBrisa: case ObjectType::BodOmbra: case ObjectType::SectionBrisa: case ObjectType::SectionOmbra: case ObjectType::UnitBrisa: case ObjectType::UnitOmbra:
        // One type can live on a serial line or behind a UDP address, and the two paths fill
        // separate tables. A UDP object therefore takes no part in the serial poll orders.
        if (o.UdpUse) fillUdp(o, index);
        else fillSerial(o, index);
        break;
    case ObjectType::BlockInput: case ObjectType::BlockOutput: case ObjectType::UlmenCamera: case ObjectType::BlockInput2: case ObjectType::BlockOutput2: fillBlockLine(o, index); break;
    case ObjectType::LomarCamera:
        if (const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3)) {
            TLomarMonitor& m = tb_.LomarSys->Monitor[at.line];
            // One camera is enough to make its monitor present, and buildLomarTree lists only such
            // monitors.
            m.Present = true;
            m.Camera[at.index] = true;
        }
        break;
    case ObjectType::AdamRelay:
        if (const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3)) {
            TAdam4068Module& m = tb_.Adam4068Sys->Module[at.line];
            m.RelayPresent[at.index] = true;
            m.AutoOff[at.index] = o.AdamOff;
        }
        break;
    default: break;  // groups, cameras, display boards, network devices: the tree node only
    }
}

void Loader::fillSerial(SCfgObj& o, int nodeIndex) {
    TKavoSys& k = *tb_.KavoSys;
    const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    // An object whose numbers lead to no table entry keeps its tree node but gets no device
    // record.
    if (!at) return;
    kavoLineReached_[static_cast<std::size_t>(at.line)] = true;
    const int e = at.index;  // the element of the device record
    // Opens the device record for an object. Several objects can share a device, so this runs
    // repeatedly on the same record, and the last one decides Kind and PortNum. finishLines takes
    // the port of the line from PortNum.
    auto device = [&](int kind) -> TKavo_KoncentratorDev& {
        TKavo_KoncentratorDev& d = *KavoDevice(tb_, at);
        k.Present = true;
        d.Present = true;
        d.Kind = kind;
        d.PortNum = o.Num3;
        return d;
    };
    // Element el of d is present for this tree node, with the object's place.
    auto element = [&](TKavo_KoncentratorDev& d, int el) {
        d.ElemPresent[el] = true;
        d.NodeIndex[el] = nodeIndex;
        d.Description[el] = o.Description;
        d.Lat[el] = o.Lat;
        d.Lon[el] = o.Lon;
    };
    switch (o.Type) {
    case ObjectType::KavoMirta: case ObjectType::KavoMirtaC: {
        TKavo_KoncentratorDev& d = device(o.Type == ObjectType::KavoMirta ? 0 : 111);
        element(d, e);
        d.InputName[e] = o.Name;
        d.AlarmMsgOn[e] = o.AlarmMsgOn;
        break;
    }
    case ObjectType::ConcentratorInput: case ObjectType::HodanUnit: {
        TKavo_KoncentratorDev& d = device(o.Type == ObjectType::ConcentratorInput ? 1 : 6);
        element(d, e);
        d.DkAllowed[e] = o.DK;
        break;
    }
    case ObjectType::Fjorn: case ObjectType::Gulen: case ObjectType::Pelta: {
        TKavo_KoncentratorDev& d = device(o.Type == ObjectType::Fjorn ? 2 : o.Type == ObjectType::Gulen ? 3 : 5);
        element(d, e);
        break;
    }
    case ObjectType::BrisaTavel: {
        // A Brisa/Tavel unit has four sections.
        if (e >= kBlockSections) return;
        TKavo_KoncentratorDev& d = device(7);
        element(d, e);
        d.SectionMarkOn[e] = o.Metka;
        d.InputName[e] = o.Name;
        d.AlarmMsgOn[e] = o.AlarmMsgOn;
        break;
    }
    case ObjectType::PemoInput: {
        TKavo_KoncentratorDev& d = device(11);
        element(d, e);
        d.InputName[e] = o.Name;
        d.TordalFlag[e] = o.Tordal;
        d.DkAllowed[e] = o.DK;
        // A barrier on inputs 1..4 also makes the output of the same number present.
        if (o.Tordal && e < kPemoBarrierInputs) {
            // Input 1 has element 0 and so marks element kPemoOutputElement, which is output 1.
            // Only presence is set: node, name and AutoOff come from a PemoOutput object, whether
            // it stands before or after the input.
            d.ElemPresent[e + kPemoOutputElement] = true;
            d.DkAllowed[e] = false;
        }
        d.AlarmMsgOn[e] = o.AlarmMsgOn;
        break;
    }
    case ObjectType::PemoOutput: {
        TKavo_KoncentratorDev& d = *KavoDevice(tb_, at);  // K.Present stays as it is
        d.Present = true;
        d.Kind = 11;
        d.PortNum = o.Num3;
        d.ElemPresent[e] = true;
        d.NodeIndex[e] = nodeIndex;
        d.InputName[e] = o.Name;
        d.AutoOff[e] = o.AdamOff;
        break;
    }
    case ObjectType::BodBrisa: case ObjectType::BodOmbra: {
        TKavo_KoncentratorDev& d = device(o.Type);
        element(d, e);
        d.InputName[e] = o.Name;
        d.AlarmMsgOn[e] = o.AlarmMsgOn;
        d.Controlled[e] = true;
        // Replaces the value derived from the poll interval. finishLines still divides it by the
        // number of polled devices and keeps at least 20, so one device leaves 25 and two give 20.
        s_.KavoNoAnswerTicks[at.line] = 25;
        // Fresh arrays are laid out here, so the block object must stand before its sections and
        // units in the file. Another block object at the same address discards what had been
        // filled in.
        d.Sections.assign(kBlockSections, TDd{});
        d.Units.assign(kBlockUnits, TDd{});
        sec2Open_ = sec4Open_ = true;
        break;
    }
    case ObjectType::SectionBrisa: case ObjectType::SectionOmbra: {
        // A section object gives the record its node and name but leaves Present alone; on a
        // serial line it is a unit of the section that sets that flag.
        TDd* sec = KavoDd(tb_, at);
        if (!sec) return;  // no block object introduced it
        sec->NodeIndex = nodeIndex;
        sec->Name = o.Name;
        sec->Controlled = true;
        break;
    }
    case ObjectType::UnitBrisa: case ObjectType::UnitOmbra: {
        TKavo_KoncentratorDev& d = *KavoDevice(tb_, at);
        // Without a block object at this address the arrays are still empty, and the unit is
        // dropped here before it could index them.
        if (d.Sections.size() < kBlockSections || d.Units.size() < kBlockUnits) return;
        const UnitPlace p = *PlaceUnit(o.Type, o.Num2);
        k.Present = true;
        // Section numbers run from 1 and the array from 0. The unit makes its section present even
        // when the file has no object for that section.
        d.Sections[p.section - 1].Present = true;
        TDd& u = d.Units[at.index];
        u.Section = p.section;
        u.NodeIndex = nodeIndex;
        u.Name = o.Name;
        u.Present = true;
        u.Controlled = true;
        u.AlarmMsgOn = o.AlarmMsgOn;
        noteFirstUnit(p, d.Sec2FirstUnit, d.Sec4FirstUnit);
        setBit(d.DevText, p.bit);
        break;
    }
    default: break;
    }
}

void Loader::fillUdp(SCfgObj& o, int nodeIndex) {
    if (o.UdpAddress.empty() || o.UdpPort <= 0) return;
    // The object's address within its line is checked first: an object outside the tables opens
    // no line.
    TableEntry at = LocateUdpObject(o.Type, o.Num1, o.Num2);
    if (!at) return;
    auto& list = t_.udpAddressList;
    int lineIndex = -1;
    // The address alone identifies a line; the port is not compared. Objects naming the same host
    // in different letter case share one line, and the last introducing object decides its port.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (sameNoCase(list[i], o.UdpAddress)) {
            lineIndex = static_cast<int>(i);
            break;
        }
    // Devices and their inputs or outputs (types 10, 11, 12, 26, 29) open a line; sections and
    // units only look theirs up.
    const bool introduces = at.table == Table::UdpInput || at.table == Table::UdpOutput;
    if (lineIndex < 0) {
        // The limit stops new lines only. Once it is reached, objects whose address is already in
        // the list are still accepted.
        if (!introduces || list.size() >= static_cast<std::size_t>(kUdpLines)) return;  // 255 lines at most
        list.push_back(o.UdpAddress);
        lineIndex = static_cast<int>(list.size()) - 1;
    }
    // LocateUdpObject worked without the line, so it is filled in here, before UdpDevice and
    // UdpRecord use the entry to reach a record.
    at.line = lineIndex;
    TKavo2SysCh& v = tb_.Kavo2Sys->Line[static_cast<std::size_t>(lineIndex)];
    const int devIndex = at.device;
    TKavo2Dev& d = *UdpDevice(tb_, at);

    auto introduce = [&](int kind) {
        tb_.Kavo2Sys->Present = true;
        v.Used = true;
        v.Host = o.UdpAddress;
        v.Port = o.UdpPort;
        d.Present = true;
        d.Kind = kind;
        // Adds the device to the poll order once, however many of its inputs are listed: eight
        // inputs of one Pemo block give one entry. Free slots are recognised by -1, so the array
        // must start out filled with it. The order is that of first mention, not of address as on
        // serial lines.
        const auto end = v.PollOrder.begin() + std::min(v.PollCount, kKavoAddresses);
        if (std::find(v.PollOrder.begin(), end, devIndex) == end) {
            const auto freeSlot = std::find(v.PollOrder.begin(), v.PollOrder.end(), -1);
            if (freeSlot != v.PollOrder.end()) {
                *freeSlot = devIndex;
                ++v.PollCount;
            }
        }
    };
    auto create = [](std::vector<TAlarmUnit>& arr, int n) {
        // Allocates only an empty array, so records filled by earlier objects of the device
        // survive. It has to run before unit(), which finds no record in an empty array.
        if (arr.empty()) arr.resize(static_cast<std::size_t>(n));
    };
    // The located record, made present for this tree node under the object's name; none when
    // its array is shorter than the index.
    auto unit = [&]() -> TAlarmUnit* {
        TAlarmUnit* u = UdpRecord(tb_, at);
        if (!u) return nullptr;
        u->Present = true;
        u->NodeIndex = nodeIndex;
        u->Name = o.Name;
        return u;
    };

    switch (o.Type) {
    case ObjectType::BrisaTavel: {
        introduce(3);
        create(d.Inputs, kBlockSections);
        if (TAlarmUnit* u = unit()) {
            u->DK = o.DK;
            u->AlarmMsgOn = o.AlarmMsgOn;
        }
        break;
    }
    case ObjectType::PemoInput: case ObjectType::PemoOutput: {
        // A Pemo-IP block: its inputs 1..8 (type 11) and outputs 1..4 (type 12).
        introduce(1);
        create(d.Inputs, kPemoInputs);
        // Both arrays are created whichever kind of object comes first, so inputs and outputs can
        // be mixed in the file.
        create(d.Outputs, 8);  // outputs 1..4 used
        TAlarmUnit* u = unit();
        if (!u) break;
        u->AlarmMsgOn = o.AlarmMsgOn;
        if (o.Type != ObjectType::PemoInput) break;
        u->DK = o.DK;
        u->Tordal = o.Tordal;
        u->Description = o.Description;
        u->Lat = o.Lat;
        u->Lon = o.Lon;
        break;
    }
    case ObjectType::BodBrisa: case ObjectType::BodOmbra: {
        introduce(2);
        create(d.Inputs, 1);
        // The block itself is represented by its single input record, which gets the node and name
        // directly and not through unit(), so its Present flag is not set here.
        d.Inputs[0].NodeIndex = nodeIndex;
        d.Inputs[0].Name = o.Name;
        sec2Open_ = sec4Open_ = true;
        break;
    }
    case ObjectType::SectionBrisa: case ObjectType::SectionOmbra: {
        create(d.Sections, kBlockSections);
        // Unlike on a serial line, the section object itself makes the section present, and the
        // array is created on demand instead of by the block object.
        unit();
        break;
    }
    case ObjectType::UnitBrisa: case ObjectType::UnitOmbra: {
        const UnitPlace p = *PlaceUnit(o.Type, o.Num2);
        create(d.Units, kBlockUnits);
        unit();
        noteFirstUnit(p, d.Sec2FirstUnit, d.Sec4FirstUnit);
        setBit(d.UnitMask, p.bit);
        break;
    }
    default: break;  // other line types have no UDP form
    }
}

// Sections 2 and 4 keep the number + 1 of their first unit met since a block object opened them.
void Loader::noteFirstUnit(const UnitPlace& p, int32_t& sec2FirstUnit, int32_t& sec4FirstUnit) {
    // The first unit in file order counts, not the lowest number: number 7 followed by 3 leaves 8
    // in the field. All devices share the two trackers, so a block's units have to follow it
    // before the next block object reopens them.
    if (p.section == 2 && sec2Open_) {
        sec2FirstUnit = p.number + 1;
        sec2Open_ = false;
    }
    if (p.section == 4 && sec4Open_) {
        sec4FirstUnit = p.number + 1;
        sec4Open_ = false;
    }
}

void Loader::fillBlockLine(SCfgObj& o, int nodeIndex) {
    // Guard-tour times of a version-1/3 input are converted first: an impossible time fails the
    // start whatever the object's address.
    std::array<double, 4> marks{};
    double tolerance = 0;
    // With version 2 the type has already been changed, so those inputs are excluded here too. An
    // input that is not full skips the time conversion, and in the LomarMUlmen edition it stops at
    // the common fields.
    const bool fullInput = o.Type == ObjectType::BlockInput && env_.Edition != kEditionLomarMUlmen;
    if (fullInput) {
        // A stored pair of 9 and 30 means 8:30, about 0.354 of a day. An hour of 0 marks an unused
        // time and is passed over before the 1 is taken off.
        for (int k = 0; k < 4; ++k)
            if (o.MarkTime[2 * k] != 0)
                marks[k] = encodeTime(static_cast<long long>(o.MarkTime[2 * k]) - 1, o.MarkTime[2 * k + 1], "guard-tour mark");
        tolerance = encodeTime(o.MarkTolerance[0], o.MarkTolerance[1], "guard-tour tolerance");
    }
    const TableEntry at = Locate(o.Type, o.Num1, o.Num2, o.Num3);
    if (!at) return;
    // What every input takes from its object, and the description a full input adds.
    auto input = [&](TDarvoSd& sd) {
        sd.Present = true;
        sd.NodeIndex = nodeIndex;
        sd.DK = o.DK;
        sd.Tordal = o.Tordal;
        sd.Name = o.Name;
    };
    auto describe = [&](TDarvoSd& sd) {
        sd.ConnectBlock = o.ConnectBlock;
        sd.AlarmMsgOn = o.AlarmMsgOn;
        sd.PindarKk = o.PindarKk;
        sd.PindarNn = o.PindarNn;
        sd.Description = o.Description;
        sd.Lat = o.Lat;
        sd.Lon = o.Lon;
    };
    // An output that drives a relay for this tree node (not a camera group).
    auto output = [&](TDarvoIu& iu) {
        iu.Present = true;
        iu.IsCamGroup = false;
        iu.NodeIndex = nodeIndex;
        iu.Name = o.Name;
    };
    TDarvoBl& bl = *Block(tb_, at);
    // Barrier inputs 1..3 switch the output of the same number; call inputs 4..6 output 1..3.
    const bool barrierOutput = o.Tordal && at.index < kUlmenOutputs;

    switch (at.table) {
    case Table::BlockInput2: {
        // Set only by an input that finds its block not yet present. The time is four hours ahead
        // plus a stagger in minutes, so that blocks do not all fall due together: Num1 2 and Num2
        // 3 add 13 minutes, giving 4 hours 13 minutes from now_.
        if (!bl.Present) bl.NextDk = now_ + 4.0 / 24.0 + ((o.Num1 - 1) * 10 + o.Num2) / kMinutesPerDay;
        bl.Present = true;
        TDarvoSd& sd = *BlockSd(tb_, at);
        input(sd);
        describe(sd);
        if (barrierOutput) {
            bl.Iu[at.index].Present = true;
            bl.Iu[at.index].IsCamGroup = false;
        }
        return;
    }
    case Table::BlockOutput2: {
        bl.Present = true;
        TDarvoIu& iu = *BlockIu(tb_, at);
        output(iu);
        // Outputs of the second group do not take over AutoOff; the record keeps what it had.
        if (!at.secondGroup) iu.AutoOff = o.AdamOff;
        return;
    }
    case Table::BlockInput: {
        tb_.DarvoSys->Kanal[at.line].Present = true;
        bl.Present = true;
        TDarvoSd& sd = *BlockSd(tb_, at);
        input(sd);
        if (!fullInput) return;
        describe(sd);
        sd.Hodan = o.Hodan;
        // One alarm message input anywhere sets this flag for the whole system, and nothing here
        // clears it.
        if (o.AlarmMsgOn) tb_.DarvoSys->AnyAlarmMsg = true;
        sd.Metka = o.Metka;
        for (int m = 0; m < 4; ++m)
            if (o.MarkTime[2 * m] != 0) sd.MarkTime[m] = marks[m];
        sd.MarkTolerance = tolerance;
        if (barrierOutput) bl.Iu[at.index].Present = true;
        // Call input 5 has index 4, and 4 - 3 gives Iu[1], the second output. The range test keeps
        // the subtraction from going below zero.
        if (o.ConnectBlock && in(at.index, kUlmenOutputs, 2 * kUlmenOutputs - 1)) bl.Iu[at.index - kUlmenOutputs].Present = true;
        return;
    }
    case Table::BlockOutput:
    case Table::CameraGroup: {
        tb_.DarvoSys->Kanal[at.line].Present = true;
        bl.Present = true;
        TDarvoIu& iu = *BlockIu(tb_, at);
        // A camera group takes only its presence and the group flag: no node, name or AutoOff is
        // stored for it.
        if (at.table == Table::CameraGroup) {
            iu.Present = true;
            iu.IsCamGroup = true;
            return;
        }
        output(iu);
        iu.AutoOff = o.AdamOff;
        return;
    }
    default: return;
    }
}

void Loader::finishLines() {
    TKavoSys& k = *tb_.KavoSys;
    for (int line = 0; line < kKavoLines; ++line) {
        if (!kavoLineReached_[static_cast<std::size_t>(line)]) continue;  // nothing present there
        for (int a = 0; a < kKavoAddresses; ++a) {
            const TKavo_KoncentratorDev& d = k.Dev[line][a];
            if (!d.Present) continue;
            // Walking the addresses in order gives a poll order sorted by address. It stores the
            // device's Address and not the array index a, and it appends at PollCount, which must
            // therefore be zero beforehand.
            k.PollOrder[line][k.PollCount[line]++] = d.Address;
            k.LineUsed[line] = true;
            s_.KavoPortNum[line] = d.PortNum;
        }
        const int polled = k.PollCount[line];
        // Four polled devices get 125 each. The test for polled keeps a line that was reached but
        // has no present device from dividing by zero.
        if (polled > 0) s_.KavoLineQuota[line] = 500 / polled;
        // The value for the line is divided among its devices with a lower limit of 20: 400 shared
        // by 8 gives 50, while 400 shared by 30 would give 13 and becomes 20.
        if (s_.KavoLineObjCount[line] > 0 && polled > 0)
            s_.KavoNoAnswerTicks[line] = std::max(20, s_.KavoNoAnswerTicks[line] / polled);
    }
}

void Loader::finishLists() {
    for (int c = 0; c < kUlmenChannels; ++c) {
        int n2 = 0, n1 = 0;
        for (int b = 0; b < kUlmenBlocks; ++b) {
            // The two lists count differently: this one stores block numbers from 1, the next one
            // array indexes from 0. Code reading them must not mix the two up. Entries behind the
            // last present block are left as they were.
            if (tb_.DarvoSys2->Bl[c][b].Present) tb_.DarvoSys2->BlockList[c][n2++] = b + 1;
            if (tb_.DarvoSys->Kanal[c].Bl[b].Present) tb_.DarvoSys->BlockList[c][n1++] = b;
        }
    }
    int n = 0;
    for (int m = 0; m < kAdamModules; ++m) {
        const auto& present = tb_.Adam4068Sys->Module[m].RelayPresent;
        // A module is listed once, by its number from 1, if at least one of its relays is present.
        if (std::find(present.begin(), present.end(), true) != present.end()) tb_.Adam4068Sys->ModuleList[n++] = m + 1;
    }
}

void Loader::buildLomarTree() {
    // A tree is built only with a working port and at least one camera object; otherwise the group
    // is hidden and an existing Lomar tree is left untouched.
    if (s_.LomarPortNum == 0 || s_.LomarObjCount <= 0) {
        s_.LomarGroupVisible = false;
        return;
    }
    auto& tree = t_.lomarTree;
    tree.clear();
    char text[64];
    for (int m = 1; m <= kLomarMonitors; ++m) {
        const TLomarMonitor& mon = tb_.LomarSys->Monitor[m - 1];
        if (!mon.Present) continue;
        LomarNode monitor;
        std::snprintf(text, sizeof text, "Монитор %d", m);
        monitor.text = text;
        monitor.picture = 28;
        // The first number tells the kind of node, 0 for a monitor and 1 for a camera; the monitor
        // and camera numbers follow, both counted from 1.
        monitor.data = {0, m, 0};
        tree.nodes.push_back(monitor);
        // The monitor is appended before its cameras so that its index is known when they store it
        // as parent.
        const int parent = static_cast<int>(tree.nodes.size()) - 1;
        // Set again for each present monitor, so the last one ends up selected.
        tree.selected = parent;
        for (int c = 1; c <= kLomarCameras; ++c) {
            if (!mon.Camera[c - 1]) continue;
            LomarNode camera;
            // The caption counts cameras from 0 while data counts from 1: the camera captioned 0
            // carries c = 1. Code acting on the node has to use data, not the text.
            std::snprintf(text, sizeof text, "Камера %d", c - 1);
            camera.parent = parent;
            camera.text = text;
            camera.picture = 26;
            camera.data = {1, m, c};
            tree.nodes.push_back(camera);
        }
    }
}

}  // namespace

// Returns the first channel from 1 to 4 that is switched on for the device with this serial
// number. It returns 0 when the file does not load, no section has the serial, or the matching
// device has no channel on.
int FindCameraChannel(const std::string& path, const std::string& serial) {
    IniFile ini;
    if (!ini.load(path)) return 0;
    for (const char* section : {"DEVICE_0", "DEVICE_1"}) {
        if (ini.readString(section, "SerNum", "") != serial) continue;
        for (int i = 1; i <= 4; ++i)
            if (ini.readBool(section, "On" + std::to_string(i), false)) return i;
        // The first section with the serial decides; DEVICE_1 is not tried after DEVICE_0 has
        // matched.
        return 0;
    }
    return 0;
}

// Returns 0 with the targets untouched when the file cannot be read, and 1 after a completed load.
// A result of 1 can still come with text in problem, about the MySQL password. A ConfigTimeError
// raised for an impossible time passes through to the caller.
int LoadConfig(const std::string& path, const LoadEnv& env, LoadTargets targets, std::string* problem) {
    IniFile ini;
    std::string bytes;
    if (!kavox::ini::ReadConfigurationFile(path, ini, problem, &bytes)) return 0;
    Loader(env, targets).run(ini, problem);
    // Runs after the load, on the parsed file and its raw bytes. The findings are only stored and
    // do not change the result.
    targets.settings.FileFindings = kavox::ini::CheckConfiguration(ini, bytes);
    return 1;
}

}  // namespace kavox::config
