#include "common/kavoxini/kavoxini.h"

#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/myapi.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kavox;
using namespace kavox::ini;

namespace {

const char* kFolder = "/opt/kavox/";

std::string fixture(const char* name) {
    std::string bytes;
    EXPECT_TRUE(readFile(std::string(KAVOXINI_FIXTURES) + "/" + name, bytes)) << name;
    return bytes;
}

struct TempDir : testsupport::TempFolder {
    TempDir() : TempFolder("kavoxini_test", testsupport::PathEnd::Slash) {}
};

IniFile parse(std::string_view utf8) {
    IniFile ini;
    ini.parse(text::toCp1251(utf8));
    return ini;
}

// A configuration that uses every kind of value: Cyrillic texts, fractions, line keys, operators
// (one whose scrambled password needs the hex form), objects with and without icon paths.
KavoxIni richConfig(const std::string& key) {
    KavoxIni cfg = NewConfig(kFolder);
    cfg.setInteger("PARAMS", "PlanType", 1);
    cfg.value("PARAMS", "PlanPath") = "/srv/план.bmp";
    cfg.setFractional("Kavo", "Ul", 1.25);
    cfg.setFractional("Kavo", "Uh", 4.5);
    cfg.kavoPortSpeed[6] = 9600;      // line 7: speed only
    cfg.kavoPortInterval[9] = 200;    // line 10: interval only
    cfg.kavoPortSpeed[255] = 250000;  // line 256: both
    cfg.kavoPortInterval[255] = 75;
    cfg.value("MYSQL", "Password") = "секрет";
    cfg.value("MYSQL", "Login") = "kavo";
    cfg.setInteger("OPERATORS", "Use", 1);
    cfg.operators.Operators[0] = {"Иванов", "Иван", "(null)", "пароль"};
    // A password whose scrambled form begins with a blank, so it is stored in hex form: byte 0 is
    // combined with twice key byte 1.
    const char first = static_cast<char>(0x20 ^ ((2 * static_cast<unsigned char>(key[1])) & 0xFF));
    const std::string hexPw = text::toUtf8(std::string{first, 'x'});
    EXPECT_EQ(ScramblePassword(text::toCp1251(hexPw), key)[0], ' ');
    cfg.operators.Operators[1] = {"Петров", "(null)", "(null)", hexPw};
    cfg.operators.Count = 2;
    cfg.setInteger("OPERATORS", "Count", 2);
    ObjectRecord group;
    group.Type = 0;
    group.Level = 1;
    group.Name = "Периметр север";
    ObjectRecord sensor;
    sensor.Type = 1;
    sensor.Num1 = 5;
    sensor.Num3 = 7;
    sensor.Level = 2;
    sensor.Name = "Датчик 5";
    sensor.IconPath[0] = "icons/green.bmp";
    sensor.IconPath[3] = "icons/red.bmp";
    sensor.Lat = 55.7512;
    sensor.Lon = 37.618423;
    sensor.Description = "Ворота №2";
    sensor.UdpUse = true;
    sensor.UdpAddress = "10.0.0.5";
    cfg.objects = {group, sensor};
    cfg.setInteger("TREE", "Count", 2);
    return cfg;
}

}  // namespace

