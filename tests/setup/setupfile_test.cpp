// File New, Save and Open of the configurator: New then Save gives the golden file; a
// configuration with every object type survives Save, Open, Save byte for byte, with its tree,
// port owners and plan pictures; and the server's own loader reads what the configurator wrote.
#include "setup/setupfile.h"
#include "setup/typecatalog.h"

#include "common/clock.h"
#include "common/inifile.h"
#include "common/cp1251.h"
#include "common/installkey.h"
#include "common/myapi.h"
#include "setup/operatoredit.h"
#include "server/config/loadconfig.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testfakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

using namespace kavox;
using namespace kavox::setup;

namespace {

const char* kFolder = "/opt/kavox/";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The server's own loader on the kavox.ini of a program folder (with '/').
struct ServerLoad {
    config::CoreSettings settings;
    tables::DeviceTables tables;
    config::ObjectTreeModel tree;
    config::LomarTreeModel lomarTree;
    operators::TSysOperatorList ops;
    std::vector<std::string> udpLines;
    std::string problem;

    bool load(const std::string& folder) {
        FakeClock clock;
        SetClock(&clock);
        config::LoadEnv env;
        env.ProgramFolder = folder;
        const int r = config::LoadConfig(folder + "kavox.ini", env, {settings, tables, tree, lomarTree, ops, udpLines}, &problem);
        SetClock(nullptr);
        return r == 1;
    }
};

TreeNode* put(SetupDocument& doc, TreeNode* parent, int type, int n1, int n2, int n3, const std::string& name) {
    SetupObject o;
    o.rec.Type = type;
    o.rec.Num1 = n1;
    o.rec.Num2 = n2;
    o.rec.Num3 = n3;
    o.rec.Name = name;
    o.ImageIndex = PlanPictureOfType(type);
    return doc.tree.addChild(parent, std::move(o), 7);
}

// Every type of the catalogue, units with their sections and DDs, nested groups, texts that need
// the codec, UDP fields, integration data, icon paths, operators and a database password.
void buildEveryType(SetupDocument& doc) {
    NewDocument(doc, kFolder, "Система");
    doc.cfg.setInteger("ULMEN", "UlmenM_PortNum2", 7);
    doc.cfg.value("PARAMS", "PlanPath") = "/opt/kavox/план.jpg";
    doc.cfg.value("MYSQL", "Password") = "пароль=1";
    doc.cfg.operators.Count = 2;
    doc.cfg.operators.Operators[0] = {"Иванов", "Иван", "(null)", "секрет"};
    doc.cfg.operators.Operators[1] = {"Петров", "(null)", "(null)", ""};
    TreeNode* root = doc.tree.root();
    TreeNode* g = put(doc, root, 0, 0, 0, 0, "Периметр \"Север\"");
    TreeNode* inner = put(doc, g, 0, 0, 0, 0, "Внутренняя");
    int n = 1;
    for (int pos = 1; pos < kCatalogSize; ++pos) {
        const CatalogEntry e = *CatalogAt(pos);
        if (e.type == 27 || e.type == 28 || e.type == 30 || e.type == 31) continue;
        TreeNode* node = put(doc, pos % 2 ? g : inner, e.type, n % 99 + 1, pos == 13 ? 2 : 0, 10 + pos,
                             "Объект " + std::to_string(pos));
        ++n;
        node->obj.rec.Description = "описание " + std::to_string(pos);
        node->obj.rec.Lat = 55.751244;
        node->obj.rec.Lon = -37.618423;
        node->obj.rec.X = 100 + pos;
        node->obj.rec.Y = 200 + pos;
        node->obj.rec.IconVisible = e.iconShown;
        if (e.type == 24) node->obj.rec.IconPath = {"10.0.0.1", "admin", "p;w", "10.0.0.2", "", "", "", ""};
        if (e.type == 1) {
            node->obj.rec.UdpUse = true;
            node->obj.rec.UdpAddress = "192.168.1.10";
            node->obj.rec.UdpPort = 4001;
            node->obj.rec.AdamOff = 3;
        }
        if (e.type == 26 || e.type == 29) {
            const int section = e.type + 1, dd = e.type + 2;
            TreeNode* s = put(doc, node, section, node->obj.rec.Num1, 100, node->obj.rec.Num3, "Участок 1");
            put(doc, s, dd, node->obj.rec.Num1, 100, node->obj.rec.Num3, "ДД 1");
            put(doc, s, dd, node->obj.rec.Num1, 101, node->obj.rec.Num3, "ДД 2");
        }
    }
}

struct Shape {
    std::string name;
    int depth;
    int type, num1, num2, num3;
    bool operator==(const Shape&) const = default;
    friend void PrintTo(const Shape& s, std::ostream* os) {
        *os << s.depth << ":" << s.type << "/" << s.num1 << "/" << s.num2 << "/" << s.num3 << " " << s.name;
    }
};

std::vector<Shape> shape(const SetupTree& tree) {
    std::vector<Shape> out;
    for (TreeNode* n : tree.nodes())
        out.push_back(
            {n->obj.rec.Name, n->depth(), n->obj.rec.Type, n->obj.rec.Num1, n->obj.rec.Num2, n->obj.rec.Num3});
    return out;
}

}  // namespace

