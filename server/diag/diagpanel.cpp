/*
 * Builds the indicator panel as a list of named items and turns device status bytes into pictures
 * and texts on it. A layout hides everything, then places the items listed in the tables of the
 * chosen family; the fillers afterwards reach the same items by number. Each filler checks that
 * its snapshot holds a device, then handles the no-link state, and only then compares status bits
 * with the slots remembered in the snapshot. The state stored at the end of a call lets the next
 * one notice a state change, which makes the on-change rule draw even unchanged bits.
 */
#include "server/diag/diagpanel.h"

#include <span>
#include <string>

namespace kavox::diag {

namespace {

// Device state meaning no link; the fillers also store it in the snapshot to remember that the
// no-link layout has been made.
constexpr int kNoLinkState = 10;
// Left edges of the three columns, indexed by Elem::col; a table entry overrides them one by one
// with lx, ix and vx.
constexpr int kLabelX[3] = {8, 168, 344};
constexpr int kImageX[3] = {88, 264, 448};
constexpr int kValueX[3] = {112, 288, 472};
constexpr int kImagePx = 17;
constexpr int kValueW = 41, kValueH = 17;
constexpr int kWideValueW = 73;  // StaticText69 .. 72
constexpr int kHodanConfigValueW = 89;  // StaticText11
// Two pixels lower than a value box, so placing a label at row + 1 centres it on the row: (17 -
// 15) / 2 = 1.
constexpr int kLabelH = 15;
const std::string kUnknownText = "???";

// One element of a family layout: label, image (0 none) and value box numbers on one row, in
// column col; -1 in an x means the column's position.
struct Elem {
    // row is the y position in pixels, not an index; col is an index from 0 to 2 into the column
    // positions.
    int row, col;
    int label;
    const char* text;
    int image, value;
    int lx = -1, ix = -1, vx = -1;
};

// Label, image and value numbers are independent: here "Тревога" is Label4, Image4 and
// StaticText5. The bit tables of the fillers repeat the image and value numbers, so a change here
// has to be made there too.
constexpr Elem kFjorn[] = {
    {24, 0, 1, "Состояние", 1, 2},
    {56, 0, 4, "Тревога", 4, 5},
    {56, 1, 7, "Выход \"Тревога-1\"", 7, 8},
    {56, 2, 8, "Выход \"Тревога-2\"", 8, 9},
    {88, 0, 6, "Сработка", 6, 7},
    {120, 0, 5, "Сработка-1", 5, 6},
    {152, 0, 3, "Сработка-2", 3, 4},
    {184, 0, 2, "ДК", 2, 3},
    {216, 0, 9, "Уровень", 0, 10},
};
constexpr Elem kGulen[] = {
    {56, 0, 4, "Тревога", 4, 5},
    {56, 1, 5, "Выход \"Тревога\"", 5, 6},
    {88, 0, 6, "Сработка", 6, 7},
    {120, 0, 8, "Сраб. \"чужой\"", 8, 9},
    {152, 0, 3, "Сраб. \"свой\"", 3, 4},
    {184, 0, 2, "ДК", 2, 3},
    {216, 0, 51, "Раб. с пультом", 51, 51},
    {248, 0, 52, "Синхронизация", 52, 52},
    {280, 0, 53, "Уров. \"чужой\"", 0, 53},
    {320, 0, 54, "Уров. \"свой\"", 0, 54},
};
// The zone entries have no image and start their labels at 408 instead of 344, which leaves 472 -
// 408 - 2 = 62 pixels for the text.
constexpr Elem kPelta[] = {
    {56, 0, 4, "Тревога", 4, 5},
    {56, 1, 5, "Выход \"Тревога\"", 5, 6},
    {88, 0, 6, "Сработка", 6, 7},
    {184, 0, 2, "ДК", 2, 3},
    {184, 1, 3, "Вход \"ДК\"", 3, 4},
    {216, 0, 52, "Уровень-1", 0, 52},
    {248, 0, 53, "Уровень-2", 0, 53},
    {280, 0, 54, "Уровень-3", 0, 54},
    {320, 0, 55, "Сработка-1", 55, 55},
    {320, 1, 59, "Тревога-1", 59, 59},
    {320, 2, 69, "Зона-1", 0, 69, 408},
    {352, 0, 56, "Сработка-2", 56, 56},
    {352, 1, 60, "Тревога-2", 60, 60},
    {352, 2, 70, "Зона-2", 0, 70, 408},
    {384, 0, 57, "Сработка-3", 57, 57},
    {384, 1, 61, "Тревога-3", 61, 61},
    {384, 2, 71, "Зона-3", 0, 71, 408},
};
// Concentrator and Hodan unit: the shared rows.
constexpr Elem kUnitShared[] = {
    {56, 0, 4, "Тревога", 4, 5},
    {88, 0, 6, "Сработка", 6, 7},
    {120, 0, 7, "Вскрытие", 7, 8},
    {120, 1, 8, "Вход \"Вскрытие\"", 8, 9},
    {152, 0, 2, "ДК", 2, 3},
    {320, 0, 55, "Сработка-1", 55, 55},
    {352, 0, 56, "Сработка-2", 56, 56},
    {384, 0, 57, "Сработка-3", 57, 57},
    {416, 0, 58, "Сработка-4", 58, 58},
    {320, 1, 59, "Вход 1 \"Тревога\"", 59, 59},
    {352, 1, 60, "Вход 2 \"Тревога\"", 60, 60},
    {384, 1, 61, "Вход 3 \"Тревога\"", 61, 61},
    {416, 1, 62, "Вход 4 \"Тревога\"", 62, 62},
    {320, 2, 69, "Выход 1 \"Тревога\"", 69, 69},
    {352, 2, 70, "Выход 2 \"Тревога\"", 70, 70},
    {384, 2, 71, "Выход 3 \"Тревога\"", 71, 71},
    {416, 2, 72, "Выход 4 \"Тревога\"", 72, 72},
};
// Placed after the shared rows and uses none of their labels, images or values; a repeated number
// would move the item already placed.
constexpr Elem kConcentratorOnly[] = {
    {152, 1, 3, "Выход \"ДК\"", 3, 4},
    {184, 0, 51, "Охрана-1", 51, 51},
    {216, 0, 52, "Охрана-2", 52, 52},
    {248, 0, 53, "Охрана-3", 53, 53},
    {280, 0, 54, "Охрана-4", 54, 54},
};
// The direction element has no image and its value box sits at 200, so its label gets 200 - 8 - 2
// = 190 pixels. The configuration element likewise gets 480 - 352 - 2 = 126.
constexpr Elem kHodanOnly[] = {
    {24, 0, 1, "Определение направления", 0, 2, -1, -1, 200},
    {152, 1, 3, "Вход \"ДК\"", 3, 4},
    {152, 2, 34, "Конфигурация \"Тревог\"", 0, 11, 352, -1, 480},
    {184, 0, 51, "Неиспр-1", 51, 51},
    {216, 0, 52, "Неиспр-2", 52, 52},
    {248, 0, 53, "Неиспр-3", 53, 53},
    {280, 0, 54, "Неиспр-4", 54, 54},
};
// Image numbers do not always follow the value numbers here: inputs 1, 4 and 7 pair images 71, 72
// and 75 with value boxes 77, 80 and 83. Take both from the table instead of deriving one from the
// other.
constexpr Elem kUlmen[] = {
    {24, 0, 1, "Тревога", 1, 2},
    {56, 0, 4, "Вскрытие", 4, 5},
    {56, 1, 5, "Вход \"Вскрытие\"", 5, 6, -1, 270, 294},
    {88, 0, 6, "ДК", 6, 7},
    {88, 1, 3, "Выход \"ДК\"", 3, 4, -1, 270, 294},
    {120, 0, 7, "ИУ1", 7, 8},
    {120, 1, 8, "ИУ2", 8, 9, 200, 270, 294},
    {120, 2, 2, "ИУ3", 2, 3, 400, 452, 476},
    {152, 0, 60, "ВК1", 60, 60},
    {152, 1, 61, "ВК2", 61, 61, 200, 270, 294},
    {152, 2, 62, "ВК3", 62, 62, 400, 452, 476},
    {184, 0, 51, "Вх. Сработка-1", 51, 51},
    {216, 0, 52, "Вх. Сработка-2", 52, 52},
    {248, 0, 53, "Вх. Сработка-3", 53, 53},
    {280, 0, 54, "Вх. Сработка-4", 54, 54},
    {184, 1, 77, "Вх. Тревога-1", 71, 77, -1, -1, 296},
    {216, 1, 78, "Вх. Тревога-2", 78, 78, -1, -1, 296},
    {248, 1, 79, "Вх. Тревога-3", 79, 79, -1, -1, 296},
    {280, 1, 80, "Вх. Тревога-4", 72, 80, -1, -1, 296},
    {320, 0, 55, "Вх. Сработка-5", 55, 55},
    {352, 0, 56, "Вх. Сработка-6", 56, 56},
    {384, 0, 57, "Вх. Сработка-7", 57, 57},
    {416, 0, 58, "Сработка-8", 58, 58},
    {320, 1, 81, "Вх. Тревога-5", 81, 81, -1, -1, 296},
    {352, 1, 82, "Вх. Тревога-6", 82, 82, -1, -1, 296},
    {384, 1, 83, "Вх. Тревога-7", 75, 83, -1, -1, 296},
    {416, 1, 84, "Вх. Тревога-8", 84, 84, -1, -1, 296},
};

std::string labelName(int n) { return "Label" + std::to_string(n); }
std::string imageName(int n) { return "Image" + std::to_string(n); }
std::string valueName(int n) { return "StaticText" + std::to_string(n); }

// Bit n counted from 0 at the low end; a value of -1 reads as all bits set.
bool bit(int value, int n) { return ((value >> n) & 1) != 0; }

}  // namespace

PictureLook pictureLook(int picture) {
    static constexpr Rgb kGrey{192, 192, 192}, kGreen{0, 160, 0}, kYellow{255, 220, 0}, kRed{220, 0, 0},
        kDarkGrey{96, 96, 96};
    // A mark of '0' is a drawn character, while a plain 0 means no mark at all. Numbers outside
    // the named pictures look like the unknown one.
    switch (picture) {
        case kPicAbsent: return {kGreen, '0'};
        case kPicOn: return {kGreen, '1'};
        case kPicDk: return {kYellow, '1'};
        case kPicAlarm: return {kRed, '1'};
        case kPicOff: return {kDarkGrey, 0};
        case kPicQuiet: return {kGreen, 0};
        case kPicActive: return {kRed, 0};
        case kPicSpare: return {kYellow, 0};
        default: return {kGrey, '?'};
    }
}

// Creates every item once; layouts only move, show and hide them. The layout tables and fillers
// use item() results without a null check, so each number they name must be created here. No item
// is added later, so pointers from item() stay valid while the panel stays in place.
DiagPanel::DiagPanel() {
    auto add = [this](std::string name, ItemKind kind, int w, int h) {
        PanelItem it;
        it.name = std::move(name);
        it.kind = kind;
        it.w = w;
        it.h = h;
        items_.push_back(std::move(it));
    };
    for (int n = 1; n <= 9; ++n) add(labelName(n), ItemKind::Label, 80, kLabelH);
    add(labelName(34), ItemKind::Label, 126, kLabelH);
    for (int n = 51; n <= 84; ++n) add(labelName(n), ItemKind::Label, 80, kLabelH);
    for (int n = 1; n <= 8; ++n) add(imageName(n), ItemKind::Image, kImagePx, kImagePx);
    for (int n = 51; n <= 84; ++n) add(imageName(n), ItemKind::Image, kImagePx, kImagePx);
    for (int n = 2; n <= 11; ++n) add(valueName(n), ItemKind::Value, n == 11 ? kHodanConfigValueW : kValueW, kValueH);
    for (int n = 51; n <= 84; ++n)
        add(valueName(n), ItemKind::Value, n >= 69 && n <= 72 ? kWideValueW : kValueW, kValueH);
    // The form's places of the Hodan configuration element (the only ones the layouts keep).
    item("Label34")->x = 352;
    item("Label34")->y = 153;
    item("StaticText11")->x = 480;
    item("StaticText11")->y = 152;
    // Set here because layout() skips this box when it resets the value texts.
    item("StaticText11")->text = kUnknownText;
    // Kind 0 matches no family, so this gives the empty hidden panel; the counter is then zeroed
    // so that layouts() does not count it.
    layout(0);
    layouts_ = 0;
}

// Linear search by exact name; null when no item has it.
PanelItem* DiagPanel::item(std::string_view name) {
    for (auto& it : items_)
        if (it.name == name) return &it;
    return nullptr;
}

const PanelItem* DiagPanel::item(std::string_view name) const {
    for (const auto& it : items_)
        if (it.name == name) return &it;
    return nullptr;
}

void DiagPanel::layout(int kind) {
    ++layouts_;
    ++revision_;
    caption_ = "Диагностика";
    // Resets every item first, so nothing from the previous family stays visible. Pictures and
    // texts go back to unknown, but the slots in the snapshots are not touched here; the fillers
    // rely on a state change to draw everything again.
    for (auto& it : items_) {
        it.visible = false;
        if (it.kind == ItemKind::Image) it.picture = kPicUnknown;
        if (it.kind == ItemKind::Value && it.name != "StaticText11") it.text = kUnknownText;
    }
    auto place = [this](const Elem* begin, const Elem* end) {
        for (const Elem* e = begin; e != end; ++e) {
            const int lx = e->lx >= 0 ? e->lx : kLabelX[e->col];
            const int ix = e->ix >= 0 ? e->ix : kImageX[e->col];
            const int vx = e->vx >= 0 ? e->vx : kValueX[e->col];
            PanelItem* l = item(labelName(e->label));
            l->text = e->text;
            l->x = lx;
            l->y = e->row + 1;
            // The label runs up to its image, or to the value box when there is no image, less a
            // gap of 2. In column 0 that is 88 - 8 - 2 = 78 with an image and 112 - 8 - 2 = 102
            // without.
            l->w = (e->image ? ix : vx) - lx - 2;
            l->visible = true;
            if (e->image) {
                PanelItem* i = item(imageName(e->image));
                i->x = ix;
                i->y = e->row;
                i->visible = true;
            }
            PanelItem* v = item(valueName(e->value));
            v->x = vx;
            v->y = e->row;
            v->visible = true;
        }
    };
    // Each family: its caption and the tables of its elements.
    struct Family {
        int kind;
        const char* caption;
        std::span<const Elem> first, second;
    };
    static const Family kFamilies[] = {
        {kPanelFjorn, "Диагностика-Fjorn", kFjorn, {}},
        {kPanelGulen, "Диагностика-Gulen", kGulen, {}},
        {kPanelPelta, "Диагностика-Pelta", kPelta, {}},
        {kPanelConcentrator, "Диагностика-Концентратор", kUnitShared, kConcentratorOnly},
        {kPanelHodan, "Диагностика-Hodan БО", kUnitShared, kHodanOnly},
        {kPanelUlmen, "Диагностика-Ulmen", kUlmen, {}},
    };
    // A kind without a family passes through with nothing placed and the default caption kept. An
    // empty second table makes place() loop zero times.
    for (const auto& f : kFamilies) {
        if (f.kind != kind) continue;
        caption_ = f.caption;
        place(f.first.data(), f.first.data() + f.first.size());
        place(f.second.data(), f.second.data() + f.second.size());
    }
}

void DiagPanel::draw(int image, int valueNo, int picture, const std::string& text) {
    if (image) {
        PanelItem* i = item(imageName(image));
        i->picture = picture;
        ++i->draws;
    }
    // The parameter hides the member function of the same name, hence this->. That call also
    // raises the revision, so one draw counts as one change.
    this->text(valueNo, text);
}

// Counts a draw and raises the revision even when the text is the same as before.
void DiagPanel::text(int valueNo, const std::string& text) {
    PanelItem* v = item(valueName(valueNo));
    v->text = text;
    ++v->draws;
    ++revision_;
}

// ---- fillers -------------------------------------------------------------------------------

namespace {

// A two-way element: its image and value box, and the picture and text when the bit is set or
// clear.
struct BitElem {
    // image may be 0 for an element without a picture, as draw() then skips it.
    int image, value;
    int setPic;
    const char* setText;
    int clearPic;
    const char* clearText;
};
constexpr BitElem kOnOff(int image, int value) { return {image, value, kPicOn, "ВКЛ", kPicOff, "ВЫКЛ"}; }
// Same words as kOutput but other pictures: numbered tiles for detected events, plain tiles for
// the lines of inputs and outputs.
constexpr BitElem kAlarm(int image, int value) { return {image, value, kPicAlarm, "ЕСТЬ", kPicAbsent, "НЕТ"}; }
constexpr BitElem kOutput(int image, int value) { return {image, value, kPicActive, "ЕСТЬ", kPicQuiet, "НЕТ"}; }
constexpr BitElem kDkElem(int image, int value) { return {image, value, kPicDk, "ЕСТЬ", kPicAbsent, "НЕТ"}; }
// Unlike kOnOff, the clear bit shows the green "0" tile and "НЕТ", not the dark grey one.
constexpr BitElem kSync(int image, int value) { return {image, value, kPicOn, "ЕСТЬ", kPicAbsent, "НЕТ"}; }

void drawBit(DiagPanel& p, const BitElem& e, bool set) {
    if (set)
        p.draw(e.image, e.value, e.setPic, e.setText);
    else
        p.draw(e.image, e.value, e.clearPic, e.clearText);
}

// The on-change rule: drawn when the value differs from its slot or the state changed; the slot
// then takes the value.
template <class Slot>
void onChange(DiagPanel& p, const BitElem& e, bool set, Slot& slot, bool stateChanged) {
    // With slot 0 and the bit set, 1 != 0 draws the element and the slot becomes 1; the same bit
    // on the next call draws nothing unless the state changed.
    const auto v = static_cast<Slot>(set ? 1 : 0);
    if (v != slot || stateChanged) drawBit(p, e, set);
    slot = v;
}

// Status bit b of the Fjorn and Gulen tables, by bit.
constexpr BitElem kFjornBits[8] = {kOnOff(1, 2), kAlarm(6, 7), kOutput(7, 8), kAlarm(4, 5),
                                   kOutput(8, 9), kDkElem(2, 3), kAlarm(5, 6), kAlarm(3, 4)};
// The index is the bit number, so the order of entries matters. Flags 0x21 set bits 0 and 5: "ВКЛ"
// goes to StaticText51 and "ЕСТЬ" to StaticText3.
constexpr BitElem kGulenBits[8] = {kOnOff(51, 51), kAlarm(6, 7), kOutput(5, 6), kAlarm(4, 5),
                                   kAlarm(3, 4),   kDkElem(2, 3), kAlarm(8, 9), kSync(52, 52)};
// Left out of the common loop because this element also depends on whether the foreign channel is
// on.
constexpr int kGulenForeignBit = 6;

}  // namespace

// The fixed element 1 matters only to grid kind 10; the other grid layouts ignore it.
void PanelFillers::LayoutDiagPanel(int kind) {
    grid.LayoutDiagGrid(kind, 1);
    panel.layout(kind);
}

void PanelFillers::ShowDeviceDiag(int kind, int state, int flags, double level1, double level2, int b1, int b2) {
    // The grid is filled before any early return, so it gets its values whatever the panel does.
    // It counts as followed when either snapshot has an address, while the panel below needs the
    // one in diag.
    FillSensorValues(grid, diag.Address != 0 || bod.Address != 0, kind, state, flags, level1, b1, b2);
    if (diag.Address == 0) {
        LayoutDiagPanel(kind);
        return;
    }
    if (kind != 2 && kind != 3) return;
    if (state == kNoLinkState) {
        // Laid out only on the first call without link; repeated ones leave the panel alone. The
        // kinds differ in numbering: device kinds 2 and 3 use panel layouts 8 and 9.
        if (diag.State != kNoLinkState) LayoutDiagPanel(kind == 2 ? kPanelFjorn : kPanelGulen);
        diag.State = kNoLinkState;
        return;
    }
    const bool stateChanged = state != diag.State;
    if (kind == 2) {
        // The bit number selects both the table entry and the slot, so Flags1[b] always belongs to
        // status bit b.
        for (int b = 0; b < 8; ++b)
            onChange(panel, kFjornBits[b], bit(flags, b), diag.Flags1[static_cast<std::size_t>(b)], stateChanged);
        panel.text(10, levelText(level1));
    } else {
        for (int b = 0; b < 8; ++b)
            if (b != kGulenForeignBit)
                onChange(panel, kGulenBits[b], bit(flags, b), diag.Flags1[static_cast<std::size_t>(b)], stateChanged);
        // The foreign channel is on while bits 4 and 5 of b1 are both clear; its slot starts at 1.
        const uint8_t channelOn = ((b1 >> 4) & 0x03) == 0 ? 1 : 0;
        uint8_t& channelSlot = diag.Flags2[5];
        uint8_t& foreignSlot = diag.Flags1[kGulenForeignBit];
        const BitElem& foreign = kGulenBits[kGulenForeignBit];
        // A call that sees the channel switch does not run the on-change rule. If it comes back on
        // with bit 6 set, the slot takes 0 and nothing is drawn; the next call with the same input
        // finds 1 != 0 and draws "ЕСТЬ".
        if (channelOn != channelSlot) {
            if (!channelOn) panel.draw(foreign.image, foreign.value, kPicOff, "ВЫКЛ");
            // Opposite of the bit, so that the next call with the channel on draws the element.
            foreignSlot = bit(flags, kGulenForeignBit) ? 0 : 1;
        } else if (channelOn) {
            onChange(panel, foreign, bit(flags, kGulenForeignBit), foreignSlot, stateChanged);
        }
        // Stored only after the comparison above, which needs the value of the previous call.
        channelSlot = channelOn;
        // The foreign level is replaced by "ВЫКЛ" while its channel is off; the own level is
        // written on every call that gets this far.
        panel.text(53, channelOn ? levelText(level1) : "ВЫКЛ");
        panel.text(54, levelText(level2));
    }
    diag.State = state;
}

void PanelFillers::ShowPeltaDiag(int kind, int state, int flags, double level1, double level2, double level3,
                                 int zoneByte1, int zoneByte2, int flags2) {
    if (diag.Address == 0) {
        LayoutDiagPanel(kind);
        return;
    }
    // The device kind, which is not the panel layout kind 91 used for the no-link layout below.
    constexpr int kPeltaKind = 5;
    if (kind != kPeltaKind) return;
    if (state == kNoLinkState) {
        if (diag.State != kNoLinkState) LayoutDiagPanel(kPanelPelta);
        diag.State = kNoLinkState;
        return;
    }
    const bool stateChanged = state != diag.State;
    drawBit(panel, kAlarm(3, 4), bit(flags, 0));  // input "ДК": every call
    struct OnChangeBit {
        BitElem e;
        int bit;
    };
    // Bit 0 is missing as it is drawn above without a slot. Triggers 1, 2 and 3 sit in bits 7, 4
    // and 6, not in rising order.
    static constexpr OnChangeBit kOnChange[] = {
        {kAlarm(6, 7), 1},   {kOutput(5, 6), 2},  {kAlarm(4, 5), 3},   {kDkElem(2, 3), 5},
        {kAlarm(55, 55), 7}, {kAlarm(56, 56), 4}, {kAlarm(57, 57), 6},
    };
    for (const auto& e : kOnChange)
        onChange(panel, e.e, bit(flags, e.bit), diag.Flags1[static_cast<std::size_t>(e.bit)], stateChanged);
    drawBit(panel, kAlarm(59, 59), bit(flags2, 7));
    drawBit(panel, kAlarm(60, 60), bit(flags2, 4));
    drawBit(panel, kAlarm(61, 61), bit(flags2, 6));
    constexpr int kZoneOff = 9;
    // Only the nibble 9 means off; any other value reads as on.
    auto zone = [](int nibble) { return nibble == kZoneOff ? "ВЫКЛ" : "ВКЛ"; };
    // Zone 1 is the low nibble of the second byte, zone 2 the high and zone 3 the low nibble of
    // the first. With zoneByte1 = 0x93, zone 2 shows "ВЫКЛ" and zone 3 "ВКЛ".
    panel.text(69, zone(zoneByte2 & 0x0F));
    panel.text(70, zone((zoneByte1 >> 4) & 0x0F));
    panel.text(71, zone(zoneByte1 & 0x0F));
    panel.text(52, levelText(level1));
    panel.text(53, levelText(level2));
    panel.text(54, levelText(level3));
    diag.State = state;
}

void PanelFillers::ShowConcentratorDiag(int state, int s1, int s2, int s3) { showUnit(false, state, s1, s2, s3); }

void PanelFillers::ShowHodanDiag(int state, int s1, int s2, int s3) { showUnit(true, state, s1, s2, s3); }

// Common path of the concentrator and the Hodan unit, which share most bits and slots. It follows
// the bod snapshot, and touches the grid only through the layout call.
void PanelFillers::showUnit(bool hodan, int state, int s1, int s2, int s3) {
    const int kind = hodan ? kPanelHodan : kPanelConcentrator;
    if (bod.Address == 0) {
        LayoutDiagPanel(kind);
        return;
    }
    if (state == kNoLinkState) {
        if (bod.State != kNoLinkState) LayoutDiagPanel(kind);
        bod.State = kNoLinkState;
        return;
    }
    const bool stateChanged = state != bod.State;
    // Slots: s1 bits in Plane1, s2 bits in Plane2, s3 bits in Plane3 (the raw bits).
    for (int i = 0; i < 4; ++i)
        onChange(panel, kOutput(59 + i, 59 + i), bit(s1, i), bod.Plane1[static_cast<std::size_t>(i)], stateChanged);
    onChange(panel, kOutput(3, 4), bit(s1, 4), bod.Plane1[4], stateChanged);
    onChange(panel, kOutput(8, 9), bit(s1, 5), bod.Plane1[5], stateChanged);
    // For the Hodan unit this bit gives the level at which an alarm output counts as present; the
    // concentrator does not use it.
    const bool alarmsOne = bit(s1, 6);
    if (hodan) {
        panel.text(11, alarmsOne ? "Тревога \"1\"" : "Тревога \"0\"");
        panel.text(2, bit(s1, 7) ? "ВКЛ" : "ВЫКЛ");
    }
    for (int i = 0; i < 4; ++i) {
        // An output is present when its bit is clear (concentrator) or equals s1 bit 6 (Hodan).
        const bool raw = bit(s2, i);
        // With s2 = 0x01, the concentrator shows output 1 absent and outputs 2 to 4 present; a
        // Hodan unit with s1 bit 6 set shows the opposite.
        const bool present = hodan ? raw == alarmsOne : !raw;
        auto& slot = bod.Plane2[static_cast<std::size_t>(i)];
        const auto v = static_cast<uint8_t>(raw ? 1 : 0);
        // onChange() does not fit here because it would store the value it shows, while this slot
        // keeps the raw bit.
        if (v != slot || stateChanged) drawBit(panel, kOutput(69 + i, 69 + i), present);
        slot = v;
    }
    for (int i = 0; i < 4; ++i) {
        // The high half of s2 feeds the same four boxes in both families, but with on/off pictures
        // for the concentrator and active/quiet ones for Hodan.
        const BitElem e = hodan ? kOutput(51 + i, 51 + i) : kOnOff(51 + i, 51 + i);
        onChange(panel, e, bit(s2, 4 + i), bod.Plane2[static_cast<std::size_t>(4 + i)], stateChanged);
    }
    for (int i = 0; i < 4; ++i)
        onChange(panel, kAlarm(55 + i, 55 + i), bit(s3, i), bod.Plane3[static_cast<std::size_t>(i)], stateChanged);
    // The upper half of s3 holds the unit-wide signals: trigger, alarm, remote test and tamper, in
    // bits 4 to 7.
    onChange(panel, kAlarm(6, 7), bit(s3, 4), bod.Plane3[4], stateChanged);
    onChange(panel, kAlarm(4, 5), bit(s3, 5), bod.Plane3[5], stateChanged);
    onChange(panel, kDkElem(2, 3), bit(s3, 6), bod.Plane3[6], stateChanged);
    onChange(panel, kAlarm(7, 8), bit(s3, 7), bod.Plane3[7], stateChanged);
    bod.State = state;
}

}  // namespace kavox::diag
