// SVG backgrounds: which names are converted, the up-to-date skip, the converter's lookup and
// its failures, and a real conversion with rsvg-convert.
#include "view/core/svgprepare.h"

#include "tests/support/tempfolder.h"
#include "view/core/modulelog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace kavox::view {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readFile;

// Runs prepareSvg, FindSvgConverter and PrepareBackgrounds on files in temporary folders. Most
// cases use small shell scripts in place of the converter, so that its arguments, its exit code
// and its running time are under the test's control; the last two use the installed rsvg-convert
// and are skipped without it. The outcome is read from three places: the returned value, the
// module log and the PNG beside the drawing. Whether a conversion is due depends on file times,
// which the tests set themselves instead of waiting.
constexpr char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' height='10' fill='red'/></svg>";

// The stream is a temporary, closed at the end of its statement. That matters for scripts run
// right afterwards, as Linux refuses to execute a file still open for writing.
void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

void setMtime(const std::string& path, fs::file_time_type t) {
    fs::last_write_time(path, t);
}

// The member order counts: log is built from dir.path, so dir must be declared before it, and the
// folder is removed after the log object is gone.
struct SvgFolder {
    SvgFolder() : dir("view-svg"), log(dir.path + "/wardview.log") {
        EXPECT_TRUE(out.open(log));
        // A converter that only records its arguments and writes the PNG name it was given.
        fake = dir.path + "/fake-converter";
        // $8 is the PNG name in the argument list -b white -a -w 4800 SVG -o PNG. Adding or moving
        // an argument in prepareSvg makes the script touch another name.
        writeScript(fake, "printf '%s\\n' \"$@\" > '" + dir.path + "/args'; touch \"$8\"");
    }
    std::string logText() const { return readFile(log); }
    testsupport::TempFolder dir;
    std::string log;
    ModuleLog out;
    std::string fake;
};

TEST(SvgPrepare, OnlySvgNamesAreConsidered) {
    SvgFolder f;
    std::ofstream(f.dir.path + "/plan.png") << "png";
    EXPECT_EQ(prepareSvg("", f.fake, f.out), SvgOutcome::NotSvg);
    EXPECT_EQ(prepareSvg(f.dir.path + "/plan.png", f.fake, f.out), SvgOutcome::NotSvg);
    // "svg" without a dot is a plain name, not an extension. The file does not exist either, so
    // NotSvg instead of Missing shows that the name is judged first.
    EXPECT_EQ(prepareSvg(f.dir.path + "/svg", f.fake, f.out), SvgOutcome::NotSvg);
    EXPECT_EQ(readFile(f.dir.path + "/plan.png"), "png");
    EXPECT_EQ(f.logText(), "");

    EXPECT_EQ(prepareSvg(f.dir.path + "/gone.svg", f.fake, f.out), SvgOutcome::Missing);
    EXPECT_NE(f.logText().find("Warning: background \"" + f.dir.path + "/gone.svg\" not found"), std::string::npos);
}

TEST(SvgPrepare, ConvertsAMissingOrOlderCopyAndSkipsAnUpToDateOne) {
    SvgFolder f;
    // The suffix is added, not exchanged: Plan.SVG becomes Plan.SVG.png.
    const std::string svg = f.dir.path + "/Plan.SVG", png = svg + ".png";
    std::ofstream(svg) << kSvg;
    EXPECT_EQ(prepareSvg(svg, f.fake, f.out), SvgOutcome::Converted);  // upper-case extension counts
    EXPECT_TRUE(fs::exists(png));
    const auto args = testsupport::readLines(f.dir.path + "/args");
    EXPECT_EQ(args, (std::vector<std::string>{"-b", "white", "-a", "-w", "4800", svg, "-o", png}));
    EXPECT_NE(f.logText().find("Converting " + svg + " => " + png), std::string::npos);

    const auto now = fs::file_time_type::clock::now();
    // Clears the record of the first run, so that a new args file can come from a later run alone.
    fs::remove(f.dir.path + "/args");
    setMtime(svg, now - 10s);
    setMtime(png, now - 10s);  // same time: up to date
    EXPECT_EQ(prepareSvg(svg, f.fake, f.out), SvgOutcome::UpToDate);
    setMtime(png, now);  // newer: up to date
    EXPECT_EQ(prepareSvg(svg, f.fake, f.out), SvgOutcome::UpToDate);
    EXPECT_FALSE(fs::exists(f.dir.path + "/args"));  // the converter never ran
    EXPECT_NE(f.logText().find("Background \"" + png + "\" exists and is up to date, skipping"), std::string::npos);

    // The copy carries the time now, so one second more makes the drawing the newer of the two.
    setMtime(svg, now + 1s);  // the drawing changed after its copy
    EXPECT_EQ(prepareSvg(svg, f.fake, f.out), SvgOutcome::Converted);
    EXPECT_TRUE(fs::exists(f.dir.path + "/args"));
}

