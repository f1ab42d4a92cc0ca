// Texts of the main window's status bar at start, and the console menu items that the Ulmen
// edition hides. Panel 0: database connection; 1: video-link server; 2: integration server;
// 3: the bridge status text of start-up.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kavox::lifefiles {

inline constexpr std::array<int, 4> kStatusPanelWidthsPx{250, 250, 250, 50};

// Panel 0. mySqlUse 1: "MySQL:<host>:<port>"; -1: the same followed by " - Ошибка подключения!";
// anything else: "MySQL: -".
std::string MySqlStatusText(int mySqlUse, std::string_view host, int port);

// One network server's panel: "<prefix><address>:<port> Клиентов: <n>" while it is used and
// listening, "<prefix>Ошибка!" when used but not listening, "<prefix>-" when not used.
std::string ServerStatusText(std::string_view prefix, bool used, bool listening, std::string_view address, int port,
                             int clients);

inline constexpr std::string_view kVideoLinkPrefix = "LOMAR-M-TV: ";  // panel 1
inline constexpr std::string_view kIntegrationPrefix = "iServer: ";   // panel 2

// Console menu items hidden and disabled at start.
struct HiddenMenuItems {
    bool kavoItems = false;  // DkKavoItem, the separators N16 and N26, SetupItem
    bool diagItem = false;   // DiagItem
};
// Edition 1 (Ulmen) hides the Kavo items, and the diagnostics item too when the block-line
// version is below 2.
HiddenMenuItems MenuItemsToHide(int edition, int ulmenVersion);

}  // namespace kavox::lifefiles
