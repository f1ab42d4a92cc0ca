// The host's settings reader: keys without regard to case, strictly typed values, a wrong type
// drops the whole file; the settings file name from the arguments.
#include "view/core/configuration.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kavox::view {
namespace {

TEST(Configuration, ReadsThePageKeysWithoutRegardToCase) {
    Configuration c;
    // The spelling of the keys varies on purpose, as in LOGXML and pingworkers. The last line
    // mixes in a string, a nested object and a fraction that are not checked afterwards; they only
    // must not make the parse fail.
    const std::string text = R"({
        "host": "127.0.0.1", "port": 1973, "securityBackground": "plan1.svg",
        "networkBackground": "net.png", "comboBackground": "", "wndLeft": -8, "wndTop": 50,
        "wndWidth": 1280, "wndHeight": 1024, "maximized": true,
        "LOGXML": "traffic.log", "pingworkers": 4, "PingTimeout": 4294967295,
        "pingInterval": 9000000000, "PingThreshold": 2,
        "areas": "areas.ulmen.dat", "editPassword": {"nested": [1, 2.5]}, "zoom": 1.5
    })";
    // parse returns the error text, so an empty string means success.
    ASSERT_EQ(c.parse(text), "");
    EXPECT_EQ(c.Host, "127.0.0.1");
    EXPECT_EQ(c.Port, 1973);
    EXPECT_EQ(c.SecurityBackground, "plan1.svg");
    EXPECT_EQ(c.NetworkBackground, "net.png");
    EXPECT_EQ(c.WndLeft, -8);
    EXPECT_EQ(c.WndTop, 50);
    EXPECT_EQ(c.WndWidth, 1280);
    EXPECT_EQ(c.WndHeight, 1024);
    EXPECT_TRUE(c.Maximized);
    EXPECT_EQ(c.LogXML, "traffic.log");
    EXPECT_EQ(c.PingWorkers, 4);
    // The largest unsigned 32-bit value, which a signed 32-bit field could not hold; a negative
    // timeout is refused in the next test.
    EXPECT_EQ(c.PingTimeout, 4294967295u);
    // Beyond 32 bits, so the interval needs a 64-bit field.
    EXPECT_EQ(c.PingInterval, 9000000000);
    EXPECT_EQ(c.PingThreshold, 2);
}

// Every text also holds a wndWidth of 1280, which would remain in the settings if parse kept what
// it had read before meeting the fault.
TEST(Configuration, OneWrongTypedValueDropsTheWholeFile) {
    const char* cases[] = {
        R"({"wndWidth": 1280, "port": "1973"})",  // a port given as text
        R"({"wndWidth": 1280, "port": 1973.0})",  // a fraction for an integer
        R"({"wndWidth": 1280, "port": 2e3})",
        R"({"wndWidth": 1280, "maximized": 1})",
        R"({"wndWidth": 1280, "host": 5})",
        R"({"wndWidth": 1280, "pingTimeout": -1})",
        R"({"wndWidth": 1280, "wndLeft": 2147483648})",
        R"({"wndWidth": 1280, "securityBackground": ["a.svg"]})",
        R"({"wndWidth": 1280,)",    // not JSON at all
        R"([{"wndWidth": 1280}])",  // not an object
    };
    for (const char* text : cases) {
        Configuration c;
        // Set before the parse to show that a failure also clears values the object already held,
        // not just those from the refused text.
        c.Host = "left over";
        EXPECT_NE(c.parse(text), "") << text;
        EXPECT_EQ(c.WndWidth, 0) << text;
        EXPECT_EQ(c.Host, "") << text;
    }
}

// null is not a wrong type: the file is accepted. WNDWIDTH and wndwidth count as one key, so the
// later 900 replaces 700.
TEST(Configuration, NullGivesTheZeroValueAndTheLastOfRepeatedKeysWins) {
    Configuration c;
    ASSERT_EQ(c.parse(R"({"host": null, "port": null, "maximized": null, "WNDWIDTH": 700, "wndwidth": 900})"), "");
    EXPECT_EQ(c.Host, "");
    EXPECT_EQ(c.Port, 0);
    EXPECT_FALSE(c.Maximized);
    EXPECT_EQ(c.WndWidth, 900);
}

TEST(Configuration, AMissingFileGivesAnErrorAndEmptySettings) {
    testsupport::TempFolder dir("view-cfg");
    Configuration c;
    EXPECT_NE(c.read(dir.path + "/none.json"), "");
    EXPECT_EQ(c.Port, 0);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before read opens it. The same object is used again, so a failed read must not hinder
    // the next one.
    std::ofstream(dir.path + "/s.json") << R"({"Port": 10})";
    EXPECT_EQ(c.read(dir.path + "/s.json"), "");
    EXPECT_EQ(c.Port, 10);
}

// The first argument is the program's own name and the second decides. A leading "-c " inside that
// one argument is removed and blanks around the name are trimmed. A lone "-c" gives the default
// even when a name follows as a third argument, and so does an empty or blank argument.
TEST(Configuration, SettingsFileNameFromTheArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string name;
    } cases[] = {
        {{"wardview"}, "wardview.json"},           {{"wardview", "-c my.json"}, "my.json"},
        {{"wardview", "my.json"}, "my.json"},      {{"wardview", "-c", "my.json"}, "wardview.json"},
        {{"wardview", ""}, "wardview.json"},       {{"wardview", "   "}, "wardview.json"},
        {{"wardview", "-c my.json  "}, "my.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFileName(c.args), c.name) << c.args.size();
}

}  // namespace
}  // namespace kavox::view