TEST(SvgPrepare, AFailingSlowOrMissingConverterIsLoggedAndTheStartGoesOn) {
    SvgFolder f;
    const std::string svg = f.dir.path + "/plan.svg";
    std::ofstream(svg) << kSvg;
    const std::string failing = f.dir.path + "/failing", slow = f.dir.path + "/slow";
    writeScript(failing, "exit 3");
    // exec turns the shell into the sleep itself, which leaves one process to stop at the time
    // limit.
    writeScript(slow, "exec sleep 30");
    EXPECT_EQ(prepareSvg(svg, failing, f.out), SvgOutcome::Failed);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(prepareSvg(svg, slow, f.out, 300ms), SvgOutcome::Failed);
    // The bound lies far above the 300 ms limit, for slow machines, and still below the 30 s
    // sleep, so it proves the wait was cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(prepareSvg(svg, "", f.out), SvgOutcome::Failed);
    EXPECT_EQ(prepareSvg(svg, f.dir.path + "/none", f.out), SvgOutcome::Failed);
    const std::string log = f.logText();
    std::size_t n = 0;
    // Stepping at by one after a match keeps find from returning the same place again. Four lines
    // are due: exit code 3, the time limit, an empty converter name and a path that does not
    // exist.
    for (std::size_t at = 0; (at = log.find("Can't convert " + svg, at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 4u);
    EXPECT_FALSE(fs::exists(svg + ".png"));
}

TEST(SvgPrepare, ConverterFromTheProgramFolderThenPathNeverTheWorkingDirectory) {
    testsupport::TempFolder program("view-svg-prog"), bin("view-svg-bin"), work("view-svg-work");
    writeScript(work.path + "/" + kSvgConverter, "exit 0");
    writeScript(bin.path + "/" + kSvgConverter, "exit 0");
    // The working directory belongs to the whole process, so it is put back before the folder it
    // points to is removed.
    const std::string oldCwd = fs::current_path();
    fs::current_path(work.path);
    EXPECT_EQ(FindSvgConverter(program.path, ".:" + bin.path), bin.path + "/" + kSvgConverter);
    // An empty entry, "." and a relative name would each lead to the working directory, where a
    // converter does lie; they are passed over and nothing is found.
    EXPECT_EQ(FindSvgConverter(program.path, ":.:relative"), "");
    writeScript(program.path + "/" + kSvgConverter, "exit 0");
    // The program folder wins over the path, and its trailing slash is not doubled in the result.
    EXPECT_EQ(FindSvgConverter(program.path + "/", bin.path), program.path + "/" + kSvgConverter);
    fs::current_path(oldCwd);
}

TEST(SvgPrepare, ABrokenPlanWithAnOlderCopyGivesTheInstallerANoticeNamingTheFile) {
    const char* path = std::getenv("PATH");
    const std::string converter = FindSvgConverter("", path ? path : "");
    if (converter.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    SvgFolder f;
    // Each name: its SVG text (empty: no SVG file), whether an older PNG copy stands beside it.
    struct Case {
        std::string name, svg;
        bool olderCopy;
    };
    const std::vector<Case> cases = {
        {"plan <1>.svg", "<svg broken", true},  // the notice, the copy kept
        {"plan2.svg", "<svg broken", false},    // no copy: the page tells of the missing picture
        {"plan3.svg", kSvg, true},              // converted: nothing to tell
        {"plan4.png", "", false},               // not an SVG
    };
    std::vector<std::string> names;
    // A minute older than the drawings written below, so each copy counts as out of date and a
    // conversion is tried.
    const auto old = fs::file_time_type::clock::now() - 60s;
    for (const Case& c : cases) {
        const std::string name = f.dir.path + "/" + c.name;
        names.push_back(name);
        if (!c.svg.empty()) std::ofstream(name) << c.svg;
        if (c.olderCopy) {
            std::ofstream(name + ".png") << "older copy";
            setMtime(name + ".png", old);
        }
    }
    // One notice comes from four names, since it needs both a failed conversion and an older copy
    // to show: plan2 has no copy, plan3 converts and plan4 is no SVG.
    const std::vector<std::string> notices = PrepareBackgrounds(names, converter, f.out);
    ASSERT_EQ(notices.size(), 1u) << f.logText();
    const std::string shown = f.dir.path + "/plan <1>.svg";  // the page shows it as plain text
    EXPECT_EQ(notices[0], "Не удалось преобразовать файл плана \"" + shown +
                              "\" (файл повреждён или не является рисунком SVG). Показан последний удачно "
                              "преобразованный рисунок плана \"" + shown +
                              ".png\". Исправьте или замените файл плана и перезапустите графический модуль.");
    EXPECT_EQ(readFile(names[0] + ".png"), "older copy");
    EXPECT_FALSE(fs::exists(names[1] + ".png"));
    EXPECT_NE(f.logText().find("Can't convert " + names[0]), std::string::npos);
    EXPECT_NE(f.logText().find("Showing the older " + names[0] + ".png"), std::string::npos);
}

TEST(SvgPrepare, RealConverterWritesAPictureFortyEightHundredPixelsWide) {
    const char* path = std::getenv("PATH");
    const std::string converter = FindSvgConverter("", path ? path : "");
    if (converter.empty()) GTEST_SKIP() << "rsvg-convert is not installed (Debian librsvg2-bin)";
    SvgFolder f;
    const std::string svg = f.dir.path + "/plan1.svg";
    std::ofstream(svg) << kSvg;
    ASSERT_EQ(prepareSvg(svg, converter, f.out), SvgOutcome::Converted) << f.logText();
    const std::string png = readFile(svg + ".png");
    // A PNG has an 8-byte signature, then the IHDR length and type of 4 bytes each, so width
    // starts at byte 16 and height at 20, ending at 24.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // PNG numbers are big-endian. Each char goes through uint8_t first, or a byte such as 0xC0
    // could be sign-extended and spoil the upper bits: 4800 is 00 00 12 C0, that is 18 * 256 +
    // 192.
    auto be32 = [&](std::size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 4800u);  // IHDR width
    // The drawing is 30 x 20, so a width of 4800 scales it by 160 and the height becomes 20 * 160
    // = 3200.
    EXPECT_EQ(be32(20), 3200u);  // aspect ratio kept
}

}  // namespace
}  // namespace kavox::view