TEST(KavoxIniWriter, SaveRightAfterNewGivesTheGoldenFile) {
    TempDir dir;
    const std::string golden = fixture("new_golden.ini");
    EXPECT_EQ(BuildImage(NewConfig(kFolder), "").toBytes(), golden);

    // Through the file: byte for byte, a new file 0600, and no key is created for empty values.
    const std::string path = dir.path + "kavox.ini";
    std::string error;
    ASSERT_TRUE(SaveConfig(NewConfig(kFolder), path, dir.path, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(readFile(path, bytes));
    EXPECT_EQ(bytes, golden);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(dir.path + kScrambleKeyFile));
}

TEST(KavoxIniWriter, SaveLoadSaveIsStableAndKeepsEveryValue) {
    TempDir dir;
    std::string key, error;
    ASSERT_TRUE(EnsureScrambleKey(dir.path, key, &error)) << error;
    const KavoxIni cfg = richConfig(key);
    const std::string path = dir.path + "kavox.ini";
    ASSERT_TRUE(SaveConfig(cfg, path, dir.path, &error)) << error;
    std::string first;
    ASSERT_TRUE(readFile(path, first));

    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    const KavoxIni back = ReadConfig(ini, kFolder, key, &error);
    EXPECT_EQ(back.values, cfg.values);
    EXPECT_EQ(back.kavoPortSpeed, cfg.kavoPortSpeed);
    EXPECT_EQ(back.kavoPortInterval, cfg.kavoPortInterval);
    ASSERT_EQ(back.operators.Count, 2);
    EXPECT_TRUE(back.operators.Enabled);
    EXPECT_EQ(back.operators.Operators[0].PW, "пароль");
    EXPECT_EQ(back.operators.Operators[1].PW, cfg.operators.Operators[1].PW);
    ASSERT_EQ(back.objects.size(), 2u);
    EXPECT_EQ(back.objects[1].Name, "Датчик 5");
    EXPECT_EQ(back.objects[1].IconPath[3], "icons/red.bmp");
    EXPECT_DOUBLE_EQ(back.objects[1].Lat, 55.7512);
    EXPECT_EQ(back.objects[1].UdpAddress, "10.0.0.5");

    const std::string second = BuildImage(back, key).toBytes();
    EXPECT_EQ(second, first);

    // Wire facts of the written file.
    EXPECT_EQ(first.find("секрет"), std::string::npos);
    EXPECT_EQ(first.find(text::toCp1251("секрет")), std::string::npos);
    EXPECT_NE(first.find("\r\nName=" + text::toCp1251("Датчик 5") + "\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nlan=55.7512\r\n"), std::string::npos);
    EXPECT_NE(first.find("\r\nUl=1.25\r\n"), std::string::npos);
    EXPECT_NE(first.find("[Kavo]\r\nKavoPortSpeed7=9600\r\nKavoPortInterval10=200\r\n"
                         "KavoPortSpeed256=250000\r\nKavoPortInterval256=75\r\nAutoDK=0\r\n"),
              std::string::npos);
    EXPECT_EQ(first.find("KavoPortInterval7"), std::string::npos);
    EXPECT_NE(first.find("Icon1Path=icons/green.bmp\r\nIcon4Path=icons/red.bmp\r\nDK=1"), std::string::npos);
    EXPECT_NE(first.find("[OPERATORS]\r\nUse=1\r\nCount=2\r\n\r\n[Operator_0]\r\n"), std::string::npos);
    EXPECT_NE(first.find("Port=1975\r\n\r\n[TREE]\r\nCount=2\r\n\r\n[Obj_1]\r\nType=0\r\n"), std::string::npos);
    EXPECT_NE(first.find("[Operator_1]\r\nFN=" + text::toCp1251("Петров") + "\r\nN1=(null)\r\nN2=(null)\r\nPW=hex:"),
              std::string::npos);
}

TEST(KavoxIniReader, MissingKeysTakeEachProgramsOwnDefault) {
    const IniFile empty;
    struct Case {
        const char* section;
        const char* key;
        Reader reader;
        const char* expected;
    } cases[] = {
        {"LOMARMTV", "Port", Reader::Core, "1971"},
        {"LOMARMTV", "Port", Reader::Setup, "1972"},
        {"ULMEN", "UlmenM_PortSpeed", Reader::Core, "19200"},
        {"ULMEN", "Version", Reader::Map, "2"},
        {"MYSQL", "Host", Reader::Core, "localhost"},
        {"MYSQL", "Host", Reader::Log, ""},
        {"MYSQL", "Host", Reader::Setup, ""},
        {"PINDAR", "Host", Reader::Core, ""},
        {"INTEGRATION", "Port2", Reader::Log, "1976"},
        {"LOMARMTV", "AutoDkPeriod", Reader::Setup, "0"},
        {"BACKUP", "BackupPath", Reader::Core, "/opt/kavox/Backup"},
        {"BACKUP", "BackupPath", Reader::Setup, ""},
        {"ADAM4068", "PortSpeed", Reader::Core, "9600"},
        {"TABLO", "PortSpeed", Reader::Core, "115200"},
        {"Kavo", "BrisaPauseInterval", Reader::Core, "5"},
        {"Kavo", "KavoPortSpeed17", Reader::Core, "4800"},
        {"Kavo", "KavoPortInterval17", Reader::Setup, "50"},
        {"Obj_3", "X", Reader::Core, "0"},
        {"Obj_3", "X", Reader::Map, "10"},
        {"Obj_3", "DK", Reader::Core, "1"},
        {"Obj_3", "UpdPort", Reader::Core, "0"},
        {"Obj_3", "MetkaDopuskTime_1", Reader::Core, "1"},
        {"INTEGRATION", "DevLine", Reader::Core, "c:\\Program Files\\DevLine\\Line\\observer.exe"},
    };
    for (const Case& c : cases) {
        const KeyReader r(empty, c.reader, kFolder);
        const KeyDef* d = std::string_view(c.section).starts_with("Obj_") ? FindKey(ObjectKeys(), "Obj_%d", c.key)
                                                                          : FindKey(GlobalKeys(), c.section, c.key);
        const bool textual = d && (d->form == Form::Text);
        const std::string got = textual ? r.text(c.section, c.key) : std::to_string(r.integer(c.section, c.key));
        EXPECT_EQ(got, c.expected) << c.section << " " << c.key << " reader " << int(c.reader);
    }
    EXPECT_DOUBLE_EQ(KeyReader(empty, Reader::Core).fractional("Kavo", "Uh"), 5.0);
    // A program asking for a key it does not read is a drift between program and table.
    EXPECT_THROW(KeyReader(empty, Reader::Log).integer("PARAMS", "PlanType"), KeyTableError);
    EXPECT_THROW(KeyReader(empty, Reader::Core).integer("PARAMS", "NoSuchKey"), KeyTableError);
}

TEST(KavoxIniReader, ReadingRules) {
    const IniFile ini = parse(
        "; comment\r\n[backup]\r\nmaxbdstringcnt=-1\r\n[Kavo]\r\nUl=1,5\r\nUh= 4.25 \r\nAutoDK=7\r\n"
        "[LOMAR]\r\nPort=$3\r\n[TREE]\r\nCount=3\r\n[Obj_1]\r\nName=  Ворота  \r\nlan=abc\r\nType=0x1F\r\n"
        "[OPERATORS]\r\nUse=2\r\nCount=5000\r\n");
    const KeyReader core(ini, Reader::Core, kFolder);
    EXPECT_EQ(core.integer("BACKUP", "MaxBdStringCnt"), 0);  // outside the list: the default
    EXPECT_EQ(core.integer("Kavo", "AutoDK"), 0);
    EXPECT_DOUBLE_EQ(core.fractional("Kavo", "Ul"), 1.5);
    EXPECT_DOUBLE_EQ(core.fractional("Kavo", "Uh"), 4.25);
    EXPECT_EQ(core.integer("LOMAR", "Port"), 3);
    const ObjectRecord o = ReadObject(core, 1);
    EXPECT_EQ(o.Name, "Ворота");
    EXPECT_EQ(o.Type, 31);
    EXPECT_EQ(o.Lat, 0.0);
    EXPECT_EQ(o.UdpPort, 0);  // the server's default, not a new object's 950
    const ObjectRecord missing = ReadObject(core, 3);
    EXPECT_EQ(missing.Type, 0);
    EXPECT_EQ(missing.Level, 0);
    EXPECT_TRUE(missing.DK);

    std::string error;
    const KavoxIni cfg = ReadConfig(ini, kFolder, "", &error);
    EXPECT_EQ(cfg.objects.size(), 3u);
    EXPECT_EQ(cfg.operators.Count, 1000);  // the list holds at most 1000 operators
    EXPECT_FALSE(cfg.operators.Enabled);
    EXPECT_EQ(cfg.value("OPERATORS", "Count"), "1000");
}

// The line keys are read by walking [Kavo]; each line must get what a lookup of its printed name
// gives: names in any case, the first of a repeated name, no leading zero, nothing past line 256,
// an unreadable value as the default, and keys in a second [KAVO] section never counted.
TEST(KavoxIniReader, KavoLineKeysAsALookupOfEachName) {
    const IniFile ini = parse(
        "[Kavo]\r\nkavoportspeed3=9600\r\nKavoPortSpeed3=1200\r\nKavoPortSpeed07=2400\r\n"
        "KavoPortSpeed256=250000\r\nKavoPortSpeed257=1\r\nKavoPortSpeed0=1\r\nKavoPortSpeed=1\r\n"
        "KAVOPORTINTERVAL9=200\r\nKavoPortInterval10=abc\r\nKavoPortInterval11 = 75 \r\n"
        "KavoPortSpeed5x=1\r\n[KAVO]\r\nKavoPortSpeed4=19200\r\n");
    for (const Reader reader : {Reader::Core, Reader::Setup}) {
        const KeyReader r(ini, reader, kFolder);
        std::array<int, kKavoLineCount> speed{}, interval{};
        ReadKavoLineKeys(r, speed, interval);
        for (int n = 1; n <= kKavoLineCount; ++n) {
            const std::string s = "KavoPortSpeed" + std::to_string(n), i = "KavoPortInterval" + std::to_string(n);
            EXPECT_EQ(speed[static_cast<std::size_t>(n - 1)], r.integer("Kavo", s)) << s;
            EXPECT_EQ(interval[static_cast<std::size_t>(n - 1)], r.integer("Kavo", i)) << i;
        }
        EXPECT_EQ(speed[2], 9600);
        EXPECT_EQ(speed[6], 4800);
        EXPECT_EQ(speed[255], 250000);
        EXPECT_EQ(interval[8], 200);
        EXPECT_EQ(interval[9], 50);
        EXPECT_EQ(interval[10], 75);
    }
}

TEST(KavoxIniReader, PasswordsInBothStoredFormsAndWithoutKey) {
    TempDir dir;
    std::string key, error;
    ASSERT_TRUE(EnsureScrambleKey(dir.path, key, &error));
    const std::string raw = ScramblePassword("abc", key);
    const std::string stored = EncodeScrambled("abc", key);  // raw when it survives a line
    std::string hex = "HEX:";
    for (unsigned char c : raw) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", c);
        hex += b;
    }
    for (const std::string& form : {stored, hex}) {
        IniFile ini;
        ini.writeRaw("MYSQL", "Password", form);
        ini.writeInteger("OPERATORS", "Count", 1);
        ini.writeRaw("Operator_0", "PW", form);
        const KavoxIni cfg = ReadConfig(ini, kFolder, key);
        EXPECT_EQ(cfg.value("MYSQL", "Password"), "abc");
        EXPECT_EQ(cfg.operators.Operators[0].PW, "abc");
        EXPECT_EQ(StoredToScrambled(form), raw);
        error.clear();
        const KavoxIni noKey = ReadConfig(ini, kFolder, "", &error);
        EXPECT_EQ(noKey.value("MYSQL", "Password"), "");
        EXPECT_NE(error.find("kavox.key"), std::string::npos);

        // One key read by a program's reader: with the folder's key, and in a folder without one.
        std::string problem;
        EXPECT_EQ(KeyReader(ini, Reader::Core, dir.path).unscrambled("MYSQL", "Password", "MySQL password", &problem),
                  "abc");
        EXPECT_EQ(problem, "");
        TempDir noKeyDir;
        EXPECT_EQ(KeyReader(ini, Reader::Log, noKeyDir.path).unscrambled("MYSQL", "Password", "MySQL password", &problem),
                  "");
        EXPECT_EQ(problem.rfind("The MySQL password in kavox.ini cannot be read: ", 0), 0u) << problem;
    }
}

