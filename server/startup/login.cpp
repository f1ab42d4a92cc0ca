/*
 * Turns the operator list into dialog items and checks the password typed for the chosen one.
 * LoginItems sorts the list in place and the selected index refers to that order, so the list must
 * not be reordered before CheckLogin.
 */
#include "server/startup/login.h"

#include "common/cp1251.h"
#include "common/myapi.h"

namespace kavox::startup {
namespace {

class NoLogin : public OperatorLogin {
public:
    // The default choice has selected -1, which CheckLogin rejects.
    LoginChoice ask(const std::vector<std::string>&, const LoginTexts&) override { return {}; }
};

NoLogin gNoLogin;
OperatorLogin* gLogin = nullptr;

}  // namespace

OperatorLogin& GetOperatorLogin() {
    return gLogin ? *gLogin : gNoLogin;
}
void SetOperatorLogin(OperatorLogin* login) {
    gLogin = login;
}

std::vector<std::string> LoginItems(kavox::operators::TSysOperatorList& list) {
    using kavox::operators::kNullText;
    list.Sort();
    std::vector<std::string> items;
    for (int i = 0; i < list.Count; ++i) {
        const auto& op = list.Operators[i];
        std::string item = op.FN;
        if (op.N1 != kNullText) item += " " + op.N1;
        if (op.N2 != kNullText) item += " " + op.N2;
        items.push_back(std::move(item));
    }
    return items;
}

void CheckLogin(const kavox::operators::TSysOperatorList& list, const LoginChoice& choice, const std::string& key,
                LoggedOperator& op) {
    if (!key.empty() && choice.selected >= 0) {
        // The comparison is between scrambled forms, so the typed text needs the same encoding and
        // key as the stored password.
        const std::string scrambled = kavox::ScramblePassword(kavox::text::toCp1251(choice.password), key);
        if (list.PasswordMatches(choice.selected, scrambled)) {
            const auto& entry = list.Operators[choice.selected];
            op = {entry.FN, entry.N1, entry.N2};
            return;
        }
    }
    // An empty fn is the only sign of failure the caller gets.
    op.fn.clear();
}

}  // namespace kavox::startup
