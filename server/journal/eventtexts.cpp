/*
 * Turns event codes into display text and fits text to column widths. journalText is the base
 * table: it picks a fixed string or an entry of the JournalTexts the caller passes, and for some
 * codes the object type decides. type2Str cuts that result for the journal columns, while
 * queueStateText answers some codes itself and hands the rest to journalText. cutChars does the
 * cutting for both type2Str and fullName. Separately, one array of codes feeds both isCommentBound
 * and the SQL list, so a test in memory and a query select the same rows.
 */
#include "server/journal/eventtexts.h"

#include <cstdio>

namespace kavox::journal {

// Fills the defaults so that a key absent from the language file still has a text. The position in
// the array is the key number that t(n) takes, so an entry must not be moved or removed, not even
// the two empty ones at 0 and 31.
JournalTexts::JournalTexts() {
    static const char* const kDefaults[34] = {
        "",                             // 0: no key
        "Неопр. сост.",                 // 1
        "Норма",                        // 2
        "Ком. ДК выполнена",            // 3
        "Ком. упр. выполнена",          // 4
        "Нет связи",                    // 5
        "Ком. ДК не выполнена",         // 6
        "Ком. упр. не выполнена",       // 7
        "Тревога - СРАБОТКА",           // 8
        "Тревога - ВСКРЫТИЕ",           // 9
        "Тревога - КОНФ. ИЗМ.",         // 10
        "Выкл",                         // 11
        "Вкл",                          // 12
        "Закрыто",                      // 13
        "Открыто",                      // 14
        "Послана ком. Вкл",             // 15
        "Послана ком. Выкл",            // 16
        "Послана ком. ДК",              // 17
        "Послана ком. Сброс тревог",    // 18
        "Контроль выкл.",               // 19
        "Контроль вкл.",                // 20
        "Послана ком. Вкл все",         // 21
        "Послана ком. Выкл все",        // 22
        "Послана ком. Открыть",         // 23
        "Послана ком. Закрыть",         // 24
        "Модуль запущен",               // 25
        "Модуль остановлен",            // 26
        "Начата новая смена",           // 27
        "Закрыто ключом",               // 28
        "Открыто ключом",               // 29
        "Исходящий вызов",              // 30
        "",                             // 31: no key
        "Входящий вызов",               // 32
        "Аварийное завершение работы программы",  // 33
    };
    // The bound is the size of the target, 34, so kDefaults must be at least as long or the loop
    // reads past its end.
    for (std::size_t i = 0; i < table1Str.size(); ++i) table1Str[i] = kDefaults[i];
    setSobStr06 = "Выполнен сброс тревог";
}

// Walks the bytes and counts characters by their first byte, so the cut falls between characters
// and not inside a two-byte Cyrillic letter. With n = 2, "Вкл" (6 bytes) is cut when the third
// letter starts at byte 4, which leaves the 4 bytes of "Вк". A text of n characters or fewer comes
// back whole, and n = 0 gives an empty string.
std::string cutChars(std::string_view utf8, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // UTF-8 continuation bytes have the top bits 10, so a byte that fails this test begins a
        // character.
        if ((b & 0xC0) != 0x80) {  // first byte of a character
            // The count is compared before it is raised: the cut is made at the start of character
            // n + 1, after all bytes of character n.
            if (chars == n) return std::string(utf8.substr(0, i));
            ++chars;
        }
    }
    return std::string(utf8);
}

