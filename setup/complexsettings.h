// The settings of the whole complex in the configurator's right-hand area, without widgets: the
// COM port lists with their owners, the Kavo line speeds and intervals, the Ulmen version, the
// Lomar-M-TV device file, the bridge search and the local host name. Every change goes into the
// document, so File Save writes it.
#pragma once

#include "setup/setupfile.h"
#include "setup/typecatalog.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavox::setup {

// A message box to show (error icon); empty text: none.
struct SettingsMessage {
    std::string text, caption;
    bool shown() const { return !text.empty(); }
};

struct SettingsTexts {
    std::string ErrorMsg = "Ошибка";
    std::string InfoStr93 = "Этот порт уже используется!";  // WARDSETUPInfoStr93
    std::string InfoStr96 = "Ошибка определения сетевых параметров. Запуск сервера невозможен!";
    std::string InfoStr97 = "Файл lomarmtv_cfg.ini не найден!";  // WARDSETUPInfoStr97
    std::string InfoStr99 = "Каталог не найден";                 // WARDSETUPInfoStr99
    std::string MsgStr7 = "В файле конфигурации отсутствует информация об операторах комплекса!";
    std::string MsgStr27 = "Канал";
};

// Entries of every port list: entry 0 for no port, then COM1 .. COM99.
inline constexpr int kPortListEntries = 100;

// The port lists of the subsystems (each list: entry 0 for no port, entry n for COM n).
enum class PortList { Ulmen1, Ulmen2, Ulmen3, Ulmen4, Lomar, Voskel, Adam, Tablo };

// The port a list holds in the document.
int HeldPort(const SetupDocument& doc, PortList list);
// The highest COM port a list offers: the highest its key takes (the Lomar matrix COM4).
int LastPortOfList(PortList list);

// Entry n chosen in a subsystem list. A port held by any list (also by this one) is refused with
// InfoStr93 (the Voskel and relay lists use the built-in texts) and the list goes back to the
// port it holds; otherwise the old port is freed, the new one taken and the pictures of the
// list's objects follow. Returns the entry the list shows afterwards.
int ChooseSubsystemPort(SetupDocument& doc, PortList list, int n, const SettingsTexts& t, SettingsMessage* msg);

// The Kavo line speeds offered, in list order.
inline constexpr std::array<int, 7> kKavoSpeeds{4800, 9600, 19200, 38400, 57600, 115200, 250000};
int KavoSpeedEntry(int baud);  // the entry of a stored speed; 0 ("4800") for any other

// The Kavo line port list works as a selector of the port whose speed and interval are edited.
struct KavoPortView {
    int entry = 0;  // the list's entry afterwards (0 "ВЫКЛ")
    int speedEntry = 0;
    int interval = 50;
};
KavoPortView ChooseKavoPort(SetupDocument& doc, int n, const SettingsTexts& t, SettingsMessage* msg);
// Speed entry of the port the list shows (0: none chosen, refused with "Не выбран COM-порт!").
bool SetKavoSpeed(SetupDocument& doc, int port, int speedEntry, SettingsMessage* msg);
// Interval text of that port: 1..4999 stored; other numbers and non-numbers ignored silently.
bool SetKavoInterval(SetupDocument& doc, int port, const std::string& text, SettingsMessage* msg);

// What the Ulmen channel groups show after the version list changed.
struct UlmenView {
    int version = 2;
    std::string channel1Caption;  // empty for Ulmen
    bool channelsShown = true;    // channels 2..4, and channel 1's interval and request count
    std::array<int, 4> ports{}, intervals{}, requestCounts{};
};
// The channel values as New or Open loaded them.
struct UlmenLoaded {
    std::array<int, 4> intervals{}, requestCounts{};
};
UlmenLoaded LoadedUlmen(const SetupDocument& doc);
// entry 0 "Ulmen-М", 1 "Ulmen". The interval and request-count fields return to the loaded
// values, and the document takes them.
UlmenView ChangeUlmenVersion(SetupDocument& doc, int entry, const UlmenLoaded& loaded, const SettingsTexts& t);

// Reads lomarmtv_cfg.ini: sections DEVICE_0..DEVICE_3, each device with a serial number in the
// next free entry. Nullopt when the file cannot be read.
std::optional<std::vector<LomarMtvDevice>> ReadLomarMtvDevices(const std::string& path);

// The Lomar-M-TV mode list changed to entry. Reads the device file from folder (with '/') when
// the mode needs it; a missing file gives InfoStr97 and the list back on entry 0 (the devices
// kept). Pictures of types 51 and 52 follow the mode. Returns the entry the list shows.
int ChangeVideoMode(SetupDocument& doc, int entry, int edition, const std::string& folder,
                    std::vector<LomarMtvDevice>& devices, const SettingsTexts& t, SettingsMessage* msg);

// The bridge search: identity bytes 3..7 of every bridge device 0..3 that answers 0, as
// "%02X %02X %02X %02X %02X".
using DeviceIdReader = std::function<int(int index, unsigned char* buffer128)>;
std::vector<std::string> SearchBridges(const DeviceIdReader& getDeviceId);

// The official name of the local host; nullopt when the resolver cannot be used. A host name that
// does not resolve is returned as it is.
std::optional<std::string> LocalHostName();

// The operator grid shows "(null)" as one blank.
std::string OperatorCellText(const std::string& text);

}  // namespace kavox::setup
