// The operator log-in at start: the dialog is reached through a seam (OperatorLogin), so tests
// answer it; the check of the typed password is plain code.
#pragma once

#include "common/operators/operatorlist.h"

#include <string>
#include <vector>

namespace kavox::startup {

// What the operator did in the log-in dialog.
struct LoginChoice {
    int selected = -1;     // item index in the list offered, -1 none
    std::string password;  // typed password, UTF-8
};

// Texts of the dialog ([OPERATORSDLG]).
struct LoginTexts {
    std::string caption;        // OperatorsDlgCaption
    std::string nameLabel;      // OperatorsDlgLabel1Caption
    std::string passwordLabel;  // OperatorsDlgLabel2Caption
};

class OperatorLogin {
public:
    virtual ~OperatorLogin() = default;
    // Shows the dialog with these items (item 0 selected) and returns what was chosen and typed
    // when it closed, by OK or by its close box.
    virtual LoginChoice ask(const std::vector<std::string>& items, const LoginTexts& texts) = 0;
};

// The log-in in use. Without one installed, every log-in is answered with nothing chosen.
// Not owned.
OperatorLogin& GetOperatorLogin();
void SetOperatorLogin(OperatorLogin* login);

// Sorts the list and returns the dialog's items: the surname, then a blank and the first name
// unless it is "(null)", then a blank and the patronymic unless it is "(null)".
std::vector<std::string> LoginItems(kavox::operators::TSysOperatorList& list);

// The logged-in operator's names; fn empty when the log-in failed.
struct LoggedOperator {
    std::string fn, n1, n2;
};

// Scrambles the typed password (Windows-1251 bytes) with the installation key and compares it
// with the stored password of the chosen (sorted) entry. A match sets all three names; otherwise
// only fn is emptied and n1, n2 keep what they held. An empty key never matches.
void CheckLogin(const kavox::operators::TSysOperatorList& list, const LoginChoice& choice, const std::string& key,
                LoggedOperator& op);

}  // namespace kavox::startup
