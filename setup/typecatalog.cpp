/*
 * Describes the kinds of object a configuration can hold and answers from fixed tables, without
 * state of its own. Two numbers run through it and must not be mixed: a position in the type list,
 * which picks a row of kCatalog and a panel in DescribePanel, and the type code in that row, which
 * the tests on nesting, line ports and plan pictures take. A position has a meaning only together
 * with its edition, since two editions number their short lists differently from the base list.
 */
#include "setup/typecatalog.h"

#include <array>
#include <cstdio>

namespace kavox::setup {

namespace {

// The row order is the position: DescribePanel switches on it and TypeListTexts picks row 4 by
// index, so a row inserted in the middle shifts the panels of those after it. Position 14, for
// example, is the row with type 7, and case 14 below builds its address and output lists.
// kCatalogSize has to change with the rows, as a missing one would leave an entry whose text is
// null.
constexpr std::array<CatalogEntry, kCatalogSize> kCatalog{{
    {"Группа", 0, 0, false, false},
    {"СД", 3, 0, true, false},
    {"ИУ", 4, 28, true, false},
    {"ТВ-камера \"Lomar\" ", 51, 48, true, true},
    {"ТВ-камера \"Lomar-М-ТВ\"", 42, 48, true, false},
    {"ТВ-камера \"Lomar\" (аналоговая)", 5, 48, true, true},
    {"Инф.табло", 71, 0, false, true},
    {"Kavo-Mirta(Soren), Vilna", 1, 5, true, false},
    {"СД концентратора Selm-1", 2, 10, true, false},
    {"Fjorn", 8, 5, true, false},
    {"Gulen", 9, 5, true, false},
    {"Pelta", 91, 5, true, false},
    {"Hodan БО", 21, 5, true, false},
    {"Brisa/Tavel", 10, 15, true, false},
    {"Адам-406x/4168", 7, 28, true, false},
    {"ТВ-камера \"Voskel\"", 6, 48, true, true},
    {"ТВ-камера \"Ulmen\"", 41, 48, true, true},
    {"СД Pemo-IP", 11, 10, true, false},
    {"ИУ Pemo-IP", 12, 28, true, false},
    {"Kavo-Mirta-С", 111, 5, true, false},
    {"Nelka-IP", 24, 48, false, false},
    {"ONVIF-камера", 25, 48, false, false},
    {"БОД Brisa-М/Tavel-М", 26, 50, true, false},
    {"Участок Brisa-М/Tavel-М", 27, 43, true, false},
    {"ДД Brisa-М/Tavel-М", 28, 43, false, false},
    {"БОД Ombra/Ombra-М", 29, 50, true, false},
    {"Участок Ombra/Ombra-М", 30, 38, true, false},
    {"ДД Ombra/Ombra-М", 31, 38, false, false},
    {"ТВ-камера DevLine", 32, 48, false, true},
    {"Сетевое устройство", 200, 0, false, false},
}};

bool oneOf(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

// Items "from".."to" formatted with fmt ("%d", "%02d", "%03d").
std::vector<std::string> numbers(int from, int to, const char* fmt) {
    std::vector<std::string> out;
    char buf[32];
    // Both ends are included, so 1 to 4 gives four items and from greater than to gives none. The
    // width in fmt is a minimum: with "%02d" the range 1 to 128 runs from "01" through "99" to
    // "128". fmt must consume exactly one int.
    for (int i = from; i <= to; ++i) {
        std::snprintf(buf, sizeof buf, fmt, i);
        out.emplace_back(buf);
    }
    return out;
}

PanelList list(std::string caption, std::vector<std::string> items) {
    PanelList l;
    l.shown = true;
    l.caption = std::move(caption);
    l.items = std::move(items);
    return l;
}

}  // namespace

std::vector<std::string> LomarMtvDeviceItems(const std::vector<LomarMtvDevice>& devices, const std::string& noneText) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < devices.size() && k < 4; ++k) {
        // Stops instead of skipping, so item k in the list stays device k in the vector. Devices A
        // with serial 11, B without one and C with serial 33 give the single item "1-A(11)".
        if (devices[k].SerNum.empty()) break;
        out.push_back(std::to_string(k + 1) + "-" + devices[k].Name + "(" + devices[k].SerNum + ")");
    }
    // The result has at least one item, so an item at index 0 does not prove that a device exists.
    if (out.empty()) out.push_back(noneText);
    return out;
}

std::optional<CatalogEntry> CatalogAt(int pos) {
    // Checked before the cast, which would turn -1, the index of a combo box without a selection,
    // into a huge array index.
    if (pos < 0 || pos >= kCatalogSize) return std::nullopt;
    return kCatalog[static_cast<std::size_t>(pos)];
}

