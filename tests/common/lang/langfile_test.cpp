// Reading rules of lang1.ini and what a damaged file does to them.
#include "common/lang/langfile.h"
#include "common/cp1251.h"
#include "common/lang/langdefaults.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using kavox::lang::LangFile;

namespace {


// Binary mode keeps line ends and NUL bytes as given, and truncation lets a test reuse one path
// for several contents. The stream closes on return, so the file is complete before a LangFile
// opens it.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

TEST(LangFile, ReadingRules) {
    const kavox::testsupport::TempFolder folder("kavox-langfile");
    const fs::path dir = folder.path;
    const fs::path path = dir / "lang1.ini";
    // The file is stored in Windows-1251 while the expected strings below are UTF-8, so the
    // lookups also check the conversion. The DkItemCaption line ends in a bare \n and the others
    // in \r\n; both must end a line.
    writeBytes(path, kavox::text::toCp1251("Stray=before any section\r\n"
                                           "  [ mainform ]  \r\n"
                                           "; Caption=commented out\r\n"
                                           "\r\n"
                                           "   caption   =   Пульт охраны   \r\n"
                                           "ExitItemHint=\r\n"
                                           "a line without an equals sign\r\n"
                                           "DkItemCaption=ДК=1\n"
                                           "[Table1Strings]\r\n"
                                           "TABLE1STR2=Норма!\r\n"));
    LangFile f;
    ASSERT_EQ(f.open(path.string()), LangFile::Status::Read);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"MAINFORM", "CAPTION", "Пульт охраны"},       // blanks trimmed, case of section and key ignored
        {"MAINFORM", "ExitItemHint", ""},              // present but empty: stays empty
        {"MAINFORM", "DkItemCaption", "ДК=1"},         // split at the first '='
        {"MAINFORM", "ExitItemCaption", "<default>"},  // missing key
        {"MAINFORM", "Stray", "<default>"},            // lines before the first section are ignored
        {"MAINFORM", "a line without an equals sign", "<default>"},
        {"TABLE1STRINGS", "Table1Str2", "Норма!"},
        {"OWINDOWS", "pfrm_Caption", "<default>"},  // missing section
    };
    // The "<default>" marker tells an absent key from an empty one: ExitItemHint must give "",
    // while ExitItemCaption gives the marker.
    for (const auto& c : cases)
        EXPECT_EQ(f.text(c.section, c.key, "<default>"), c.expected) << c.key;

    // The program's built-in default stands in for a missing key, never for an empty one.
    EXPECT_EQ(f.programText(kavox::lang::kProgramServer, "MAINFORM", "ExitItemCaption"), "Выход");
    // The file holds "ExitItemHint=", so the empty value counts as an answer and the built-in text
    // is not used.
    EXPECT_EQ(f.programText(kavox::lang::kProgramServer, "MAINFORM", "ExitItemHint"), "");
    // The fallback works per key, not per section: TABLE1STRINGS is in the file with only
    // TABLE1STR2, and Table1Str8 still gets its built-in text.
    EXPECT_EQ(f.programText(kavox::lang::kProgramServer, "TABLE1STRINGS", "Table1Str8"), "Тревога - СРАБОТКА");
}

TEST(LangFile, MissingEmptyAndUnreadableFiles) {
    const kavox::testsupport::TempFolder folder("kavox-langfile");
    const fs::path dir = folder.path;
    LangFile f;
    // Nothing has been written to the folder yet. After this result the object must stay usable
    // and answer from the built-in defaults.
    EXPECT_EQ(f.open((dir / "lang1.ini").string()), LangFile::Status::Missing);
    EXPECT_EQ(f.programText(kavox::lang::kProgramServer, "MAINFORM", "CAPTION"), "Сервер");

    writeBytes(dir / "empty.ini", "");
    // An empty file counts as read, not as missing; it just has no keys, so the caller's default
    // comes back.
    EXPECT_EQ(f.open((dir / "empty.ini").string()), LangFile::Status::Read);
    EXPECT_EQ(f.text("MAINFORM", "CAPTION", "d"), "d");

    // A folder where the file should be cannot be read; earlier content is gone.
    fs::create_directory(dir / "folder.ini");
    writeBytes(dir / "good.ini", "[A]\r\nK=v\r\n");
    // Loads K=v first, so that the failed open below has earlier content to drop.
    ASSERT_EQ(f.open((dir / "good.ini").string()), LangFile::Status::Read);
    EXPECT_EQ(f.open((dir / "folder.ini").string()), LangFile::Status::Unreadable);
    // Getting "d" and not "v" shows that a failed open does not leave the previous file's keys
    // behind.
    EXPECT_EQ(f.text("A", "K", "d"), "d");
}

TEST(LangFile, DamagedFilesNeverStopTheReader) {
    const kavox::testsupport::TempFolder folder("kavox-langfile");
    const fs::path dir = folder.path;
    const fs::path path = dir / "lang1.ini";
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string garbage(256 * 1024, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng() & 0xFF);

    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string huge(16 * 1024 * 1024, 'x');  // one 16 MiB line without an end
    // The second case puts a line break after the garbage so that the section header starts on its
    // own line. The NUL case passes an explicit length, because building a string from a plain
    // literal would stop at the first NUL.
    const Case cases[] = {
        {"binary garbage", garbage},
        {"garbage, then a good section",
         garbage + "\r\n[MAINFORM]\r\nCAPTION=" + kavox::text::toCp1251("Пост") + "\r\n"},
        {"huge line", "[MAINFORM]\r\nCAPTION=" + huge},
        {"huge key line, then a good key", "[MAINFORM]\r\n" + huge + "=v\r\nExitItemCaption=Q\r\n"},
        {"NUL bytes inside lines", std::string("[MAINFORM]\r\nCAP\0TION=z\r\nDkItemCaption=\0\r\n", 40)},
        {"section header never closed", "[MAINFORM\r\nCAPTION=z\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        // A new reader for each case, so no keys carry over from the file before it at the same
        // path.
        LangFile f;
        ASSERT_EQ(f.open(path.string()), LangFile::Status::Read);
        // Both lookups run for each case, even where no result is checked below: plain garbage
        // only has to be opened and searched without a crash.
        const std::string caption = f.programText(kavox::lang::kProgramServer, "MAINFORM", "CAPTION");
        const std::string exit = f.programText(kavox::lang::kProgramServer, "MAINFORM", "ExitItemCaption");
        // Wrapped in std::string because == between two char pointers would compare addresses, not
        // text.
        if (std::string(c.name) == "garbage, then a good section") {
            EXPECT_EQ(caption, "Пост");
        }
        if (std::string(c.name) == "huge line") {
            // The value comes back uncut: 16 * 1024 * 1024 = 16777216 bytes, and 'x' takes one
            // byte in both Windows-1251 and UTF-8.
            EXPECT_EQ(caption.size(), huge.size());
        }
        if (std::string(c.name) == "huge key line, then a good key") {
            // The overlong line is a key of its own and must not swallow the line after it.
            EXPECT_EQ(exit, "Q");
        }
        if (std::string(c.name) == "section header never closed") {
            // Without the closing bracket no section is opened, so CAPTION=z is not found under
            // MAINFORM and the built-in text is returned.
            EXPECT_EQ(caption, "Сервер");
        }
        if (std::string(c.name) == "NUL bytes inside lines") {
            // This file has no ExitItemCaption, so the NUL bytes in the other lines must not keep
            // the built-in text from being used.
            EXPECT_EQ(exit, "Выход");
        }
    }
}
