#include "common/inifile.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using kavox::IniFile;
namespace fs = std::filesystem;

TEST(IniFile, ReadingRules) {
    IniFile ini;
    ini.parse(
        "stray=before any section\r\n"
        "  [ Params ]  \r\n"
        "; comment=1\r\n"
        "\r\n"
        "  PlanType = 1 \r\n"
        "planpath=C:\\plan.bmp\n"
        "no equals sign here\r\n"
        "PlanType=2\r\n"
        "Empty=\r\n"
        "Eq=a=b\r\n"
        "[PARAMS]\r\n"
        "Late=7\r\n"
        "[Other]\r"
        "Name=\xCF\xF0\xE8\xEC\xE5\xF0\r\n");
    EXPECT_EQ(ini.readInteger("PARAMS", "PlanType", 9), 1);  // first occurrence, case ignored
    EXPECT_EQ(ini.readString("params", "PLANPATH", ""), "C:\\plan.bmp");
    EXPECT_EQ(ini.readString("PARAMS", "Empty", "def"), "");
    EXPECT_EQ(ini.readString("PARAMS", "Eq", ""), "a=b");
    EXPECT_EQ(ini.readInteger("PARAMS", "Late", 0), 7);  // a repeated section adds to the first
    EXPECT_EQ(ini.readString("Other", "Name", ""), "Пример");
    EXPECT_EQ(ini.readString("PARAMS", "stray", "none"), "none");
    EXPECT_EQ(ini.readString("PARAMS", "; comment", "none"), "none");
    EXPECT_EQ(ini.readString("Missing", "Key", "d"), "d");
    EXPECT_FALSE(ini.valueExists("PARAMS", "no equals sign here"));
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Params", "Other"}));
}

TEST(IniFile, ValueForms) {
    struct Row {
        const char* text;
        int asInt;
        bool asBool;
        double asFloat;
    };
    const Row rows[] = {
        {"12", 12, true, 12},          {"-5", -5, true, -5},       {"0x1F", 31, true, -1},
        {"$ff", 255, true, -1},        {"0", 0, false, 0},         {"abc", -1, true, -1},
        {"1.5", -1, true, 1.5},        {"55,7512", -1, true, 55.7512}, {"1E-5", -1, true, 1e-5},
        {"99999999999", -1, true, 99999999999.0}, {"", -1, true, -1}, {"$FFFFFFFF", -1, true, -1},
    };
    for (const auto& r : rows) {
        IniFile ini;
        ini.parse(std::string("[S]\r\nK=") + r.text + "\r\n");
        EXPECT_EQ(ini.readInteger("S", "K", -1), r.asInt) << r.text;
        EXPECT_EQ(ini.readBool("S", "K", true), r.asBool) << r.text;
        EXPECT_DOUBLE_EQ(ini.readFloat("S", "K", -1), r.asFloat) << r.text;
    }
}

TEST(IniFile, FloatFormat) {
    const std::pair<double, const char*> rows[] = {
        {0, "0"}, {5, "5"}, {55.7512, "55.7512"}, {0.0001, "0.0001"}, {0.00001, "1E-5"},
        {1e15, "1E15"}, {123456789012345, "123456789012345"}, {-2.25, "-2.25"}, {0.1, "0.1"},
    };
    for (auto [v, text] : rows) EXPECT_EQ(IniFile::formatFloat(v), text) << v;
}

TEST(IniFile, WriteLayoutAndInPlaceReplace) {
    IniFile ini;
    ini.writeInteger("PARAMS", "PlanType", 2);
    ini.writeString("PARAMS", "PlanPath", "");
    ini.writeString("INTEGRATION", "Use", "0");
    ini.writeFloat("Kavo", "Ul", 0.5);
    ini.writeString("INTEGRATION", "DevLine", "1");  // added at the end of its section
    ini.writeInteger("params", "plantype", 1);        // replaced in place, original spelling kept
    ini.writeString("Obj_1", "Name", "Вход №1\r\n[MYSQL]");
    EXPECT_EQ(ini.toBytes(),
              "[PARAMS]\r\nPlanType=1\r\nPlanPath=\r\n\r\n"
              "[INTEGRATION]\r\nUse=0\r\nDevLine=1\r\n\r\n"
              "[Kavo]\r\nUl=0.5\r\n\r\n"
              "[Obj_1]\r\nName=\xC2\xF5\xEE\xE4 \xB9" "1  [MYSQL]\r\n\r\n");
    ini.deleteKey("PARAMS", "PlanPath");
    ini.eraseSection("kavo");
    EXPECT_EQ(ini.keys("PARAMS"), std::vector<std::string>{"PlanType"});
    EXPECT_FALSE(ini.sectionExists("Kavo"));
}

