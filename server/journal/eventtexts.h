// The event code space of the journal and the text of each code.
//
// One integer code names both the states of device elements and the journal events of the
// server; the same code is the local row's `Type`, the `event_code` column, the `id` of a
// packet's state element and a field of the video-link and alarm-transfer lines. The journal
// text of a code is fixed, or read once at start from lang1.ini ([TABLE1STRINGS] Table1Str1..33
// without 31, [SETSOBSTRINGS] SetSobStr06), with a built-in default for a missing key. A few codes
// have a text by object type.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kavox::journal {

inline constexpr std::size_t kType2StrChars = 30;  // width of Type2Str and event_name
inline constexpr std::size_t kFioChars = 50;       // width of OpFio and ClFio

// The keyed journal texts, UTF-8. Filled with the built-in defaults; start-up overwrites the keys
// that its language file holds.
struct JournalTexts {
    JournalTexts();
    // Table1Str<n>, n = 1..33 (31 is not a key and stays empty).
    std::array<std::string, 34> table1Str;
    std::string setSobStr06;  // [SETSOBSTRINGS] SetSobStr06, text of 903

    const std::string& t(int n) const { return table1Str[static_cast<std::size_t>(n)]; }
};

// The journal text of a code (not cut); "" for a code the space does not list. dnum2 is used by
// code 23 of type 10 ("Тревога - Сработка от ЧЭ%d").
std::string journalText(int code, int dtype, int dnum2, const JournalTexts& texts);

// Type2Str: the journal text cut to 30 characters.
std::string type2Str(int code, int dtype, int dnum2, const JournalTexts& texts);

// The state text the device-block queue writes for a code (its own table: longer forms, quotation
// marks, empty for 146, 201..204 and 900 upward; never cut). tordalFlag: the Pemo-IP element of a
// type-11 object drives a barrier.
std::string queueStateText(int code, int devType, int num2, bool tordalFlag, const JournalTexts& texts);

// OpFio / ClFio: surname, then " " + first name unless it is "(null)", then " " + patronymic
// unless it is "(null)"; a surname "(null)" starts empty. Empty parts are not skipped. Cut to 50
// characters.
std::string fullName(std::string_view fn, std::string_view n1, std::string_view n2);

// First n characters (code points) of a UTF-8 text.
std::string cutChars(std::string_view utf8, std::size_t n);

// Codes whose rows need a reason and a measure where the settings ask for them: a row of these
// codes stays unacknowledged by the alarm reset while a required comment is missing, and the
// unprocessed counters count exactly these rows. One set for both (the alarm reset's extra codes
// 906, 1005 and 1006 are counted too, so the counters never hide a blocker of close or new shift).
bool isCommentBound(int code);
// The same set as SQL list text "2,6,7,..." for a query's IN (...).
const std::string& commentBoundSqlList();

}  // namespace kavox::journal
