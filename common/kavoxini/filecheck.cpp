/*
 * Compares a parsed configuration with its own object count and with the device tables, and turns
 * what does not match into Russian text. CheckConfiguration walks Obj_1 up to the clamped [TREE]
 * Count, puts the numbers of each section it finds through ObjectFitsTables and tests the raw
 * bytes for UTF-8. It repairs and rejects nothing: the result is one findings record, which
 * ConfigurationFindingsText renders afterwards. No state is kept between calls.
 */
#include "common/kavoxini/filecheck.h"

#include "common/kavoxini/deviceaddress.h"
#include "common/kavoxini/kavoxini.h"
#include "common/objecttypes.h"

#include <algorithm>
#include <climits>

namespace kavox::ini {
namespace {

// The number is clamped rather than cast, so a parsed 5000000000 becomes INT_MAX and stays outside
// the tables instead of wrapping to a value that might fit. An absent key and unparsable text both
// give def.
int integerOr(const IniFile::SectionKeys& sec, const char* key, int def) {
    long long v = 0;
    const std::string* raw = sec.findRaw(key);
    return raw && IniFile::parseInteger(*raw, v) ? static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)) : def;
}

// Types whose UDP form the loader knows; others over UDP are not placed by address at all.
bool hasUdpForm(int type) {
    switch (type) {
        case ObjectType::BrisaTavel: case ObjectType::PemoInput: case ObjectType::PemoOutput:
        case ObjectType::BodBrisa: case ObjectType::BodOmbra: case ObjectType::SectionBrisa:
        case ObjectType::SectionOmbra: case ObjectType::UnitBrisa: case ObjectType::UnitOmbra:
            return true;
        default:
            return false;
    }
}

// Types the loader places into the line tables, serial or (where the type has one) UDP.
bool isLineType(int type) {
    switch (type) {
        case ObjectType::KavoMirta: case ObjectType::KavoMirtaC: case ObjectType::ConcentratorInput:
        case ObjectType::HodanUnit: case ObjectType::Fjorn: case ObjectType::Gulen: case ObjectType::Pelta:
            return true;
        default:
            return hasUdpForm(type);
    }
}

}  // namespace

bool ObjectFitsTables(int type, int num1, int num2, int num3, bool udpUse, int ulmenVersion) {
    using tables::Locate;
    if (isLineType(type)) {
        // A line type with no UDP form passes here, since there is no table place to compare it
        // with. The others are looked up by type, Num1 and Num2; Num3 plays no part over UDP.
        if (udpUse) return !hasUdpForm(type) || static_cast<bool>(tables::LocateUdpObject(type, num1, num2));
        const tables::TableEntry at = Locate(type, num1, num2, num3);
        // A Brisa/Tavel unit has four sections, whatever the element count of other devices.
        if (type == ObjectType::BrisaTavel) return at && at.index < tables::kBlockSections;
        return static_cast<bool>(at);
    }
    switch (type) {
        case ObjectType::BlockInput:
            // Version 2 has its own table types, so the lookup swaps the type while the object's
            // section keeps the plain one. Any other version number uses the type as configured.
            return static_cast<bool>(Locate(ulmenVersion == 2 ? ObjectType::BlockInput2 : type, num1, num2, num3));
        case ObjectType::BlockOutput:
            return static_cast<bool>(Locate(ulmenVersion == 2 ? ObjectType::BlockOutput2 : type, num1, num2, num3));
        case ObjectType::UlmenCamera:
        case ObjectType::LomarCamera:
        case ObjectType::AdamRelay:
            return static_cast<bool>(Locate(type, num1, num2, num3));
        default:
            return true;
    }
}

// The first ill-formed sequence ends the scan with false. Plain ASCII passes the whole scan and
// still gives false, because beyond is set only by a complete multi-byte character.
bool IsUtf8TextBeyondAscii(std::string_view bytes) {
    bool beyond = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        unsigned min;
        unsigned cp;
        // The lead byte gives the length and the top bits of the code point. For D0 9F, more is 1
        // and cp starts at 0x10; the loop below makes it 0x10 << 6 | 0x1F = 0x41F, the letter П.
        // C0 and C1 could only begin overlong forms, so they are refused with the stray
        // continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) more = 1, min = 0x80, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, min = 0x800, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, min = 0x10000, cp = c & 0x07;
        else return false;
        // i + more is the index of the character's last byte, so reaching size() means the text
        // ends too early.
        if (i + static_cast<std::size_t>(more) >= bytes.size()) return false;  // cut inside a character
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The lead byte alone does not exclude these: E0 80 80 decodes to 0, below its minimum
        // 0x800, and F4 90 80 80 to 0x110000. Surrogates are not valid in UTF-8 either.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        beyond = true;
        i += static_cast<std::size_t>(more) + 1;
    }
    return beyond;
}

ConfigurationFindings CheckConfiguration(const IniFile& ini, std::string_view bytes) {
    ConfigurationFindings f;
    const KeyReader r(ini, Reader::Core);
    f.objectCount = std::clamp(r.integer("TREE", "Count"), 0, kMaxObjects);
    const int ulmenVersion = r.integer("ULMEN", "Version");
    for (int n = 1; n <= f.objectCount; ++n) {
        const IniFile::SectionKeys sec = ini.sectionKeys(ObjectSection(n));
        // A missing section is counted once and skipped; without the continue its absent numbers
        // would be tested as zeros.
        if (sec.empty()) {
            // The post-increment compares the old count, so only the first hit records its n.
            if (f.missingObjects++ == 0) f.firstMissing = n;
            continue;
        }
        if (!ObjectFitsTables(integerOr(sec, "Type", 0), integerOr(sec, "Num1", 0), integerOr(sec, "Num2", 0),
                              integerOr(sec, "Num3", 0), integerOr(sec, "UdpUse", 0) != 0, ulmenVersion)) {
            if (f.outsideTables++ == 0) f.firstOutside = n;
        }
    }
    f.utf8Text = IsUtf8TextBeyondAscii(bytes);
    return f;
}

std::string ConfigurationFindingsText(const ConfigurationFindings& f, const std::string& fileName) {
    if (!f.any()) return {};
    std::string out = "Файл конфигурации " + fileName + " повреждён.";
    if (f.missingObjects > 0)
        out += "\n\nВ разделе [TREE] указано объектов: " + std::to_string(f.objectCount) +
               ", из них без своего раздела или с пустым разделом: " + std::to_string(f.missingObjects) +
               " (первый — [" + ObjectSection(f.firstMissing) + "]). Они показаны без имени и адреса и не опрашиваются.";
    if (f.outsideTables > 0)
        out += "\n\nОбъектов с адресом вне таблиц устройств (например, адрес Kavo больше 101): " +
               std::to_string(f.outsideTables) + " (первый — [" + ObjectSection(f.firstOutside) +
               "]). Они есть в дереве, но не опрашиваются.";
    if (f.utf8Text)
        out += "\n\nТекст файла записан не в кодировке Windows-1251 (похоже, в UTF-8), поэтому русские названия "
               "читаются искажёнными.";
    return out;
}

}  // namespace kavox::ini
