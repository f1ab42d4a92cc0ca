// The diagnostics grid: the family layouts cell by cell, the colour rule by text, and the values
// of sensors, Brisa/Tavel units and Pemo-IP blocks written from the replies.
#include "server/diag/diaggrid.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kavox::diag;

namespace {

using Cells = std::map<std::pair<int, int>, std::string>;  // (col, row) -> text, non-empty cells

// Keyed by (column, row), so that comparing two maps also finds text in cells where none is
// expected, not just wrong text in expected ones.
Cells nonEmpty(const DiagGrid& g) {
    Cells out;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            if (!g.cell(c, r).empty()) out[{c, r}] = g.cell(c, r);
    return out;
}

// The value cells written since the layout: the cells that differ from a fresh layout.
Cells values(const DiagGrid& g, int kind, int element) {
    // Kind and element must be those of the grid's last layout, otherwise differing labels would
    // count as values. A cell rewritten with its layout text is not reported, and a label that was
    // wiped is reported as an empty text.
    DiagGrid fresh;
    fresh.LayoutDiagGrid(kind, element);
    Cells out;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            if (g.cell(c, r) != fresh.cell(c, r)) out[{c, r}] = g.cell(c, r);
    return out;
}

// Elements past the given bytes stay zero. The list has to fit into the reply, as the copy loop
// does not check its size.
kavox::serial::TKavoReply frame(std::vector<int> bytes) {
    kavox::serial::TKavoReply r{};
    for (std::size_t i = 0; i < bytes.size(); ++i) r[i] = bytes[i];
    return r;
}

TEST(DiagGridLayout, EveryFamilyItsCaptionSizeWidthsAndLabels) {
    struct Case {
        int kind, element;
        std::string caption;
        int cols, rows;
        std::vector<int> widths;
        Cells labels;
    };
    const Cells header4{{{0, 0}, "Параметр"}, {{1, 0}, "Значение"}, {{2, 0}, "Параметр"}, {{3, 0}, "Значение"}};
    // The first map is taken by value, so the shared header maps stay unchanged. The insert keeps
    // the text of a key that is already there; the second map can add cells but not replace them.
    auto with = [](Cells a, const Cells& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    Cells header6 = with(header4, {{{4, 0}, "Параметр"}, {{5, 0}, "Значение"}});
    Cells brisa = with(header6, {{{0, 1}, "Сработка ЧЭ1"}, {{2, 1}, "Выход \"Тревога ЧЭ1\""},
                                 {{4, 1}, "Сработка со стороны ЧЭ1"}, {{0, 2}, "Сработка ЧЭ2"},
                                 {{2, 2}, "Выход \"Тревога ЧЭ2\""}, {{4, 2}, "Сработка со стороны ЧЭ2"},
                                 {{0, 3}, "Сработка ЧЭ3"}, {{2, 3}, "Выход \"Тревога ЧЭ3\""},
                                 {{4, 3}, "Сработка со стороны ЧЭ3"}, {{0, 4}, "Сработка ЧЭ4"},
                                 {{2, 4}, "Выход \"Тревога ЧЭ4\""}, {{4, 4}, "Сработка со стороны ЧЭ4"},
                                 {{0, 5}, "ДК"}, {{2, 5}, "Вход \"ДК\""}, {{0, 6}, "Вскрытие"},
                                 {{2, 6}, "Вход \"Вскрытие\""}});
    // Two blocks of three filter rows, one for each element of the pair. The numbering restarts in
    // the second block: row 8 gives 8 - 7 = 1 and row 12 gives 12 - 11 = 1.
    for (int r : {8, 9, 10, 12, 13, 14}) {
        brisa[{0, r}] = "Фильтр" + std::to_string(r < 12 ? r - 7 : r - 11) + ": Сработка";
        brisa[{2, r}] = "Уровень";
        brisa[{4, r}] = "Порог";
    }
    Cells ulmen = with(header6, {{{0, 1}, "Тревога"}, {{0, 2}, "Вскрытие"}, {{2, 2}, "Вход \"Вскрытие\""},
                                 {{0, 3}, "ДК"}, {{2, 3}, "Вход \"ДК\""}, {{0, 4}, "ИУ1"}, {{2, 4}, "ИУ2"},
                                 {{4, 4}, "ИУ3"}, {{0, 5}, "ВК1"}, {{2, 5}, "ВК2"}, {{4, 5}, "ВК3"}});
    for (int i = 1; i <= 8; ++i) {
        ulmen[{0, 5 + i}] = "Вход \"Сработка" + std::to_string(i) + "\"";
        ulmen[{2, 5 + i}] = "Вход \"Тревога" + std::to_string(i) + "\"";
    }
    // This family has a second heading in row 9, where the outputs start, so input i is in row i
    // but output i in row 10 + i, after the row for "ДК".
    Cells pemo{{{0, 0}, "Параметр"}, {{1, 0}, "Вход"}, {{2, 0}, "Статус"}, {{1, 9}, "Выход"}, {{2, 9}, "Статус"},
               {{0, 10}, "ДК"}};
    for (int i = 1; i <= 8; ++i) pemo[{0, i}] = "СД" + std::to_string(i);
    for (int i = 1; i <= 4; ++i) pemo[{0, 10 + i}] = "ИУ" + std::to_string(i);

    // A kind without a family of its own, here 8, gets the bare heading of kind 0. For Brisa the
    // element picks the labels of rows 7 and 11: 2 gives the pair 1-2, 3 gives 3-4, and 0 falls to
    // 3-4 as well. Kinds 11 and 12 share one layout.
    const std::vector<Case> cases = {
        {0, 0, "Диагностика", 4, 2, {150, 100, 150, 100}, header4},
        {8, 1, "Диагностика", 4, 2, {150, 100, 150, 100}, header4},
        {1, 0, "Диагностика: Kavo-Mirta(Soren),Vilna", 4, 7, {150, 100, 150, 100},
         with(header4, {{{0, 1}, "Состояние"}, {{0, 2}, "Тревога"}, {{2, 2}, "Выход \"Тревога\""},
                        {{0, 3}, "Сработка"}, {{0, 4}, "Вскрытие"}, {{2, 4}, "Вход \"Вскрытие\""}, {{0, 5}, "ДК"},
                        {{2, 5}, "Вход \"ДК\""}, {{0, 6}, "Уровень"}})},
        {111, 1, "Диагностика: Kavo-Mirta-С", 4, 11, {150, 100, 150, 100},
         with(header4, {{{0, 1}, "Состояние"}, {{0, 2}, "Тревога"}, {{2, 2}, "Выход \"Тревога\""},
                        {{0, 3}, "Сработка"}, {{0, 4}, "ДК"}, {{2, 4}, "Вход \"ДК\""}, {{0, 5}, "Синхронизация"},
                        {{0, 6}, "Низкий уровень"}, {{0, 7}, "Уровень"}, {{0, 8}, "Пороги"},
                        {{0, 9}, "Период тактир-я"}, {{0, 10}, "Режим обработки"}})},
        {10, 2, "Диагностика: Brisa/Tavel", 6, 15, {150, 100, 150, 100, 150, 100},
         with(brisa, {{{0, 7}, "ЧЭ1"}, {{0, 11}, "ЧЭ2"}})},
        {10, 3, "Диагностика: Brisa/Tavel", 6, 15, {150, 100, 150, 100, 150, 100},
         with(brisa, {{{0, 7}, "ЧЭ3"}, {{0, 11}, "ЧЭ4"}})},
        {10, 0, "Диагностика: Brisa/Tavel", 6, 15, {150, 100, 150, 100, 150, 100},
         with(brisa, {{{0, 7}, "ЧЭ3"}, {{0, 11}, "ЧЭ4"}})},
        {33, 0, "Диагностика: Ulmen(интерфейсн.)", 6, 14, {150, 100, 150, 100, 150, 100}, ulmen},
        {11, 0, "Диагностика: Pemo-IP", 3, 15, {60, 150, 150}, pemo},
        {12, 0, "Диагностика: Pemo-IP", 3, 15, {60, 150, 150}, pemo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " element " + std::to_string(c.element));
        // Each layout made over a full grid of another family's values, so that clearing shows.
        DiagGrid g;
        // The 6 by 15 Brisa grid is the largest layout of the table, so its values cover every
        // value position a smaller layout could leave behind.
        g.LayoutDiagGrid(10, 1);
        for (int r = 1; r < 15; ++r)
            for (int col = 1; col < 6; col += 2) g.set(col, r, "Да [1]");
        g.LayoutDiagGrid(c.kind, c.element);
        EXPECT_EQ(g.caption(), c.caption);
        EXPECT_EQ(g.colCount(), c.cols);
        EXPECT_EQ(g.rowCount(), c.rows);
        std::vector<int> widths;
        for (int col = 0; col < g.colCount(); ++col) widths.push_back(g.colWidth(col));
        EXPECT_EQ(widths, c.widths);
        // The whole set of non-empty cells is compared, so a leftover value fails here as surely
        // as a missing label.
        EXPECT_EQ(nonEmpty(g), c.labels);
        // The height is the same for every family, whether it has 2 rows or 15.
        EXPECT_EQ(g.height(), 368);
    }
}

// Code that fills values may address a cell the current family does not have. Such a write must
// neither grow the grid nor disturb the next layout.
TEST(DiagGridLayout, WritesOutsideTheLayoutAreDroppedAndChangeNoSize) {
    DiagGrid g;
    g.LayoutDiagGrid(11, 0);
    g.set(3, 2, "Да [1]");   // column 3 of a three-column grid
    g.set(1, 15, "Нет [0]");  // below the last row
    EXPECT_EQ(g.colCount(), 3);
    EXPECT_EQ(g.rowCount(), 15);
    g.LayoutDiagGrid(10, 1);
    EXPECT_EQ(g.cell(2, 2), "Выход \"Тревога ЧЭ2\"");
}

TEST(DiagGridColour, EveryTextItsColourAndTheHeaderAndLabelsKeepTheFace) {
    using C = CellColour;
    struct Case {
        std::string text;
        int col, row;
        C colour;
    };
    // The colour depends on the exact text, case and trailing space included, with one exception
    // by place: "Выкл" is green in column 1 and grey in columns 2 and 3. Row 0 and column 0 keep
    // the face colour whatever they say, which is why even the lost link text is tried there.
    const std::vector<Case> cases = {
        {"Нет связи!", 1, 1, C::Yellow},  {"Да [1]", 1, 1, C::Red},          {"Да {1}", 3, 2, C::Blue},
        {"Да (1)", 1, 1, C::Yellow},      {"[1]", 2, 4, C::Red},             {"(1)", 1, 1, C::Yellow},
        {"{1}", 1, 1, C::Blue},           {"?", 2, 3, C::Grey},              {"<1>", 1, 1, C::Green},
        {"Есть [1]", 1, 5, C::Yellow},    {"Тревога", 1, 1, C::Red},         {"Есть", 1, 10, C::Red},
        {"Было", 2, 10, C::Red},          {"Нет", 2, 3, C::Green},           {"Замыкание кабеля", 1, 7, C::Yellow},
        {"Обрыв кабеля", 1, 11, C::Yellow}, {"Нет [0]", 3, 2, C::Green},     {"[0]", 1, 1, C::Green},
        {"<0>", 1, 1, C::Yellow},         {"Норма", 1, 2, C::Green},         {"Вкл", 1, 11, C::Red},
        {"Выкл", 1, 12, C::Green},        {"Выкл", 2, 3, C::Grey},           {"Выкл", 3, 3, C::Grey},
        {"-", 1, 3, C::Grey},
        // Near misses keep the face.
        {"Вкл [1]", 1, 1, C::ButtonFace}, {"Выкл [0]", 1, 1, C::ButtonFace}, {"Да <1>", 1, 6, C::ButtonFace},
        {"Внешняя", 1, 5, C::ButtonFace}, {"2.50", 1, 6, C::ButtonFace},     {"12345", 3, 8, C::ButtonFace},
        {"нет", 1, 1, C::ButtonFace},     {"Нет ", 1, 1, C::ButtonFace},     {"", 1, 1, C::ButtonFace},
        // Header row and label column.
        {"Нет связи!", 0, 3, C::ButtonFace}, {"Нет связи!", 2, 0, C::ButtonFace}, {"Да [1]", 0, 0, C::ButtonFace},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellColour(c.text, c.col, c.row), c.colour) << c.text << " at " << c.col << "," << c.row;
    // The green has half intensity, 128 and not 255, unlike the red, blue and yellow.
    EXPECT_EQ(colourRgb(C::Yellow), (Rgb{255, 255, 0}));
    EXPECT_EQ(colourRgb(C::Red), (Rgb{255, 0, 0}));
    EXPECT_EQ(colourRgb(C::Blue), (Rgb{0, 0, 255}));
    EXPECT_EQ(colourRgb(C::Green), (Rgb{0, 128, 0}));
    EXPECT_EQ(colourRgb(C::Grey), (Rgb{128, 128, 128}));
}

TEST(DiagGridValues, LevelsHaveTwoDecimalsAndAPoint) {
    // The values cover padding (2.5 to "2.50"), rounding down (4.98039 to "4.98") and rounding up
    // (12.345 to "12.35").
    for (auto [v, text] : std::vector<std::pair<double, std::string>>{
             {0.5, "0.50"}, {2.5, "2.50"}, {0.0, "0.00"}, {5.0, "5.00"}, {4.98039, "4.98"}, {12.345, "12.35"}})
        EXPECT_EQ(levelText(v), text);
    std::setlocale(LC_ALL, "ru_RU.UTF-8");  // a comma locale changes nothing
    EXPECT_EQ(levelText(2.5), "2.50");
    // The locale belongs to the whole process, so it is put back before other tests format
    // numbers.
    std::setlocale(LC_ALL, "C");
}

TEST(DiagGridValues, SensorsFromTheirStatusBytes) {
    // The layout and the kind are separate because sensor kinds 0 and 2 are both shown in layout
    // 1, while kind 111 has its own. The wanted cells are the complete set of differences from the
    // layout, so an empty set means nothing was written.
    struct Case {
        std::string name;
        int layout, kind, state, flags, b1, b2;
        double level;
        Cells want;
    };
    const std::string nl = "Нет связи!";
    // In the second byte of kind 111 the low half is the threshold and the high half the clock
    // period. 0x3A gives 10, shown as 16 - 10 = 6 tenths, and 3 + 1 = "Такт 4". A low half of 0 to
    // 9 counts down from 10 instead: 0 shows "10", 9 shows "01". In the third byte 3 and 7 give
    // the same mode. State 10 overrides all bytes: 0xFF flags still show just the lost link.
    const std::vector<Case> cases = {
        {"mirta 0x21", 1, 0, 1, 0x21, 0, 0, 2.5,
         {{{1, 1}, "Вкл [1]"}, {{1, 2}, "Нет [0]"}, {{3, 2}, "Нет [0]"}, {{1, 3}, "Нет [0]"}, {{1, 4}, "Нет [0]"},
          {{3, 4}, "Нет [0]"}, {{1, 5}, "Есть [1]"}, {{3, 5}, "Нет [0]"}, {{1, 6}, "2.50"}}},
        {"fjorn 0xDE", 1, 2, 1, 0xDE, 0, 0, 0.5,
         {{{1, 1}, "Выкл [0]"}, {{1, 2}, "Да [1]"}, {{3, 2}, "Да [1]"}, {{1, 3}, "Да [1]"}, {{1, 4}, "Да [1]"},
          {{3, 4}, "Да [1]"}, {{1, 5}, "Нет [0]"}, {{3, 5}, "Есть [1]"}, {{1, 6}, "0.50"}}},
        {"mirta no link", 1, 0, 10, 0xFF, 0, 0, 1.0,
         {{{1, 1}, nl}, {{1, 2}, nl}, {{3, 2}, nl}, {{1, 3}, nl}, {{1, 4}, nl}, {{3, 4}, nl}, {{1, 5}, nl},
          {{3, 5}, nl}, {{1, 6}, nl}}},
        {"mirta-c 0xC1 0x3A 3", 111, 111, 1, 0xC1, 0x3A, 3, 4.0,
         {{{1, 1}, "Вкл [1]"}, {{1, 2}, "Нет [0]"}, {{3, 2}, "Нет [0]"}, {{1, 3}, "Нет [0]"}, {{1, 4}, "Нет [0]"},
          {{3, 4}, "Нет [0]"}, {{1, 5}, "Внешняя"}, {{1, 6}, "Да <1>"}, {{1, 7}, "4.00"}, {{1, 8}, ".6"},
          {{1, 9}, "Такт 4"}, {{1, 10}, "2-й ярус (2Яр)"}}},
        {"mirta-c 0x3E 0x70 7", 111, 111, 1, 0x3E, 0x70, 7, 0.0,
         {{{1, 1}, "Выкл [0]"}, {{1, 2}, "Да [1]"}, {{3, 2}, "Да [1]"}, {{1, 3}, "Да [1]"}, {{1, 4}, "Есть [1]"},
          {{3, 4}, "Есть [1]"}, {{1, 5}, "Внутренняя"}, {{1, 6}, "Нет [0]"}, {{1, 7}, "0.00"},
          {{1, 8}, "10 (чувств.)"}, {{1, 9}, "Такт 8"}, {{1, 10}, "2-й ярус (2Яр)"}}},
        {"mirta-c thresholds 9 and 15, mode 1", 111, 111, 1, 0, 0x0F, 1, 0.0,
         {{{1, 1}, "Выкл [0]"}, {{1, 2}, "Нет [0]"}, {{3, 2}, "Нет [0]"}, {{1, 3}, "Нет [0]"}, {{1, 4}, "Нет [0]"},
          {{3, 4}, "Нет [0]"}, {{1, 5}, "Внутренняя"}, {{1, 6}, "Нет [0]"}, {{1, 7}, "0.00"},
          {{1, 8}, ".1 (самый груб.)"}, {{1, 9}, "Такт 1"}, {{1, 10}, "Дополнительный"}}},
        {"mirta-c no link", 111, 111, 10, 0, 0, 0, 0.0,
         {{{1, 1}, nl}, {{1, 2}, nl}, {{3, 2}, nl}, {{1, 3}, nl}, {{1, 4}, nl}, {{3, 4}, nl}, {{1, 5}, nl},
          {{1, 6}, nl}, {{1, 7}, nl}, {{1, 8}, nl}, {{1, 9}, nl}, {{1, 10}, nl}}},
        {"gulen kind writes nothing", 1, 3, 1, 0xFF, 0, 0, 1.0, {}},
        {"brisa with a state other than 10 writes nothing", 10, 10, 1, 0xFF, 0, 0, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DiagGrid g;
        g.LayoutDiagGrid(c.layout, 1);
        // The level goes before the two setting bytes in the call, although it comes after them in
        // the case.
        FillSensorValues(g, true, c.kind, c.state, c.flags, c.level, c.b1, c.b2);
        EXPECT_EQ(values(g, c.layout, 1), c.want);
    }
    // A threshold byte of 9 is the coarse end of the sensitive range.
    DiagGrid g;
    g.LayoutDiagGrid(111, 1);
    // With 15 in the table above, 9 covers both sides of the change in notation between 9 and 10;
    // mode 2 is the one the table leaves out.
    FillSensorValues(g, true, 111, 1, 0, 0.0, 9, 2);
    EXPECT_EQ(g.cell(1, 8), "01 (груб.)");
    EXPECT_EQ(g.cell(1, 10), "Ползущий (Плз)");
}

TEST(DiagGridValues, BrisaNoLinkFillsEveryValueCellAndNoDeviceLaysOutAgain) {
    DiagGrid g;
    g.LayoutDiagGrid(10, 1);
    FillSensorValues(g, true, 10, 10, 0, 0, 0, 0);
    const Cells v = values(g, 10, 1);
    // The sum follows the layout: rows 1-4 with three value cells each, rows 5-6 with two, the
    // cable state of both elements in rows 7 and 11, and six filter rows with three each, 36 in
    // all.
    EXPECT_EQ(v.size(), 12u + 4u + 2u + 18u);
    for (const auto& [cell, text] : v) EXPECT_EQ(text, "Нет связи!") << cell.first << "," << cell.second;
    for (int r : {1, 4, 7, 8, 11, 14}) EXPECT_EQ(g.cell(1, r), "Нет связи!");
    EXPECT_EQ(g.cell(5, 5), "");  // no value cell

    // Without a followed device the grid is laid out for the kind instead.
    FillSensorValues(g, false, 1, 1, 0xFF, 2.5, 0, 0);
    // The grid held the Brisa layout until now, so the caption shows that the call laid it out for
    // the kind it was given; the 0xFF flags leave no trace.
    EXPECT_EQ(g.caption(), "Диагностика: Kavo-Mirta(Soren),Vilna");
    EXPECT_EQ(values(g, 1, 1), Cells{});
}

// A Brisa/Tavel status reply (code 0x32): data bytes 1-3 status, 4-11 the levels of elements 1-4
// (high byte first), 12 and 13 the filter triggers of elements 1-2 and 3-4.
kavox::serial::TKavoReply brisaReply(int d1, int d2, int d3, std::array<int, 4> levels, int t12, int t13) {
    // Data byte n is element n + 4 of the reply, after the four leading bytes and the code. The
    // listed bytes end at data byte 13 and the rest of the reply stays zero.
    std::vector<int> b{0xB5, 0xFE, 5, 28, 0x32, d1, d2, d3};
    for (int l : levels) {
        // High byte first: 1234 is 0x04D2 and is sent as 0x04, 0xD2.
        b.push_back(l >> 8);
        b.push_back(l & 0xFF);
    }
    b.push_back(t12);
    b.push_back(t13);
    return frame(b);
}

TEST(DiagGridValues, BrisaStatusLevelsTriggersAndCableStates) {
    // Three filter flags for each element, so element e starts at index 3 * (e - 1) and element 4
    // has indices 9 to 11.
    std::array<int, 12> on{};
    on.fill(1);
    {
        SCOPED_TRACE("pair 1-2, status bits");
        DiagGrid g;
        g.LayoutDiagGrid(10, 1);
        FillCableValues(g, true, brisaReply(0xB5, 0xA0, 0x05, {1234, 50000, 7, 8}, 0x29, 0x3F), on, 1);
        // Trigger byte 0x29 is 101 001 in binary. Its low three bits are the filters of element 1,
        // so only row 8 is set; the next three are element 2, rows 12 and 14. The 0x3F of the
        // other pair must not show. Level 1234 is a plain level, repeated for all three filters,
        // while 50000 stands for a short circuit, so that element shows "-" instead of a number.
        const Cells want{
            {{1, 1}, "Нет [0]"},  {{3, 1}, "Да [1]"},   {{5, 1}, "Да [1]"},  {{1, 2}, "Нет [0]"},
            {{3, 2}, "Да [1]"},   {{5, 2}, "Нет [0]"},  {{1, 3}, "Да [1]"},  {{3, 3}, "Нет [0]"},
            {{5, 3}, "Да [1]"},   {{1, 4}, "Да [1]"},   {{3, 4}, "Нет [0]"}, {{5, 4}, "Нет [0]"},
            {{1, 5}, "Есть [1]"}, {{3, 5}, "Есть [1]"}, {{1, 6}, "Да [1]"},  {{3, 6}, "Нет [0]"},
            {{1, 7}, "Норма"},    {{1, 8}, "Да [1]"},   {{1, 9}, "Нет [0]"}, {{1, 10}, "Нет [0]"},
            {{3, 8}, "1234"},     {{3, 9}, "1234"},     {{3, 10}, "1234"},   {{1, 11}, "Замыкание кабеля"},
            {{1, 12}, "Да [1]"},  {{1, 13}, "Нет [0]"}, {{1, 14}, "Да [1]"}, {{3, 12}, "-"},
            {{3, 13}, "-"},       {{3, 14}, "-"},
        };
        EXPECT_EQ(values(g, 10, 1), want);
    }
    {
        SCOPED_TRACE("pair 3-4: element 3 open circuit, element 4 all filters off");
        std::array<int, 12> flags = on;
        flags[9] = flags[10] = flags[11] = 0;
        DiagGrid g;
        g.LayoutDiagGrid(10, 3);
        // The pair 3-4 reads the last two levels and the second trigger byte. 50001 is an open
        // circuit, and 0x06 sets filters 2 and 3 of element 3, rows 9 and 10; the 0x3F of the
        // first byte is ignored.
        FillCableValues(g, true, brisaReply(0, 0, 0, {1, 2, 50001, 50000}, 0x3F, 0x06), flags, 3);
        EXPECT_EQ(g.cell(1, 7), "Обрыв кабеля");
        // Element 4 has the short circuit level 50000, but with its three filters off the state
        // says so and the cable fault is not shown.
        EXPECT_EQ(g.cell(1, 11), "Выкл");  // whatever its level
        for (int r : {8, 9, 10, 12, 13, 14}) EXPECT_EQ(g.cell(3, r), "-");
        EXPECT_EQ(g.cell(1, 8), "Нет [0]");
        EXPECT_EQ(g.cell(1, 9), "Да [1]");
        EXPECT_EQ(g.cell(1, 10), "Да [1]");
        EXPECT_EQ(g.cell(1, 12), "Нет [0]");
        EXPECT_EQ(cellColour(g.cell(1, 11), 1, 11), CellColour::Green);
    }
    {
        SCOPED_TRACE("without a followed unit the grid is laid out again");
        DiagGrid g;
        g.LayoutDiagGrid(1, 1);
        FillCableValues(g, false, brisaReply(0xFF, 0xFF, 0xFF, {1, 2, 3, 4}, 0, 0), on, 4);
        // The grid started as a sensor layout, so the caption and the element 3 label prove a new
        // layout for the selected pair, with none of the 0xFF status bits written.
        EXPECT_EQ(g.caption(), "Диагностика: Brisa/Tavel");
        EXPECT_EQ(g.cell(0, 7), "ЧЭ3");
        EXPECT_EQ(values(g, 10, 4), Cells{});
    }
}

TEST(DiagGridValues, ThresholdsOfTheSelectedPairAndUnreadOnesEmpty) {
    // The array has three thresholds for each element, and -1 marks one that has not been read.
    // The selected pair takes six of them, from index 0 or 6, for rows 8-10 and 12-14. Index 4 is
    // row 13 of the first pair and index 11 row 14 of the second, so those cells stay empty.
    const std::array<int, 12> t{10, 11, 12, 13, -1, 15, 20, 21, 22, 23, 24, -1};
    DiagGrid g;
    g.LayoutDiagGrid(10, 2);
    FillThresholds(g, t, 2);
    EXPECT_EQ(values(g, 10, 2), (Cells{{{5, 8}, "10"}, {{5, 9}, "11"}, {{5, 10}, "12"}, {{5, 12}, "13"},
                                       {{5, 14}, "15"}}));
    g.LayoutDiagGrid(10, 4);
    FillThresholds(g, t, 4);
    EXPECT_EQ(values(g, 10, 4), (Cells{{{5, 8}, "20"}, {{5, 9}, "21"}, {{5, 10}, "22"}, {{5, 12}, "23"},
                                       {{5, 13}, "24"}}));
}

TEST(DiagGridValues, PemoMenuArrayNoFrameStatusReplyAndOtherFrames) {
    // Collects the 22 value cells: two for each of the 8 inputs, one for the "ДК" row and each of
    // the 4 outputs, and the second cell of the "ДК" row. Row 9 is left out because it is a
    // heading.
    auto valueCells = [](const DiagGrid& g) {
        std::vector<std::string> out;
        for (int r = 1; r <= 8; ++r) {
            out.push_back(g.cell(1, r));
            out.push_back(g.cell(2, r));
        }
        for (int r = 10; r <= 14; ++r) out.push_back(g.cell(1, r));
        out.push_back(g.cell(2, 10));
        return out;
    };
    DiagGrid g;
    g.LayoutDiagGrid(11, 0);
    kavox::serial::TKavoReply menu;
    // A reply filled with -1 means that no answer has come yet and gives "?", whereas the all-zero
    // reply used next means a lost link.
    menu.fill(-1);
    FillPemoValues(g, menu);
    EXPECT_EQ(valueCells(g), std::vector<std::string>(22, "?"));
    // Counting all changed cells as well shows that nothing outside those 22 was written.
    EXPECT_EQ(values(g, 11, 0).size(), 22u);
    for (const auto& [cell, text] : values(g, 11, 0)) EXPECT_EQ(cellColour(text, cell.first, cell.second), CellColour::Grey);

    FillPemoValues(g, kavox::serial::TKavoReply{});
    EXPECT_EQ(valueCells(g), std::vector<std::string>(22, "Нет связи!"));

    // Inputs 1 and 8 alarm, 2 latched; outputs 1 and 4 on; DK now and was; input 3 switched off
    // while its alarm bit is set.
    FillPemoValues(g, frame({0xB5, 0xFE, 0xFF, 4, 0x41, 0x85, 0xC9, 0x02, 0xFB}));
    // 0x85 sets inputs 1, 3 and 8. The low bits of 0xC9 are outputs 1 and 4, its two high bits
    // "ДК" now and latched. 0x02 latches input 2. In 0xFB bit 2 is clear, which switches input 3
    // off, and that outranks its alarm bit.
    const Cells want{
        {{1, 1}, "Тревога"}, {{2, 1}, "Нет"},  {{1, 2}, "Норма"}, {{2, 2}, "Было"}, {{1, 3}, "-"},
        {{2, 3}, "Выкл"},    {{1, 4}, "Норма"}, {{2, 4}, "Нет"},  {{1, 5}, "Норма"}, {{2, 5}, "Нет"},
        {{1, 6}, "Норма"},   {{2, 6}, "Нет"},  {{1, 7}, "Норма"}, {{2, 7}, "Нет"},  {{1, 8}, "Тревога"},
        {{2, 8}, "Нет"},     {{1, 10}, "Есть"}, {{2, 10}, "Было"}, {{1, 11}, "Вкл"}, {{1, 12}, "Выкл"},
        {{1, 13}, "Выкл"},   {{1, 14}, "Вкл"},
    };
    EXPECT_EQ(values(g, 11, 0), want);
    EXPECT_EQ(cellColour(g.cell(2, 3), 2, 3), CellColour::Grey);
    EXPECT_EQ(cellColour(g.cell(1, 12), 1, 12), CellColour::Green);

    // A frame that is not the block's status reply changes nothing.
    FillPemoValues(g, frame({0xB5, 0xFE, 0xFF, 3, 0x41, 0, 0, 0}));
    // Of these two frames the first has the wrong length and the second the wrong code. Their data
    // bytes are zero, so accepting either would turn the alarms shown above into normal states.
    FillPemoValues(g, frame({0xB5, 0xFE, 0xFF, 4, 0x31, 0, 0, 0, 0}));
    EXPECT_EQ(values(g, 11, 0), want);
}

TEST(DiagGridValues, UdpPemoInputsOutputsLinkAndRemoteTest) {
    UdpPemoValues v;
    // The first number is the link, where 1 means lost, and the fourth is 0 for a switched-off
    // input. A lost link is decided first: the third input has both and shows the lost link, while
    // the fourth shows "Выкл" despite its alarm values.
    v.inputs[0] = {0, 1, 1, 1, -1};   // alarm, latched
    v.inputs[1] = {0, 0, 0, 1, -1};   // norm
    v.inputs[2] = {1, 1, 1, 0, -1};   // no link: its switched-off state is not shown
    v.inputs[3] = {0, 1, 1, 0, -1};   // switched off
    // inputs 5-8 keep "no value yet"
    v.outputs[0] = {0, -1, -1, 1, 1};
    v.outputs[1] = {0, -1, -1, 1, 0};
    v.outputs[2] = {1, -1, -1, 1, 1};
    // The latched and the current state differ on purpose, so swapping their two cells in row 10
    // would be noticed.
    v.dkWas = 1;
    v.dkNow = 0;
    DiagGrid g;
    g.LayoutDiagGrid(11, 0);
    FillUdpPemoValues(g, v);
    Cells want{
        {{1, 1}, "Тревога"},    {{2, 1}, "Было"},       {{1, 2}, "Норма"}, {{2, 2}, "Нет"},
        {{1, 3}, "Нет связи!"}, {{2, 3}, "Нет связи!"}, {{1, 4}, "-"},     {{2, 4}, "Выкл"},
        {{1, 11}, "Вкл"},       {{1, 12}, "Выкл"},      {{1, 13}, "Нет связи!"}, {{2, 13}, "Нет связи!"},
        {{1, 14}, "?"},         {{1, 10}, "Нет"},       {{2, 10}, "Было"},
    };
    // An input without a value shows "?" in both cells, an output in column 1 only, as outputs get
    // a second cell just for the lost link.
    for (int r = 5; r <= 8; ++r) want[{1, r}] = want[{2, r}] = "?";
    EXPECT_EQ(values(g, 11, 0), want);
}

}  // namespace
