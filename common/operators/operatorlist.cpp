/*
 * Keeps the operator table packed and ordered, and checks a scrambled password against one entry.
 * Sort moves the entries that have a surname to the front and sets Count, and PasswordMatches
 * relies on Count to reject indexes behind them. Code that fills Operators directly must therefore
 * call Sort, or set Count itself, before a password can match.
 */
#include "common/operators/operatorlist.h"

#include "common/cp1251.h"

#include <algorithm>
#include <vector>

namespace kavox::operators {
namespace {

// Case-insensitive order of two UTF-8 texts, compared on their Windows-1251 letters folded to
// upper case (Cyrillic alphabet order; Ё is placed as the code page places it).
int compareNoCase(const std::string& a, const std::string& b) {
    const std::string ca = text::toCp1251(a), cb = text::toCp1251(b);
    const std::size_t n = std::min(ca.size(), cb.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = text::cp1251Upper(static_cast<unsigned char>(ca[i]));
        const unsigned char y = text::cp1251Upper(static_cast<unsigned char>(cb[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (ca.size() == cb.size()) return 0;
    // When the shared leading letters are equal, the shorter text comes first: "Ivan" before
    // "Ivanov".
    return ca.size() < cb.size() ? -1 : 1;
}

}  // namespace

void TSysOperatorList::Clear() {
    for (auto& op : Operators) op.clear();
    Enabled = false;
    Count = 0;
}

void TSysOperatorList::Sort() {
    std::vector<TSysOperator> used;
    for (auto& op : Operators) {
        if (op.FN.empty()) continue;
        if (op.N1.empty()) op.N1 = kNullText;
        if (op.N2.empty()) op.N2 = kNullText;
        used.push_back(std::move(op));
    }
    std::stable_sort(used.begin(), used.end(), [](const TSysOperator& a, const TSysOperator& b) {
        // The first field that differs, letter case aside, decides; entries alike in all four keep
        // their previous order.
        for (auto field : {&TSysOperator::FN, &TSysOperator::N1, &TSysOperator::N2, &TSysOperator::PW}) {
            const int c = compareNoCase(a.*field, b.*field);
            if (c != 0) return c < 0;
        }
        return false;
    });
    Count = static_cast<int>(used.size());
    // The first loop left moved-from strings in Operators, so every slot is either refilled or
    // cleared here.
    for (int i = 0; i < kMaxOperators; ++i) {
        if (i < Count) Operators[i] = std::move(used[i]);
        else Operators[i].clear();
    }
}

bool TSysOperatorList::PasswordMatches(int index, std::string_view scrambled) const {
    if (index < 0 || index >= Count || index >= kMaxOperators) return false;
    const std::string& pw = Operators[index].PW;
    return !pw.empty() && pw == scrambled;
}

}  // namespace kavox::operators
