/*
 * Turns processing unit replies, stored detector records and block frames into the texts of a
 * diagnostic grid, and one frame into pictures on a panel. A layout call has to come first:
 * ShowBodDiag or LayoutBridgeDiag sizes the grid and writes the labels, and the matching fill
 * functions then write values at fixed columns and rows, which DiagGrid::set drops when they fall
 * outside the current size. Labels, bit tables and row numbers are tied together only by position,
 * so a change in one needs the same change in the others. No state is kept here between calls.
 */
#include "server/diag/bodgrid.h"

#include "common/objecttypes.h"
#include "server/poll/linepoll.h"

#include <string>

namespace kavox::diag {

namespace {

using kavox::serial::TKavoReply;

// State code for a lost link: ShowParamTable then blanks the detector matrix, while ShowUlmenMDiag
// writes the no-link text into its value cells.
constexpr int kNoLinkState = 10;
constexpr int kUnitColWidthPx = 150, kUnitValueColWidthPx = 40, kMatrixColWidthPx = 25;
constexpr int kRecordValueColWidthPx = 100;
constexpr int kBrisaMBoxExtraPx = 25, kOmbraBoxExtraPx = 40;
// Columns 0 to 2 hold the unit's labels, its values and the matrix labels, so detector index i is
// drawn in column 3 + i.
constexpr int kFirstMatrixCol = 3;
constexpr int kOmbraMatrixCols = 50;  // two rows of 50 detectors per pair

// Elements of a processing unit's reply (one byte each).
constexpr int kSectionByte = 5;      // bits 0-3 alarm outputs of sections 1-4, bits 4-7 alarms latched
constexpr int kUnitByte = 6;         // bit 0 ready, 4 DK input, 5 DK latched, 6 tamper input, 7 tamper latched
// The code is element 59, the levels 60-61 and 62-63, the flags 64 and 65. This agrees with
// kBrisaMRecordLength: 61 bytes after the reply code in element 4 end at element 65.
constexpr int kBrisaMRecordAt = 59;  // code, two 16-bit levels (high byte first), two flag bytes
// The code is element 107, the level 108-109 and the flags 110, which is also 4 + 106, the end
// given by kOmbraRecordLength.
constexpr int kOmbraRecordAt = 107;  // code, one 16-bit level, one flag byte

// Entry i labels row 1 + i, and unitRows writes its values by the same row numbers, so the order
// here must not change alone.
const char* const kUnitRows[13] = {
    "Готовность БОД",         "Выход \"Тревога Уч.1\"",
    "Выход \"Тревога Уч.2\"", "Выход \"Тревога Уч.3\"",
    "Выход \"Тревога Уч.4\"", "Тревога Уч.1 была",
    "Тревога Уч.2 была",      "Тревога Уч.3 была",
    "Тревога Уч.4 была",      "Вход \"ДК\"",
    "Состояние \"ДК\" было",  "Вход \"Вскрытие БО\"",
    "Вскрытие БО было",
};
// Same order as kBrisaMFlags: entry k labels the row in which flag k of that table is shown.
const char* const kBrisaMMatrixRows[8] = {
    "Сработка по ЧЭ1 было",  "Сработка по ЧЭ2 было", "Неисправн. по ЧЭ1 есть", "Неисправн. по ЧЭ2 есть",
    "Обрыв связи с ДД есть", "Обрыв связи с ДД был", "Вскрытие ДД есть",       "Вскрытие ДД было",
};
// Same order as kOmbraFlags; the three labels are repeated under each of the four number rows.
const char* const kOmbraMatrixRows[3] = {"Сработка ДД была", "Обрыв связи с ДД есть", "Обрыв связи с ДД был"};

// One value of a detection unit's record: reply element and bit, the texts when set and clear,
// and whether a set bit is a latched event (the unit's alarm is then to be read).
struct RecordBit {
    int element, bit;
    const char* set;
    bool latched;
};
// Entry order gives the row in column 3, starting at 1, and must follow kBrisaMRecordRows. For
// example {65, 4} is the eighth entry and lands in row 8, beside the label for a broken detector
// link. The last two labels have no entry because they show levels.
constexpr RecordBit kBrisaMRecord[] = {
    {64, 0, "Да [1]", true},  {64, 1, "Да [1]", true},  {64, 2, "Да {1}", false}, {64, 3, "Да {1}", false},
    {64, 4, "Да {1}", false}, {64, 5, "Да {1}", false}, {64, 6, "Да {1}", false}, {65, 4, "Да (1)", false},
    {65, 5, "Да (1)", true},  {65, 6, "Да [1]", false}, {65, 7, "Да [1]", true},
};
// Fills rows 1 to 7. Bit 7 of the same byte and the level take rows 8 and 9 and are written
// separately, since their texts differ from the set/clear pattern used here.
constexpr RecordBit kOmbraRecord[] = {
    {110, 0, "Да [1]", true},  {110, 1, "Да (1)", false}, {110, 2, "Да (1)", true},  {110, 3, "Да [1]", false},
    {110, 4, "Да {1}", false}, {110, 5, "Да [1]", false}, {110, 6, "Да [1]", false},
};
const char* const kBrisaMRecordRows[13] = {
    "Сработка по ЧЭ1 была", "Сработка по ЧЭ2 была",  "Обрыв по ЧЭ1 есть", "Замыкание по ЧЭ1 есть",
    "Обрыв по ЧЭ2 есть",    "Замыкание по ЧЭ2 есть", "Неисправность ДД",  "Обрыв связи с ДД есть",
    "Обрыв связи с ДД был", "Вскрытие ДД есть",      "Вскрытие ДД был",   "Уровень сигнала ЧЭ1",
    "Уровень сигнала ЧЭ2",
};
const char* const kOmbraRecordRows[9] = {
    "Сработка была",         "Обрыв связи с ДД есть", "Обрыв связи с ДД был", "Вскрытие ДД есть",
    "Неисправность ДД есть", "Тревога по Ф1 есть",    "Тревога по Ф2 есть",   "Опрос ДД",
    "Уровень сигнала",
};

// A detector flag of the matrix: the flag's index in TDd::Flags and its marker when set.
struct MatrixFlag {
    int flag;
    const char* set;
};
// The bracket style is not decoration: cellColour matches the whole text and paints "[1]" red,
// "(1)" yellow and "{1}" blue.
constexpr MatrixFlag kBrisaMFlags[] = {{0, "[1]"}, {1, "[1]"}, {2, "{1}"}, {3, "{1}"},
                                       {4, "(1)"}, {5, "(1)"}, {6, "[1]"}, {7, "[1]"}};
constexpr MatrixFlag kOmbraFlags[] = {{0, "[1]"}, {4, "(1)"}, {5, "(1)"}};

// Where the detector records of one matrix column sit: first row of the group and record index.
struct MatrixGroup {
    int firstRow;
    int record;  // plus the column's detector index
};
// The second pair starts at record 26, directly after the first pair's 26 detectors; rows 3 and 14
// are the first flag rows laid out by ShowBodDiag.
constexpr MatrixGroup kBrisaMGroups[] = {{3, 0}, {14, kBrisaMPairDetectors}};
// Each pair of 100 detectors is split into halves of 50 drawn one under the other. Column index 7
// in the group {7, 50} is record 57, which stands under the heading 58 because headings count from
// 1.
constexpr MatrixGroup kOmbraGroups[] = {{3, 0}, {7, 50}, {13, kOmbraPairDetectors}, {17, kOmbraPairDetectors + 50}};

bool bitOf(int value, int n) {
    return ((value >> n) & 1) != 0;
}
int at(const TKavoReply& r, int element) {
    return r[static_cast<std::size_t>(element)];
}
// Joins two bytes, high one first: 2 and 16 give 2 * 256 + 16 = 528.
std::string level(const TKavoReply& r, int element) {
    return std::to_string(at(r, element) * 256 + at(r, element + 1));
}

// Pads numbers below ten with one zero, so 7 becomes "07"; 100 keeps its three digits.
std::string twoDigits(int n, const char* tail) {
    std::string s = n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    return s + tail;
}

bool ombraType(int type) {
    using T = kavox::ObjectType;
    return type == T::BodOmbra || type == T::SectionOmbra || type == T::UnitOmbra;
}

// The unit's own rows of column 1; true when a latched flag is set while the unit is ready.
bool unitRows(DiagGrid& grid, const TKavoReply& r) {
    const int sections = at(r, kSectionByte), unit = at(r, kUnitByte);
    const bool ready = bitOf(unit, 0);
    grid.set(1, 1, ready ? "<1>" : "<0>");
    // An unready unit gets blank cells instead of "[0]", so its flags cannot be mistaken for a
    // reported clear state.
    auto flag = [&](int row, bool set) { grid.set(1, row, !ready ? "" : set ? "[1]" : "[0]"); };
    bool latched = false;
    // The low half of the byte holds the outputs and the high half the latches. For s = 2, bit 2
    // goes to row 4 and bit 6 to row 8.
    for (int s = 0; s < 4; ++s) {
        flag(2 + s, bitOf(sections, s));
        flag(6 + s, bitOf(sections, 4 + s));
        latched = latched || bitOf(sections, 4 + s);
    }
    flag(10, bitOf(unit, 4));
    flag(11, bitOf(unit, 5));
    flag(12, bitOf(unit, 6));
    flag(13, bitOf(unit, 7));
    // The tamper latch counts towards the result like the section latches. The DK latch in bit 5
    // is shown in row 11 but does not affect the return value.
    latched = latched || bitOf(unit, 7);
    return ready && latched;
}

}  // namespace

void ShowBodDiag(DiagGrid& grid, int type) {
    using T = kavox::ObjectType;
    if (type == T::BodBrisa || type == T::SectionBrisa) grid.setCaption("Диагностика: Brisa-М/Tavel-М");
    if (type == T::BodOmbra || type == T::SectionOmbra) grid.setCaption("Диагностика: Ombra/Ombra-М");
    grid.setHeight(kGridBoxHeightPx);
    grid.setRowHeight(kGridDefaultRowHeightPx);

    // Shared start of both matrix layouts. The size is set first because writes and widths outside
    // the grid are ignored, and the rows are cleared before labelling because resizing keeps the
    // text of surviving cells.
    auto unitColumns = [&](int cols, int rows) {
        grid.setColCount(cols);
        grid.setRowCount(rows);
        grid.clearRows(0, rows - 1);
        grid.setColWidth(0, kUnitColWidthPx);
        grid.setColWidth(1, kUnitValueColWidthPx);
        grid.setColWidth(2, kUnitColWidthPx);
        for (int c = kFirstMatrixCol; c < cols; ++c)
            grid.setColWidth(c, kMatrixColWidthPx);
        grid.set(0, 0, "Параметр");
        grid.set(1, 0, "Зн-е");
        grid.set(2, 0, "Параметр");
        for (int i = 0; i < 13; ++i)
            grid.set(0, 1 + i, kUnitRows[i]);
    };

    switch (type) {
        case T::BodBrisa:
        case T::SectionBrisa: {
            constexpr int kRows = 22;
            unitColumns(kFirstMatrixCol + kBrisaMPairDetectors, kRows);
            // Uses the row height just set above, so that call has to stay before the switch.
            grid.setHeight(kRows * grid.rowHeight() + kBrisaMBoxExtraPx);
            for (int pair = 0; pair < 2; ++pair) {
                // Each block takes ten rows: title, detector numbers and eight flags. The blocks
                // fill rows 1-10 and 12-21 with row 11 left blank, which with the header makes 22
                // rows.
                const int top = pair == 0 ? 1 : 12;
                grid.set(2, top, pair == 0 ? "Участки 1-2" : "Участки 3-4");
                grid.set(2, top + 1, "ДДискретный");
                for (int i = 0; i < 8; ++i)
                    grid.set(2, top + 2 + i, kBrisaMMatrixRows[i]);
                for (int i = 0; i < kBrisaMPairDetectors; ++i)
                    grid.set(kFirstMatrixCol + i, top + 1, twoDigits(i + 1, " "));
            }
            break;
        }
        case T::BodOmbra:
        case T::SectionOmbra: {
            constexpr int kRows = 20;
            unitColumns(kFirstMatrixCol + kOmbraMatrixCols, kRows);
            grid.setHeight(kRows * grid.rowHeight() + kOmbraBoxExtraPx);
            for (int pair = 0; pair < 2; ++pair) {
                // Each block takes nine rows: a title and two halves of four. They fill rows 1-9
                // and 11-19 with row 10 blank, so the flag rows start at 3, 7, 13 and 17 as
                // kOmbraGroups expects.
                const int top = pair == 0 ? 1 : 11;
                grid.set(2, top, pair == 0 ? "Участки 1-2" : "Участки 3-4");
                for (int half = 0; half < 2; ++half) {
                    const int head = top + 1 + 4 * half;
                    grid.set(2, head, "ДД");
                    for (int i = 0; i < 3; ++i)
                        grid.set(2, head + 1 + i, kOmbraMatrixRows[i]);
                    // The second half continues the count: its first column is 51 and its last 1 *
                    // 50 + 49 + 1 = 100.
                    for (int i = 0; i < kOmbraMatrixCols; ++i)
                        grid.set(kFirstMatrixCol + i, head, twoDigits(half * kOmbraMatrixCols + i + 1, ""));
                }
            }
            break;
        }
        case T::UnitBrisa:
        case T::UnitOmbra: {
            const bool ombra = type == T::UnitOmbra;
            constexpr int kRows = 14;
            grid.setColCount(4);
            grid.setRowCount(kRows);
            grid.clearRows(0, kRows - 1);
            // Even columns hold labels and odd ones values, hence the alternating widths.
            for (int c = 0; c < 4; ++c)
                grid.setColWidth(c, c % 2 ? kRecordValueColWidthPx : kUnitColWidthPx);
            grid.set(0, 0, "Параметр");
            grid.set(1, 0, "Значение");
            grid.set(2, 0, "Параметр");
            grid.set(3, 0, "Значение");
            for (int i = 0; i < 13; ++i)
                grid.set(0, 1 + i, kUnitRows[i]);
            // Ombra has nine record labels, so rows 10 to 13 of column 2 stay blank after the
            // clearing above.
            if (ombra)
                for (int i = 0; i < 9; ++i)
                    grid.set(2, 1 + i, kOmbraRecordRows[i]);
            else
                for (int i = 0; i < 13; ++i)
                    grid.set(2, 1 + i, kBrisaMRecordRows[i]);
            break;
        }
        default:
            break;
    }
}

// Writes the unit's rows from the reply but takes the detector flags from the stored records in
// unit. Types other than the four unit and section types leave the grid untouched.
void ShowParamTable(DiagGrid& grid, int type, const tables::TKavo_KoncentratorDev& unit, const TKavoReply& reply) {
    using T = kavox::ObjectType;
    if (type != T::BodBrisa && type != T::SectionBrisa && type != T::BodOmbra && type != T::SectionOmbra) return;
    unitRows(grid, reply);
    const bool ombra = ombraType(type);
    // Either a lost link or a clear ready bit blanks the whole matrix, because stored flags would
    // otherwise look current.
    const bool empty = unit.State[0] == kNoLinkState || !bitOf(at(reply, kUnitByte), 0);
    // One branch is converted explicitly so that two arrays of different length share a common
    // span type.
    const std::span<const MatrixFlag> flags = ombra ? std::span<const MatrixFlag>(kOmbraFlags) : kBrisaMFlags;
    const std::span<const MatrixGroup> groups = ombra ? std::span<const MatrixGroup>(kOmbraGroups) : kBrisaMGroups;
    const int columns = ombra ? kOmbraMatrixCols : kBrisaMPairDetectors;
    for (int i = 0; i < columns; ++i) {
        const int col = kFirstMatrixCol + i;
        for (const auto& g : groups) {
            const auto rec = static_cast<std::size_t>(g.record + i);
            // A record index past the end of Units gives null and so a blank cell, which lets the
            // matrix be wider than the stored list.
            const tables::TDd* d = rec < unit.Units.size() ? &unit.Units[rec] : nullptr;
            for (std::size_t k = 0; k < flags.size(); ++k) {
                std::string text;
                // Blank means there is nothing to report, while "[0]" means a present detector
                // with a clear flag.
                if (!empty && d && d->Present)
                    text = d->Flags[static_cast<std::size_t>(flags[k].flag)][0] ? flags[k].set : "[0]";
                grid.set(col, g.firstRow + static_cast<int>(k), std::move(text));
            }
        }
    }
}

// Checks the reply, then fills columns 1 and 3 and gathers latched flags from both the unit's rows
// and the detector's record.
bool ShowParamValues(DiagGrid& grid, int type, const TKavoReply& reply, int address, int code) {
    using T = kavox::ObjectType;
    if (type != T::UnitBrisa && type != T::UnitOmbra) return false;
    const bool ombra = type == T::UnitOmbra;
    const int recordAt = ombra ? kOmbraRecordAt : kBrisaMRecordAt;
    const int length = at(reply, 3);
    // The checks all precede the first write, so a rejected reply leaves the grid as it was. The
    // code at recordAt is compared last, after the length has been accepted.
    if (at(reply, 1) != 0xFE || at(reply, 2) != address ||
        (length != kBrisaMRecordLength && length != kOmbraRecordLength) || at(reply, 4) != poll::reply::kState31 ||
        at(reply, recordAt) != code)
        return false;
    bool latched = unitRows(grid, reply);
    const bool ready = bitOf(at(reply, kUnitByte), 0);
    const std::span<const RecordBit> bits = ombra ? std::span<const RecordBit>(kOmbraRecord) : kBrisaMRecord;
    int row = 1;
    for (const auto& b : bits) {
        const bool set = bitOf(at(reply, b.element), b.bit);
        grid.set(3, row++, !ready ? "" : set ? b.set : "Нет [0]");
        // Bits that only report a present condition do not count; the entry must be marked latched
        // and the unit ready.
        latched = latched || (ready && set && b.latched);
    }
    if (ombra) {
        // After the seven table entries row is 8, so the polling state goes there and the level to
        // row 9.
        const bool polled = bitOf(at(reply, 110), 7);
        grid.set(3, row++, !ready ? "" : polled ? "Вкл [1]" : "Выкл [0]");
        grid.set(3, row, ready ? level(reply, 108) : "");
    } else {
        // After the eleven table entries row is 12, so the two levels take rows 12 and 13.
        grid.set(3, row++, ready ? level(reply, 60) : "");
        grid.set(3, row, ready ? level(reply, 62) : "");
    }
    return latched;
}

void LayoutBridgeDiag(DiagGrid& grid) {
    grid.setCaption("Диагностика: Lomar-М-Ulmen");
    grid.setHeight(kGridBoxHeightPx);
    grid.setColCount(4);
    // Resets the widths of all columns, so the narrower value columns have to be set after it.
    grid.setDefaultColWidth(kUnitColWidthPx);
    grid.setColWidth(1, kRecordValueColWidthPx);
    grid.setColWidth(3, kRecordValueColWidthPx);
    grid.setRowHeight(kGridDefaultRowHeightPx);
    grid.set(0, 0, "Параметр");
    grid.set(1, 0, "Значение");
    grid.set(2, 0, "Параметр");
    grid.set(3, 0, "Значение");
    grid.setRowCount(8);
    // Starts at row 1 to keep the header written just before.
    grid.clearRows(1, 7);
    const char* const left[7] = {"СД1", "СД2", "СД3", "СД4", "Вскрытие", "ДК", "ИУ1"};
    const char* const right[6] = {"Вход \"СД1\"", "Вход \"СД2\"",      "Вход \"СД3\"",
                                  "Вход \"СД4\"", "Вход \"Вскрытие\"", "Выход \"ДК\""};
    for (int r = 0; r < 7; ++r)
        grid.set(0, r + 1, left[r]);
    for (int r = 0; r < 6; ++r)
        grid.set(2, r + 1, right[r]);
}

// In each pair the first text goes to column 1 and the second to column 3; index r is row r + 1.
void FillBridgeValues(DiagGrid& grid, const std::array<std::array<std::string, 2>, 7>& cells) {
    for (int r = 0; r < 7; ++r) {
        grid.set(1, r + 1, cells[static_cast<std::size_t>(r)][0]);
        grid.set(3, r + 1, cells[static_cast<std::size_t>(r)][1]);
    }
}

void ShowUlmenMDiag(DiagGrid& grid, int state, const kavox::blocks::UlmenMDiagBits& bits) {
    // Clears the value columns over their full height, header included, which is why the header
    // text is written back afterwards. Column 5 needs the six-column layout.
    for (int col : {1, 3, 5}) {
        for (int r = 0; r < grid.rowCount(); ++r)
            grid.set(col, r, "");
        grid.set(col, 0, "Значение");
    }
    const std::string noLink = "Нет связи!";
    if (state == kNoLinkState) {
        // Lists just the labelled value cells of rows 1 to 5, since these rows differ in how many
        // they have. Spelling out the first pair gives the list its element type.
        for (auto [c, r] :
             {std::pair{1, 1}, {1, 2}, {3, 2}, {1, 3}, {3, 3}, {1, 4}, {3, 4}, {5, 4}, {1, 5}, {3, 5}, {5, 5}})
            grid.set(c, r, noLink);
        for (int r = 6; r <= 13; ++r) {
            grid.set(1, r, noLink);
            grid.set(3, r, noLink);
        }
        return;
    }
    auto yes = [](bool v) { return v ? "Да [1]" : "Нет [0]"; };
    auto have = [](bool v) { return v ? "Есть [1]" : "Нет [0]"; };
    auto on = [](bool v) { return v ? "Вкл [1]" : "Выкл [0]"; };
    grid.set(1, 1, yes(bits.alarm));
    grid.set(1, 2, yes(bits.tamper));
    grid.set(3, 2, yes(bits.tamperInput));
    grid.set(1, 3, have(bits.dkRunning));
    grid.set(3, 3, have(bits.dkInput));
    // Bit k goes to column 1 + 2 * k, so bits 0, 1 and 2 fill columns 1, 3 and 5.
    for (int k = 0; k < 3; ++k) {
        grid.set(1 + 2 * k, 4, on(bitOf(bits.outputs, k)));
        grid.set(1 + 2 * k, 5, on(bitOf(bits.outputs2, k)));
    }
    // Bit k goes to row 6 + k, bit 7 thus to row 13, the last row of the layout.
    for (int k = 0; k < 8; ++k) {
        grid.set(1, 6 + k, yes(bitOf(bits.triggerBits, k)));
        grid.set(3, 6 + k, yes(bitOf(bits.alarmBits, k)));
    }
}

void ShowUlmen2DiagImages(DiagPanel& panel, const std::array<int, 8>& frame) {
    // One indicator: image, value box, picture and text when clear, picture and text when set.
    struct Indicator {
        int element, bit, image, value, clearPic;
        const char* clearText;
        int setPic;
        const char* setText;
    };
    // Image and value box numbers are listed separately because they do not always match: the
    // first entry pairs 71 with 77, and those of element 5 are one apart. Bits do not follow the
    // image order either.
    static constexpr Indicator kIndicators[] = {
        {4, 0, 71, 77, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"}, {4, 1, 78, 78, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"},
        {4, 2, 79, 79, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"}, {4, 3, 72, 80, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"},
        {4, 4, 81, 81, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"}, {4, 5, 82, 82, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"},
        {4, 6, 75, 83, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"}, {4, 7, 84, 84, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"},
        {5, 0, 7, 8, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},      {5, 1, 8, 9, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},
        {5, 2, 2, 3, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},      {5, 3, 3, 4, kPicAbsent, "НЕТ", kPicDk, "ЕСТЬ"},
        {5, 4, 5, 6, kPicAbsent, "НЕТ", kPicAlarm, "ЕСТЬ"},   {5, 5, 1, 2, kPicQuiet, "НЕТ", kPicActive, "ЕСТЬ"},
        {5, 6, 4, 5, kPicQuiet, "НЕТ", kPicActive, "ЕСТЬ"},   {5, 7, 6, 7, kPicQuiet, "НЕТ", kPicSpare, "ЕСТЬ"},
        {7, 0, 60, 60, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},    {7, 1, 61, 61, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},
        {7, 2, 62, 62, kPicAbsent, "ВЫКЛ", kPicOn, "ВКЛ"},
    };
    // Draws every indicator in both states, so a bit that has cleared also replaces its earlier
    // picture.
    for (const auto& i : kIndicators) {
        const bool set = bitOf(frame[static_cast<std::size_t>(i.element)], i.bit);
        panel.draw(i.image, i.value, set ? i.setPic : i.clearPic, set ? i.setText : i.clearText);
    }
    // Element 6 is regular enough for a loop: bit k uses number 51 + k for image and value box
    // alike, so bit 3 is 54.
    for (int k = 0; k < 8; ++k) {
        const bool set = bitOf(frame[6], k);
        panel.draw(51 + k, 51 + k, set ? kPicAlarm : kPicAbsent, set ? "ВКЛ" : "ВЫКЛ");
    }
}

}  // namespace kavox::diag
