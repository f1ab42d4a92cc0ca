// The numeric fields of the configurator's window, offscreen: a number typed key by key into a
// field, taken with Enter, and the key File Save writes for it. Refused numbers leave the key at
// the value it had, so a cut or clamped number nobody typed never reaches the file.
#include "common/inifile.h"
#include "setup/ui/mainform.h"
#include "setup/ui/numberfield.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/setup/typing.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

using namespace kavox;
using namespace kavox::setup;

namespace {

class WardsetupNumbers : public kavox::setup::testing::SetupWindowTest {
protected:
    void TearDown() override {
        EXPECT_EQ(prompt_.pending(), 0u);
        EXPECT_TRUE(prompt_.failures().empty());
        SetupWindowTest::TearDown();
    }
};

struct Row {
    const char* typed;
    std::function<QSpinBox*(TMainForm&)> field;
    std::function<void(TMainForm&)> before;  // what the installer does first (may be empty)
    const char* section;
    const char* key;
    const char* saved;  // "" for a key that is not written
};

}  // namespace

TEST_F(WardsetupNumbers, TypedTextAndTheKeySaved) {
    auto mysqlPort = [](TMainForm& f) -> QSpinBox* { return f.CSpinEdit11; };
    const Row rows[] = {
        {"3307", mysqlPort, {}, "MYSQL", "Port", "3307"},
        {"57567", mysqlPort, {}, "MYSQL", "Port", "3306"},
        {"-5", mysqlPort, {}, "MYSQL", "Port", "3306"},
        {"0", mysqlPort, {}, "MYSQL", "Port", "0"},
    };
    const std::string file = box_.home + "/kavox.ini";
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + " " + r.key + " typed " + r.typed);
        TMainForm form;
        ASSERT_TRUE(form.FormCreate());
        form.chooseFile = [&](bool, const std::string&) { return file; };
        if (r.before) r.before(form);
        kavox::setup::testing::typeInto(r.field(form), QString::fromUtf8(r.typed));
        ASSERT_TRUE(form.FileSaveItemClick());
        IniFile ini;
        ASSERT_TRUE(ini.load(file));
        EXPECT_EQ(ini.readString(r.section, r.key, ""), r.saved);
    }
}