TEST(KavoxIniReader, ConfiguratorAdjustmentsOfReadValues) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;  // nullptr: key missing
        const char* adjusted;
    } cases[] = {
        {"ULMEN", "Version", "3", "1"},
        {"ULMEN", "Version", "2", "2"},
        {"ULMEN", "Version", nullptr, "2"},
        {"ADAM4068", "Interval", "20", "50"},
        {"ADAM4068", "Interval", "70", "70"},
        {"LOMARMTV", "AutoDkPeriod", "0", "0"},
        {"LOMARMTV", "AutoDkPeriod", "7", "10"},
        {"LOMARMTV", "AutoDkPeriod", nullptr, "0"},
        {"OPERATORS", "Use", "2", "0"},
        {"OPERATORS", "Use", "1", "1"},
        {"BACKUP", "BackupPath", nullptr, "/opt/kavox/Backup"},
        {"BACKUP", "BackupPath", "/srv/backup", "/srv/backup"},
    };
    for (const Case& c : cases) {
        IniFile ini;
        if (c.stored) ini.writeString(c.section, c.key, c.stored);
        KavoxIni cfg = ReadConfig(ini, kFolder, "");
        ApplySetupAdjustments(cfg, kFolder);
        EXPECT_EQ(cfg.value(c.section, c.key), c.adjusted) << c.section << " " << c.key << " " << (c.stored ? c.stored : "-");
    }
}

