// The configurator's object types: the type list of the parameter panel and what each position
// stores, which types may stand under which, the plan picture of a type read from a file, and the
// description of the panel (captions, list items, fields shown) for a position.
#pragma once

#include "common/edition.h"

#include <optional>
#include <string>
#include <vector>

namespace kavox::setup {


// One position of the base edition's object type list.
struct CatalogEntry {
    const char* text;  // list text
    int type;          // type code stored
    int planPicture;   // ImageIndex of a new object
    bool iconShown;    // IconVisible of a new object
    bool builtName;    // the name is built by Add, the name field may stay empty
};

inline constexpr int kCatalogSize = 30;
// Position pos (0..29) of the base edition's list; nullopt outside.
std::optional<CatalogEntry> CatalogAt(int pos);
// The list texts of an edition: the base list (30), the Ulmen list (7, built from texts), the
// Lomar-M-Ulmen list (4) or the Lomar-M-TV list (1).
struct PanelTexts;
std::vector<std::string> TypeListTexts(int edition, const PanelTexts& t);

// Types whose Num3 is the COM port of their line.
bool IsLineDevice(int type);
// Line devices and the processing units, their sections and DDs (Num3 is a COM port).
bool HasLinePort(int type);

// Whether a node of parentType may hold an object of childType (a group holds every type).
bool MayHold(int parentType, int childType);

// The plan picture a file's object gets when it is opened (by type).
int PlanPictureOfType(int type);

// Interface texts the panel, the object descriptions and Add use (defaults as built in).
struct PanelTexts {
    std::string MsgStr26 = "Группа", MsgStr27 = "Канал", MsgStr28 = "БЛ", MsgStr29 = "СД", MsgStr30 = "ИУ",
                MsgStr31 = "ВК", MsgStr33 = "ТВ-камера", MsgStr34 = "Монитор", MsgStr35 = "Lomar",
                MsgStr36 = "Lomar-М-ТВ", MsgStr37 = "Lomar (аналог.)", MsgStr38 = "Инф. табло";
    std::string InfoStr27 = "Вскрытие";  // WARDSETUPInfoStr27
    std::string InfoStr98 = "ТВ";        // WARDSETUPInfoStr98
    std::string InfoStr100 = "Устройство";
    std::string InfoStr101 = "Не определено";
};

// A Lomar-M-TV device of lomarmtv_cfg.ini (packed: an empty SerNum ends the list).
struct LomarMtvDevice {
    std::string Name;
    std::string SerNum;
};

// The camera device list of the parameter panel: "%d-%s(%s)" per device up to the first without
// a serial number (four at most); noneText alone when there is none.
std::vector<std::string> LomarMtvDeviceItems(const std::vector<LomarMtvDevice>& devices,
                                             const std::string& noneText = "Не определено");

// One of the three address lists of the panel.
struct PanelList {
    bool shown = false;
    std::string caption;
    std::vector<std::string> items;
    bool wide = false;  // twice the normal width
};

// What ShowTypeParams shows for a position of the type list.
struct PanelSpec {
    bool nameShown = true;
    bool nameEnabled = true;
    PanelList first, second, third;
    bool connectedObject = false;  // "Тип бъекта, подключаемого к СД"
    bool pindarFields = false;     // code and complex-number fields
    bool transport = false;        // RS485 / UDP list
    bool portField = false;        // complex-number field captioned "Порт" (UDP port)
    bool extraInfo = false;        // description, latitude, longitude
    std::string addressCaption;    // address field (empty: hidden)
    bool loginPassword = false;
    std::string secondAddressCaption;  // second address field (empty: hidden)
    bool cameraNumberField = false;
    bool cameraWindow = false;
    int picture = -1;  // type picture; -1 none
};

// The panel for position pos of the type list in an edition. ulmenVersion: 2 Ulmen-M, 1 Ulmen.
PanelSpec DescribePanel(int edition, int pos, int ulmenVersion, const PanelTexts& t,
                        const std::vector<LomarMtvDevice>& devices, bool pindarOn);

}  // namespace kavox::setup
