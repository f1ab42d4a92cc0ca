/*
 * Builds status bar texts and decides which menu items to hide, purely from the arguments.
 */
#include "server/lifefiles/statustexts.h"

namespace kavox::lifefiles {

std::string MySqlStatusText(int mySqlUse, std::string_view host, int port) {
    if (mySqlUse != 1 && mySqlUse != -1) return "MySQL: -";
    std::string text = "MySQL:" + std::string(host) + ":" + std::to_string(port);
    if (mySqlUse == -1) text += " - Ошибка подключения!";
    return text;
}

std::string ServerStatusText(std::string_view prefix, bool used, bool listening, std::string_view address, int port,
                             int clients) {
    std::string text(prefix);
    // Tested before listening, so a server that is switched off shows a dash and not an error.
    if (!used) return text + "-";
    if (!listening) return text + "Ошибка!";
    return text + std::string(address) + ":" + std::to_string(port) + " Клиентов: " + std::to_string(clients);
}

HiddenMenuItems MenuItemsToHide(int edition, int ulmenVersion) {
    HiddenMenuItems h;
    if (edition == 1) {
        // Version 1 hides both groups, version 2 only the Kavo items; other editions ignore the
        // version.
        h.kavoItems = true;
        h.diagItem = ulmenVersion < 2;
    }
    return h;
}

}  // namespace kavox::lifefiles
