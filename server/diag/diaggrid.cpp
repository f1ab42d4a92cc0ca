/*
 * Holds the diagnostic grid as plain text cells with sizes, a caption and a revision counter, lays
 * it out for a kind of device, and fills its value cells from sensor states, replies and
 * thresholds. LayoutDiagGrid has to run before a fill function, because the fills address fixed
 * cells and writes outside the grid are dropped. Colours are not stored: cellColour derives them
 * from the exact cell text, so the wording written by the fills and the entries of the colour
 * table must stay equal. The counter moves when a cell text changes, which lets repeated fills
 * with the same values leave it alone.
 */
#include "server/diag/diaggrid.h"

#include <charconv>
#include <utility>

namespace kavox::diag {

namespace {

constexpr int kDefaultColWidthPx = 150;
constexpr int kValueColWidthPx = 100;
// cell() returns a reference, so its out-of-range answer needs a string that outlives the call.
const std::string kEmpty;
// Must stay identical to the first entry of kColours, otherwise these cells lose their yellow.
const std::string kNoLink = "Нет связи!";

struct ColourText {
    std::string_view text;
    CellColour colour;
};
// First match wins; "Выкл" is decided apart (green in column 1, grey elsewhere).
constexpr ColourText kColours[] = {
    {"Нет связи!", CellColour::Yellow}, {"Да [1]", CellColour::Red},   {"Да {1}", CellColour::Blue},
    {"Да (1)", CellColour::Yellow},     {"[1]", CellColour::Red},      {"(1)", CellColour::Yellow},
    {"{1}", CellColour::Blue},          {"?", CellColour::Grey},       {"<1>", CellColour::Green},
    {"Есть [1]", CellColour::Yellow},   {"Тревога", CellColour::Red},  {"Есть", CellColour::Red},
    {"Было", CellColour::Red},          {"Нет", CellColour::Green},    {"Замыкание кабеля", CellColour::Yellow},
    {"Обрыв кабеля", CellColour::Yellow}, {"Нет [0]", CellColour::Green}, {"[0]", CellColour::Green},
    {"<0>", CellColour::Yellow},        {"Норма", CellColour::Green},  {"Вкл", CellColour::Red},
};

// Row labels of a family layout: {row, column, text}.
struct Label {
    // Row comes first here, while DiagGrid::set takes the column first; the layout loop swaps
    // them.
    int row, col;
    const char* text;
};

constexpr Label kMirta[] = {
    {1, 0, "Состояние"}, {2, 0, "Тревога"}, {2, 2, "Выход \"Тревога\""}, {3, 0, "Сработка"},
    {4, 0, "Вскрытие"},  {4, 2, "Вход \"Вскрытие\""}, {5, 0, "ДК"}, {5, 2, "Вход \"ДК\""}, {6, 0, "Уровень"},
};
constexpr Label kMirtaC[] = {
    {1, 0, "Состояние"},     {2, 0, "Тревога"},         {2, 2, "Выход \"Тревога\""}, {3, 0, "Сработка"},
    {4, 0, "ДК"},            {4, 2, "Вход \"ДК\""},     {5, 0, "Синхронизация"},     {6, 0, "Низкий уровень"},
    {7, 0, "Уровень"},       {8, 0, "Пороги"},          {9, 0, "Период тактир-я"},   {10, 0, "Режим обработки"},
};
// Rows 7 and 11 are missing on purpose: their labels depend on the element pair and are written by
// LayoutDiagGrid.
constexpr Label kBrisa[] = {
    {1, 0, "Сработка ЧЭ1"}, {1, 2, "Выход \"Тревога ЧЭ1\""}, {1, 4, "Сработка со стороны ЧЭ1"},
    {2, 0, "Сработка ЧЭ2"}, {2, 2, "Выход \"Тревога ЧЭ2\""}, {2, 4, "Сработка со стороны ЧЭ2"},
    {3, 0, "Сработка ЧЭ3"}, {3, 2, "Выход \"Тревога ЧЭ3\""}, {3, 4, "Сработка со стороны ЧЭ3"},
    {4, 0, "Сработка ЧЭ4"}, {4, 2, "Выход \"Тревога ЧЭ4\""}, {4, 4, "Сработка со стороны ЧЭ4"},
    {5, 0, "ДК"},           {5, 2, "Вход \"ДК\""},
    {6, 0, "Вскрытие"},     {6, 2, "Вход \"Вскрытие\""},
    {8, 0, "Фильтр1: Сработка"}, {8, 2, "Уровень"}, {8, 4, "Порог"},
    {9, 0, "Фильтр2: Сработка"}, {9, 2, "Уровень"}, {9, 4, "Порог"},
    {10, 0, "Фильтр3: Сработка"}, {10, 2, "Уровень"}, {10, 4, "Порог"},
    {12, 0, "Фильтр1: Сработка"}, {12, 2, "Уровень"}, {12, 4, "Порог"},
    {13, 0, "Фильтр2: Сработка"}, {13, 2, "Уровень"}, {13, 4, "Порог"},
    {14, 0, "Фильтр3: Сработка"}, {14, 2, "Уровень"}, {14, 4, "Порог"},
};
// Row positions are shared with ShowUlmenMDiag, which writes columns 1, 3 and 5 beside these
// labels.
constexpr Label kUlmen[] = {
    {1, 0, "Тревога"},  {2, 0, "Вскрытие"}, {2, 2, "Вход \"Вскрытие\""}, {3, 0, "ДК"}, {3, 2, "Вход \"ДК\""},
    {4, 0, "ИУ1"},      {4, 2, "ИУ2"},      {4, 4, "ИУ3"},
    {5, 0, "ВК1"},      {5, 2, "ВК2"},      {5, 4, "ВК3"},
    {6, 0, "Вход \"Сработка1\""},  {6, 2, "Вход \"Тревога1\""},
    {7, 0, "Вход \"Сработка2\""},  {7, 2, "Вход \"Тревога2\""},
    {8, 0, "Вход \"Сработка3\""},  {8, 2, "Вход \"Тревога3\""},
    {9, 0, "Вход \"Сработка4\""},  {9, 2, "Вход \"Тревога4\""},
    {10, 0, "Вход \"Сработка5\""}, {10, 2, "Вход \"Тревога5\""},
    {11, 0, "Вход \"Сработка6\""}, {11, 2, "Вход \"Тревога6\""},
    {12, 0, "Вход \"Сработка7\""}, {12, 2, "Вход \"Тревога7\""},
    {13, 0, "Вход \"Сработка8\""}, {13, 2, "Вход \"Тревога8\""},
};
// Also replaces two headings in row 0 and puts a second heading line in row 9, which the value
// fills skip.
constexpr Label kPemo[] = {
    {0, 1, "Вход"}, {0, 2, "Статус"},
    {1, 0, "СД1"},  {2, 0, "СД2"},  {3, 0, "СД3"},  {4, 0, "СД4"},
    {5, 0, "СД5"},  {6, 0, "СД6"},  {7, 0, "СД7"},  {8, 0, "СД8"},
    {9, 1, "Выход"}, {9, 2, "Статус"},
    {10, 0, "ДК"},  {11, 0, "ИУ1"}, {12, 0, "ИУ2"}, {13, 0, "ИУ3"}, {14, 0, "ИУ4"},
};

bool bit(int value, int n) { return ((value >> n) & 1) != 0; }
// Choosing between this helper and haveNo also chooses the colour of a set bit: "Да [1]" is red,
// "Есть [1]" is yellow.
const char* yesNo(bool set) { return set ? "Да [1]" : "Нет [0]"; }
const char* haveNo(bool set) { return set ? "Есть [1]" : "Нет [0]"; }

// Columns 1 and 2 of a Pemo-IP row: the input (or output) and its status.
void setPair(DiagGrid& g, int row, const std::string& value, const std::string& status) {
    g.set(1, row, value);
    g.set(2, row, status);
}

// Data byte n of a reply: the n-th byte after the reply code.
int dataByte(const kavox::serial::TKavoReply& reply, int n) { return reply[static_cast<std::size_t>(4 + n)]; }

}  // namespace

// Row 0 and column 0 are headings and never coloured by content. A text without an entry, such as
// a level, gets the plain button face.
CellColour cellColour(std::string_view text, int col, int row) {
    if (row == 0 || col == 0) return CellColour::ButtonFace;
    // Compares whole strings, so "Есть" is red while "Есть [1]" is yellow.
    for (const auto& c : kColours)
        if (c.text == text) return c.colour;
    // In column 1 this is a normal resting state, for example an output that is off; in column 2
    // it marks a switched-off Pemo-IP input.
    if (text == "Выкл") return col == 1 ? CellColour::Green : CellColour::Grey;
    if (text == "-") return CellColour::Grey;
    return CellColour::ButtonFace;
}

Rgb colourRgb(CellColour c) {
    switch (c) {
        case CellColour::Yellow: return {255, 255, 0};
        case CellColour::Red: return {255, 0, 0};
        case CellColour::Blue: return {0, 0, 255};
        case CellColour::Green: return {0, 128, 0};
        case CellColour::Grey: return {128, 128, 128};
        // Has no RGB triple of its own; the caller gets a value-initialised Rgb.
        case CellColour::ButtonFace: break;
    }
    return {};
}

std::string levelText(double volts) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, volts, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    // A small negative value such as -0.004 rounds to "-0.00"; the sign is dropped.
    if (s == "-0.00") s = "0.00";
    while (s.size() < 4) s.insert(s.begin(), ' ');
    return s;
}

