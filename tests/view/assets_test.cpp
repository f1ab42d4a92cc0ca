// The embedded page: lookup by name (backslashes too), the error texts, and the four files as the
// build joins them from view/page.
#include "view/core/assets.h"

#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

namespace kavox::view {
namespace {

using testsupport::readFile;

std::string source(const std::string& name) {
    return readFile(std::string(KAVOX_TEST_SOURCE_DIR) + "/view/page/" + name);
}

// The sources joined as the build joins them: one line break between two pieces unless the
// first already ends with one.
std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const auto& n : names) {
        if (!all.empty() && all.back() != '\n') all += '\n';
        all += source(n);
    }
    return all;
}

TEST(Assets, TheFourFilesAreTheJoinedPageSources) {
    EXPECT_EQ(AssetNames().size(), 4u);
    EXPECT_EQ(MustAsset("html/index.html"), source("index.html"));
    EXPECT_EQ(MustAsset("html/_.css"),
              joined({"css/styles.css", "css/panel.css", "css/bottom-panel.css", "css/shapes.css", "css/drawing.css",
                      "css/devices.css"}));
    const std::string js = MustAsset("html/_.js");
    EXPECT_NE(js.find(source("js/interface.js")), std::string::npos);
    EXPECT_EQ(MustAsset("html/data/icons.dat"), source("data/icons.dat"));
    EXPECT_FALSE(source("index.html").empty());
}

TEST(Assets, NamesWithBackslashesFindTheSameFile) {
    std::string forward, backward, error;
    ASSERT_TRUE(Asset("html/data/icons.dat", forward, error)) << error;
    ASSERT_TRUE(Asset("html\\data\\icons.dat", backward, error)) << error;
    EXPECT_EQ(forward, backward);
    EXPECT_FALSE(forward.empty());
}

TEST(Assets, UnknownNamesFailWithTheirName) {
    std::string bytes = "untouched", error;
    EXPECT_FALSE(Asset("html/unknown.js", bytes, error));
    EXPECT_EQ(error, "Asset html/unknown.js not found");
    EXPECT_FALSE(Asset("html/index.htm", bytes, error));
    EXPECT_FALSE(Asset("/html/index.html", bytes, error));
    EXPECT_EQ(bytes, "untouched");
    try {
        MustAsset("html\\unknown.js");
        ADD_FAILURE() << "no fault";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "asset: Asset(html\\unknown.js): Asset html\\unknown.js not found");
    }
}

}  // namespace
}  // namespace kavox::view
