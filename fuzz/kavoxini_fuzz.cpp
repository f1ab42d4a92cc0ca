// The INI engine on any bytes, and on top of it the readers of kavox.ini: wardcore's loader
// (settings, operators, object tree, device tables) and the configurator's reading.
//
// The engine: what it writes reads back to the same file (a second write gives the same bytes);
// a value written through the writer reads back as written (blanks at its ends stripped, control
// bytes as blanks) and never adds or removes a section or key. The loader and the configurator
// read whatever the file holds without a fault; the loader refuses exactly the bytes that cannot
// be a configuration, and only an impossible time may stop it otherwise.
// The configurator's image of what it read reads back to the same image.
#include "server/config/loadconfig.h"
#include "common/cp1251.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/reusedtables.h"
#include "common/inifile.h"
#include "common/kavoxini/kavoxini.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kKey = "abcde1";

struct Shape {
    std::vector<std::string> sections;
    std::vector<std::vector<std::string>> keys;
};

Shape shapeOf(const kavox::IniFile& ini) {
    Shape s;
    s.sections = ini.sections();
    for (const auto& name : s.sections) s.keys.push_back(ini.keys(name));
    return s;
}

bool operator==(const Shape& a, const Shape& b) { return a.sections == b.sections && a.keys == b.keys; }

// ini: the parse of bytes (one parse serves every part of a run).
void engine(std::string_view bytes, const kavox::IniFile& ini) {
    const std::string once = ini.toBytes();
    kavox::IniFile again;
    again.parse(once);
    FUZZ_CHECK(again.toBytes() == once);

    const Shape shape = shapeOf(ini);
    FUZZ_CHECK(shapeOf(again) == shape);
    for (std::size_t i = 0; i < shape.sections.size(); ++i) {
        const std::string& sec = shape.sections[i];
        FUZZ_CHECK(ini.sectionExists(sec));
        for (const auto& key : shape.keys[i]) {
            FUZZ_CHECK(ini.valueExists(sec, key));
            FUZZ_CHECK(again.readRaw(sec, key, "") == ini.readRaw(sec, key, ""));
            (void)ini.readInteger(sec, key, 0);
            (void)ini.readFloat(sec, key, 0.0);
            FUZZ_CHECK(fuzzsupport::decodeUtf8(ini.readString(sec, key, "")));
        }
    }

    // The file's own bytes as a value of its first key of a section whose names hold no control
    // byte (the writer takes names as the program spells them, with control bytes as blanks):
    // they read back stripped, every control byte a blank, and the sections and keys stay.
    auto plain = [](const std::string& name) {
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20) return false;
        return true;
    };
    std::size_t si = 0;
    while (si < shape.sections.size() &&
           (!plain(shape.sections[si]) || shape.keys[si].empty() || !plain(shape.keys[si].front())))
        ++si;
    if (si < shape.sections.size()) {
        const std::string& sec = shape.sections[si];
        const std::string& key = shape.keys[si].front();
        std::string expect(bytes);
        for (char& c : expect)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        again.writeRaw(sec, key, bytes);
        kavox::IniFile reread;
        reread.parse(again.toBytes());
        FUZZ_CHECK(reread.readRaw(sec, key, "") == kavox::stripBlanks(expect));
        FUZZ_CHECK(shapeOf(reread) == shape);
    }
}

// One set of device tables for every run, put back after each run to the values it was
// constructed with (what a fresh start of the server has).
fuzzsupport::ReusedTables& reusedTables() {
    static fuzzsupport::ReusedTables t;
    return t;
}

// The edition changes how block lines are read; an odd-sized file is read as the edition with
// the bridge, so both kinds of reading get inputs without a byte of the file spent on it.
void loader(std::string_view bytes, const kavox::IniFile& ini, bool bridgeEdition) {
    const std::string path = fuzzsupport::writeScratch("kavox.ini", bytes);
    using namespace kavox::config;
    fuzzsupport::LoadedConfig c(reusedTables());
    LoadEnv env;
    env.Edition = bridgeEdition ? kavox::kEditionLomarMUlmen : kavox::kEditionBase;
    env.ProgramFolder = fuzzsupport::scratchFolder();
    int loaded = 0;
    try {
        loaded = c.load(path, env);
    } catch (const ConfigTimeError&) {
        return;  // start-up reports an impossible time as its failure
    }
    // Bytes that cannot be a configuration (a byte-order mark, a NUL, no section the INI reader
    // finds) are refused whole; everything else is loaded.
    auto starts = [bytes](std::string_view p) { return bytes.substr(0, p.size()) == p; };
    const bool configuration = !starts("\xEF\xBB\xBF") && !starts("\xFF\xFE") && !starts("\xFE\xFF") &&
                               bytes.find('\0') == std::string_view::npos && !ini.sections().empty();
    FUZZ_CHECK(loaded == (configuration ? 1 : 0));
    FUZZ_CHECK(kavox::ini::IsConfigurationImage(bytes) == configuration);
    if (!loaded) {
        FUZZ_CHECK(c.tree.nodes.empty() && !c.problem.empty());
        return;
    }
    FUZZ_CHECK(!c.tree.nodes.empty());
    for (std::size_t i = 1; i < c.tree.nodes.size(); ++i) FUZZ_CHECK(c.tree.nodes[i].parent < static_cast<int>(i));
}

void configurator(const kavox::IniFile& ini) {
    const kavox::ini::KavoxIni cfg = kavox::ini::ReadConfig(ini, fuzzsupport::scratchFolder(), kKey);
    const kavox::IniFile image = kavox::ini::BuildImage(cfg, kKey);
    const kavox::ini::KavoxIni reread = kavox::ini::ReadConfig(image, fuzzsupport::scratchFolder(), kKey);
    FUZZ_CHECK(kavox::ini::BuildImage(reread, kKey).toBytes() == image.toBytes());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::writeScratch("kavox.key", std::string(kKey) + "\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kavox::IniFile ini;
    ini.parse(bytes);
    engine(bytes, ini);
    loader(bytes, ini, size % 2 == 1);
    configurator(ini);
    return 0;
}