// Starts with a real layout, so the grid has columns and a header row from the beginning.
DiagGrid::DiagGrid() { LayoutDiagGrid(0, 0); }

// Keeps cells_ rectangular by resizing every row along with the widths. Remaining columns keep
// their text and width, added ones are empty and get the default width, and dropped ones lose
// their content. n must not be negative.
void DiagGrid::setColCount(int n) {
    if (n == cols_) return;
    cols_ = n;
    widths_.resize(static_cast<std::size_t>(n), kDefaultColWidthPx);
    for (auto& row : cells_) row.resize(static_cast<std::size_t>(n));
    ++revision_;
}

void DiagGrid::setRowCount(int n) {
    if (n == rows_) return;
    rows_ = n;
    // New rows are built with the current column count. Surviving rows keep their old text, which
    // is why layouts call clearRows after resizing.
    cells_.resize(static_cast<std::size_t>(n), std::vector<std::string>(static_cast<std::size_t>(cols_)));
    ++revision_;
}

// Both ends are included. Going through set means that rows outside the grid are ignored and cells
// already empty do not move the revision.
void DiagGrid::clearRows(int from, int to) {
    for (int r = from; r <= to; ++r)
        for (int c = 0; c < cols_; ++c) set(c, r, {});
}

// Affects existing columns only; ones added later by setColCount start at kDefaultColWidthPx, not
// at px.
void DiagGrid::setDefaultColWidth(int px) {
    for (auto& w : widths_) w = px;
    ++revision_;
}

