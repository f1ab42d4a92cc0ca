/*
 * Reads and writes the settings of the sensor chosen in the object tree through the widgets of a
 * settings panel. A read either copies what the shared device table already holds or asks the
 * device over its line. A write either exchanges a command at once or leaves the values in the
 * device's record for the line poll to send. Direct exchanges follow one sequence: pause the
 * line's poll, wait, exchange, resume the poll. The button handlers check the address and the port
 * number first, and the helpers rely on that. List entries are converted one way for reading and
 * the opposite way for writing, so the two must change together.
 */
#include "server/diag/sensorsettings.h"

#include "common/myapi.h"
#include "common/objecttypes.h"
#include "common/prompt.h"
#include "server/poll/linepoll.h"
#include "server/serial/exchange.h"

#include <algorithm>
#include <array>

namespace kavox::diag {

namespace {

using kavox::serial::TKavoReply;
using T = kavox::ObjectType;
using Dev = tables::TKavo_KoncentratorDev;

constexpr int kNoLink = 10, kPanelWork = 30;
constexpr unsigned kUnitReplyWaitMs = 1000;              // a processing unit answers a settings frame within
constexpr unsigned kAfterWriteWaitMs = 2000;             // the unit stores what it was sent
// A line interval of 100 ms gives a reply wait of 220 ms.
constexpr double kBrisaWaitFactor = 2.2;                 // Brisa/Tavel: reply wait in line intervals
constexpr bool kWake = true;

const std::string kErrorCaption = "Ошибка";
const std::string kNoLinkText = "Нельзя выполнить операцию. Отсутствует связь с датчиком!";
const std::string kNoValuesText = "Не заданы новые значения!";

// A Brisa/Tavel settings reply: per sensing element a flags byte and three thresholds.
constexpr int kBrisaBlockAt = 5, kBrisaBlockBytes = 7;
constexpr int kFilterBitFirst = 2;  // flags bits 2, 3, 4: filters 1, 2, 3 on

// Widgets of a detection unit's settings, by sensing element (ЧЭ1, ЧЭ2).
struct ElementWidgets {
    // Widgets are looked up by these strings, so the compiler cannot catch a misspelt name.
    const char *filter1, *filter2, *attenuation;
    const char *threshold1, *threshold2;
    const char *time1, *time2, *count1, *count2;
    const char *crossing1, *crossing2;
};
// The names stand in the field order of ElementWidgets. UnitOmbra uses only the first row,
// UnitBrisa both.
constexpr ElementWidgets kElements[2] = {
    {"ComboBox1", "ComboBox2", "ComboBox31", "CSpinEdit4", "CSpinEdit5", "ComboBox21", "ComboBox22", "ComboBox23",
     "ComboBox24", "CSpinEdit6", "CSpinEdit7"},
    {"ComboBox25", "ComboBox26", "ComboBox32", "CSpinEdit8", "CSpinEdit9", "ComboBox27", "ComboBox28", "ComboBox29",
     "ComboBox30", "CSpinEdit10", "CSpinEdit11"},
};

int lowByte(int v) {
    return v & 0xFF;
}

}  // namespace

// The hundreds of num2 choose a group and the rest is a number counted from 0. Groups 1 and 2 give
// 0 in the top bit, groups 3 and 4 give 1: 105 becomes 5 + 0 + 1 = 6, and 305 becomes 5 + 128 + 1
// = 134. Only the low byte is kept, so for other groups an odd number sets the top bit and an even
// one clears it.
int SettingsUnitByte(int num2) {
    const int group = num2 / 100;
    const int b = group == 1 || group == 2 ? 0 : group == 3 || group == 4 ? 1 : group;
    return lowByte(num2 % 100 + 128 * b + 1);
}

SensorSettings::SensorSettings(tables::DeviceTables& tables, SettingsLine& line,
                               std::function<void(const journal::EventArgs&)> addEvent, Operator op)
    : tables_(tables), line_(line), addEvent_(std::move(addEvent)), op_(std::move(op)) {}

// Line and address count from 1 in the object and from 0 in the table. Null means out of range,
// and the callers then do nothing. The pointer leads into the shared table, so what is written
// through it is seen by the other users of the record.
Dev* SensorSettings::device(const tables::SCfgObj& o) {
    if (o.Num3 < 1 || o.Num3 > tables::kKavoLines || o.Num1 < 1 || o.Num1 > tables::kKavoAddresses) return nullptr;
    return &tables_.KavoSys->Dev[static_cast<std::size_t>(o.Num3 - 1)][static_cast<std::size_t>(o.Num1 - 1)];
}

// A state of 0 or below counts as no link, just like kNoLink. With panelWorkToo set, kPanelWork is
// refused as well. The message is shown here, so callers simply stop on false.
bool SensorSettings::linkOk(const Dev& d, bool panelWorkToo) {
    const int s = d.State[0];
    if (s >= 1 && s != kNoLink && !(panelWorkToo && s == kPanelWork)) return true;
    error(kNoLinkText);
    return false;
}

void SensorSettings::error(const std::string& text) {
    kavox::ShowPrompt(text, kErrorCaption, kavox::PromptIcon::Error, kavox::kButtonsOk);
}

void SensorSettings::recordWrite(const tables::SCfgObj& o) {
    journal::EventArgs a;
    a.code = kEventSettingsWritten;
    a.devType = o.Type;
    a.num1 = o.Num1;
    a.num2 = o.Num2;
    a.num3 = o.Num3;
    a.name = o.Name;
    a.opFn = op_.fn;
    a.opN1 = op_.n1;
    a.opN2 = op_.n2;
    // The callback may be empty; the write then goes ahead without a journal entry.
    if (addEvent_) addEvent_(a);
}

// Entry 0 of a list counts as no choice. The check stops at the first such list, so the operator
// gets one message however many lists are unset.
bool SensorSettings::needLists(std::initializer_list<const char*> lists) {
    for (const char* l : lists)
        if (Panel.index(l) == 0) {
            error(kNoValuesText);
            return false;
        }
    return true;
}

bool SensorSettings::exchange(int line, int addr, unsigned waitMs, int code, const std::function<void()>& send,
                              TKavoReply* reply) {
    // Without a port this fails before `send` is used, so callbacks that go through a port pointer
    // are not run with a missing port.
    auto* port = line_.port(line);
    return port && serial::ExchangeWithTries(*port, addr, waitMs, code, send, reply);
}

// ---- the panel -------------------------------------------------------------------------------

void SensorSettings::SetupItemClick(const tables::SCfgObj* o, const std::function<bool()>& askKey,
                                    const std::function<void()>& laidOut) {
    if (!o) return;
    // Works as a toggle: an open panel is closed whichever object is given. A Pemo block can close
    // the panel but not open it.
    if (o->Type == T::PemoInput || o->Type == T::PemoOutput || Panel.Visible) {
        if (Panel.Visible) {
            Panel.Visible = false;
            Panel.touch();
        }
        return;
    }
    // The key is asked for only on opening. An empty askKey counts as a refusal, the same as the
    // answer false.
    if (!askKey || !askKey()) return;
    Panel.Visible = true;
    Panel.LayoutSettingsPanel(*o);
    if (o->Type == T::UnitBrisa || o->Type == T::UnitOmbra) {
        // Detection units are read straight away, because their values come from the device and
        // not from the table. laidOut runs first, as the read has to wait for an exchange on the
        // line.
        if (laidOut) laidOut();
        BitBtn1Click(*o);
    }
}

void SensorSettings::ObjectSelected(const tables::SCfgObj& o, const std::function<void()>& laidOut) {
    // With the panel closed, moving through the tree causes no settings traffic on the line.
    if (!Panel.Visible) return;
    Panel.LayoutSettingsPanel(o);
    switch (o.Type) {
        case T::BodBrisa:
        case T::SectionBrisa:
        case T::BodOmbra:
        case T::SectionOmbra:
        case T::PemoInput:
        case T::PemoOutput:
        case T::LomarQueueCamera:
        case T::VoskelCamera:
        case T::AdamRelay:
        case T::DisplayBoard:
            // Selecting one of these types closes the panel, and later selections leave it closed
            // until SetupItemClick opens it again.
            Panel.Visible = false;
            Panel.touch();
            break;
        case T::UnitBrisa:
        case T::UnitOmbra:
            // Both filters of the first element start as off, so a read that ends early does not
            // leave the previous unit's choice standing.
            Panel.setIndex("ComboBox1", 0);
            Panel.setIndex("ComboBox2", 0);
            if (laidOut) laidOut();
            BitBtn1Click(o);
            break;
        default:
            break;
    }
}

void SensorSettings::ComboBox1Change(const tables::SCfgObj& o) {
    // Shows the thresholds already in the device's record without asking the device. Num2 counts
    // sensing elements from 1, the record from 0.
    if (o.Type != T::BrisaTavel) return;
    if (Dev* d = device(o)) Panel.ShowThresholdWidgets(*d, o.Num2 - 1);
}

// ---- "Прочитать" -----------------------------------------------------------------------------

void SensorSettings::BitBtn1Click(const tables::SCfgObj& o) {
    Dev* d = device(o);
    if (!d) return;
    const int line = o.Num3 - 1;
    // A line without a port number is passed over silently, while a missing link is reported by
    // linkOk.
    if (line_.portNum(line) == 0) return;
    switch (o.Type) {
        case T::KavoMirta:
        case T::KavoMirtaC:
        case T::Fjorn:
            // These types cannot be read in the kPanelWork state. Gulen and Pelta below can, since
            // they pass false.
            if (linkOk(*d, true)) readRecord(o, *d);
            break;
        case T::Gulen:
        case T::Pelta:
            if (linkOk(*d, false)) readRecord(o, *d);
            break;
        case T::BrisaTavel:
            if (linkOk(*d, false)) readBrisa(o, *d, line);
            break;
        case T::UnitBrisa:
        case T::UnitOmbra:
            if (linkOk(*d, false)) readDetectionUnit(o, line);
            break;
        default:
            break;
    }
}

// No exchange takes place: the values come from the device's record by way of SettingWords. Each
// formula is the reverse of the one used when writing.
void SensorSettings::readRecord(const tables::SCfgObj& o, Dev& d) {
    using W = SettingWords;
    auto& p = Panel;
    switch (o.Type) {
        case T::KavoMirta:
        case T::KavoMirtaC:
            // A KavoMirta sensitivity of 12 selects entry 4, and writeDirect turns it back with 16
            // - 4 = 12. For KavoMirtaC the list runs the other way: code 3 selects entry 4 and
            // goes back as 4 - 1. Neither mode nor clock code 0 falls on entry 0, which means no
            // choice.
            p.setIndex("ComboBox1", o.Type == T::KavoMirta ? 16 - W::CfgSens(d) : W::CfgSens(d) + 1);
            p.setIndex("ComboBox2", W::CfgMode(d) + 1);
            p.setIndex("ComboBox5", W::CfgClock(d) + 1);
            break;
        case T::Fjorn:
            // Thresholds run against the order of the list: code 3 selects entry 7, and
            // writePending gets 10 - 7 = 3 back.
            p.setIndex("ComboBox1", 10 - W::CfgThr(d, 0));
            p.setIndex("ComboBox2", 10 - W::CfgThr(d, 1));
            break;
        case T::Gulen:
            p.setIndex("ComboBox1", 10 - W::CfgThr(d, 0));
            // The second threshold sits in ComboBox6 here, because ComboBox2 holds a beam mode for
            // Gulen and not a threshold as for Fjorn and Pelta.
            p.setIndex("ComboBox6", 10 - W::CfgThr(d, 1));
            p.setIndex("ComboBox2", W::CfgBeamMode(d, 0) + 1);
            p.setIndex("ComboBox7", W::CfgBeamMode(d, 1) + 1);
            break;
        case T::Pelta:
            p.setIndex("ComboBox1", 10 - W::CfgThr(d, 0));
            p.setIndex("ComboBox2", 10 - W::CfgThr(d, 1));
            p.setIndex("ComboBox6", 10 - W::CfgThr(d, 2));
            // Mode 2 selects entry 6, and writePending restores it with 8 - 6.
            p.setIndex("ComboBox7", 8 - W::CfgMode(d));
            break;
        default:
            break;
    }
}

void SensorSettings::readBrisa(const tables::SCfgObj& o, Dev& d, int line) {
    const int iv = line_.intervalMs(line);
    auto* port = line_.port(line);
    // The poll is stopped before the wait, so an exchange it has already begun gets one interval
    // to finish before the settings command goes out.
    line_.enablePoll(line, false);
    Delay(static_cast<unsigned>(iv));
    TKavoReply r{};
    const bool ok = exchange(
        line, o.Num1, static_cast<unsigned>(iv * kBrisaWaitFactor), kSettingsReply,
        [&] { port->SendShortCmd(lowByte(o.Num1), serial::cmd::kSettings, kWake); }, &r);
    // Resumed before the result is examined, so neither a failure nor its message keeps the line's
    // poll stopped.
    line_.enablePoll(line, true);
    // Parsing starts only after a good reply, so on failure the record keeps its earlier filters
    // and thresholds.
    if (!ok) {
        Panel.LayoutSettingsPanel(o);
        error("Ошибка чтения параметров датчика!");
        return;
    }
    for (int e = 0; e < 4; ++e) {
        // The four blocks begin at reply elements 5, 12, 19 and 26, which makes element 32 the
        // last one read.
        const int at = kBrisaBlockAt + kBrisaBlockBytes * e;
        const int flags = r[static_cast<std::size_t>(at)];
        for (int f = 0; f < 3; ++f) {
            // A flags byte of 20 has bits 2 and 4 set, so filters 1 and 3 are on and filter 2 is
            // off.
            d.FilterOn[static_cast<std::size_t>(3 * e + f)] = (flags >> (kFilterBitFirst + f)) & 1;
            const auto hi = static_cast<std::size_t>(at + 1 + 2 * f);
            // The high byte comes first: 1 and 44 give 300. All four elements are stored although
            // the panel shows only the object's own; DiagView::ShowDiagCounters reads its
            // thresholds from this field.
            d.SensorParams[static_cast<std::size_t>(e)][static_cast<std::size_t>(f)] = r[hi] * 256 + r[hi + 1];
        }
    }
    Panel.ShowThresholdWidgets(d, o.Num2 - 1);
}

void SensorSettings::readDetectionUnit(const tables::SCfgObj& o, int line) {
    const bool ombra = o.Type == T::UnitOmbra;
    const int iv = line_.intervalMs(line);
    auto* port = line_.port(line);
    line_.enablePoll(line, false);
    Delay(static_cast<unsigned>(iv));
    const auto p = static_cast<uint8_t>(SettingsUnitByte(o.Num2));
    TKavoReply late{};
    port->ReadReply(o.Num1, late);  // a late reply of the poll is dropped
    TKavoReply r{};
    const bool ok = exchange(
        line, o.Num1, kUnitReplyWaitMs, kSettingsReply,
        [&] { port->SendExtCmd1(lowByte(o.Num1), serial::cmd::kSettings, p, kWake); }, &r);
    // UnitBrisa gets its poll back at once. For UnitOmbra the line stays paused until the panel is
    // filled or the error has been reported, so each way out below has to resume it.
    if (!ombra) line_.enablePoll(line, true);
    if (!ok) {
        Panel.LayoutSettingsPanel(o);
        error("Параметры датчика не прочитаны. Повторите процедуру чтения параметров");
        if (ombra) line_.enablePoll(line, true);
        return;
    }
    // Data byte n of the reply is element 4 + n.
    auto byte = [&](int n) { return r[static_cast<std::size_t>(4 + n)]; };
    auto word = [&](int n) { return byte(n) * 256 + byte(n + 1); };
    // Codes in the reply count from 1 and list entries from 0, so code 3 selects entry 2. A code
    // of 0 is raised to 1 first, which keeps the index from becoming -1.
    auto codeList = [&](const char* list, int n) { Panel.setIndex(list, std::max(byte(n), 1) - 1); };
    const int elements = ombra ? 1 : 2;
    for (int e = 0; e < elements; ++e) {
        const auto& w = kElements[e];
        // An element takes 11 bytes: data bytes 2 to 12 for the first and 13 to 23 for the second,
        // which are reply elements 6 to 16 and 17 to 27.
        const int base = e == 0 ? 2 : 13;  // the element's flags byte
        const int flags = byte(base);
        // Flags of 0xC3 switch both filters on and select attenuation entry 3. For UnitOmbra the
        // low four bits are not used.
        Panel.setIndex(w.filter1, (flags >> 7) & 1);
        Panel.setIndex(w.filter2, (flags >> 6) & 1);
        if (!ombra) Panel.setIndex(w.attenuation, flags & 0x0F);
        Panel.setValue(w.threshold1, word(base + 1));
        Panel.setValue(w.threshold2, word(base + 3));
        codeList(w.time1, base + 5);
        codeList(w.time2, base + 6);
        codeList(w.count1, base + 7);
        codeList(w.count2, base + 8);
        Panel.setValue(w.crossing1, byte(base + 9));
        Panel.setValue(w.crossing2, byte(base + 10));
    }
    if (ombra) line_.enablePoll(line, true);
}

// ---- "Записать" ------------------------------------------------------------------------------

void SensorSettings::BitBtn2Click(const tables::SCfgObj& o) {
    Dev* d = device(o);
    if (!d) return;
    const int line = o.Num3 - 1;
    if (line_.portNum(line) == 0) return;
    switch (o.Type) {
        case T::KavoMirta:
            // The link is checked first and && stops at the first failure, so the operator sees
            // one message and not two.
            if (linkOk(*d, true) && needLists({"ComboBox1", "ComboBox2"})) writeDirect(o, *d, line);
            break;
        case T::KavoMirtaC:
            if (linkOk(*d, true) && needLists({"ComboBox1", "ComboBox2", "ComboBox5"})) writeDirect(o, *d, line);
            break;
        case T::Fjorn:
            if (linkOk(*d, true) && needLists({"ComboBox1", "ComboBox2"})) writePending(o, *d);
            break;
        case T::Gulen:
            if (linkOk(*d, false) && needLists({"ComboBox1", "ComboBox2", "ComboBox6"})) writePending(o, *d);
            break;
        case T::Pelta:
            if (linkOk(*d, true) && needLists({"ComboBox1", "ComboBox2", "ComboBox6", "ComboBox7"}))
                writePending(o, *d);
            break;
        case T::BrisaTavel:
        case T::UnitBrisa:
        case T::UnitOmbra:
            writeDirect(o, *d, line);
            // Reads the settings back after the write, also when it failed, so that the panel
            // shows what the device holds and not just what was entered.
            BitBtn1Click(o);
            break;
        default:
            break;
    }
}

// The switch only prepares `send` and the reply wait; the common sequence after it does the
// exchange.
void SensorSettings::writeDirect(const tables::SCfgObj& o, Dev& d, int line) {
    const int iv = line_.intervalMs(line);
    auto* port = line_.port(line);
    // Leaving before the poll is paused means that there is nothing to restore.
    if (!port) return;
    const auto addr = static_cast<uint8_t>(lowByte(o.Num1));
    auto& p = Panel;
    auto& sv = d.SetupValues;
    // Called inside exchange, after the case that built it has ended. Locals of a case are
    // therefore captured by value; `sv` may be captured by reference because it refers to the
    // device's record.
    std::function<void()> send;
    unsigned waitMs = static_cast<unsigned>(iv);
    switch (o.Type) {
        case T::KavoMirta:
            sv[0] = 16 - p.index("ComboBox1");
            sv[1] = p.index("ComboBox2") - 1;
            sv[2] = p.index("ComboBox5") - 1;
            send = [=, &sv] { port->SendCommand20(addr, sv[0], sv[1], sv[2], kWake); };
            break;
        case T::KavoMirtaC:
            sv[0] = p.index("ComboBox1") - 1;
            sv[1] = p.index("ComboBox2") - 1;
            sv[2] = p.index("ComboBox5") - 1;
            // The argument order differs from SendCommand20 above: the clock, sv[2], goes before
            // the mode, sv[1].
            send = [=, &sv] { port->SendSettings2(addr, sv[0], sv[2], sv[1], kWake); };
            break;
        case T::BrisaTavel: {
            kavox::serial::TFilterSetup s;
            // The low two bits hold the element counted from 0, and bits 2 to 4 the filters, at
            // the same places readBrisa finds them. Num2 = 3 with filters 1 and 3 checked gives 2
            // + 4 + 16 = 22.
            s.flags = static_cast<uint8_t>(((o.Num2 - 1) & 0x03) | (p.checked("CheckBox1") ? 4 : 0) |
                                           (p.checked("CheckBox2") ? 8 : 0) | (p.checked("CheckBox3") ? 16 : 0));
            s.t1 = p.value("CSpinEdit1");
            s.t2 = p.value("CSpinEdit2");
            s.t3 = p.value("CSpinEdit3");
            send = [=] { port->SendConfig7(addr, s, kWake); };
            waitMs = static_cast<unsigned>(iv * kBrisaWaitFactor);
            break;
        }
        case T::UnitBrisa:
        case T::UnitOmbra: {
            const bool ombra = o.Type == T::UnitOmbra;
            const int unit = SettingsUnitByte(o.Num2);
            auto values = [&](const ElementWidgets& w) {
                // The filter bits match those tested in readDetectionUnit. An attenuation list
                // with a negative index is sent as 0, and the mask keeps the value out of the
                // filter bits.
                const int flags = (p.index(w.filter1) == 1 ? 0x80 : 0) | (p.index(w.filter2) == 1 ? 0x40 : 0) |
                                  (ombra ? 0 : std::max(p.index(w.attenuation), 0) & 0x0F);
                return std::array<int, 9>{flags,
                                          p.value(w.threshold1),
                                          p.value(w.threshold2),
                                          p.index(w.time1) + 1,
                                          p.index(w.time2) + 1,
                                          p.index(w.count1) + 1,
                                          p.index(w.count2) + 1,
                                          p.value(w.crossing1),
                                          p.value(w.crossing2)};
            };
            const auto e1 = values(kElements[0]);
            if (ombra) {
                std::array<int, 10> v{unit};
                std::copy(e1.begin(), e1.end(), v.begin() + 1);
                send = [=] { port->SendExtConfig12(addr, v, kWake); };
            } else {
                const auto e2 = values(kElements[1]);
                // One unit byte and nine values for each of two elements make 19, so the second
                // element starts at index 10.
                std::array<int, 19> v{unit};
                std::copy(e1.begin(), e1.end(), v.begin() + 1);
                std::copy(e2.begin(), e2.end(), v.begin() + 10);
                send = [=] { port->SendExtConfig23(addr, v, kWake); };
            }
            waitMs = kUnitReplyWaitMs;
            break;
        }
        default:
            return;
    }

    const bool unit = o.Type == T::UnitBrisa || o.Type == T::UnitOmbra;
    line_.enablePoll(line, false);
    // A detection unit's line rests for two intervals, and a reply still waiting is then read and
    // dropped. Otherwise a late answer to the poll could be taken for the answer to this write.
    Delay(static_cast<unsigned>(unit ? 2 * iv : iv));
    if (unit) {
        TKavoReply late{};
        port->ReadReply(o.Num1, late);
    }
    const bool ok = exchange(line, o.Num1, waitMs, poll::reply::kAck, send);
    if (o.Type == T::KavoMirta || o.Type == T::KavoMirtaC) {
        // The settings in the record change only after an acknowledgement, so after a failure
        // readRecord still shows the earlier ones. The values in `sv` have been replaced either
        // way.
        if (ok) {
            SettingWords::CfgMode(d) = sv[1];
            SettingWords::CfgSens(d) = sv[0];
            SettingWords::CfgClock(d) = sv[2];
        }
        Delay(static_cast<unsigned>(iv));
    } else {
        // The wait is kept while the poll is still paused, whether or not the write was
        // acknowledged.
        Delay(kAfterWriteWaitMs);
    }
    // The poll resumes before either message is shown, so it does not depend on the operator's
    // answer.
    line_.enablePoll(line, true);
    if (ok) {
        // The journal gets an entry only for a write that the device acknowledged.
        recordWrite(o);
        kavox::ShowPrompt("Параметры датчика записаны успешно!", "Инфо", kavox::PromptIcon::Information,
                          kavox::kButtonsOk);
    } else {
        error("Ошибка записи параметров датчика!");
    }
}

// Fjorn, Gulen and Pelta: the values wait in the device's own record until the line poll sends
// them at the device's next turn, so a write to another sensor in the meantime cannot change them.
void SensorSettings::writePending(const tables::SCfgObj& o, Dev& d) {
    auto& p = Panel;
    auto& sv = d.SetupValues;
    // List entry 2 is code 1 in sv[1], and only odd addresses accept it. The refusal comes before
    // the journal entry and before the record is touched.
    if (o.Type == T::Gulen && o.Num1 % 2 == 0 && p.index("ComboBox2") == 2) {
        error("\"Чужой\" луч нельзя отключить на датчиках с четными адресами!");
        return;
    }
    // The entry is made when the values are queued, while writeDirect makes it after the
    // acknowledgement.
    recordWrite(o);
    switch (o.Type) {
        case T::Gulen:
            // Fills only slots 1, 3 and 4; the others keep what they held.
            sv[3] = 10 - p.index("ComboBox1");
            sv[4] = 10 - p.index("ComboBox6");
            sv[1] = p.index("ComboBox2") - 1;
            d.Command = poll::command::kTwoByte;
            break;
        case T::Pelta:
            sv[3] = 10 - p.index("ComboBox1");
            sv[4] = 10 - p.index("ComboBox2");
            sv[5] = 10 - p.index("ComboBox6");
            // The reverse of readRecord: entry 6 gives mode 2.
            sv[1] = 8 - p.index("ComboBox7");
            d.Command = poll::command::kWrite;
            break;
        case T::Fjorn:
            // Both beam thresholds in one byte (command 0x2C: beam 1 low, beam 2 high nibble). The
            // acknowledgement stores [0..2] as well: they get what the sensor's next status reply
            // reads from that byte (beam 1's code, bit 4, bits 6 and 5), so nothing seems changed.
            sv[3] = 10 - p.index("ComboBox1");
            sv[4] = 10 - p.index("ComboBox2");
            // The panel offers two thresholds for this type, so the third slot repeats the value
            // already recorded.
            sv[5] = SettingWords::CfgThr(d, 2);
            sv[0] = sv[3];
            sv[1] = sv[4] & 1;
            // With entry 5 in ComboBox2, sv[4] is 5, binary 101: its lowest bit makes sv[1] = 1,
            // and its two upper bits, taken in swapped order, make sv[2] = 1 + 2 * 0 = 1.
            sv[2] = ((sv[4] >> 2) & 1) + 2 * ((sv[4] >> 1) & 1);
            d.Command = poll::command::kWrite;
            break;
        default:
            return;
    }
    // The new command starts with a repeat count of zero, whatever an earlier one left behind.
    d.CommandRepeat = 0;
}

}  // namespace kavox::diag