// Entries read through x.t() follow the language file, while the literals stay the same whatever
// it holds. Some keys serve several codes: key 5 gives the text of both 10 and 200, and key 9 that
// of 21 and, except for type 111, of 25. Changing such a key changes each of those codes.
std::string journalText(int code, int dtype, int dnum2, const JournalTexts& x) {
    switch (code) {
        case 0: return x.t(1);
        case 1: return x.t(2);
        case 2: return "Конф. изм. (пульт)";
        case 3: return x.t(3);
        case 4: return x.t(4);
        // Type 28 has its own texts for codes 5, 6, 12, 13, 22 and 23, numbered by ЧЭ1 and ЧЭ2. A
        // change to one of them usually concerns its pair as well: 5 with 6, 12 with 13, 22 with
        // 23.
        case 5: return dtype == 28 ? "Норма по ЧЭ1" : "Отметка пройдена";
        case 6: return dtype == 28 ? "Норма по ЧЭ2" : "Определение направления вкл";
        case 7: return "Определение направления выкл";
        case 10: return x.t(5);
        case 11: return x.t(6);
        case 12:
            if (dtype == 3 || dtype == 4) return "Нет связи с Nuvik-U485";
            if (dtype == 28) return "Неисправность по ЧЭ1";
            if (dtype == 31) return "Неисправность ДД";
            return "Неисправность";
        case 13: return dtype == 28 ? "Неисправность по ЧЭ2" : x.t(7);
        case 15: return "Перев. в реж. Раб.с пульт.";
        case 16: return "Отсутствует синхронизация";
        case 17: return "Неисправность линии";
        case 18: return "Неисправность ЧЭ";
        case 20: return x.t(8);
        case 21: return x.t(9);
        case 22: return dtype == 28 ? "Тревога - СРАБОТКА по ЧЭ1" : x.t(10);
        case 23:
            // The element number appears only for type 10: dnum2 = 3 gives "Тревога - Сработка от
            // ЧЭ3". A type without its own case falls to the "Луч 1" text, so a new type gets a
            // text even when nothing is added here.
            switch (dtype) {
                case 9: return "Тревога-СРАБОТКА(Луч чужой)";
                case 91: return "Тревога-СРАБОТКА(Зона 1)";
                case 21: return "Тревога-НЕИСПРАВНОСТЬ";
                case 10: return "Тревога - Сработка от ЧЭ" + std::to_string(dnum2);
                case 28: return "Тревога - СРАБОТКА по ЧЭ2";
                default: return "Тревога - СРАБОТКА(Луч 1)";
            }
        case 24:
            if (dtype == 9) return "Тревога - СРАБОТКА(Луч свой)";
            if (dtype == 91) return "Тревога - СРАБОТКА(Зона 2)";
            return "Тревога-СРАБОТКА(Луч 2)";
        case 25: return dtype == 111 ? "Тревога - СИНХР.ИЗМ." : x.t(9);
        case 26: return "Тревога-Отсутствие часового";
        case 27: return "Тревога-СРАБОТКА(Зона 3)";
        case 30: return "Раб. с пультом";
        case 31: return "Раб. с пультом заверш.";
        case 100: return x.t(11);
        case 101: return x.t(12);
        case 110: return x.t(13);
        case 111: return x.t(14);
        case 112: return x.t(28);
        case 113: return x.t(29);
        case 130: return x.t(15);
        case 131: return x.t(16);
        case 132: return "Послана ком. Раб. с пультом";
        case 133: return x.t(17);
        case 134: return "Запись настройки";
        case 135: return x.t(18);
        case 136: return x.t(19);
        case 137: return x.t(20);
        case 138: return "Послана ком. Завершение раб. с пультом";
        case 140: return x.t(21);
        case 141: return x.t(22);
        case 142: return "Синхронизация восстановлена";
        case 143: return x.t(30);
        case 144: return "Вызов завершен по кан. связи";
        case 145: return x.t(32);
        case 146: return "Вызов завершен оператором";
        case 150: return x.t(23);
        case 151: return x.t(24);
        case 160: return "ДК не выполнена (все зоны отключены)";
        case 170: return "Зона1 отключена";
        case 171: return "Зона1 включена";
        case 172: return "Зона2 отключена";
        case 173: return "Зона2 включена";
        case 174: return "Зона3 отключена";
        case 175: return "Зона3 включена";
        case 200: return x.t(5);
        case 201: return "КЗ шлейфа фланга";
        case 202: return "КЗ питания фланга";
        case 203: return "Снижение питания БОС";
        case 204: return "Подключен Dorvin";
        case 900: return x.t(25);
        case 901: return x.t(26);
        case 902: return x.t(27);
        case 903: return x.setSobStr06;
        case 904: return x.t(33);
        case 905: return "Включен режим Тревога";
        case 906: return "Сброс табло";
        case 1000: return "Удал.ком. Выкл";
        case 1001: return "Удал.ком. Вкл";
        case 1002: return "Удал.ком. ДК";
        case 1003: return "Удал.ком. Закрыть";
        case 1004: return "Удал.ком. Открыть";
        case 1005: return "Удал.ком. Посл.исх.выз";
        case 1006: return "Удал.ком. Заверш.исх.выз";
        case 1007: return "Удал.ком. Вкл.реж.Тревога";
        // From here on the code is a local code plus 1000: 1133 answers to 133, 1136 to 136, 1902
        // to 902. The codes 1000 to 1007 above do not follow that sum; 1000 is the remote "Выкл",
        // whose local counterpart is 100.
        case 1133: return "Удал.ком. Послана ком. ДК";
        case 1136: return "Удал.ком. Контроль выкл.";
        case 1137: return "Удал.ком. Контроль вкл.";
        case 1143: return "Удал.ком. Исходящий вызов";
        case 1146: return "Удал.ком. Вызов завершен";
        case 1902: return "Удал.ком. Начата новая смена";
        case 1903: return "Удал.ком. Сброс тревог";
        default: return "";
    }
}