std::vector<std::string> TypeListTexts(int edition, const PanelTexts& t) {
    std::vector<std::string> out;
    switch (edition) {
        case kEditionUlmen:
            // These seven follow the order of rows 0 to 6 of kCatalog, which they must keep:
            // DescribePanel has no branch for this edition and uses the base positions.
            return {t.MsgStr26,
                    t.MsgStr29,
                    t.MsgStr30,
                    t.MsgStr33 + " " + t.MsgStr35,
                    t.MsgStr33 + " " + t.MsgStr36,
                    t.MsgStr33 + " " + t.MsgStr37,
                    t.MsgStr38};
        case kEditionLomarMUlmen:
            // Position 3 here is row 4 of kCatalog, so CatalogAt(3) would give another type;
            // DescribePanel has a separate switch for this edition.
            return {"Группа", "СД", "ИУ", kCatalog[4].text};
        case kEditionLomarMTv:
            return {kCatalog[4].text};
        default:
            for (const auto& e : kCatalog)
                out.emplace_back(e.text);
            return out;
    }
}

bool IsLineDevice(int type) {
    return oneOf(type, {1, 2, 8, 9, 10, 11, 12, 21, 91, 111});
}

bool HasLinePort(int type) {
    return IsLineDevice(type) || oneOf(type, {26, 27, 28, 29, 30, 31});
}

// Decides by codes alone, one level at a time. The chain 26, 27, 28 has to be built step by step:
// 26 takes 27 and 27 takes 28, but 26 with 28 gives false, since 28 is neither its section nor in
// the reaction set. Code 0 is missing from that set and from the cases, so a group fits only under
// a group.
bool MayHold(int parentType, int childType) {
    if (parentType == 0) return true;
    const bool reaction = oneOf(childType, {5, 6, 7, 12, 24, 25, 32, 41, 42, 51, 71});
    if (oneOf(parentType, {1, 2, 8, 9, 10, 11, 17, 21, 91, 111})) return reaction;
    switch (parentType) {
        case 3:
            return reaction || childType == 4;
        case 33:
            return reaction || childType == 43;
        case 14:
            return reaction || childType == 15;
        case 15:
            return reaction || childType == 16;
        case 16:
            return reaction || childType == 17;
        case 26:
            return reaction || childType == 27;
        case 29:
            return reaction || childType == 30;
        case 27:
            return reaction || childType == 28;
        case 30:
            return reaction || childType == 31;
        default:
            return false;
    }
}

// Works from the type code alone, while a new object's picture comes from its kCatalog row; codes
// 14 to 17 have no row there and get a picture only here. A code in none of the sets gives 0, as
// type 3 does.
int PlanPictureOfType(int type) {
    if (oneOf(type, {1, 8, 9, 111})) return 5;
    if (oneOf(type, {2, 11})) return 10;
    if (oneOf(type, {4, 7, 12})) return 28;
    if (type == 10) return 15;
    if (oneOf(type, {14, 26, 29})) return 50;
    if (oneOf(type, {15, 16, 17, 30})) return 38;
    if (type == 27) return 43;
    if (oneOf(type, {32, 42, 51})) return 48;
    return 0;
}

