/*
 * Translates between the operator list and the dialog's fields, and carries out the dialog's OK on
 * the list. FieldsOf turns the stored null text into empty fields, and ApplyOperatorDialog puts it
 * back for the two name parts before it compares or stores them. Refusals come before the first
 * write to the list. A finished change ends with Sort, so a row number taken earlier may no longer
 * fit.
 */
#include "setup/operatoredit.h"

#include <algorithm>

namespace kavox::setup {

OperatorFields FieldsOf(const operators::TSysOperatorList& list, int index) {
    OperatorFields f;
    if (index < 0 || index >= operators::kMaxOperators) return f;
    const auto& e = list.Operators[static_cast<std::size_t>(index)];
    auto shown = [](const std::string& v) { return v == operators::kNullText ? std::string() : v; };
    f.FN = shown(e.FN);
    f.N1 = shown(e.N1);
    f.N2 = shown(e.N2);
    f.PW = shown(e.PW);
    return f;
}

std::string WithoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string ApplyOperatorDialog(operators::TSysOperatorList& list, OperatorDlgMode mode, int current, OperatorFields f,
                                const OperatorTexts& texts) {
    if (f.N1.empty()) f.N1 = std::string(operators::kNullText);
    if (f.N2.empty()) f.N2 = std::string(operators::kNullText);
    if (f.FN.empty()) return texts.InfoStr79;
    const bool inList = current >= 0 && current < list.Count;
    // A password this installation's key could not read stays as stored while none is typed.
    std::string kept, keptCheck;
    // Only an edit or delete of an existing row can fall back on the kept password, so an addition
    // without a typed one is refused below. Once a password is typed, both kept strings stay empty
    // and an edit drops the stored ones.
    if (f.PW.empty() && inList && mode != OperatorDlgMode::Add) {
        kept = list.Operators[static_cast<std::size_t>(current)].PWKept;
        keptCheck = list.Operators[static_cast<std::size_t>(current)].PWKeptCheck;
    }
    if (f.PW.empty() && kept.empty()) return texts.InfoStr80;
    switch (mode) {
        case OperatorDlgMode::Add: {
            for (int k = 0; k < list.Count; ++k) {
                const auto& e = list.Operators[static_cast<std::size_t>(k)];
                if (e.FN == f.FN && e.N1 == f.N1 && e.N2 == f.N2) return texts.InfoStr81;
            }
            if (list.Count >= operators::kMaxOperators) return "Список операторов переполнен!";
            list.Operators[static_cast<std::size_t>(list.Count)] = {f.FN, f.N1, f.N2, f.PW, {}, {}};
            ++list.Count;
            break;
        }
        case OperatorDlgMode::Edit:
            if (!inList) return {};
            list.Operators[static_cast<std::size_t>(current)] = {f.FN, f.N1, f.N2, f.PW, kept, keptCheck};
            break;
        case OperatorDlgMode::Delete:
            if (!inList) return {};
            // Clearing leaves a gap at current, so Sort must run before the list is read by Count:
            // deleting entry 0 of 3 leaves the last one at index 2 with Count 2.
            list.Operators[static_cast<std::size_t>(current)].clear();
            --list.Count;
            break;
    }
    list.Sort();
    return {};
}

}  // namespace kavox::setup