// Each stored password carries a short check of the key that wrote it, so a reader with another
// key knows it cannot read the value instead of unscrambling it into a wrong one; values of files
// written before checks existed read as they always did.
TEST(KavoxIniReader, APasswordOfAnotherInstallationsKeyIsKnownByItsCheckAndKeptWithIt) {
    TempDir a, b;
    std::string keyA, keyB, error;
    ASSERT_TRUE(EnsureScrambleKey(a.path, keyA, &error));
    ASSERT_TRUE(EnsureScrambleKey(b.path, keyB, &error));
    ASSERT_NE(keyA, keyB);
    ASSERT_NE(ScrambleKeyCheck(keyA), ScrambleKeyCheck(keyB)) << "two keys that share a check: rerun";

    KavoxIni cfg = NewConfig(kFolder);
    cfg.value("MYSQL", "Password") = "база";
    cfg.operators.Count = 2;
    cfg.operators.Operators[0] = {"Иванов", "Иван", "(null)", "секрет", {}, {}};
    cfg.operators.Operators[1] = {"Петров", "Пётр", "(null)", "тайна", {}, {}};
    const IniFile written = BuildImage(cfg, keyA);
    // The check follows its value, four hex digits of key A.
    for (const auto& [section, key] : {std::pair{"MYSQL", "Password"}, {"Operator_0", "PW"}, {"Operator_1", "PW"}}) {
        SCOPED_TRACE(section);
        const auto keys = written.keys(section);
        const auto at = std::find(keys.begin(), keys.end(), key);
        ASSERT_NE(at, keys.end());
        ASSERT_NE(at + 1, keys.end());
        EXPECT_EQ(*(at + 1), CheckKeyOf(key));
        EXPECT_EQ(written.readRaw(section, CheckKeyOf(key), ""), ScrambleKeyCheck(keyA));
        EXPECT_EQ(ScrambleKeyCheck(keyA).size(), 4u);
    }
    // The reader with key A reads the values; with key B it keeps them as stored and says why.
    EXPECT_EQ(ReadConfig(written, kFolder, keyA).value("MYSQL", "Password"), "база");
    KavoxIni other = ReadConfig(written, kFolder, keyB, &error);
    EXPECT_NE(error.find("another installation's key"), std::string::npos) << error;
    EXPECT_EQ(other.value("MYSQL", "Password"), "");
    EXPECT_EQ(other.operators.Operators[0].PW, "");
    EXPECT_EQ(other.keptMysqlPassword, written.readRaw("MYSQL", "Password", ""));
    EXPECT_EQ(other.keptMysqlPasswordCheck, ScrambleKeyCheck(keyA));
    // Saved with key B after one new operator password: the untouched values keep A's bytes and
    // check, the new one gets B's; A still reads what it wrote.
    other.operators.Operators[1].PW = "новый";
    other.operators.Operators[1].PWKept.clear();
    other.operators.Operators[1].PWKeptCheck.clear();
    const IniFile saved = BuildImage(other, keyB);
    for (const auto& [section, key] : {std::pair{"MYSQL", "Password"}, {"Operator_0", "PW"}}) {
        EXPECT_EQ(saved.readRaw(section, key, "-"), written.readRaw(section, key, "+"));
        EXPECT_EQ(saved.readRaw(section, CheckKeyOf(key), "-"), ScrambleKeyCheck(keyA));
    }
    EXPECT_EQ(saved.readRaw("Operator_1", "PWCheck", "-"), ScrambleKeyCheck(keyB));
    EXPECT_EQ(ReadConfig(saved, kFolder, keyA).value("MYSQL", "Password"), "база");
    EXPECT_EQ(ReadConfig(saved, kFolder, keyB).operators.Operators[1].PW, "новый");

    // A program's reader in folder B: empty, the reason, and the flag that tells it from a missing key.
    std::string problem;
    bool otherKey = false;
    EXPECT_EQ(KeyReader(written, Reader::Core, b.path).unscrambled("MYSQL", "Password", "MySQL password", &problem, &otherKey),
              "");
    EXPECT_TRUE(otherKey);
    EXPECT_NE(problem.find("another installation's key"), std::string::npos) << problem;
    otherKey = false;
    EXPECT_EQ(KeyReader(written, Reader::Core, a.path).unscrambled("MYSQL", "Password", "MySQL password", &problem, &otherKey),
              "база");
    EXPECT_FALSE(otherKey);

    // A file written before checks, or with a check that is no check, reads as it always did.
    for (const char* check : {static_cast<const char*>(nullptr), "", "xyz1", "12345"}) {
        IniFile old = written;
        if (check) old.writeRaw("MYSQL", "PasswordCheck", check);
        else old.deleteKey("MYSQL", "PasswordCheck");
        EXPECT_EQ(ReadConfig(old, kFolder, keyA).value("MYSQL", "Password"), "база");
        EXPECT_EQ(KeyReader(old, Reader::Core, a.path).unscrambled("MYSQL", "Password", "MySQL password", &problem), "база");
        EXPECT_TRUE(ReadConfig(old, kFolder, keyB).keptMysqlPassword.empty()) << "no check: read as before";
    }
    // Either case of the hex digits is the same check.
    IniFile upper = written;
    std::string check = ScrambleKeyCheck(keyA);
    for (char& c : check) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper.writeRaw("MYSQL", "PasswordCheck", check);
    EXPECT_EQ(ReadConfig(upper, kFolder, keyA).value("MYSQL", "Password"), "база");
}