// Starts from PanelSpec's defaults and sets only what a position changes, so position 0 of the
// base list, without a case, yields just the name field. The order of the tests matters: the two
// editions with their own numbering return before the base switch sees pos.
PanelSpec DescribePanel(int edition, int pos, int ulmenVersion, const PanelTexts& t,
                        const std::vector<LomarMtvDevice>& devices, bool pindarOn) {
    PanelSpec p;
    if (edition == kEditionLomarMTv) {
        p.first = list("Устройство", LomarMtvDeviceItems(devices, t.InfoStr101));
        p.first.wide = true;
        p.third = list("ТВ-камера", numbers(1, 128, "%02d"));
        return p;
    }
    if (edition == kEditionLomarMUlmen) {
        switch (pos) {
            case 1:
                p.first = list("Канал", numbers(1, 4, "%d"));
                p.second = list("БЛ", numbers(1, 127, "%02d"));
                p.third = list("СД", numbers(1, 4, "%d"));
                p.third.items.push_back("Вскрытие");
                p.extraInfo = true;
                break;
            case 2:
                p.first = list("Канал", numbers(1, 4, "%d"));
                p.second = list("БЛ", numbers(1, 127, "%02d"));
                p.third = list("ИУ", {"1"});
                break;
            case 3:
                p.first = list(t.InfoStr100, LomarMtvDeviceItems(devices, t.InfoStr101));
                p.second = list("Канал", numbers(1, 4, "%2d"));
                p.third = list("ТВ-камера", numbers(1, 128, "%02d"));
                break;
            default:
                break;
        }
        return p;
    }
    const auto blocks = numbers(1, ulmenVersion == 2 ? 99 : 15, "%02d");
    switch (pos) {
        case 1:
            p.first = list(t.MsgStr27, numbers(1, 4, "%d"));
            p.second = list(t.MsgStr28, blocks);
            p.third = list(t.MsgStr29, numbers(1, 8, "%d"));
            if (ulmenVersion == 1 || ulmenVersion == 2) p.third.items.push_back(t.InfoStr27);
            p.connectedObject = true;
            p.extraInfo = true;
            p.pindarFields = pindarOn;
            p.picture = 1;
            break;
        case 2: {
            p.first = list(t.MsgStr27, numbers(1, 4, "%d"));
            p.second = list(t.MsgStr28, blocks);
            std::vector<std::string> outs;
            for (int i = 1; i <= 3; ++i)
                outs.push_back(t.MsgStr30 + std::to_string(i));
            // Version 2 doubles the list: three MsgStr30 items at indexes 0 to 2, then three
            // MsgStr31 items at 3 to 5. Other versions stop after three.
            if (ulmenVersion == 2)
                for (int i = 1; i <= 3; ++i)
                    outs.push_back(t.MsgStr31 + std::to_string(i));
            p.third = list(t.MsgStr30, outs);
            p.picture = 29;
            break;
        }
        case 16:
            p.first = list(t.MsgStr27, numbers(1, 4, "%d"));
            p.second = list(t.MsgStr28, blocks);
            p.third = list(t.MsgStr33, numbers(1, 3, "%d"));
            p.nameShown = p.nameEnabled = false;
            p.picture = 37;
            break;
        case 3:
        case 5:
            p.first = list(t.MsgStr34, numbers(1, pos == 3 ? 2 : 4, "%d"));
            p.second = list(t.MsgStr33, numbers(0, 55, "%02d"));
            p.nameShown = p.nameEnabled = false;
            p.picture = 37;
            break;
        case 15:
            p.first = list("ТВC-камера", numbers(1, 480, "%d"));
            p.nameShown = p.nameEnabled = false;
            p.picture = 37;
            break;
        case 14:
            p.first = list("Адрес", numbers(1, 255, "%03d"));
            p.second = list("ИУ", numbers(0, 7, "%d"));
            p.picture = 29;
            break;
        case 6:
            p.second = list("№ участка", numbers(1, 999, "%03d"));
            p.nameShown = false;
            break;
        case 4:
            p.first = list(t.InfoStr100, LomarMtvDeviceItems(devices, t.InfoStr101));
            p.first.wide = true;
            p.third = list(t.MsgStr33, numbers(1, 128, "%02d"));
            p.picture = 37;
            break;
        case 22:
        case 25:
            p.first = list("Адрес", numbers(1, 99, "%03d"));
            p.third = list("COM-порт", numbers(1, 256, "%03d"));
            p.portField = p.transport = p.extraInfo = true;
            p.picture = 51;
            break;
        case 23:
        case 26:
            p.first = list("Участок", numbers(1, 4, "%d"));
            p.picture = pos == 23 ? 44 : 39;
            break;
        case 24:
        case 27:
            p.first = list("ДД", numbers(1, pos == 24 ? 26 : 100, "%d"));
            p.extraInfo = true;
            p.picture = pos == 24 ? 44 : -1;
            break;
        case 20:
            p.addressCaption = "IP-адрес камеры";
            p.loginPassword = true;
            p.secondAddressCaption = "IP-адрес поворотной платформы";
            break;
        case 21:
            p.addressCaption = "IP-адрес";
            p.loginPassword = true;
            break;
        case 28:
            // Shown with a caption but without items: the number field takes the place of the
            // list, which only lends it the heading.
            p.first.shown = true;
            p.first.caption = "Номер";
            p.cameraNumberField = true;
            p.second = list("Поток", {"0", "1"});
            p.nameShown = false;
            p.cameraWindow = true;
            break;
        case 29:
            p.addressCaption = "IP-адрес или сетевое имя";
            p.picture = 55;
            break;
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 17:
        case 18:
        case 19:
            p.first = list("Адрес", numbers(1, pos == 12 ? 4 : 99, "%03d"));
            if (pos == 7)
                p.second =
                    list("Тип", {"Kavo-Mirta", "Kavo-Mirta24", "Kavo-Mirta(Б)", "Kavo-Soren", "Hodan", "Vilna-1л"});
            else if (pos == 8 || pos == 12)
                p.second = list("СД", numbers(1, 4, "%d"));
            else if (pos == 13)
                p.second = list("Участок/ЧЭ", numbers(1, 4, "%d"));
            else if (pos == 17)
                p.second = list("СД", numbers(1, 8, "%d"));
            else if (pos == 18)
                p.second = list("ИУ", numbers(1, 4, "%d"));
            // Replaces the address list built above. A fresh PanelList has shown false, so the
            // list stays hidden, yet it still carries the caption and the single item "255" for
            // code that reads the items.
            if (pos == 17 || pos == 18) {
                p.first = PanelList{};
                p.first.caption = "БЛ";
                p.first.items = {"255"};
            }
            p.third = list("COM-порт", numbers(1, 256, "%03d"));
            p.portField = p.transport = true;
            p.extraInfo = pos != 18;
            // Read as a chain: 8 and 17 give 11, 13 gives 16, 18 gives 29, and the remaining
            // positions of this group, such as 7 or 19, give 6.
            p.picture = (pos == 8 || pos == 17) ? 11 : pos == 13 ? 16 : pos == 18 ? 29 : 6;
            break;
        default:
            break;
    }
    return p;
}

}  // namespace kavox::setup