// The cut is applied after the language file's text has been chosen, so a long translation is
// shortened too. Code 138, for example, is stored as "Послана ком. Завершение раб. с", exactly 30
// characters.
std::string type2Str(int code, int dtype, int dnum2, const JournalTexts& texts) {
    return cutChars(journalText(code, dtype, dnum2, texts), kType2StrChars);
}

// Works in three steps: codes with a text of their own here, then codes that must be empty, then
// journalText for the rest. Codes 5 and 6 ignore the object type, so type 28 does not get its ЧЭ
// texts here.
std::string queueStateText(int code, int devType, int num2, bool tordalFlag, const JournalTexts& x) {
    switch (code) {
        // The barrier texts for 2 and 17 match those that Recorder::deviceBlock sets when it
        // rewrites 0 to 2 and 10 to 17 for such an element; keep the two places in step.
        case 2: return devType == 11 && tordalFlag ? x.t(1) : "Конф. изм. (пульт)";
        case 5: return "Отметка пройдена";
        case 6: return "Определение направления включено";
        case 7: return "Определение направления выключено";
        case 15: return "Перевод в режим \"Раб. с пультом\"";
        case 17: return devType == 11 && tordalFlag ? x.t(5) : "Неисправность линии";
        case 23:
            if (devType == 10) return "Тревога - Сработка от ЧЭ" + std::to_string(num2);
            // Leaves the switch, not the function: types other than 10 get their text for 23 from
            // journalText.
            break;
        case 25: return x.t(9);
        case 26: return "Тревога - Отсутствие часового";
        case 27: return "Тревога - СРАБОТКА(Зона 3)";
        case 132: return "Послана ком. \"Раб. с пультом\"";
        case 138: return "Послана ком. \"Завершение раб. с пультом\"";
        case 146: return "";
        default: break;
    }
    // Has to stand before the journalText call, which does have texts for these codes. The limit
    // at 900 also blanks the remote commands from 1000 up; 200 lies outside the range and keeps
    // its text.
    if ((code >= 201 && code <= 204) || code >= 900) return "";
    return journalText(code, devType, num2, x);
}

// Only the literal "(null)" suppresses a part and its blank. An empty n1 still adds its blank, so
// a surname followed by two empty parts ends in two blanks, and a "(null)" surname with a first
// name starts with one.
std::string fullName(std::string_view fn, std::string_view n1, std::string_view n2) {
    constexpr std::string_view kNull = "(null)";
    std::string s = fn == kNull ? std::string() : std::string(fn);
    if (n1 != kNull) {
        s += ' ';
        s += n1;
    }
    if (n2 != kNull) {
        s += ' ';
        s += n2;
    }
    // Cut once after joining, so the blanks count towards the 50 characters and a long surname can
    // push out the other parts.
    return cutChars(s, kFioChars);
}

namespace {
// The single source for isCommentBound and commentBoundSqlList: a code added here takes effect in
// both. The order has no effect on the result, but the array must not become empty, since IN () is
// not valid SQL.
constexpr int kCommentBound[] = {2,   6,   7,   10,  11,  12,  13,  15,  16,  17,  18,  20,  21,  22,  23,  24,
                                 25,  26,  27,  30,  31,  112, 113, 130, 131, 132, 134, 135, 136, 137, 138, 141,
                                 142, 150, 151, 160, 170, 171, 172, 173, 174, 175, 200, 201, 202, 203, 204, 901,
                                 906, 1000, 1001, 1002, 1003, 1004, 1005, 1006};
}  // namespace

bool isCommentBound(int code) {
    for (int c : kCommentBound)
        if (c == code) return true;
    return false;
}

// The text is built on the first call and kept for the life of the program, so the returned
// reference stays valid and later calls cost nothing.
const std::string& commentBoundSqlList() {
    static const std::string list = [] {
        std::string s;
        for (int c : kCommentBound) {
            // The comma goes before each number except the first, so the list has none at either
            // end.
            if (!s.empty()) s += ',';
            s += std::to_string(c);
        }
        return s;
    }();
    return list;
}

}  // namespace kavox::journal
