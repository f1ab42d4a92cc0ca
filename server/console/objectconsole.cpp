/*
 * Turns one configured object and the current device tables into plain results: a title, the
 * effects of a selection, a context-menu plan, and separately a tool bar layout and a wheel key.
 * Small lookup helpers translate the object's numbers into table entries and give nullptr when a
 * number does not fit; callers then leave out the gauge or the menu items that depend on the
 * entry. SelectObject builds the title first because the status text is made from it, while
 * PlanPopupMenu reads the tables on its own. The tables are only read, and no state is kept
 * between calls.
 */
#include "server/console/objectconsole.h"

#include "common/areas/areas.h"
#include "common/areas/serverareas.h"
#include "common/eventcodes.h"
#include "common/formattext.h"
#include "common/objecttypes.h"
#include "server/console/devicewrites.h"
#include "server/udp/udpframes.h"

#include <algorithm>

namespace kavox::console {

using tables::DeviceTables;
using tables::SCfgObj;
namespace T = tables;

namespace {

// The pointer is valid only while the string lives unchanged, so it is passed straight into a
// FormatText call and must not be stored.
const char* c(const std::string& s) {
    return s.c_str();
}

bool inRange(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// ---- device words, every index checked against the table dimensions ----------------------------

const T::TKavo_KoncentratorDev* kavoDevice(const DeviceTables& t, int line, int address) {
    if (!inRange(line, 1, T::kKavoLines) || !inRange(address, 1, T::kKavoAddresses)) return nullptr;
    return &t.KavoSys->Dev[static_cast<std::size_t>(line - 1)][static_cast<std::size_t>(address - 1)];
}

// Both block systems yield the same record type but are laid out differently. Channel 2, block 3
// is Kanal[1].Bl[2] in the first system and Bl[1][2] in the second, which the flag selects.
const T::TDarvoBl* darvoBlock(const DeviceTables& t, int channel, int block, bool second) {
    if (!inRange(channel, 1, T::kUlmenChannels) || !inRange(block, 1, T::kUlmenBlocks)) return nullptr;
    const auto ch = static_cast<std::size_t>(channel - 1), b = static_cast<std::size_t>(block - 1);
    return second ? &t.DarvoSys2->Bl[ch][b] : &t.DarvoSys->Kanal[ch].Bl[b];
}

const T::TDarvoSd* darvoInput(const DeviceTables& t, const SCfgObj& o, bool second) {
    const T::TDarvoBl* bl = darvoBlock(t, o.Num1, o.Num2, second);
    if (!bl || !inRange(o.Num3, 1, T::kUlmenInputs)) return nullptr;
    return &bl->Sd[static_cast<std::size_t>(o.Num3 - 1)];
}

// Output n (1..3 of the first group, 4..6 of the second) of the object's block.
const T::TDarvoIu* darvoOutput(const DeviceTables& t, const SCfgObj& o, int n, bool second) {
    const T::TDarvoBl* bl = darvoBlock(t, o.Num1, o.Num2, second);
    if (!bl) return nullptr;
    if (inRange(n, 1, T::kUlmenOutputs)) return &bl->Iu[static_cast<std::size_t>(n - 1)];
    // The second group has its own array, so the number is shifted down by the size of the first
    // group: output 5 is Iu2[1]. In the first system a number above 3 finds nothing.
    if (second && inRange(n, T::kUlmenOutputs + 1, 2 * T::kUlmenOutputs))
        return &bl->Iu2[static_cast<std::size_t>(n - 1 - T::kUlmenOutputs)];
    return nullptr;
}

// The output level the block-line poll read (version 1 and 2: 1 on, 2 off; version 3: 101 on,
// 100 off).
int outputActual(const T::TDarvoIu& o) {
    return o.State;
}

// The Pemo-IP block of the object's UDP line, or nullptr when the object's address is not usable.
const T::TKavo2Dev* udpPemoBlock(const DeviceTables& t, const SCfgObj& o, const ConsoleEnv& env) {
    if (o.UdpAddress.empty() || o.UdpPort <= 0) return nullptr;
    // The line number is not configured in the object; it is the position of its address in the
    // list, so the third address means Line[2]. The port only has to be positive and is not
    // compared. If an address is listed twice, the first position counts.
    const auto it = std::find(env.UdpAddressList.begin(), env.UdpAddressList.end(), o.UdpAddress);
    if (it == env.UdpAddressList.end()) return nullptr;
    const auto line = static_cast<std::size_t>(it - env.UdpAddressList.begin());
    // The list comes from the settings and can be longer than the table, so the position is
    // checked before it is used as an index.
    if (line >= static_cast<std::size_t>(T::kUdpLines)) return nullptr;
    return &t.Kavo2Sys->Line[line].Dev[udp::kPemoDevice];
}

// ---- titles -------------------------------------------------------------------------------------

const char* modelName(int outType) {
    switch (outType) {
        case 1:
            return "Kavo-Mirta";
        case 2:
            return "Kavo-Soren";
        case 3:
            return "Kavo-Sorena";
        case 4:
            return "Kavo-Mirta-С";
        case 5:
            return "Vilna";
        case 6:
            return "Brisa/Tavel";
        case 7:
            return "Sterk";
        // An unlisted model gives a blank instead of a null pointer, because the result goes
        // straight into a %s.
        default:
            return " ";
    }
}

std::string blockInputTitle(const SCfgObj& o, const server::lang::LangTexts& x) {
    // From number 9 on the input has no number in the title; the fixed text MsgStr32 stands in its
    // place.
    if (o.Num3 >= 9) return FormatText("%s:%d %s:%d %s", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2, c(x.MsgStr32));
    // An input paired with an output shows both numbers. With Tordal they are equal, so input 2
    // goes with output 2; with ConnectBlock the output is three lower, so input 5 goes with output
    // 2. Tordal wins if both flags are set.
    if (o.Tordal || o.ConnectBlock)
        return FormatText("%s:%d %s:%d %s:%d + %s:%d", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2, c(x.MsgStr29),
                          o.Num3, c(x.MsgStr30), o.Tordal ? o.Num3 : o.Num3 - 3);
    return FormatText("%s:%d %s:%d %s:%d %s", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2, c(x.MsgStr29), o.Num3,
                      modelName(o.OutType));
}

std::string pemoInputTitle(const SCfgObj& o) {
    const bool withOutput = o.Tordal || o.ConnectBlock;
    // Same pairing rule as for block inputs, but the input number is in Num2 here. The value means
    // something only when withOutput holds; otherwise it is not printed.
    const int out = o.Tordal ? o.Num2 : o.Num2 - 3;
    if (o.UdpUse)
        return withOutput ? FormatText("Pemo-IP Кан:%s::%d СД:%d + ИУ:%d", c(o.UdpAddress), o.UdpPort, o.Num2, out)
                          : FormatText("Pemo-IP Кан:%s::%d СД:%d", c(o.UdpAddress), o.UdpPort, o.Num2);
    return withOutput ? FormatText("Pemo-IP Кан:%d СД:%d + ИУ:%d", o.Num3, o.Num2, out)
                      : FormatText("Pemo-IP Кан:%d СД:%d", o.Num3, o.Num2);
}

std::string unitTitle(const SCfgObj& o) {
    const bool brisa =
        o.Type == ObjectType::BodBrisa || o.Type == ObjectType::SectionBrisa || o.Type == ObjectType::UnitBrisa;
    // Num2 packs two numbers as section * 100 + unit. The unit counts from 0 and is printed one
    // higher, the section is printed as it is: 304 becomes section 3, unit 5.
    const int s = o.Num2 / 100, u = o.Num2 % 100;
    switch (o.Type) {
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra: {
            const char* name = brisa ? "Brisa-М/Tavel-М" : "Ombra/Ombra-М";
            return o.UdpUse ? FormatText("%s Кан:%s::%d БОД:%d", name, c(o.UdpAddress), o.UdpPort, o.Num1)
                            : FormatText("%s Кан:%d БОД:%d", name, o.Num3, o.Num1);
        }
        case ObjectType::SectionBrisa:
            return o.UdpUse ? FormatText("Brisa-М/Tavel-М Кан:%s::%d БОД:%d Участок:%d ", c(o.UdpAddress), o.UdpPort,
                                         o.Num1, s)
                            : FormatText("Brisa-М/Tavel-М Кан:%d БОД:%d Участок:%d", o.Num3, o.Num1, s);
        case ObjectType::SectionOmbra:
            return o.UdpUse
                       ? FormatText("Ombra/Ombra-М Кан:%s::%d БОД:%d Участок:%d", c(o.UdpAddress), o.UdpPort, o.Num1, s)
                       : FormatText("Ombra/Ombra-М Кан:%d БОД:%d Участок:%d", o.Num3, o.Num1, s);
        case ObjectType::UnitBrisa:
            return o.UdpUse ? FormatText("Brisa-М/Tavel-М Кан:%s::%d БОД:%d Участок:%d ДД:%d", c(o.UdpAddress),
                                         o.UdpPort, o.Num1, s, u + 1)
                            : FormatText("Brisa-М/Tavel-М  Кан:%d БОД:%d Участок:%d ДД:%d", o.Num3, o.Num1, s, u + 1);
        // ObjectTitle passes only six types to this function and five have their own case, so a
        // new type routed here needs a case too or it gets this title.
        default:  // UnitOmbra
            return o.UdpUse ? FormatText("Ombra/Ombra-М Кан:%s::%d БОД:%d Участок:%d ДД:%d", c(o.UdpAddress), o.UdpPort,
                                         o.Num1, s, u + 1)
                            : FormatText("Ombra/Ombra-М Кан:%d БОД:%d Участок:%d ДД:%d ", o.Num3, o.Num1, s, u + 1);
    }
}

// Sensor title "<name>:%d Кан:%d" or its UDP form.
std::string sensorTitle(const char* name, const SCfgObj& o) {
    // The UDP form prints address and port in place of the channel; Num3 is not read then.
    return o.UdpUse ? FormatText("%s:%d Кан:%s::%d", name, o.Num1, c(o.UdpAddress), o.UdpPort)
                    : FormatText("%s:%d Кан:%d", name, o.Num1, o.Num3);
}

// "<name>:%d СД:%d Кан:%d" or its UDP form.
std::string elementTitle(const char* name, const char* part, const SCfgObj& o) {
    return o.UdpUse ? FormatText("%s:%d %s:%d Кан:%s::%d", name, o.Num1, part, o.Num2, c(o.UdpAddress), o.UdpPort)
                    : FormatText("%s:%d %s:%d Кан:%d", name, o.Num1, part, o.Num2, o.Num3);
}

}  // namespace

// The meaning of Num1 to Num3 depends on the type, so each case picks its own order. For a block
// input they are channel, block and input; for a concentrator input they are device address,
// element and line. The lookups in PlanPopupMenu follow the same meanings and have to be changed
// together with these.
std::string ObjectTitle(const SCfgObj& o, const ConsoleEnv& env, const server::lang::LangTexts& x) {
    switch (o.Type) {
        case ObjectType::Group:
            return FormatText("%s: \"%s\"", c(x.MsgStr26), c(o.Name));
        case ObjectType::KavoMirta: {
            static const char* const kNames[] = {"Kavo-Mirta", "Kavo-Mirta24", "Kavo-Mirta(Б)",
                                                 "Kavo-Soren", "Hodan",        "Vilna-1л"};
            // AdamOff picks the model name for this type: 3 gives Kavo-Soren, and a value outside
            // 0 to 5 falls back to the first name.
            return sensorTitle(inRange(o.AdamOff, 0, 5) ? kNames[o.AdamOff] : kNames[0], o);
        }
        case ObjectType::KavoMirtaC:
            return sensorTitle("Kavo-Mirta-С", o);
        case ObjectType::Fjorn:
            return FormatText("Fjorn:%d Кан:%d", o.Num1, o.Num3);
        case ObjectType::Gulen:
            return FormatText("Gulen:%d Кан:%d", o.Num1, o.Num3);
        case ObjectType::Pelta:
            return FormatText("Pelta:%d Кан:%d", o.Num1, o.Num3);
        case ObjectType::ConcentratorInput:
            return elementTitle("Концентратор", "СД", o);
        case ObjectType::HodanUnit:
            return elementTitle("Hodan БО", "СД", o);
        case ObjectType::BrisaTavel:
            return elementTitle("Brisa/Tavel", "ЧЭ", o);
        case ObjectType::BlockInput:
            // In edition 2 the input without a number is 5, not 9 and above, and neither a model
            // nor a paired output is added.
            if (env.Edition == 2)
                return o.Num3 == 5
                           ? FormatText("%s:%d %s:%d %s", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2, c(x.MsgStr32))
                           : FormatText("%s:%d %s:%d %s:%d", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2,
                                        c(x.MsgStr29), o.Num3);
            return blockInputTitle(o, x);
        case ObjectType::BlockInput2:
            return blockInputTitle(o, x);
        case ObjectType::BlockOutput:
            return FormatText("%s:%d %s:%d %s:%d", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2, c(x.MsgStr30), o.Num3);
        case ObjectType::BlockOutput2:
            // Outputs above 3 belong to the second group, which has its own label and counts from
            // 1 again: Num3 of 5 is printed as 2.
            return o.Num3 <= 3 ? FormatText("%s:%d %s:%d %s:%d", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2,
                                            c(x.MsgStr30), o.Num3)
                               : FormatText("%s:%d %s:%d %s:%d", c(x.MsgStr27), o.Num1, c(x.MsgStr28), o.Num2,
                                            c(x.MsgStr31), o.Num3 - 3);
        case ObjectType::UlmenCamera:
            return FormatText("%s:%d-%02d-%d", c(x.MsgStr33), o.Num1, o.Num2, o.Num3);
        case ObjectType::LomarMtvCamera:
            return FormatText("%s:\n%s(%s)\n-%03d", c(x.MsgStr33), c(o.IconPath[1]), c(o.IconPath[0]), o.Num3);
        case ObjectType::LomarCamera:
            if (env.LomarPortNum == 0) return {};
            // The camera is printed one lower than Num2, while SelectObject hands on Num2 itself:
            // a stored 5 reads as 4 in the title and is switched as 5.
            return FormatText("%s:%d %s:%d", c(x.MsgStr34), o.Num1, c(x.MsgStr33), o.Num2 - 1);
        case ObjectType::LomarQueueCamera:
            return FormatText("%s:%d %s:%d", c(x.MsgStr34), o.Num1, c(x.MsgStr33), o.Num2);
        case ObjectType::LomarQueueCamera2:
            return FormatText("%s:%d", c(x.MsgStr33), o.Num1);
        case ObjectType::VoskelCamera:
            if (env.VoskelPortNum == 0) return {};
            return FormatText("%s:%d", c(x.MsgStr33), o.Num1);
        case ObjectType::AdamRelay:
            if (env.AdamPortNum == 0) return {};
            return FormatText("Адам-406x/4168:%03d-%d", o.Num1, o.Num2);
        case ObjectType::DisplayBoard:
            return FormatText("Инф.табло:%d %s", env.TabloPortNum, c(o.Name));
        case ObjectType::PemoInput:
            return pemoInputTitle(o);
        case ObjectType::PemoOutput:
            return o.UdpUse ? FormatText("Pemo-IP Кан:%s::%d ИУ:%d ", c(o.UdpAddress), o.UdpPort, o.Num2)
                            : FormatText("Pemo-IP Кан:%d ИУ:%d", o.Num3, o.Num2);
        case ObjectType::NelkaIp:
            return FormatText("Nelka-IP:%s; %s", c(o.IconPath[0]), c(o.IconPath[3]));
        case ObjectType::OnvifCamera:
            return FormatText("ONVIF-камера:%s", c(o.IconPath[0]));
        case ObjectType::NetworkDevice:
            return FormatText("Сетевое устр-во:%s", c(o.IconPath[0]));
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
        case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra:
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra:
            return unitTitle(o);
        case ObjectType::DevLineCamera:
            return FormatText("DevLine-камера:%d Поток:%d", o.Num1, o.OutType);
        default:
            return {};
    }
}

Selection SelectObject(const SCfgObj& o, const ConsoleEnv& env, const DeviceTables& t, const server::lang::LangTexts& x,
                       bool marksShown) {
    // The diagnostics area is not decided here: the diagnostics view follows the selection
    // itself (kavox::diag::DiagView::ShowDiagnosticsFor, called by the window's click).
    Selection s;
    // MarkTime fills the list from position 0 and may have at most eight entries: positions 8 and
    // 9 are overwritten by the two tolerances below, and the list ends after ten.
    for (std::size_t i = 0; i < o.MarkTime.size(); ++i)
        s.MarkItems[i] = o.MarkTime[i];
    s.MarkItems[8] = o.MarkTolerance[0];
    s.MarkItems[9] = o.MarkTolerance[1];
    // The guard-tour panel stays as it is for an object that takes marks, else it is hidden.
    s.MarksShown = marksShown && o.Metka;

    // Must be set before the status text at the end, which takes it as input.
    s.Title = ObjectTitle(o, env, x);
    switch (o.Type) {
        case ObjectType::BlockInput:
            if (env.Edition != 2) {
                const T::TDarvoSd* in = darvoInput(t, o, false);
                // A LastAlarm of 0 or -1 leaves the gauge unset. Any other value is subtracted
                // from the full tick count, so 3 gives kBarrierTicksV1 - 3. While the value is
                // above 0, PlanPopupMenu offers no device items for this input.
                if (in && in->Tordal && in->LastAlarm != 0 && in->LastAlarm != -1)
                    s.GaugeProgress = kBarrierTicksV1 - in->LastAlarm;
            }
            break;
        case ObjectType::BlockInput2: {
            const T::TDarvoSd* in = darvoInput(t, o, true);
            // Either the object's own Tordal flag or the one in the table can start the gauge.
            // Both branches compute the same value, so it does not matter that the second
            // overwrites the first; the table's flag also accepts values below -1.
            if (in && o.Tordal && o.Num3 < 9 && in->LastAlarm > 0) s.GaugeProgress = kBarrierTicksV2 - in->LastAlarm;
            if (in && in->Tordal && in->LastAlarm != 0 && in->LastAlarm != -1)
                s.GaugeProgress = kBarrierTicksV2 - in->LastAlarm;
            break;
        }
        case ObjectType::LomarCamera:
            // Without a port all three values stay unset, so no switching is requested and the
            // title is empty as well.
            if (env.LomarPortNum != 0) {
                s.LomarSelMonitor = o.Num1;
                s.LomarSelCamera = o.Num2;
                s.LomarCamera = o.Num2;
            }
            break;
        case ObjectType::LomarQueueCamera:
            // Only the selection for later pan-tilt commands is recorded; LomarCamera stays unset,
            // so this type asks for no switching.
            s.LomarSelMonitor = o.Num1;
            s.LomarSelCamera = o.Num2;
            break;
        case ObjectType::LomarQueueCamera2:
            // This type carries its camera in Num1 and has no monitor number, so the monitor stays
            // unset.
            s.LomarSelCamera = o.Num1;
            break;
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
            // Overrides the value set above, so the panel is hidden even for an object that takes
            // marks.
            s.MarksShown = false;
            break;
        case ObjectType::UnitBrisa:
        case ObjectType::UnitOmbra:
            s.MarksShown = false;
            // The object is const here, so clearing its IconVisible is left to the caller, who has
            // to act on this flag.
            s.ClearIconVisible = true;
            break;
        default:
            break;
    }

    s.IconName = areas::iconName(o.Type, o.Num1, o.Num2, o.Num3);
    // Uses the flag set in the switch, so the result already reflects the clearing although the
    // object still holds its old value.
    s.IconVisible = o.IconVisible && !s.ClearIconVisible;
    s.StatusText = areas::objectStatusText(o.Name, s.Title, o.Type);
    return s;
}

// ---- the context menu --------------------------------------------------------------------------

const char* MenuItemName(MenuItem item) {
    // The names must stand in the order of the MenuItem enumerators, since the enumerator is the
    // index. A new enumerator needs its name at the same position; a name left out at the end
    // would leave a null pointer.
    static const char* const kNames[kMenuItemCount] = {
        "N6",     "N21", "N15",          "Control_pdi", "N11", "OnOff_pdi",   "OnOff2_pdi", "Off_pdi",         "N8",
        "Dk_pdi", "N9",  "OnOffAll_pdi", "Pult_pdi",    "N24", "PultOff_pdi", "Metka_pdi",  "ConnectBlock_pdi"};
    const int i = static_cast<int>(item);
    // Count and values outside the enumeration give an empty name instead of reading past the
    // array.
    return i >= 0 && i < kMenuItemCount ? kNames[i] : "";
}

// Starts with every item hidden and adds what the object's type and state allow. A failed range
// check or lookup leaves the switch early, so the menu then has just the tree items, the separator
// and whatever was shown before that point.
MenuPlan PlanPopupMenu(const SCfgObj& o, bool firstNode, bool separatorVisible, const ConsoleEnv& env,
                       const DeviceTables& t, const server::lang::LangTexts& x) {
    MenuPlan p;
    // Sets the visibility outright, so a later call for the same item wins. Several branches rely
    // on this when they show an item first and hide it again for a special case.
    auto show = [&](MenuItem i, bool visible = true) { At(p, i).Visible = visible; };
    show(MenuItem::N6, firstNode);
    show(MenuItem::N21, firstNode);
    show(MenuItem::N15, separatorVisible);
    // Default captions are set even for items that stay hidden; the helpers below replace them
    // when the state calls for another text.
    At(p, MenuItem::OnOff_pdi).Caption = x.PupStr1;
    At(p, MenuItem::Off_pdi).Caption = x.PupStr5;
    At(p, MenuItem::Dk_pdi).Caption = x.PupStr6;
    At(p, MenuItem::OnOffAll_pdi).Caption = x.PupStr7;

    // OnOff_pdi shown with "Включить" when switchOn holds, else with "Выключить".
    auto onOff = [&](bool switchOn) {
        show(MenuItem::OnOff_pdi);
        At(p, MenuItem::OnOff_pdi).Caption = switchOn ? x.PupStr2 : x.PupStr3;
    };
    // Opening borrows OnOff_pdi with its own caption, while closing has the separate item Off_pdi.
    // Callers choose one or the other, so both are not offered together.
    auto openItem = [&] {
        show(MenuItem::OnOff_pdi);
        At(p, MenuItem::OnOff_pdi).Caption = x.PupStr4;
    };
    auto closeItem = [&] {
        show(MenuItem::Off_pdi);
        At(p, MenuItem::Off_pdi).Caption = x.PupStr5;
    };
    // Level 2, which is off, offers to start a call. Any other level, and also an output that was
    // not found, offers to end it. Because Dk_pdi is hidden here, this has to run after the code
    // that shows Dk_pdi.
    auto callItem = [&](const T::TDarvoIu* out) {
        show(MenuItem::ConnectBlock_pdi);
        At(p, MenuItem::ConnectBlock_pdi).Caption =
            out && outputActual(*out) == 2 ? "Послать исходящий вызов" : "Завершить исходящий вызов";
        show(MenuItem::Dk_pdi, false);
    };
    // Looked up before the type is known, so for other types it may be null or an unrelated
    // device. Only the cases that read Num3 as line and Num1 as address may use it, after a null
    // check.
    const T::TKavo_KoncentratorDev* dev = kavoDevice(t, o.Num3, o.Num1);
    // Does no range check and returns a copy, so k has to be checked before each use.
    auto elem = [](const auto& arr, int k) { return arr[static_cast<std::size_t>(k)]; };

    switch (o.Type) {
        case ObjectType::KavoMirta:
        case ObjectType::KavoMirtaC:
        case ObjectType::Fjorn:
            if (!dev) break;
            // A single device keeps its state in element 0. Only Off offers switching on; any
            // other state offers switching off.
            onOff(dev->State[0] == EventCode::Off);
            for (MenuItem i : {MenuItem::Control_pdi, MenuItem::N11, MenuItem::N8, MenuItem::Dk_pdi})
                show(i);
            break;
        case ObjectType::ConcentratorInput: {
            // Elements are numbered from 1, so element 1 is State[0]; a Num2 of 0 gives -1 and
            // fails the check below.
            const int k = o.Num2 - 1;
            if (!dev || !inRange(k, 0, T::kKavoElements - 1)) break;
            onOff(elem(dev->State, k) == EventCode::Off);
            for (MenuItem i : {MenuItem::Control_pdi, MenuItem::N11, MenuItem::N8, MenuItem::N9})
                show(i);
            show(MenuItem::Dk_pdi, elem(dev->DkAllowed, k));
            break;
        }
        case ObjectType::Gulen:
        case ObjectType::Pelta:
        case ObjectType::BrisaTavel:
        case ObjectType::BodBrisa:
        case ObjectType::BodOmbra:
            // No state is read for these types, so their items are the same whatever the device
            // reports.
            for (MenuItem i : {MenuItem::Control_pdi, MenuItem::N11, MenuItem::Dk_pdi})
                show(i);
            break;
        case ObjectType::HodanUnit:
        case ObjectType::SectionBrisa:
        case ObjectType::UnitBrisa:
        case ObjectType::SectionOmbra:
        case ObjectType::UnitOmbra:
            show(MenuItem::Control_pdi);
            break;
        case ObjectType::BlockInput: {
            const T::TDarvoSd* in = darvoInput(t, o, false);
            // While LastAlarm is above 0 no command is offered, which keeps a second one from
            // being given from the menu in that time.
            if (!in || in->LastAlarm > 0) break;
            show(MenuItem::Control_pdi, !in->ConnectBlock);
            if (env.Edition == 2) {
                if (o.Tordal && o.Num3 == 1) {
                    // Needs no null check: darvoInput has already found this same block.
                    const T::TDarvoBl* bl = darvoBlock(t, o.Num1, o.Num2, false);
                    // The output level uses the codes 100 and 101 here. Any other reading offers
                    // neither command; with a valid one, Value 0 offers opening and 1 closing.
                    // Level 100 with Value 1 therefore gives the close item.
                    const int v = bl->Sd[0].Value, w = outputActual(bl->Iu[0]);
                    if ((w == 100 || w == 101) && v == 0)
                        openItem();
                    else if ((w == 100 || w == 101) && v == 1)
                        closeItem();
                }
            } else if (o.Tordal && o.Num3 < 4) {
                // State 1 offers opening and 10 offers nothing; every other state offers closing.
                if (in->State == 1)
                    openItem();
                else if (in->State != 10)
                    closeItem();
                // Takes back the Control_pdi shown above, since such an input is worked through
                // open and close only.
                show(MenuItem::Control_pdi, false);
            } else {
                show(MenuItem::N11, env.UlmenVersion != 1);
                show(MenuItem::Dk_pdi, env.UlmenVersion != 1);
                show(MenuItem::Metka_pdi, o.Metka);
                // Comes last because it hides Dk_pdi again. The output is three below the input,
                // as in the title: input 5 looks at output 2.
                if (o.ConnectBlock) callItem(darvoOutput(t, o, o.Num3 - 3, false));
            }
            break;
        }
        case ObjectType::BlockInput2: {
            const T::TDarvoSd* in = darvoInput(t, o, true);
            if (!in || in->LastAlarm > 0) break;
            show(MenuItem::Control_pdi);
            if (o.Tordal && o.Num3 < 4) {
                // The second system decides by Value, not State: 0 offers opening, anything else
                // closing.
                if (in->Value == 0)
                    openItem();
                else
                    closeItem();
                show(MenuItem::Control_pdi, false);
            } else {
                // Inputs above 8 do not get these two items even if the object's DK flag is set.
                show(MenuItem::N11, o.Num3 <= 8 && o.DK);
                show(MenuItem::Dk_pdi, o.Num3 <= 8 && o.DK);
                show(MenuItem::Metka_pdi, o.Metka);
                if (o.ConnectBlock) {
                    callItem(darvoOutput(t, o, o.Num3 - 3, true));
                    // Here the object's own flag hides Control_pdi; in the first system the flag
                    // in the table does it.
                    show(MenuItem::Control_pdi, false);
                }
            }
            break;
        }
        case ObjectType::BlockOutput: {
            const T::TDarvoIu* out = darvoOutput(t, o, o.Num3, false);
            if (!out) break;
            // The code for on is 101 in edition 2 and 1 otherwise. Every other reading counts as
            // not on, so a level of 100 in edition 2 offers switching on.
            onOff(out->State != (env.Edition == 2 ? 101 : 1));
            break;
        }
        case ObjectType::UlmenCamera: {
            const T::TDarvoIu* out = darvoOutput(t, o, o.Num3, false);
            if (!out) break;
            // The test is the reverse of the one for block outputs: level 1 offers switching on,
            // any other level switching off.
            onOff(out->State == 1);
            break;
        }
        case ObjectType::BlockOutput2: {
            const T::TDarvoIu* out = darvoOutput(t, o, o.Num3, true);
            if (!out) break;
            onOff(out->State != 1);
            show(MenuItem::N8);
            break;
        }
        case ObjectType::VoskelCamera:
            // OutputOn is given the number counted from 1, so nothing is subtracted here.
            if (inRange(o.Num1, 1, T::kVoskelPoints)) onOff(t.VoskelSys->OutputOn(o.Num1) == 0);
            break;
        case ObjectType::AdamRelay: {
            // The two numbers have different bases: modules count from 1, relays from 0. Num1 of 1
            // with Num2 of 0 is Module[0].State[0].
            if (!inRange(o.Num1, 1, T::kAdamModules) || !inRange(o.Num2, 0, T::kAdamRelays - 1)) break;
            onOff(t.Adam4068Sys->Module[static_cast<std::size_t>(o.Num1 - 1)].State[static_cast<std::size_t>(o.Num2)] ==
                  EventCode::Off);
            break;
        }
        case ObjectType::PemoInput:
            if (o.UdpUse) {
                const T::TKavo2Dev* block = udpPemoBlock(t, o, env);
                const int k = o.Num2 - 1;
                // The input list is sized at run time and can be shorter than kPemoInputs, so its
                // length is tested besides the fixed range. A block that does not answer offers
                // nothing.
                if (!block || block->NoAnswer || !inRange(k, 0, udp::kPemoInputs - 1) ||
                    block->Inputs.size() <= static_cast<std::size_t>(k))
                    break;
                const T::TAlarmUnit& in = block->Inputs[static_cast<std::size_t>(k)];
                // A missing output entry becomes -1, which matches neither 0 nor 1 below, so
                // neither opening nor closing is offered without a known output state.
                const int out = block->Outputs.size() > static_cast<std::size_t>(k)
                                    ? udp::Cur(block->Outputs[static_cast<std::size_t>(k)], udp::kOutState)
                                    : -1;
                if (in.Tordal) {
                    const int level = udp::Cur(in, udp::kState);
                    if (level == 0 && (out == 0 || out == 1))
                        openItem();
                    else if (level == 1 && (out == 0 || out == 1))
                        closeItem();
                } else if (udp::Cur(in, udp::kEnabled) != 0) {
                    onOff(false);
                    show(MenuItem::Dk_pdi, o.DK);
                    show(MenuItem::Control_pdi);
                } else {
                    onOff(true);
                }
            } else {
                // On a serial line the block is found at the last address of the line; Num3 gives
                // the line.
                const T::TKavo_KoncentratorDev* block = kavoDevice(t, o.Num3, T::kKavoAddresses);
                const int k = o.Num2 - 1;
                if (!block || !inRange(k, 0, 7)) break;
                const bool tordal = elem(block->TordalFlag, k);
                // Without a link no switching is offered, but Control_pdi is still decided below
                // for this input.
                if (elem(block->State, k) != EventCode::NoLink) {
                    if (tordal) {
                        // PrevState holds the inputs from 0 and the outputs from 8, so input 2 has
                        // k of 1 and its output is entry 9.
                        const int out = elem(block->PrevState, 8 + k);
                        if (elem(block->PrevState, k) == EventCode::Off) {
                            // Switching on uses the second item here, because OnOff_pdi serves as
                            // the open command for such an input.
                            show(MenuItem::OnOff2_pdi);
                            At(p, MenuItem::OnOff2_pdi).Caption = x.PupStr2;
                        } else if (out == 100 || out == 101) {
                            if (!elem(block->PositionFlag, k))
                                openItem();
                            else
                                closeItem();
                        }
                    } else {
                        onOff(elem(block->PrevState, k) == EventCode::Off);
                        show(MenuItem::Dk_pdi, o.DK);
                    }
                }
                show(MenuItem::Control_pdi, !tordal);
            }
            break;
        case ObjectType::PemoOutput:
            if (o.UdpUse) {
                const T::TKavo2Dev* block = udpPemoBlock(t, o, env);
                const int k = o.Num2 - 1;
                if (!block || !inRange(k, 0, udp::kPemoOutputs - 1)) break;
                // A silent block hides only the single switch; OnOffAll_pdi is shown either way.
                // The length test comes first so that a short output list is not indexed.
                if (!block->NoAnswer)
                    onOff(block->Outputs.size() > static_cast<std::size_t>(k) &&
                          udp::Cur(block->Outputs[static_cast<std::size_t>(k)], udp::kOutState) == 0);
                show(MenuItem::OnOffAll_pdi);
            } else {
                const T::TKavo_KoncentratorDev* block = kavoDevice(t, o.Num3, T::kKavoAddresses);
                const int k = o.Num2 - 1;
                // Four outputs, kept in entries 8 to 11 of PrevState; 101 is on, and NoLink offers
                // no switching.
                if (!block || !inRange(k, 0, 3)) break;
                const int out = elem(block->PrevState, 8 + k);
                if (out != EventCode::NoLink) onOff(out != 101);
            }
            break;
        default:
            break;
    }
    return p;
}

// ---- tool bar and wheel -------------------------------------------------------------------------

std::vector<BarPlacement> ToolBarLayout(int w, bool boards, ResizeSource source) {
    static const char* const kBoardFields[] = {"StaticText30", "StaticText16", "StaticText31",
                                               "StaticText32", "StaticText33", "StaticText34",
                                               "StaticText35", "StaticText36", "StaticText37"};
    std::vector<BarPlacement> out;
    auto hideBoards = [&] {
        for (const char* n : kBoardFields)
            out.push_back({n, false, {}, {}});
        out.push_back({"ToolButton4", false, {}, {}});
    };
    // Too narrow for the full layout: positions stay as they are and only unused board fields are
    // hidden. With boards in use the result is empty.
    if (w < 722) {
        if (!boards) hideBoards();
        return out;
    }
    if (boards) {
        struct Place {
            const char* name;
            int left, width;
        };
        // Each left edge is the previous left edge plus its width, so changing one width means
        // moving everything after it. The row ends at 624 + 86 = 710.
        static const Place kPlaces[] = {{"ToolButton1", 0, 86},    {"ToolButton2", 86, 86},   {"StaticText30", 172, 86},
                                        {"StaticText16", 258, 60}, {"StaticText31", 318, 10}, {"StaticText32", 328, 60},
                                        {"StaticText33", 388, 10}, {"StaticText34", 398, 60}, {"StaticText35", 458, 10},
                                        {"StaticText36", 468, 60}, {"StaticText37", 528, 10}, {"ToolButton4", 538, 86},
                                        {"ToolButton3", 624, 86}};
        for (const Place& pl : kPlaces)
            out.push_back({pl.name, true, pl.left, pl.width});
        // The last text fills the rest up to 10 pixels before the right edge: a width of 1000
        // gives 280, and the smallest width of 722 still gives 2.
        out.push_back({"StaticText29", true, 710, w - 720});
        return out;
    }
    hideBoards();
    out.push_back({"ToolButton1", true, 0, 86});
    out.push_back({"ToolButton2", true, 86, 86});
    // The button sits two pixels further left when the tool bar itself is the source of the
    // resize; the text after it starts at 258 in both cases.
    out.push_back({"ToolButton3", true, source == ResizeSource::Form ? 172 : 170, 86});
    out.push_back({"StaticText29", true, 258, w - 268});
    return out;
}

WheelArrow WheelKey(int delta) {
    return delta <= 0 ? WheelArrow::Down : WheelArrow::Up;
}

}  // namespace kavox::console
