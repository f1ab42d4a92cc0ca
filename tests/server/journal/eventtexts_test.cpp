/*
 * Checks the wording of journal events, operator names and the set of comment-bound codes against
 * fixed expectations. type2Str and queueStateText both choose a text by state code, refined by
 * device type and sometimes a second number, but they differ in wording and length. A default
 * JournalTexts supplies the built-in texts; one test replaces entries to show which codes read
 * them.
 */
#include "server/journal/eventtexts.h"

#include <gtest/gtest.h>

using namespace kavox::journal;

namespace {
// An empty text means that the code has no wording. dnum2 matters only in some rows: code 23 with
// type 10 and dnum2 3 ends in ЧЭ3.
struct TextCase {
    int code, dtype, dnum2;
    const char* text;  // expected Type2Str
};
}  // namespace

TEST(EventTexts, TableOfCodesAndTypeVariants) {
    const JournalTexts x;
    // Rows with the same code show the type variants beside the general text. Spacing around the
    // hyphen differs between rows and is compared exactly.
    const TextCase cases[] = {
        {8, 1, 0, ""}, {14, 1, 0, ""}, {19, 1, 0, ""}, {120, 1, 0, ""}, {2000, 1, 0, ""}, {31 + 0, 1, 0, "Раб. с пультом заверш."},
        {0, 1, 0, "Неопр. сост."}, {1, 1, 0, "Норма"}, {2, 1, 0, "Конф. изм. (пульт)"},
        {5, 28, 0, "Норма по ЧЭ1"}, {5, 1, 0, "Отметка пройдена"}, {6, 28, 0, "Норма по ЧЭ2"},
        {6, 2, 0, "Определение направления вкл"},
        {10, 1, 0, "Нет связи"}, {200, 21, 0, "Нет связи"},
        {12, 3, 0, "Нет связи с Nuvik-U485"}, {12, 4, 0, "Нет связи с Nuvik-U485"}, {12, 28, 0, "Неисправность по ЧЭ1"},
        {12, 31, 0, "Неисправность ДД"}, {12, 1, 0, "Неисправность"},
        {13, 28, 0, "Неисправность по ЧЭ2"}, {13, 1, 0, "Ком. упр. не выполнена"},
        {22, 28, 0, "Тревога - СРАБОТКА по ЧЭ1"}, {22, 1, 0, "Тревога - КОНФ. ИЗМ."},
        {23, 9, 0, "Тревога-СРАБОТКА(Луч чужой)"}, {23, 91, 0, "Тревога-СРАБОТКА(Зона 1)"},
        {23, 21, 0, "Тревога-НЕИСПРАВНОСТЬ"}, {23, 10, 3, "Тревога - Сработка от ЧЭ3"},
        {23, 28, 0, "Тревога - СРАБОТКА по ЧЭ2"}, {23, 2, 3, "Тревога - СРАБОТКА(Луч 1)"},
        {24, 9, 0, "Тревога - СРАБОТКА(Луч свой)"}, {24, 91, 0, "Тревога - СРАБОТКА(Зона 2)"},
        {24, 1, 0, "Тревога-СРАБОТКА(Луч 2)"},
        {25, 111, 0, "Тревога - СИНХР.ИЗМ."}, {25, 1, 0, "Тревога - ВСКРЫТИЕ"},
        {112, 1, 0, "Закрыто ключом"}, {143, 3, 0, "Исходящий вызов"}, {145, 3, 0, "Входящий вызов"},
        {903, 0, 0, "Выполнен сброс тревог"}, {902, 0, 0, "Начата новая смена"},
        {1903, 0, 0, "Удал.ком. Сброс тревог"}, {1146, 3, 0, "Удал.ком. Вызов завершен"},
        // The three texts longer than the field are cut to 30 characters.
        {138, 1, 0, "Послана ком. Завершение раб. с"}, {160, 1, 0, "ДК не выполнена (все зоны откл"},
        {904, 0, 0, "Аварийное завершение работы пр"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(type2Str(c.code, c.dtype, c.dnum2, x), c.text) << "code " << c.code << " type " << c.dtype;
    }
}

// Entry 25 supplies code 900, while entry 5 is shared by codes 10 and 200, so one replacement
// changes both.
TEST(EventTexts, KeyedTextsFollowTheLanguageFile) {
    JournalTexts x;
    x.table1Str[25] = "Программа запущена";
    x.table1Str[5] = "Связи нет";
    EXPECT_EQ(type2Str(900, 0, 0, x), "Программа запущена");
    EXPECT_EQ(type2Str(10, 1, 0, x), "Связи нет");
    EXPECT_EQ(type2Str(200, 1, 0, x), "Связи нет");
}

// The flag changes the result for type 11: code 2 gives the undefined state when it is true and
// the ordinary text when false. Codes 6 and 25 ignore type variants that type2Str has, and codes
// such as 903 have a text there but none here.
TEST(EventTexts, QueueTextsUseTheirOwnForms) {
    const JournalTexts x;
    EXPECT_EQ(queueStateText(15, 1, 0, false, x), "Перевод в режим \"Раб. с пультом\"");
    EXPECT_EQ(queueStateText(138, 1, 0, false, x), "Послана ком. \"Завершение раб. с пультом\"");  // not cut
    EXPECT_EQ(queueStateText(2, 11, 1, true, x), "Неопр. сост.");
    EXPECT_EQ(queueStateText(2, 11, 1, false, x), "Конф. изм. (пульт)");
    EXPECT_EQ(queueStateText(17, 11, 1, true, x), "Нет связи");
    EXPECT_EQ(queueStateText(6, 28, 0, false, x), "Определение направления включено");
    EXPECT_EQ(queueStateText(25, 111, 0, false, x), "Тревога - ВСКРЫТИЕ");
    EXPECT_EQ(queueStateText(23, 10, 4, false, x), "Тревога - Сработка от ЧЭ4");
    for (int code : {146, 201, 204, 900, 903, 1000, 1903}) EXPECT_EQ(queueStateText(code, 1, 0, false, x), "") << code;
    EXPECT_EQ(queueStateText(20, 1, 0, false, x), "Тревога - СРАБОТКА");
}

// A part reading "(null)" is dropped together with its space, but an empty part keeps its space,
// so three empty parts give two spaces. The last case would be 40 + 1 + 15 + 1 + 1 = 58 characters
// and is cut to 50.
TEST(EventTexts, OperatorNames) {
    EXPECT_EQ(fullName("Иванов", "Иван", "Иванович"), "Иванов Иван Иванович");
    EXPECT_EQ(fullName("Иванов", "(null)", "Иванович"), "Иванов Иванович");
    EXPECT_EQ(fullName("(null)", "(null)", "(null)"), "");
    EXPECT_EQ(fullName("", "", ""), "  ");  // empty parts are not skipped
    EXPECT_EQ(fullName(std::string(40, 'a'), std::string(15, 'b'), "c").size(), 50u);
}

// The refused codes include close neighbours of accepted ones: 901 is in the set but 900 and 902
// are not, and 1006 is in but 1007 is not.
TEST(EventTexts, CommentBoundSetIsTheUnionOfBothLists) {
    for (int code : {2, 10, 27, 135, 901, 906, 1004, 1005, 1006}) EXPECT_TRUE(isCommentBound(code)) << code;
    for (int code : {0, 1, 3, 8, 100, 133, 140, 900, 902, 903, 1007, 1133}) EXPECT_FALSE(isCommentBound(code)) << code;
}