TEST(SetupFile, NewThenSaveIsTheGoldenFile) {
    testsupport::TempFolder dir("setup-golden", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, kFolder, "Система");
    doc.tree.root()->obj.rec.Name = "Система";
    std::string error;
    ASSERT_TRUE(SaveDocument(doc, dir.path + "kavox.ini", dir.path, &error)) << error;
    EXPECT_EQ(readAll(dir.path + "kavox.ini"),
              readAll(KAVOX_TEST_SOURCE_DIR "/tests/common/kavoxini/fixtures/new_golden.ini"));
    EXPECT_EQ(doc.tree.count(), 1);
    EXPECT_EQ(std::count(doc.portOwner.begin(), doc.portOwner.end(), kPortFree), kPortCount);
}

TEST(SetupFile, SaveOpenSaveKeepsEveryObjectTypeByteForByte) {
    testsupport::TempFolder dir("setup-roundtrip", testsupport::PathEnd::Slash);
    SetupDocument doc;
    buildEveryType(doc);
    const std::string first = dir.path + "first.ini", second = dir.path + "second.ini";
    std::string error;
    ASSERT_TRUE(SaveDocument(doc, first, dir.path, &error)) << error;
    // An existing file keeps its mode when it is replaced.
    ASSERT_EQ(::chmod(first.c_str(), 0640), 0);
    ASSERT_TRUE(SaveDocument(doc, first, dir.path, &error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    SetupDocument opened;
    NewDocument(opened, kFolder, "Система");
    ASSERT_TRUE(OpenDocument(opened, first, kFolder, "Система", dir.path, &error)) << error;
    EXPECT_EQ(shape(opened.tree), shape(doc.tree));
    ASSERT_TRUE(SaveDocument(opened, second, dir.path, &error)) << error;
    EXPECT_EQ(readAll(second), readAll(first));

    // What Open adds: plan pictures by type, port owners of line devices and of the Ulmen channel,
    // operators and password in clear.
    for (TreeNode* n : opened.tree.nodes()) {
        SCOPED_TRACE(n->obj.rec.Name);
        EXPECT_EQ(n->obj.ImageIndex, PlanPictureOfType(n->obj.rec.Type));
        if (IsLineDevice(n->obj.rec.Type) && !n->obj.rec.UdpUse) {
            EXPECT_EQ(opened.portOwner[static_cast<std::size_t>(n->obj.rec.Num3)], kPortKavo);
        }
    }
    EXPECT_EQ(opened.portOwner[7], kPortUlmen);
    EXPECT_EQ(opened.cfg.operators.Count, 2);
    EXPECT_EQ(opened.cfg.operators.Operators[0].PW, "секрет");
    EXPECT_EQ(opened.cfg.value("MYSQL", "Password"), "пароль=1");
    EXPECT_EQ(opened.cfg.value("PARAMS", "PlanPath"), "/opt/kavox/план.jpg");

    // A file that is no configuration leaves the document as it was.
    std::ofstream(dir.path + "bad.ini", std::ios::binary) << "\xEF\xBB\xBF[TREE]\r\n";
    EXPECT_FALSE(OpenDocument(opened, dir.path + "bad.ini", kFolder, "Система", dir.path, &error));
    EXPECT_EQ(shape(opened.tree), shape(doc.tree));
}

TEST(SetupFile, OpenShowsGroupsWithChildrenRootIncludedWithTheirOwnPicture) {
    auto record = [](int type, int level) {
        ini::ObjectRecord r;
        r.Type = type;
        r.Level = level;
        return r;
    };
    SetupTree tree;
    tree.reset("Система");
    BuildTreeByLevels(tree, {}, SubsystemPorts{});
    EXPECT_EQ(tree.root()->picture, 4) << "an empty root";
    tree.reset("Система");
    // A group with a child, an empty group, a group whose child jumps two levels.
    BuildTreeByLevels(tree, {record(0, 1), record(9, 2), record(0, 1), record(0, 1), record(9, 3)}, SubsystemPorts{});
    const std::vector<TreeNode*> n = tree.nodes();
    ASSERT_EQ(n.size(), 6u);
    EXPECT_EQ(n[0]->picture, 5) << "the root";
    EXPECT_EQ(n[1]->picture, 5);
    EXPECT_EQ(n[3]->picture, 4);
    EXPECT_EQ(n[4]->picture, 5);
}

TEST(SetupFile, TheServersLoaderReadsWhatTheConfiguratorWrote) {
    testsupport::TempFolder dir("setup-serverload", testsupport::PathEnd::Slash);
    SetupDocument doc;
    buildEveryType(doc);
    doc.cfg.setInteger("PARAMS", "PlanType", 1);  // the server loads network devices for the graphical module only
    doc.cfg.setInteger("OPERATORS", "Use", 1);    // and operators when they log in
    std::string error;
    ASSERT_TRUE(SaveDocument(doc, dir.path + "kavox.ini", dir.path, &error)) << error;

    ServerLoad server;
    ASSERT_TRUE(server.load(dir.path)) << server.problem;
    const config::CoreSettings& settings = server.settings;
    const config::ObjectTreeModel& tree = server.tree;
    const operators::TSysOperatorList& ops = server.ops;

    const std::vector<TreeNode*> mine = doc.tree.nodes();
    ASSERT_EQ(tree.nodes.size(), mine.size());
    for (std::size_t i = 1; i < mine.size(); ++i) {
        const ini::ObjectRecord& r = mine[i]->obj.rec;
        const auto& o = tree.nodes[i].obj;
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(o.Name, r.Name);
        // With Ulmen version 2 the server reads block-line inputs and outputs as 33 and 43.
        const int type = r.Type == 3 ? 33 : r.Type == 4 ? 43 : r.Type;
        EXPECT_EQ(o.Type, type);
        EXPECT_EQ(o.Num1, r.Num1);
        EXPECT_EQ(o.Num2, r.Num2);
        EXPECT_EQ(o.Num3, r.Num3);
        EXPECT_EQ(tree.depth(static_cast<int>(i)), mine[i]->depth());
    }
    EXPECT_EQ(ops.Count, 2);
    EXPECT_EQ(ops.Operators[0].FN, "Иванов");
    EXPECT_FALSE(settings.MySqlPasswordUnreadable);
}

// A file written by one installation and opened in another that lacks its kavox.key: Open says
// so, the passwords are kept as stored, Save writes them back byte for byte (unless a new one is
// typed), and the first installation's server still reads them.
TEST(SetupFile, PasswordsOfAnotherInstallationSurviveOpenAndSave) {
    testsupport::TempFolder first("setup-keyfirst", testsupport::PathEnd::Slash);
    testsupport::TempFolder second("setup-keysecond", testsupport::PathEnd::Slash);
    SetupDocument doc;
    NewDocument(doc, first.path, "Система");
    doc.cfg.setInteger("OPERATORS", "Use", 1);
    doc.cfg.value("MYSQL", "Password") = "пароль=1";
    doc.cfg.operators.Count = 3;
    doc.cfg.operators.Operators[0] = {"Иванов", "Иван", "(null)", "секрет", {}};
    doc.cfg.operators.Operators[1] = {"Петров", "(null)", "(null)", " с пробелом ", {}};
    doc.cfg.operators.Operators[2] = {"Сидоров", "(null)", "(null)", "третий", {}};
    std::string error;
    ASSERT_TRUE(SaveDocument(doc, first.path + "kavox.ini", first.path, &error)) << error;
    IniFile original;
    ASSERT_TRUE(original.load(first.path + "kavox.ini"));

    // The other installation: no key. Open warns once, naming the file and the remedy.
    const std::string copied = second.path + "kavox.ini";
    std::ofstream(copied, std::ios::binary) << readAll(first.path + "kavox.ini");
    SetupDocument opened;
    std::string warning;
    ASSERT_TRUE(OpenDocument(opened, copied, second.path, "Система", second.path, &error, &warning)) << error;
    EXPECT_NE(warning.find(copied), std::string::npos) << warning;
    EXPECT_NE(warning.find("kavox.key"), std::string::npos) << warning;
    EXPECT_NE(warning.find("пароль MySQL"), std::string::npos) << warning;
    EXPECT_NE(warning.find("операторов (3)"), std::string::npos) << warning;
    EXPECT_EQ(opened.cfg.value("MYSQL", "Password"), "");

    // An operator's name changed without a password typed keeps the stored one; another one
    // gets a new password; deleting an operator whose password is kept is not refused.
    const OperatorTexts texts;
    OperatorFields f = FieldsOf(opened.cfg.operators, 2);
    EXPECT_EQ(f.PW, "");
    f.N1 = "Пётр";
    EXPECT_EQ(ApplyOperatorDialog(opened.cfg.operators, OperatorDlgMode::Edit, 2, f, texts), "");
    ASSERT_TRUE(SaveDocument(opened, copied, second.path, &error)) << error;
    IniFile resaved;
    ASSERT_TRUE(resaved.load(copied));
    EXPECT_EQ(resaved.readRaw("MYSQL", "Password", "-"), original.readRaw("MYSQL", "Password", "+"));
    for (int k = 0; k < 3; ++k) {
        const std::string sec = "Operator_" + std::to_string(k);
        EXPECT_EQ(resaved.readRaw(sec, "PW", "-"), original.readRaw(sec, "PW", "+")) << sec;
    }
    EXPECT_EQ(resaved.readString("Operator_2", "N1", ""), "Пётр");
    EXPECT_FALSE(std::ifstream(second.path + "kavox.key").good()) << "nothing needed a key";

    // The first installation's server reads every password of the file saved elsewhere.
    std::ofstream(first.path + "kavox.ini", std::ios::binary) << readAll(copied);
    std::string key;
    ASSERT_TRUE(LoadScrambleKey(first.path, key, &error)) << error;
    ServerLoad server;
    ASSERT_TRUE(server.load(first.path)) << server.problem;
    const config::CoreSettings& settings = server.settings;
    const operators::TSysOperatorList& ops = server.ops;
    EXPECT_EQ(settings.MySqlPassword, "пароль=1");
    ASSERT_EQ(ops.Count, 3);
    const std::pair<const char*, const char*> logins[] = {{"Иванов", "секрет"}, {"Петров", " с пробелом "}, {"Сидоров", "третий"}};
    for (const auto& [name, pw] : logins) {
        int k = 0;
        while (k < ops.Count && ops.Operators[static_cast<std::size_t>(k)].FN != name) ++k;
        ASSERT_LT(k, ops.Count) << name;
        EXPECT_TRUE(ops.PasswordMatches(k, ScramblePassword(text::toCp1251(pw), key))) << name;
    }

    // A password typed in the other installation replaces the kept one (its own key made now).
    ASSERT_TRUE(OpenDocument(opened, copied, second.path, "Система", second.path, &error, &warning)) << error;
    opened.cfg.value("MYSQL", "Password") = "новый";
    ASSERT_TRUE(SaveDocument(opened, copied, second.path, &error)) << error;
    std::string secondKey;
    ASSERT_TRUE(LoadScrambleKey(second.path, secondKey, &error)) << error;
    ASSERT_TRUE(resaved.load(copied));
    EXPECT_EQ(DecodeScrambled(resaved.readRaw("MYSQL", "Password", ""), secondKey), text::toCp1251("новый"));
    EXPECT_EQ(resaved.readRaw("Operator_0", "PW", "-"), original.readRaw("Operator_0", "PW", "+"));
    EXPECT_EQ(ApplyOperatorDialog(opened.cfg.operators, OperatorDlgMode::Delete, 0, FieldsOf(opened.cfg.operators, 0), texts),
              "");
    EXPECT_EQ(opened.cfg.operators.Count, 2);
}
