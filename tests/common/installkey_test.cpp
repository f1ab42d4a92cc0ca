#include "common/inifile.h"
#include "common/installkey.h"
#include "common/myapi.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace kavox;
namespace fs = std::filesystem;

namespace {
mode_t modeOf(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(InstallKey, CreatedOnceWithShapeAndMode) {
    const kavox::testsupport::TempFolder folder("kavox-key", kavox::testsupport::PathEnd::Slash);
    const std::string dir = folder.path;
    std::string key, err;
    EXPECT_FALSE(LoadScrambleKey(dir, key, &err));  // a reader never invents a key
    EXPECT_NE(err.find("missing"), std::string::npos);
    ASSERT_TRUE(EnsureScrambleKey(dir, key, &err)) << err;
    ASSERT_EQ(key.size(), 6u);
    int digits = 0;
    for (char c : key) {
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        digits += c >= '0' && c <= '9';
    }
    EXPECT_GE(digits, 1);
    EXPECT_EQ(modeOf(dir + kScrambleKeyFile), 0600u);
    std::string again;
    ASSERT_TRUE(EnsureScrambleKey(dir, again));
    EXPECT_EQ(again, key);

    std::string secret, secret2;
    ASSERT_TRUE(EnsureSecret(dir, secret));
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(modeOf(dir + kSecretFile), 0600u);
    ASSERT_TRUE(LoadSecret(dir, secret2));
    EXPECT_EQ(secret, secret2);
}

TEST(InstallKey, DamagedKeyFileIsReported) {
    const kavox::testsupport::TempFolder folder("kavox-key", kavox::testsupport::PathEnd::Slash);
    const std::string dir = folder.path;
    writeFileAtomic(dir + kScrambleKeyFile, "TOO LONG KEY\n");
    std::string key, err;
    EXPECT_FALSE(LoadScrambleKey(dir, key, &err));
    EXPECT_FALSE(EnsureScrambleKey(dir, key, &err));  // never overwritten with a new one
}

TEST(ScrambledValue, RawAndHexForms) {
    const std::string key = "abcde1";
    struct Row {
        std::string clear;
        bool hex;
    };
    const std::vector<Row> rows = {
        {"", false},
        {"pass1word", false},  // "1" at position 4 keeps the byte printable
        {std::string(1, char(2 * 'b' & 0xFF)), true},  // scrambles to a NUL byte
        {std::string(1, char(' ' ^ (2 * 'b' & 0xFF))), true},  // scrambles to a leading blank
        {ScramblePassword("hex:41", key), true},        // scrambles to a text starting with "hex:"
        {"\xCF\xE0\xF0\xEE\xEB\xFC", true},            // Cyrillic bytes: 0xCF ^ 0xC4 is a control byte
    };
    for (const auto& r : rows) {
        const std::string stored = EncodeScrambled(r.clear, key);
        EXPECT_EQ(stored.rfind("hex:", 0) == 0, r.hex) << r.clear;
        // The stored form survives a trip through an INI file.
        IniFile ini;
        ini.writeRaw("MYSQL", "Password", stored);
        IniFile back;
        back.parse(ini.toBytes());
        EXPECT_EQ(DecodeScrambled(back.readRaw("MYSQL", "Password", ""), key), r.clear);
    }
    EXPECT_EQ(DecodeScrambled("HEX:" "11", key), ScramblePassword("\x11", key));  // upper-case digits
    EXPECT_EQ(DecodeScrambled("hex:zz", key), ScramblePassword("hex:zz", key));   // not hex: raw
}
