// What a kavox.ini that is read anyway says about its own damage. The readers never refuse a file
// that is a configuration at all; this check tells the person in front of the program, once, what
// the reading would otherwise pass over in silence:
//  - [TREE] Count names objects whose Obj_%d section is missing or holds no key (a file cut short
//    by an interrupted copy or a full disk): they would appear nameless, with no address;
//  - objects whose address lies outside the device tables (a Kavo address above 101, a block
//    above 128 ...): they keep their tree node but are never polled;
//  - text that is not Windows-1251: the bytes are valid UTF-8 holding letters beyond ASCII (a file
//    saved by an editor in UTF-8 without a byte-order mark), so every Russian name reads garbled.
// wardcore says it at start, wardsetup when it opens a file; the texts are shared.
#pragma once

#include "common/inifile.h"

#include <string>
#include <string_view>

namespace kavox::ini {

struct ConfigurationFindings {
    int objectCount = 0;     // objects [TREE] Count names (as the readers follow it)
    int missingObjects = 0;  // of them, with a missing or empty section
    int firstMissing = 0;    // n of the first such Obj_n; 0 when none
    int outsideTables = 0;   // objects whose address lies outside the device tables
    int firstOutside = 0;    // n of the first such Obj_n; 0 when none
    bool utf8Text = false;   // the text is UTF-8, not Windows-1251

    bool any() const { return missingObjects > 0 || outsideTables > 0 || utf8Text; }
};

// The check of a parsed file (ini) and the bytes it was parsed from.
ConfigurationFindings CheckConfiguration(const IniFile& ini, std::string_view bytes);

// True when bytes are valid UTF-8 and hold at least one character beyond ASCII. Windows-1251 text
// with Russian letters is practically never valid UTF-8, so such bytes were written in UTF-8.
bool IsUtf8TextBeyondAscii(std::string_view bytes);

// Whether an object of type (Num1..Num3, UdpUse as in its section) names a place in the device
// tables when its type has one; ulmenVersion is [ULMEN] Version (2 has six outputs per block).
// Types without a table entry (groups, cameras, boards ...) always fit.
bool ObjectFitsTables(int type, int num1, int num2, int num3, bool udpUse, int ulmenVersion);

// The findings in Russian, one paragraph each, for the file named fileName; empty when none.
std::string ConfigurationFindingsText(const ConfigurationFindings& f, const std::string& fileName);

// What to do about them, as the server and the configurator say it.
inline constexpr const char* kRestoreAdviceServer =
    "Восстановите файл из резервной копии или сохраните конфигурацию заново программой настройки "
    "(wardsetup).";
inline constexpr const char* kRestoreAdviceSetup =
    "Восстановите файл из резервной копии или проверьте объекты и сохраните конфигурацию заново.";

}  // namespace kavox::ini