void DiagGrid::setColWidth(int col, int px) {
    // A width for a column that does not exist yet is lost, so the column count has to be set
    // first.
    if (col < 0 || col >= cols_) return;
    widths_[static_cast<std::size_t>(col)] = px;
    ++revision_;
}

void DiagGrid::setCaption(std::string caption) {
    // An unchanged caption leaves the revision alone; height and row height follow the same rule.
    if (caption == caption_) return;
    caption_ = std::move(caption);
    ++revision_;
}

void DiagGrid::setHeight(int px) {
    if (px == height_) return;
    height_ = px;
    ++revision_;
}

void DiagGrid::setRowHeight(int px) {
    if (px == rowHeight_) return;
    rowHeight_ = px;
    ++revision_;
}

int DiagGrid::colWidth(int col) const {
    return col >= 0 && col < cols_ ? widths_[static_cast<std::size_t>(col)] : 0;
}

void DiagGrid::set(int col, int row, std::string text) {
    // Writes outside the grid are silently dropped, so a fill meant for a larger layout cannot
    // damage a smaller one, but its values do not appear.
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
    auto& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    // Skipping equal text keeps periodic refreshes from raising the revision when nothing has
    // changed.
    if (cell == text) return;
    cell = std::move(text);
    ++revision_;
}