// Sections of a few keys are scanned, larger ones indexed: both read, replace, append and delete
// alike (names without regard to case, the first of a repeated name counting).
TEST(IniFile, SectionsOfAnySizeFindTheirKeys) {
    for (int n : {3, 16, 17, 40, 600}) {
        std::string text = "[S]\r\n";
        for (int i = 0; i < n; ++i) {
            text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
            if (i % 5 == 0) text += "a line without a key\r\n";
        }
        text += "KEY0=dup\r\n\xEA\xEB\xFE\xF7=ru\r\n[T]\r\nKey0=other\r\n";  // "ключ"
        IniFile ini;
        ini.parse(text);
        const std::string last = "Key" + std::to_string(n - 1);
        for (int i = 0; i < n; ++i) EXPECT_EQ(ini.readInteger("s", "kEY" + std::to_string(i), -1), i) << n;
        EXPECT_EQ(ini.readRaw("S", "Key0", ""), "0") << n;
        EXPECT_EQ(ini.readString("S", "КЛЮЧ", ""), "ru") << n;
        EXPECT_EQ(ini.readRaw("T", "key0", ""), "other") << n;
        EXPECT_FALSE(ini.valueExists("S", "a line without a key")) << n;
        EXPECT_FALSE(ini.valueExists("S", "Key" + std::to_string(n))) << n;

        const std::size_t keyCount = ini.keys("S").size();
        ini.writeInteger("S", last, -1);  // in place
        ini.writeInteger("s", "Added", 5);
        EXPECT_EQ(ini.keys("S").size(), keyCount + 1) << n;
        EXPECT_EQ(ini.keys("S").back(), "Added") << n;
        EXPECT_NE(ini.toBytes().find(last + "=-1\r\n"), std::string::npos) << n;
        EXPECT_EQ(ini.readInteger("S", "ADDED", 0), 5) << n;

        ini.deleteKey("S", "key0");  // the repeated name now counts
        EXPECT_EQ(ini.readRaw("S", "Key0", ""), "dup") << n;
        ini.deleteKey("S", "KEY1");
        EXPECT_FALSE(ini.valueExists("S", "Key1")) << n;
        for (int i = 2; i < n - 1; ++i) EXPECT_EQ(ini.readInteger("S", "Key" + std::to_string(i), -1), i) << n;
        EXPECT_EQ(ini.readInteger("S", last, 0), n > 2 ? -1 : 0) << n;
        EXPECT_EQ(ini.readString("S", "ключ", ""), "ru") << n;
    }
}

// Many sections (their index grows several times), one erased in the middle: every section after
// it, the one written last included, is still found, replaced in place and extended; the file
// reads back with the same sections in the same order.
TEST(IniFile, ManySectionsStayFoundAfterOneIsErased) {
    constexpr int kSections = 40;
    auto name = [](int i) { return "Объект_" + std::to_string(i); };
    IniFile ini;
    for (int i = 0; i < kSections; ++i) ini.writeInteger(name(i), "Номер", i);
    ini.eraseSection("оБЪЕКТ_20");
    EXPECT_FALSE(ini.sectionExists(name(20)));
    ASSERT_EQ(ini.sections().size(), std::size_t(kSections - 1));

    ini.writeInteger("ОБЪЕКТ_39", "номер", 390);  // the section written last, in place
    ini.writeString("объект_21", "Имя", "после");  // the section that moved up, a new key
    ini.writeInteger("Новый", "Номер", 100);        // a new section at the end
    IniFile reread;
    reread.parse(ini.toBytes());
    std::vector<std::string> expected;
    for (int i = 0; i < kSections; ++i)
        if (i != 20) expected.push_back(name(i));
    expected.push_back("Новый");
    EXPECT_EQ(reread.sections(), expected);
    for (int i = 0; i < kSections; ++i) {
        if (i == 20) continue;
        EXPECT_EQ(reread.readInteger("ОБЪЕКТ_" + std::to_string(i), "НОМЕР", -1), i == 39 ? 390 : i) << i;
    }
    EXPECT_EQ(reread.keys(name(21)), (std::vector<std::string>{"Номер", "Имя"}));
    EXPECT_EQ(reread.readString(name(21), "имя", ""), "после");
    EXPECT_EQ(reread.keys(name(39)).size(), 1u);
    EXPECT_EQ(reread.readInteger("новый", "номер", 0), 100);
}

TEST(IniFile, HostileInputNeverThrows) {
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    junk += std::string(1 << 20, 'x');  // one huge line
    const char tail[] = "\r\n[S]\r\nK\0=1\r\n";  // a NUL inside the key's line
    junk.append(tail, sizeof tail - 1);
    IniFile ini;
    ini.parse(junk);
    EXPECT_EQ(ini.readInteger("Nope", "K", 3), 3);
    // The NUL ends the key name's blanks and control characters, which are stripped.
    EXPECT_TRUE(ini.sectionExists("S"));
    EXPECT_EQ(ini.readInteger("S", "K", 3), 1);
}

TEST(IniFile, SaveAndLoadFiles) {
    const kavox::testsupport::TempFolder folder("kavox-ini");
    const fs::path dir = folder.path;
    const std::string path = (dir / "kavox.ini").string();
    IniFile missing;
    EXPECT_FALSE(missing.load(path));
    EXPECT_TRUE(missing.sections().empty());

    IniFile ini;
    ini.writeString("A", "B", "c");
    std::string err;
    ASSERT_TRUE(ini.save(path, &err, 0600)) << err;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(path.c_str(), 0640);  // a replaced file keeps its mode
    ini.writeString("A", "B", "d");
    ASSERT_TRUE(ini.save(path, &err, 0600)) << err;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    IniFile back;
    EXPECT_TRUE(back.load(path));
    EXPECT_EQ(back.readString("a", "b", ""), "d");

    // A folder that cannot exist (below a regular file): save fails and says so.
    EXPECT_FALSE(ini.save(path + "/sub/kavox.ini", &err));
    EXPECT_FALSE(err.empty());
}

// A named pipe where a settings file belongs: reading gives up at once instead of waiting for
// a writer that never comes (the caller is the window's thread).
TEST(IniFile, PipeInPlaceOfAFileIsRefusedWithoutWaiting) {
    const kavox::testsupport::TempFolder folder("kavox-ini-fifo");
    const std::string path = (fs::path(folder.path) / "kavox.ini").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

    auto reading = std::async(std::launch::async, [&] {
        IniFile ini;
        return ini.load(path);
    });
    const bool finished = reading.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!finished) {
        // Let the blocked open through so the test ends: a writer appears and leaves at once.
        const int w = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (w >= 0) ::close(w);
    }
    ASSERT_TRUE(finished) << "reading a named pipe waited for a writer";
    EXPECT_FALSE(reading.get());
}
