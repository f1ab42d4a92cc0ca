// The grids of processing units and block lines: unit and detector layouts, the unit's rows and
// the detector matrix from a reply, a detection unit's record and the answer the poll takes its
// next command from, the bridge grid, the Ulmen interface values and indicators.
#include "server/diag/bodgrid.h"

#include "common/objecttypes.h"

#include <gtest/gtest.h>

namespace {

using kavox::ObjectType;
using kavox::diag::DiagGrid;
using kavox::serial::TKavoReply;

// A unit reply as the poll hands it on: B5 FE addr len 31, then the payload; elements 5 and 6 the
// section and unit bytes.
TKavoReply unitReply(int addr, int length, int sections, int unit) {
    // Value-initialisation zeroes the whole reply, so a test sets just the bits it is about and
    // every other flag reads as clear.
    TKavoReply r{};
    r[0] = 0xB5;
    r[1] = 0xFE;
    r[2] = addr;
    r[3] = length;
    r[4] = 0x31;
    r[5] = sections;
    r[6] = unit;
    return r;
}

// A linked unit (state 1; the tests use 10 for a lost link) with room for 200 detectors, enough
// for the highest index used here, 199. A test marks as Present the detectors whose cells it wants
// filled.
kavox::tables::TKavo_KoncentratorDev unitRecord() {
    kavox::tables::TKavo_KoncentratorDev d;
    d.Units.resize(200);
    d.State[0] = 1;
    return d;
}

TEST(BodGridLayout, UnitSectionDetectorAndBridgeLayouts) {
    struct Case {
        int type;
        std::string caption;  // after the layout, from the base "Диагностика"
        int cols, rows, height;
        std::vector<std::tuple<int, int, std::string>> cells;  // col, row, text
        std::vector<std::pair<int, int>> widths;               // col, px
    };
    // In the matrix layouts detector n stands in column n + 2, so 26 detectors end in column 28 of
    // 29 and 50 in column 52 of 53. Ombra splits a section pair into two blocks of 50: detector 51
    // is back in column 3, with its number in row 6 instead of row 2. Brisa numbers carry a
    // trailing space, Ombra numbers do not.
    const std::vector<Case> cases = {
        {ObjectType::BodBrisa,
         "Диагностика: Brisa-М/Tavel-М",
         29,
         22,
         487,
         {{1, 0, "Зн-е"},
          {0, 1, "Готовность БОД"},
          {0, 13, "Вскрытие БО было"},
          {2, 1, "Участки 1-2"},
          {2, 2, "ДДискретный"},
          {2, 3, "Сработка по ЧЭ1 было"},
          {2, 10, "Вскрытие ДД было"},
          {2, 11, ""},
          {2, 12, "Участки 3-4"},
          {2, 21, "Вскрытие ДД было"},
          {3, 2, "01 "},
          {28, 2, "26 "},
          {28, 13, "26 "},
          {3, 3, ""}},
         {{0, 150}, {1, 40}, {2, 150}, {3, 25}, {28, 25}}},
        {ObjectType::SectionBrisa, "Диагностика: Brisa-М/Tavel-М", 29, 22, 487, {{12, 13, "10 "}}, {}},
        {ObjectType::BodOmbra,
         "Диагностика: Ombra/Ombra-М",
         53,
         20,
         460,
         {{2, 2, "ДД"},
          {2, 6, "ДД"},
          {2, 5, "Обрыв связи с ДД был"},
          {2, 10, ""},
          {2, 11, "Участки 3-4"},
          {2, 17, "Сработка ДД была"},
          {3, 2, "01"},
          {52, 2, "50"},
          {3, 6, "51"},
          {52, 6, "100"},
          {52, 16, "100"},
          {3, 12, "01"}},
         {{52, 25}}},
        {ObjectType::SectionOmbra, "Диагностика: Ombra/Ombra-М", 53, 20, 460, {{0, 12, "Вход \"Вскрытие БО\""}}, {}},
        {ObjectType::UnitBrisa,
         "Диагностика",
         4,
         14,
         368,
         {{1, 0, "Значение"},
          {3, 0, "Значение"},
          {2, 1, "Сработка по ЧЭ1 была"},
          {2, 11, "Вскрытие ДД был"},
          {2, 13, "Уровень сигнала ЧЭ2"},
          {0, 13, "Вскрытие БО было"}},
         {{0, 150}, {1, 100}, {2, 150}, {3, 100}}},
        {ObjectType::UnitOmbra,
         "Диагностика",
         4,
         14,
         368,
         {{2, 8, "Опрос ДД"}, {2, 9, "Уровень сигнала"}, {2, 10, ""}, {2, 13, ""}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // A new grid for each case, because the detection unit types leave the caption alone: on a
        // reused grid they would show the previous family's caption instead of the base one.
        DiagGrid g;
        g.set(1, 1, "old");  // every layout clears what was shown
        kavox::diag::ShowBodDiag(g, c.type);
        EXPECT_EQ(g.caption(), c.caption);
        EXPECT_EQ(g.colCount(), c.cols);
        EXPECT_EQ(g.rowCount(), c.rows);
        EXPECT_EQ(g.height(), c.height);
        EXPECT_EQ(g.rowHeight(), 21);
        EXPECT_EQ(g.cell(1, 1), "");
        // Only the listed cells are compared. An empty text in the list asserts a gap, such as row
        // 11 between the two section pairs of the Brisa matrix.
        for (const auto& [col, row, text] : c.cells)
            EXPECT_EQ(g.cell(col, row), text) << col << "," << row;
        for (const auto& [col, px] : c.widths)
            EXPECT_EQ(g.colWidth(col), px) << col;
    }
    // A detector node keeps the caption of what was shown before it.
    DiagGrid g;
    kavox::diag::ShowBodDiag(g, ObjectType::BodOmbra);
    kavox::diag::ShowBodDiag(g, ObjectType::UnitOmbra);
    EXPECT_EQ(g.caption(), "Диагностика: Ombra/Ombra-М");
    // The height dropping from 460 to 368 shows that the second layout did run, although the
    // caption is still the first one's.
    EXPECT_EQ(g.height(), 368);

    // The bridge grid: 4 columns, 8 rows, row labels, empty values.
    kavox::diag::LayoutBridgeDiag(g);
    EXPECT_EQ(g.caption(), "Диагностика: Lomar-М-Ulmen");
    EXPECT_EQ(g.colCount(), 4);
    EXPECT_EQ(g.rowCount(), 8);
    EXPECT_EQ(g.colWidth(0), 150);
    EXPECT_EQ(g.colWidth(3), 100);
    EXPECT_EQ(g.cell(0, 7), "ИУ1");
    EXPECT_EQ(g.cell(2, 6), "Выход \"ДК\"");
    EXPECT_EQ(g.cell(2, 7), "");
    EXPECT_EQ(g.cell(1, 1), "");
}

// The layout comes first, since ShowParamTable writes into the rows and columns it made. The
// unit's own rows come from the reply bytes, the matrix from the flags kept in the unit's record.
TEST(BodGridValues, UnitRowsAndMatrix) {
    DiagGrid g;
    kavox::diag::ShowBodDiag(g, ObjectType::BodBrisa);
    auto d = unitRecord();
    // Units is indexed by detector, 0 to 25 for sections 1-2 and 26 to 51 for sections 3-4, so 26
    // + 25 is the last detector of the second pair. The first index of Flags picks the row within
    // the detector's block.
    d.Units[0].Present = true;
    d.Units[0].Flags[0][0] = true;    // detector 1 triggered by element 1
    d.Units[0].Flags[2][0] = true;    // fault of element 1
    d.Units[0].Flags[5][0] = true;    // link lost latched
    d.Units[1].Present = true;        // detector 2: quiet
    d.Units[26 + 25].Present = true;  // detector 26 of sections 3-4
    d.Units[26 + 25].Flags[7][0] = true;
    // Ready, alarm output of section 2, section 4 latched, DK input, tamper latched.
    const auto r = unitReply(3, kavox::diag::kBrisaMReplyLength, 0x82, 0x91);
    kavox::diag::ShowParamTable(g, ObjectType::SectionBrisa, d, r);
    // Section byte 0x82 has bits 1 and 7 set and bit n goes to row n + 2, giving rows 3 and 9.
    // Unit byte 0x91 has bit 0 (ready, row 1) and bits 4 and 7, which go to row n + 6, giving rows
    // 10 and 13.
    const std::vector<std::pair<int, std::string>> unitRows = {{1, "<1>"},  {2, "[0]"},  {3, "[1]"}, {4, "[0]"},
                                                               {5, "[0]"},  {6, "[0]"},  {9, "[1]"}, {10, "[1]"},
                                                               {11, "[0]"}, {12, "[0]"}, {13, "[1]"}};
    for (const auto& [row, text] : unitRows)
        EXPECT_EQ(g.cell(1, row), text) << row;
    // Flag k of a detector of sections 1-2 goes to row 3 + k. The brackets carry the kind of
    // event, and the cell colour follows from them: square for a trigger, braces for a fault,
    // round for a lost link.
    const std::vector<std::string> detector1 = {"[1]", "[0]", "{1}", "[0]", "[0]", "(1)", "[0]", "[0]"};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(g.cell(3, 3 + k), detector1[static_cast<std::size_t>(k)]) << k;
        // Detector 2 is present without flags, so it shows zeros. That is how a quiet detector
        // differs from one not configured, whose cells are empty.
        EXPECT_EQ(g.cell(4, 3 + k), "[0]");
        EXPECT_EQ(g.cell(5, 3 + k), "") << "a detector not configured keeps empty cells";
        EXPECT_EQ(g.cell(3, 14 + k), "");
    }
    // Index 51 is column 28, and flag 7 of the lower block is row 14 + 7 = 21.
    EXPECT_EQ(g.cell(28, 21), "[1]");
    EXPECT_EQ(g.cell(28, 14), "[0]");

    // Not ready: "<0>", empty unit rows and an empty matrix; the same with no link to the unit.
    kavox::diag::ShowParamTable(g, ObjectType::BodBrisa, d, unitReply(3, 0x36, 0xFF, 0xFE));
    // Unit byte 0xFE has every bit but the ready bit set, and the section byte is 0xFF: a unit
    // that is not ready shows none of them.
    EXPECT_EQ(g.cell(1, 1), "<0>");
    EXPECT_EQ(g.cell(1, 3), "");
    EXPECT_EQ(g.cell(3, 3), "");
    // With the link state at 10 the matrix stays empty, while the unit's rows still follow the
    // reply passed in: bit 1 of 0x82 puts "[1]" in row 3.
    d.State[0] = 10;
    kavox::diag::ShowParamTable(g, ObjectType::BodBrisa, d, r);
    EXPECT_EQ(g.cell(1, 3), "[1]");
    EXPECT_EQ(g.cell(3, 3), "");
    // A detector node's type writes nothing.
    d.State[0] = 1;
    DiagGrid other;
    kavox::diag::ShowBodDiag(other, ObjectType::UnitBrisa);
    kavox::diag::ShowParamTable(other, ObjectType::UnitBrisa, d, r);
    EXPECT_EQ(other.cell(1, 1), "");

    // Ombra: flags 0, 4 and 5 only (a fault is not in the matrix), four groups of 50.
    kavox::diag::ShowBodDiag(g, ObjectType::BodOmbra);
    auto o = unitRecord();
    // These indices cover the four blocks, whose first flag rows are 3, 7, 13 and 17. Index 199 is
    // the 50th detector of the last block, so column 52, and its flag 0 is row 17.
    for (int i : {0, 50, 100, 199})
        o.Units[static_cast<std::size_t>(i)].Present = true;
    // Flag 2 has no row in this matrix, so detector 1 must still read as quiet in its three rows.
    o.Units[0].Flags[2][0] = true;
    o.Units[50].Flags[4][0] = true;
    o.Units[199].Flags[0][0] = true;
    kavox::diag::ShowParamTable(g, ObjectType::BodOmbra, o, unitReply(3, 0x66, 0, 1));
    for (int row : {3, 4, 5})
        EXPECT_EQ(g.cell(3, row), "[0]") << row;
    EXPECT_EQ(g.cell(3, 8), "(1)");    // detector 51: link lost now
    EXPECT_EQ(g.cell(3, 13), "[0]");   // detector 1 of sections 3-4
    EXPECT_EQ(g.cell(52, 17), "[1]");  // detector 100 of sections 3-4
    EXPECT_EQ(g.cell(4, 3), "");
}

// ShowParamValues both fills the grid and returns whether the record holds a latched event. It
// takes a record only if length, address, reply code and detector code all match what is shown;
// otherwise it returns false and leaves the grid as it was.
TEST(BodGridValues, DetectorRecordAndTheAnswerForTheNextCommand) {
    // Brisa-M/Tavel-M record of detector 5 of sections 3-4 (code 133) behind unit 3.
    auto brisa = [](int unitByte, int flags64, int flags65) {
        auto r = unitReply(3, kavox::diag::kBrisaMRecordLength, 0, unitByte);
        // The detector code is the number within the section pair, plus 128 for sections 3-4: 128
        // + 5 = 133.
        r[59] = 133;
        // The two levels are sent high byte first: 0x01 0x02 gives 1 * 256 + 2 = 258, and 0xFF
        // 0xFF gives 65535, so a level is unsigned.
        r[60] = 0x01;
        r[61] = 0x02;
        r[62] = 0xFF;
        r[63] = 0xFF;
        // Bit n of byte 64 goes to row n + 1 (bits 0 to 6, rows 1 to 7). Bits 4 to 7 of byte 65 go
        // to row n + 4, so 0x50 sets rows 8 and 10.
        r[64] = flags64;
        r[65] = flags65;
        return r;
    };
    struct Case {
        std::string what;
        TKavoReply reply;
        int code;
        bool answer;
        std::vector<std::pair<int, std::string>> column3;  // empty: the grid stays unchanged
    };
    // Each rejected reply differs from an accepted one in a single element and still carries a
    // trigger flag, so a false answer can come only from that element.
    auto otherLength = brisa(1, 0x01, 0);
    otherLength[3] = kavox::diag::kBrisaMReplyLength;
    auto otherAddress = brisa(1, 0x01, 0);
    otherAddress[2] = 4;
    auto otherCode = brisa(1, 0x01, 0);
    otherCode[4] = 0x32;
    const std::vector<Case> cases = {
        {"quiet",
         brisa(1, 0, 0),
         133,
         false,
         {{1, "Нет [0]"}, {7, "Нет [0]"}, {11, "Нет [0]"}, {12, "258"}, {13, "65535"}}},
        {"faults and live link loss are not latched",
         brisa(1, 0x7C, 0x50),
         133,
         false,
         {{3, "Да {1}"}, {6, "Да {1}"}, {7, "Да {1}"}, {8, "Да (1)"}, {10, "Да [1]"}, {9, "Нет [0]"}}},
        {"trigger of element 2 latched", brisa(1, 0x02, 0), 133, true, {{2, "Да [1]"}}},
        {"link loss latched", brisa(1, 0, 0x20), 133, true, {{9, "Да (1)"}}},
        {"tamper latched", brisa(1, 0, 0x80), 133, true, {{11, "Да [1]"}}},
        {"unit tamper latched", brisa(0x81, 0, 0), 133, true, {{1, "Нет [0]"}}},
        {"DK state latched alone", brisa(0x21, 0, 0), 133, false, {{1, "Нет [0]"}}},
        {"unit not ready", brisa(0, 0x01, 0x80), 133, false, {{1, ""}, {12, ""}}},
        {"another detector's record", brisa(1, 0x01, 0), 132, false, {}},
        {"a reply without a record", otherLength, 133, false, {}},
        {"another unit's reply", otherAddress, 133, false, {}},
        {"not a state reply", otherCode, 133, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiagGrid g;
        kavox::diag::ShowBodDiag(g, ObjectType::UnitBrisa);
        // The marker tells an untouched grid from an emptied one: a foreign reply leaves "before"
        // in place, while the record of a unit that is not ready replaces it with an empty text.
        g.set(3, 1, "before");
        EXPECT_EQ(kavox::diag::ShowParamValues(g, ObjectType::UnitBrisa, c.reply, 3, c.code), c.answer);
        if (c.column3.empty()) {
            EXPECT_EQ(g.cell(3, 1), "before");
            EXPECT_EQ(g.cell(1, 1), "");
        }
        for (const auto& [row, text] : c.column3)
            EXPECT_EQ(g.cell(3, row), text) << row;
    }

    // Ombra record of detector 100 of sections 1-2 (code 100).
    DiagGrid g;
    kavox::diag::ShowBodDiag(g, ObjectType::UnitOmbra);
    auto r = unitReply(7, kavox::diag::kOmbraRecordLength, 0, 1);
    r[107] = 100;
    r[108] = 0;
    r[109] = 0;
    r[110] = 0x9A;  // link lost now, tamper, polled; then the trigger latched
    // Bit n of 0x9A goes to row n + 1, so bits 1, 3, 4 and 7 set rows 2, 4, 5 and 8. None of them
    // is a latched event, hence the false answer.
    EXPECT_FALSE(kavox::diag::ShowParamValues(g, ObjectType::UnitOmbra, r, 7, 100));
    const std::vector<std::string> ombra = {"Нет [0]", "Да (1)",  "Нет [0]", "Да [1]", "Да {1}",
                                            "Нет [0]", "Нет [0]", "Вкл [1]", "0"};
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(g.cell(3, row), ombra[static_cast<std::size_t>(row - 1)]) << row;
    r[110] = 0x01;
    EXPECT_TRUE(kavox::diag::ShowParamValues(g, ObjectType::UnitOmbra, r, 7, 100));
    EXPECT_EQ(g.cell(3, 8), "Выкл [0]");
    // The same record with its trigger bit set, asked for under code 129 (detector 1 of sections
    // 3-4), is another detector's and gives false.
    EXPECT_FALSE(kavox::diag::ShowParamValues(g, ObjectType::UnitOmbra, r, 7, 129));
}

TEST(BlockLineGrid, UlmenInterfaceValuesFromTheFrame) {
    DiagGrid g;
    g.LayoutDiagGrid(kavox::diag::kGridUlmen, 0);
    kavox::blocks::UlmenMDiagBits none;
    kavox::diag::ShowUlmenMDiag(g, 1, none);
    // All bits clear: no value cell of the layout is empty.
    for (int row = 1; row < g.rowCount(); ++row)
        for (int col : {1, 3, 5})
            if (!g.cell(col - 1, row).empty())
                EXPECT_TRUE(g.cell(col, row) == "Нет [0]" || g.cell(col, row) == "Выкл [0]") << col << "," << row;
    EXPECT_EQ(g.cell(5, 0), "Значение");

    kavox::blocks::UlmenMDiagBits b;
    b.alarm = b.tamperInput = b.dkRunning = true;
    // Bit n of the alarm and trigger inputs is input n + 1 in row n + 6: 0x81 marks rows 6 and 13
    // of column 3, and trigger bit 1 marks row 7 of column 1.
    b.alarmBits = 0x81;
    b.triggerBits = 0x02;
    b.outputs = 0x04;
    b.outputs2 = 0x01;
    // State 20 shows the bits just as state 1 does; the lost link below is state 10.
    kavox::diag::ShowUlmenMDiag(g, 20, b);
    const std::vector<std::tuple<int, int, std::string>> cells = {
        {1, 1, "Да [1]"},  {1, 2, "Нет [0]"},  {3, 2, "Да [1]"},  {1, 3, "Есть [1]"}, {3, 3, "Нет [0]"},
        {5, 4, "Вкл [1]"}, {1, 4, "Выкл [0]"}, {1, 5, "Вкл [1]"}, {3, 5, "Выкл [0]"}, {1, 7, "Да [1]"},
        {1, 6, "Нет [0]"}, {3, 6, "Да [1]"},   {3, 13, "Да [1]"}, {3, 12, "Нет [0]"},
    };
    for (const auto& [c, r, t] : cells)
        EXPECT_EQ(g.cell(c, r), t) << c << "," << r;

    // A lost link: every value cell of the layout says so, and only those.
    kavox::diag::ShowUlmenMDiag(g, 10, b);
    EXPECT_EQ(g.cell(5, 5), "Нет связи!");
    EXPECT_EQ(g.cell(3, 13), "Нет связи!");
    // Row 1 has a label in column 0 only, so there is no value cell here for the lost link text to
    // fill.
    EXPECT_EQ(g.cell(3, 1), "");
    EXPECT_EQ(g.cell(5, 6), "");
    EXPECT_EQ(kavox::diag::cellColour(g.cell(1, 1), 1, 1), kavox::diag::CellColour::Yellow);
}

TEST(BlockLineGrid, UlmenInterfaceIndicators) {
    kavox::diag::DiagPanel p;
    p.layout(kavox::diag::kPanelUlmen);
    // Both helpers read the panel at the time of the call, so they serve before and after the
    // second update. Images and texts are numbered separately: one indicator can be Image72 with
    // StaticText80.
    auto pic = [&](int n) { return p.item("Image" + std::to_string(n))->picture; };
    auto txt = [&](int n) { return p.item("StaticText" + std::to_string(n))->text; };
    // An all-zero frame clears every indicator; its absent and quiet pictures are the starting
    // point for the frame below.
    kavox::diag::ShowUlmen2DiagImages(p, {});
    for (int n : {1, 4, 6})
        EXPECT_EQ(pic(n), kavox::diag::kPicQuiet) << n;
    for (int n : {2, 5, 7})
        EXPECT_EQ(txt(n), "НЕТ") << n;
    for (int n : {7, 8, 2, 60, 61, 62, 51, 58})
        EXPECT_EQ(pic(n), kavox::diag::kPicAbsent) << n;
    for (int n : {8, 9, 3, 60, 62, 51, 58})
        EXPECT_EQ(txt(n), "ВЫКЛ") << n;
    for (int n : {71, 72, 75, 84, 3, 5})
        EXPECT_EQ(pic(n), kavox::diag::kPicAbsent) << n;
    for (int n : {77, 80, 83, 84, 4, 6})
        EXPECT_EQ(txt(n), "НЕТ") << n;

    std::array<int, 8> frame{};
    frame[4] = 0x88;  // alarm inputs 4 and 8
    frame[5] = 0xFA;  // output 2, DK output, tamper input, alarm, tamper, DK
    frame[6] = 0x01;  // trigger input 1
    frame[7] = 0x04;  // ВК3
    kavox::diag::ShowUlmen2DiagImages(p, frame);
    // Each row pairs the image and the text of one indicator. Clear neighbours such as 71, 7, 52
    // and 60 are listed too, so a bit shifted by one place would show.
    const std::vector<std::tuple<int, int, int, std::string>> set = {
        {72, 80, kavox::diag::kPicAlarm, "ЕСТЬ"}, {84, 84, kavox::diag::kPicAlarm, "ЕСТЬ"},
        {71, 77, kavox::diag::kPicAbsent, "НЕТ"}, {8, 9, kavox::diag::kPicOn, "ВКЛ"},
        {7, 8, kavox::diag::kPicAbsent, "ВЫКЛ"},  {3, 4, kavox::diag::kPicDk, "ЕСТЬ"},
        {5, 6, kavox::diag::kPicAlarm, "ЕСТЬ"},   {1, 2, kavox::diag::kPicActive, "ЕСТЬ"},
        {4, 5, kavox::diag::kPicActive, "ЕСТЬ"},  {6, 7, kavox::diag::kPicSpare, "ЕСТЬ"},
        {51, 51, kavox::diag::kPicAlarm, "ВКЛ"},  {52, 52, kavox::diag::kPicAbsent, "ВЫКЛ"},
        {62, 62, kavox::diag::kPicOn, "ВКЛ"},     {60, 60, kavox::diag::kPicAbsent, "ВЫКЛ"},
    };
    for (const auto& [image, value, picture, text] : set) {
        EXPECT_EQ(pic(image), picture) << image;
        EXPECT_EQ(txt(value), text) << value;
    }
}

}  // namespace
