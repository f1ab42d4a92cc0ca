// The module log: rotation above 1 MiB at start, the line format, appending.
#include "view/core/modulelog.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <regex>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::readLines;

// Each case starts with an older generation already in place, so a rotation has to overwrite it
// and a refused rotation has to leave it untouched. The sizes sit around 1048576 (1024 * 1024):
// exactly that many bytes is still kept, one more byte rotates.
TEST(ModuleLog, RotatesOnlyALogLargerThanOneMebibyte) {
    struct Case {
        uint64_t size;
        bool rotated;
    } cases[] = {{0, false}, {1048575, false}, {1048576, false}, {1048577, true}, {3000000, true}};
    for (const Case& c : cases) {
        testsupport::TempFolder dir("view-log");
        const std::string log = dir.path + "/wardview.log", previous = dir.path + "/wardview.log.0";
        std::ofstream(previous) << "older generation";
        std::ofstream(log, std::ios::binary) << std::string(c.size, 'x');

        // RotateLog works on paths alone, so it is called before the log is opened. The ModuleLog
        // opened afterwards must then append to what was kept or create a new log.
        EXPECT_EQ(RotateLog(log, previous), c.rotated) << c.size;
        ModuleLog out;
        ASSERT_TRUE(out.open(log));
        out.write("next run");
        out.close();
        const std::string text = readFile(log);
        if (c.rotated) {
            EXPECT_EQ(fs::file_size(previous), c.size) << c.size;  // the older generation is replaced
        } else {
            EXPECT_EQ(readFile(previous), "older generation") << c.size;
        }
        // The run's line follows what the log kept: all of it, or nothing after a rotation.
        const std::size_t kept = c.rotated ? 0 : c.size;
        // The stamp takes 20 characters: 10 for the date, a space, 8 for the time and a space. For
        // the 1048576 case the log must hold 1048576 + 20 + 9 = 1048605 bytes.
        ASSERT_EQ(text.size(), kept + 20 + std::string("next run\n").size()) << c.size;
        // The filler is all 'x' and the stamp begins with a digit, so the first other character
        // marks where the appended line starts.
        EXPECT_EQ(text.find_first_not_of('x'), kept) << c.size;
        EXPECT_EQ(text.substr(kept + 19), " next run\n") << c.size;
    }
}

TEST(ModuleLog, RotationWithoutALogDoesNothing) {
    testsupport::TempFolder dir("view-log");
    EXPECT_FALSE(RotateLog(dir.path + "/wardview.log", dir.path + "/wardview.log.0"));
    EXPECT_FALSE(fs::exists(dir.path + "/wardview.log.0"));
}

TEST(ModuleLog, LinesStartWithLocalDateAndTimeAndEndOnce) {
    testsupport::TempFolder dir("view-log");
    const std::string path = dir.path + "/wardview.log";
    ModuleLog log;
    ASSERT_TRUE(log.open(path));
    // One message comes without a newline and one with it. Both must give exactly one line, or the
    // count of 3 below fails.
    log.write("first");
    log.write("second\n");
    log.write("Ёжик: 'a' \\ b");
    log.close();
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .*$)");
    for (const auto& l : lines)
        EXPECT_TRUE(std::regex_match(l, stamp)) << l;
    EXPECT_EQ(lines[0].substr(20), "first");
    EXPECT_EQ(lines[1].substr(20), "second");
    EXPECT_EQ(lines[2].substr(20), "Ёжик: 'a' \\ b");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ModuleLog, AnUnopenableLogIsReported) {
    testsupport::TempFolder dir("view-log");
    std::ofstream(dir.path + "/file") << "x";
    ModuleLog log;
    EXPECT_FALSE(log.open(dir.path + "/file/wardview.log"));  // below a regular file: fails as root too
    EXPECT_FALSE(log.isOpen());
}

}  // namespace
}  // namespace kavox::view
