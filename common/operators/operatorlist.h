// The operators of the complex: at most 1000 entries of four texts each.
//
// The server keeps the password as stored in kavox.ini, scrambled (raw scrambled Windows-1251
// bytes, the hex: form already undone); the configurator keeps it as typed. Names are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavox::operators {

inline constexpr int kMaxOperators = 1000;
// Placeholder the configurator stores for an empty first name or patronymic.
inline constexpr std::string_view kNullText = "(null)";

struct TSysOperator {
    std::string FN;  // surname
    std::string N1;  // first name
    std::string N2;  // patronymic
    std::string PW;  // password: scrambled bytes (server) or clear text (configurator)
    // Configurator only: the password as stored in kavox.ini when this installation's key cannot
    // read it (PW then empty); written back unchanged until a new password is typed.
    std::string PWKept;
    std::string PWKeptCheck;  // the key check stored with PWKept (may be empty)

    void clear() {
        FN.clear();
        N1.clear();
        N2.clear();
        PW.clear();
        PWKept.clear();
        PWKeptCheck.clear();
    }
};

class TSysOperatorList {
public:
    TSysOperatorList() { Clear(); }

    // Every entry empty, log-in flag off, count 0.
    void Clear();

    // Orders the entries that have a surname by surname, first name, patronymic and password
    // (letter case ignored, Latin and Cyrillic), compacts them to the front, sets Count to their
    // number and empties the entries behind them. Sorted as records, so a blank inside a field
    // never shifts the fields. An empty first name or patronymic becomes "(null)", as the names
    // are shown and stored; an empty password stays empty (it never matches).
    void Sort();

    // True when the scrambled form of a typed password matches entry index. An entry whose stored
    // password is empty never matches, so such an operator can never log in.
    bool PasswordMatches(int index, std::string_view scrambled) const;

    bool Enabled = false;                                 // operators log in ([OPERATORS] Use = 1)
    std::array<TSysOperator, kMaxOperators> Operators;    // entries 0 .. Count - 1 are used
    int Count = 0;                                        // number of valid entries, 0..1000
};

}  // namespace kavox::operators