// The reference points into the grid: a later set can change the text behind it, and a resize can
// invalidate it.
const std::string& DiagGrid::cell(int col, int row) const {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return kEmpty;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// Builds the common four-column part first and then extends or trims it by kind. Unknown kinds
// keep the common part with its one empty row. The element matters only for the Brisa layout.
void DiagGrid::LayoutDiagGrid(int kind, int element) {
    // The common part: four columns, the header, one empty row.
    caption_ = "Диагностика";
    height_ = kGridBoxHeightPx;
    rowHeight_ = kGridDefaultRowHeightPx;
    // Going back to four columns first means that columns 4 and 5, when a kind adds them again,
    // come back empty and with default width.
    setColCount(4);
    setDefaultColWidth(kDefaultColWidthPx);
    setColWidth(1, kValueColWidthPx);
    setColWidth(3, kValueColWidthPx);
    set(0, 0, "Параметр");
    set(1, 0, "Значение");
    set(2, 0, "Параметр");
    set(3, 0, "Значение");
    setRowCount(2);
    clearRows(1, 1);

    // Clears from row 1 so the common header survives, then writes the labels last. The labels
    // parameter is generic because the tables differ in length.
    auto family = [&](const char* caption, int cols, int rows, auto& labels) {
        caption_ = caption;
        setColCount(cols);
        setRowCount(rows);
        clearRows(1, rows - 1);
        for (const auto& l : labels) set(l.col, l.row, l.text);
    };
    switch (kind) {
        case kGridMirta:
            family("Диагностика: Kavo-Mirta(Soren),Vilna", 4, 7, kMirta);
            break;
        case kGridMirtaC:
            family("Диагностика: Kavo-Mirta-С", 4, 11, kMirtaC);
            break;
        case kGridBrisa:
        case kGridUlmen: {
            // Column 5 must exist before its width and the extra headings are set, as all three
            // would otherwise be ignored.
            setColCount(6);
            setColWidth(5, kValueColWidthPx);
            set(4, 0, "Параметр");
            set(5, 0, "Значение");
            if (kind == kGridUlmen) {
                family("Диагностика: Ulmen(интерфейсн.)", 6, 14, kUlmen);
                break;
            }
            family("Диагностика: Brisa/Tavel", 6, 15, kBrisa);
            // Has to follow family, which clears rows 1 and below. Elements 1 and 2 give the
            // headings for ЧЭ1 and ЧЭ2, other numbers those for ЧЭ3 and ЧЭ4.
            const bool firstPair = element == 1 || element == 2;
            set(0, 7, firstPair ? "ЧЭ1" : "ЧЭ3");
            set(0, 11, firstPair ? "ЧЭ2" : "ЧЭ4");
            break;
        }
        case kGridPemo:
        case 12:
            // Drops the fourth column of the common part and narrows column 0, since its labels
            // are short.
            setColCount(3);
            setColWidth(0, 60);
            setColWidth(1, kDefaultColWidthPx);
            setColWidth(2, kDefaultColWidthPx);
            family("Диагностика: Pemo-IP", 3, 15, kPemo);
            break;
        default:
            break;
    }
    // Raised unconditionally, because caption_, height_ and rowHeight_ are assigned directly above
    // without their setters.
    ++revision_;
}

void FillSensorValues(DiagGrid& grid, bool followed, int kind, int state, int flags, double level1, int b1,
                      int b2) {
    // Laying the grid out again removes the values of an object that is no longer followed.
    if (!followed) {
        grid.LayoutDiagGrid(kind, 1);
        return;
    }
    constexpr int kNoLinkState = 10;
    if (kind == 0 || kind == 2) {
        // Without a link the flags and level are not read; the cells listed are those that would
        // otherwise get a value.
        if (state == kNoLinkState) {
            for (auto [c, r] : {std::pair{1, 1}, {1, 2}, {3, 2}, {1, 3}, {1, 4}, {3, 4}, {1, 5}, {3, 5}, {1, 6}})
                grid.set(c, r, kNoLink);
            return;
        }
        // Present and remembered states sit side by side: with flags 0x0C bits 2 and 3 are set, so
        // both value cells of row 2 show "Да [1]".
        grid.set(1, 1, bit(flags, 0) ? "Вкл [1]" : "Выкл [0]");
        grid.set(1, 2, yesNo(bit(flags, 3)));
        grid.set(3, 2, yesNo(bit(flags, 2)));
        grid.set(1, 3, yesNo(bit(flags, 1)));
        grid.set(1, 4, yesNo(bit(flags, 7)));
        grid.set(3, 4, yesNo(bit(flags, 6)));
        grid.set(1, 5, haveNo(bit(flags, 5)));
        grid.set(3, 5, haveNo(bit(flags, 4)));
        grid.set(1, 6, levelText(level1));
        return;
    }
    if (kind == kGridMirtaC) {
        if (state == kNoLinkState) {
            for (auto [c, r] : {std::pair{1, 1}, {1, 2}, {3, 2}, {1, 3}, {1, 4}, {3, 4}})
                grid.set(c, r, kNoLink);
            for (int r = 5; r <= 10; ++r) grid.set(1, r, kNoLink);
            return;
        }
        // Has 16 entries so that each value of a masked low half-byte has a text.
        static constexpr const char* kThresholds[16] = {"10 (чувств.)", "09", "08", "07", "06", "05", "04", "03",
                                                        "02", "01 (груб.)", ".6", ".5", ".4", ".3", ".2",
                                                        ".1 (самый груб.)"};
        static constexpr const char* kModes[4] = {"Основной", "Дополнительный", "Ползущий (Плз)", "2-й ярус (2Яр)"};
        grid.set(1, 1, bit(flags, 0) ? "Вкл [1]" : "Выкл [0]");
        grid.set(1, 2, yesNo(bit(flags, 3)));
        grid.set(3, 2, yesNo(bit(flags, 2)));
        grid.set(1, 3, yesNo(bit(flags, 1)));
        grid.set(1, 4, haveNo(bit(flags, 5)));
        grid.set(3, 4, haveNo(bit(flags, 4)));
        // Bits 6 and 7 mean synchronisation and low level here, whereas the kinds handled above
        // use them for tamper; the two bit layouts must not be merged.
        grid.set(1, 5, bit(flags, 6) ? "Внешняя" : "Внутренняя");
        grid.set(1, 6, bit(flags, 7) ? "Да <1>" : "Нет [0]");
        grid.set(1, 7, levelText(level1));
        // b1 packs two settings. For 0x35 the low half 5 selects "05", and (0x35 >> 4) & 7 = 3
        // gives "Такт 4" in the next row; bit 7 is ignored.
        grid.set(1, 8, kThresholds[b1 & 0x0F]);
        grid.set(1, 9, "Такт " + std::to_string(((b1 >> 4) & 0x07) + 1));
        grid.set(1, 10, kModes[b2 & 0x03]);
        return;
    }
    // For Brisa this function handles only the lost link; values of a linked object come from
    // FillCableValues and FillThresholds.
    if (kind == kGridBrisa && state == kNoLinkState) {
        for (int r = 1; r <= 6; ++r) {
            grid.set(1, r, kNoLink);
            grid.set(3, r, kNoLink);
        }
        for (int r = 1; r <= 4; ++r) grid.set(5, r, kNoLink);
        grid.set(1, 7, kNoLink);
        grid.set(1, 11, kNoLink);
        // Column 5 of these rows holds the thresholds. FillCableValues does not write them, so
        // FillThresholds has to run again before they replace the no-link text.
        for (int r : {8, 9, 10, 12, 13, 14})
            for (int c : {1, 3, 5}) grid.set(c, r, kNoLink);
    }
}

namespace {

// The element pair of a Brisa/Tavel object: 1 or 2 gives elements 1-2, anything else 3-4.
bool firstPair(int element) { return element == 1 || element == 2; }

// These two values arrive in place of a level and stand for cable faults; as bytes, 50000 is 195 *
// 256 + 80.
constexpr int kShortCircuit = 50000;
constexpr int kOpenCircuit = 50001;

}  // namespace

// Fills the flag rows for all four elements, then the filter rows for just the pair chosen by
// element. Thresholds are left to FillThresholds.
void FillCableValues(DiagGrid& grid, bool followed, const kavox::serial::TKavoReply& reply,
                     const std::array<int, 12>& filterOn, int element) {
    if (!followed) {
        grid.LayoutDiagGrid(kGridBrisa, element);
        return;
    }
    const int d1 = dataByte(reply, 1), d2 = dataByte(reply, 2), d3 = dataByte(reply, 3);
    struct Cell {
        int col, row, byte, bit;
    };
    static constexpr Cell kCells[] = {
        {1, 1, 1, 1}, {3, 1, 1, 0}, {5, 1, 3, 0}, {1, 2, 1, 3}, {3, 2, 1, 2}, {5, 2, 3, 1},
        {1, 3, 2, 5}, {3, 3, 2, 4}, {5, 3, 3, 2}, {1, 4, 2, 7}, {3, 4, 2, 6}, {5, 4, 3, 3},
        {1, 6, 1, 7}, {3, 6, 1, 6},
    };
    // Slot 0 is a filler so that the byte numbers 1 to 3 in kCells can be used as indexes
    // directly.
    const int bytes[4] = {0, d1, d2, d3};
    for (const auto& c : kCells) grid.set(c.col, c.row, yesNo(bit(bytes[c.byte], c.bit)));
    // The DK row stays out of the table because it uses the other text pair, and with it another
    // colour.
    grid.set(1, 5, haveNo(bit(d1, 5)));
    grid.set(3, 5, haveNo(bit(d1, 4)));

    const bool first = firstPair(element);
    const int e1 = first ? 1 : 3;  // first element of the pair (from 1)
    // One byte carries the filter triggers of a whole pair: bits 0-2 for its first element and
    // bits 3-5 for its second.
    const int triggers = dataByte(reply, first ? 12 : 13);
    // Levels are packed two bytes each, high first: element 1 uses data bytes 4 and 5, element 4
    // uses 10 and 11, right before the trigger bytes.
    auto level = [&](int e) { return dataByte(reply, 2 + 2 * e) * 256 + dataByte(reply, 3 + 2 * e); };
    auto fill = [&](int e, int topRow, int firstBit, int labelRow) {
        const int lv = level(e);
        // A fault code is not a measurement, so the level cells show "-" and the fault is named in
        // the element's heading row.
        const bool noLevel = lv == kShortCircuit || lv == kOpenCircuit;
        for (int f = 0; f < 3; ++f) {
            grid.set(3, topRow + f, noLevel ? "-" : std::to_string(lv));
            grid.set(1, topRow + f, yesNo(bit(triggers, firstBit + f)));
        }
        // Three filters per element, so element 3 starts at index (3 - 1) * 3 = 6.
        const std::size_t g = static_cast<std::size_t>((e - 1) * 3);
        // With all three filters off the heading says "Выкл" even if the level holds a fault code,
        // because this test comes first below.
        const bool allOff = filterOn[g] == 0 && filterOn[g + 1] == 0 && filterOn[g + 2] == 0;
        grid.set(1, labelRow,
                 allOff                 ? "Выкл"
                 : lv == kShortCircuit  ? "Замыкание кабеля"
                 : lv == kOpenCircuit   ? "Обрыв кабеля"
                                        : "Норма");
    };
    fill(e1, 8, 0, 7);
    fill(e1 + 1, 12, 3, 11);
}

void FillThresholds(DiagGrid& grid, const std::array<int, 12>& thresholds, int element) {
    // Six thresholds per pair. For element 3 the base is 6, so i = 4 reads thresholds[10] and
    // writes row 13; row 11 is skipped as a heading.
    const std::size_t base = firstPair(element) ? 0 : 6;
    static constexpr int kRows[6] = {8, 9, 10, 12, 13, 14};
    for (std::size_t i = 0; i < 6; ++i) {
        // -1 marks a threshold with no value to show and leaves the cell blank instead of printing
        // the number.
        const int v = thresholds[base + i];
        grid.set(5, kRows[i], v == -1 ? std::string() : std::to_string(v));
    }
}

void FillPemoValues(DiagGrid& grid, const kavox::serial::TKavoReply& reply) {
    // Leaves the heading in row 9 alone and writes only column 1 for the outputs, which have no
    // second value.
    auto everyValueCell = [&](const std::string& text) {
        for (int r = 1; r <= 8; ++r) setPair(grid, r, text, text);
        for (int r = 11; r <= 14; ++r) grid.set(1, r, text);
        setPair(grid, 10, text, text);
    };
    // Three elements of -1 mean there is no reply to judge yet, shown as "?" and not as a lost
    // link.
    if (reply[0] == -1 && reply[1] == -1 && reply[2] == -1) {
        everyValueCell("?");
        return;
    }
    if (reply[0] == 0xB5 || reply[1] == 0xFE || reply[2] == 0xFF) {
        // Another length or reply code leaves the values shown earlier in place.
        if (reply[3] != 4 || reply[4] != 0x41) return;
        const int d1 = dataByte(reply, 1), d2 = dataByte(reply, 2), d3 = dataByte(reply, 3), d4 = dataByte(reply, 4);
        for (int r = 1; r <= 8; ++r) grid.set(1, r, bit(d1, r - 1) ? "Тревога" : "Норма");
        // Outputs use bits 0 to 3 of the second data byte; its bits 6 and 7 hold the remembered
        // and present DK state.
        for (int r = 11; r <= 14; ++r) grid.set(1, r, bit(d2, r - 11) ? "Вкл" : "Выкл");
        grid.set(2, 10, bit(d2, 6) ? "Было" : "Нет");
        grid.set(1, 10, bit(d2, 7) ? "Есть" : "Нет");
        for (int r = 1; r <= 8; ++r) grid.set(2, r, bit(d3, r - 1) ? "Было" : "Нет");
        // Must come after the loops above: a clear bit in the fourth byte means the input is
        // switched off, and overwrites what they wrote for that row.
        for (int r = 1; r <= 8; ++r)
            if (!bit(d4, r - 1)) setPair(grid, r, "-", "Выкл");
        return;
    }
    everyValueCell(kNoLink);
}

void FillUdpPemoValues(DiagGrid& grid, const UdpPemoValues& v) {
    for (int i = 0; i < 8; ++i) {
        const auto& u = v.inputs[static_cast<std::size_t>(i)];
        const int r = i + 1;
        // The order of the tests sets the priority: a lost link hides everything else, a
        // switched-off input hides its level and memory, and only then is -1 shown as "?".
        if (u.noLink == 1)
            setPair(grid, r, kNoLink, kNoLink);
        else if (u.inState == 0)
            setPair(grid, r, "-", "Выкл");
        else
            setPair(grid, r, u.inputLevel == -1 ? "?" : u.inputLevel == 1 ? "Тревога" : "Норма",
                    u.alarmMemory == -1 ? "?" : u.alarmMemory == 1 ? "Было" : "Нет");
    }
    for (int j = 0; j < 4; ++j) {
        const auto& u = v.outputs[static_cast<std::size_t>(j)];
        // Outputs follow the DK row, so index 0 is row 11 and index 3 is row 14.
        const int r = j + 11;
        if (u.noLink == 1)
            setPair(grid, r, kNoLink, kNoLink);
        else
            grid.set(1, r, u.outState == -1 ? "?" : u.outState == 1 ? "Вкл" : "Выкл");
    }
    setPair(grid, 10, v.dkNow == 1 ? "Есть" : "Нет", v.dkWas == 1 ? "Было" : "Нет");
}

}  // namespace kavox::diag
