// The damage check of a kavox.ini that is read anyway: objects that [TREE] Count names without a
// section, objects whose address lies outside the device tables, text that is not Windows-1251.
#include "common/cp1251.h"
#include "common/inifile.h"
#include "common/kavoxini/filecheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace kavox;
using namespace kavox::ini;

namespace {

// A file of Windows-1251 bytes built from UTF-8 text.
std::string cp(const std::string& utf8) { return text::toCp1251(utf8); }

ConfigurationFindings check(const std::string& bytes) {
    IniFile ini;
    ini.parse(bytes);
    return CheckConfiguration(ini, bytes);
}

// Kept as UTF-8 so that a test can choose the encoding: through cp() it is an intact file,
// unconverted it is the wrongly encoded one. Its addresses sit on limits that cases below step
// over: Num1=101 for Obj_2, where 102 is outside, and Num3=3 for Obj_3, where 4 is outside in a
// version-1 file.
const std::string kThreeObjects =
    "[ULMEN]\r\nVersion=1\r\n[TREE]\r\nCount=3\r\n"
    "[Obj_1]\r\nType=0\r\nLevel=1\r\nName=Северный участок\r\n"
    "[Obj_2]\r\nType=1\r\nNum1=101\r\nNum3=4\r\nLevel=2\r\nName=Мирта\r\n"
    "[Obj_3]\r\nType=4\r\nNum1=1\r\nNum2=128\r\nNum3=3\r\nLevel=2\r\nName=Выход\r\n";

}  // namespace

// An object is missing when its number is within [TREE] Count but its section is absent or has no
// keys. Cutting the file before [Obj_2] with Count=3 loses objects 2 and 3, so the count is 2 and
// the first is 2.
TEST(ConfigurationCheck, FindsMissingSectionsAddressesOutsideTheTablesAndUtf8Text) {
    struct Case {
        const char* what;
        std::string bytes;
        // Two pairs of a count and the number N of the first [Obj_N] concerned; N starts at 1, so
        // 0 stands for none.
        int missing, firstMissing, outside, firstOutside;
        // Latin text has the same bytes in both encodings and must not be reported. Nor must a
        // lone Ж, whose Windows-1251 byte 0xC6 is followed by a line end and so forms no UTF-8
        // sequence.
        bool utf8;
    } cases[] = {
        {"intact", cp(kThreeObjects), 0, 0, 0, 0, false},
        {"cut after the first object", cp(kThreeObjects.substr(0, kThreeObjects.find("[Obj_2]"))), 2, 2, 0, 0, false},
        {"an empty section in the middle",
         cp("[TREE]\r\nCount=3\r\n[Obj_1]\r\nType=0\r\n[Obj_2]\r\n[Obj_3]\r\nType=0\r\n"), 1, 2, 0, 0, false},
        {"a Kavo address above 101", cp("[TREE]\r\nCount=2\r\n[Obj_1]\r\nType=0\r\n[Obj_2]\r\nType=1\r\nNum1=102\r\nNum3=4\r\n"),
         0, 0, 1, 2, false},
        {"a Kavo line above 256", cp("[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=2\r\nNum1=1\r\nNum2=1\r\nNum3=257\r\n"), 0, 0, 1, 1, false},
        {"a fifth Brisa/Tavel section", cp("[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=10\r\nNum1=3\r\nNum2=5\r\nNum3=1\r\n"), 0, 0, 1, 1, false},
        {"block output 4 of a version-1 block line",
         cp("[ULMEN]\r\nVersion=1\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=4\r\nNum1=1\r\nNum2=1\r\nNum3=4\r\n"), 0, 0, 1, 1, false},
        {"block output 6 of a version-2 block line",
         cp("[ULMEN]\r\nVersion=2\r\n[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=4\r\nNum1=1\r\nNum2=1\r\nNum3=6\r\n"), 0, 0, 0, 0, false},
        {"a UDP Pemo-IP output 5", cp("[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=12\r\nNum2=5\r\nUdpUse=1\r\nUdpAdress=10.0.0.1\r\n"),
         0, 0, 1, 1, false},
        {"a relay 8", cp("[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=7\r\nNum1=1\r\nNum2=8\r\n"), 0, 0, 1, 1, false},
        {"a camera and a group need no table", cp("[TREE]\r\nCount=2\r\n[Obj_1]\r\nType=24\r\nNum1=999\r\n[Obj_2]\r\nType=0\r\nNum1=-5\r\n"),
         0, 0, 0, 0, false},
        {"UTF-8 without byte-order mark", kThreeObjects, 0, 0, 0, 0, true},
        {"Latin text only", "[TREE]\r\nCount=1\r\n[Obj_1]\r\nType=0\r\nName=North\r\n", 0, 0, 0, 0, false},
        {"Russian letters in Windows-1251",
         cp("[TREE]\r\nCount=0\r\n[PARAMS]\r\nPlanPath=Ж\r\n"), 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConfigurationFindings f = check(c.bytes);
        EXPECT_EQ(f.missingObjects, c.missing);
        EXPECT_EQ(f.firstMissing, c.firstMissing);
        EXPECT_EQ(f.outsideTables, c.outside);
        EXPECT_EQ(f.firstOutside, c.firstOutside);
        EXPECT_EQ(f.utf8Text, c.utf8);
        // One kind of finding is enough: the UTF-8 row has both counts at 0 and still expects
        // any() to be true.
        EXPECT_EQ(f.any(), c.missing + c.outside > 0 || c.utf8);
    }
}

TEST(ConfigurationCheck, TheTextNamesTheCountsTheFirstSectionsAndTheEncoding) {
    // Objects 1 and 2 stay, 3 is cut away, and 4 gets a Num1 of 300, above the limit of 101 for
    // its type.
    const std::string cut = kThreeObjects.substr(0, kThreeObjects.find("[Obj_3]")) + "[Obj_4]\r\nType=1\r\nNum1=300\r\nNum3=1\r\n";
    std::string bytes = cut;
    // With Count raised to 6, objects 3, 5 and 6 have no section, which gives the 3 missing and
    // [Obj_3] as the first.
    bytes.replace(bytes.find("Count=3"), 7, "Count=6");
    const ConfigurationFindings f = check(bytes);  // UTF-8 as an editor would leave it
    EXPECT_EQ(f.objectCount, 6);
    const std::string text = ConfigurationFindingsText(f, "/opt/kavox/kavox.ini");
    // The whole message is compared, so a deliberate change of wording, paragraph order or blank
    // lines needs the same change here.
    EXPECT_EQ(text,
              "Файл конфигурации /opt/kavox/kavox.ini повреждён.\n\n"
              "В разделе [TREE] указано объектов: 6, из них без своего раздела или с пустым разделом: 3 "
              "(первый — [Obj_3]). Они показаны без имени и адреса и не опрашиваются.\n\n"
              "Объектов с адресом вне таблиц устройств (например, адрес Kavo больше 101): 1 (первый — [Obj_4]). "
              "Они есть в дереве, но не опрашиваются.\n\n"
              "Текст файла записан не в кодировке Windows-1251 (похоже, в UTF-8), поэтому русские названия "
              "читаются искажёнными.");
    // Without findings the text is empty, without even the heading that names the file.
    EXPECT_EQ(ConfigurationFindingsText(check(cp(kThreeObjects)), "kavox.ini"), "");
}
