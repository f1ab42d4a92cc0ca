/*
 * Checks the operator table: clearing it, sorting it and comparing passwords. The tests fill
 * entries directly and set Count themselves, because Sort and PasswordMatches work on the range
 * that Count gives. Sort both orders and compacts the table, so an index used before it may name
 * another operator afterwards.
 */
#include "common/operators/operatorlist.h"

#include <gtest/gtest.h>

using kavox::operators::TSysOperatorList;

namespace {

// Writes one entry in the order surname, first name, patronymic, password. Count is left alone, so
// the caller must set it past the highest index used.
void put(TSysOperatorList& list, int i, const char* fn, const char* n1, const char* n2, const char* pw) {
    list.Operators[i] = {fn, n1, n2, pw};
}

}  // namespace

TEST(OperatorList, ClearEmptiesEveryEntryAndTheFlag) {
    TSysOperatorList list;
    put(list, 999, "Петров", "Иван", "", "x");
    list.Enabled = true;
    list.Count = 1000;
    list.Clear();
    EXPECT_FALSE(list.Enabled);
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Operators[999].FN.empty());
    EXPECT_TRUE(list.Operators[999].PW.empty());
}

TEST(OperatorList, SortOrdersRecordsCaseInsensitivelyAndDropsEntriesWithoutSurname) {
    TSysOperatorList list;
    put(list, 0, "петров", "Иван", "Ильич", "p1");
    put(list, 1, "", "Без", "Фамилии", "p2");
    put(list, 2, "Алексеев", "Пётр", "", "p3");
    put(list, 3, "Петров", "Антон", "", "p4");
    // A blank inside a field stays inside that field (sorted as records, not as joined text).
    put(list, 7, "Ван Дейк", "Ян", "", "p 5");
    // Covers indexes 0 to 7 with gaps: 1 and 4 to 6 have no surname, so 8 entries shrink to 4.
    list.Count = 8;
    list.Sort();
    ASSERT_EQ(list.Count, 4);
    EXPECT_EQ(list.Operators[0].FN, "Алексеев");
    EXPECT_EQ(list.Operators[1].FN, "Ван Дейк");
    EXPECT_EQ(list.Operators[1].N1, "Ян");
    EXPECT_EQ(list.Operators[1].PW, "p 5");
    // The two surnames are equal when case is ignored, so the first name decides: Антон comes
    // before Иван.
    EXPECT_EQ(list.Operators[2].N1, "Антон");
    EXPECT_EQ(list.Operators[3].FN, "петров");
    EXPECT_EQ(list.Operators[3].N2, "Ильич");
    EXPECT_EQ(list.Operators[0].N2, "(null)");  // an empty patronymic is stored as the placeholder
    EXPECT_EQ(list.Operators[1].PW, "p 5");
    // Slots behind the new Count are emptied, so no old copies of moved records remain there.
    EXPECT_TRUE(list.Operators[4].FN.empty());
    EXPECT_TRUE(list.Operators[7].FN.empty());
}

TEST(OperatorList, EmptyStoredPasswordNeverMatches) {
    TSysOperatorList list;
    put(list, 0, "Иванов", "", "", "");
    put(list, 1, "Сидоров", "", "", "abc");
    list.Count = 2;
    list.Sort();
    EXPECT_EQ(list.Operators[0].PW, "");  // stays empty, never the placeholder
    EXPECT_FALSE(list.PasswordMatches(0, ""));
    EXPECT_TRUE(list.PasswordMatches(1, "abc"));
    EXPECT_FALSE(list.PasswordMatches(1, "ABC"));
    EXPECT_FALSE(list.PasswordMatches(2, "abc"));   // beyond Count
    EXPECT_FALSE(list.PasswordMatches(-1, "abc"));
}
