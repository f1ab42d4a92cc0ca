// Damaged and hostile kavox.ini files: the loader never crashes and never writes outside a table.
#include "tests/server/config/loadfixture.h"

#include <climits>
#include <string>

using namespace loadtest;

namespace {

void writeBytes(const std::string& path, const std::string& bytes) { ASSERT_TRUE(kavox::writeFileAtomic(path, bytes)); }

std::string fixtureBytes(const char* name) {
    std::string bytes;
    EXPECT_TRUE(kavox::readFile(std::string(CONFIG_FIXTURES) + "/" + name, bytes));
    return bytes;
}

// Depth-first order holds: a node's parent comes before it, and every node between a parent and
// its child lies inside the parent's subtree.
void expectDepthFirst(const ObjectTreeModel& tree) {
    const auto& n = tree.nodes;
    auto isAncestor = [&](int a, int i) {
        for (int p = n[i].parent; p >= 0; p = n[p].parent)
            if (p == a) return true;
        return false;
    };
    for (int i = 1; i < static_cast<int>(n.size()); ++i) {
        const int p = n[i].parent;
        ASSERT_LT(p, i);
        if (p < 0) continue;
        for (int j = p + 1; j < i; ++j) ASSERT_TRUE(isAncestor(p, j)) << "node " << j << " breaks the order";
    }
}

}  // namespace

TEST(HostileConfig, AddressesOutsideTheTablesKeepTheirNodeAndFillNothing) {
    ProgramFolder folder;
    const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21, 26, 27, 28, 29, 30, 31, 41, 42, 51, 71, 91, 111};
    const int values[] = {0, -1, 257, 100000, INT_MAX, INT_MIN};
    kavox::IniFile ini;
    ini.writeInteger("ULMEN", "Version", 1);
    ini.writeInteger("LOMAR", "Port", 1);
    int n = 0;
    for (int udp = 0; udp < 2; ++udp)
        for (int type : types)
            for (int v : values) {
                const std::string sec = "Obj_" + std::to_string(++n);
                ini.writeInteger(sec, "Type", type);
                ini.writeInteger(sec, "Num1", v);
                ini.writeInteger(sec, "Num2", v);
                ini.writeInteger(sec, "Num3", v);
                ini.writeInteger(sec, "Level", 1);
                ini.writeInteger(sec, "UdpUse", udp);
                ini.writeString(sec, "UdpAdress", "10.9.9.9");
                ini.writeInteger(sec, "UpdPort", 950);
                ini.writeInteger(sec, "Metka", 0);
            }
    ini.writeInteger("TREE", "Count", n);
    ASSERT_TRUE(ini.save(folder.ini()));

    const auto l = load(folder);
    ASSERT_EQ(static_cast<int>(l->tree.nodes.size()), n + 1);
    const DeviceTables& t = l->tables;
    EXPECT_FALSE(t.KavoSys->Present);
    for (int line = 0; line < kKavoLines; ++line) EXPECT_EQ(t.KavoSys->PollCount[line], 0);
    EXPECT_EQ(t.Kavo2Sys->Line[0].PollCount, 0);
    EXPECT_TRUE(l->udp.empty());  // no object inside the tables, so no UDP line
    EXPECT_FALSE(t.Kavo2Sys->Present);
    EXPECT_FALSE(t.Kavo2Sys->Line[0].Dev[100].Present);
    EXPECT_EQ(t.DarvoSys->BlockList[0][0], -1);
    EXPECT_EQ(t.DarvoSys2->BlockList[0][0], 0);
    EXPECT_EQ(t.Adam4068Sys->ModuleList[0], 0);
    for (const auto& m : t.LomarSys->Monitor) EXPECT_FALSE(m.Present);
    EXPECT_TRUE(l->lomarTree.nodes.empty());
}

TEST(HostileConfig, LevelsThatJumpOrGoNegativeStillGiveATree) {
    ProgramFolder folder;
    const int levels[] = {-5, 3, -1, 0, 2, 1, 7, -100, 4, INT_MIN, INT_MAX, 1, 0, 0, 2};
    kavox::IniFile ini;
    int n = 0;
    for (int level : levels) {
        const std::string sec = "Obj_" + std::to_string(++n);
        ini.writeInteger(sec, "Type", n % 2 ? 0 : 1);
        ini.writeInteger(sec, "Num1", 1);
        ini.writeInteger(sec, "Num3", 1);
        ini.writeInteger(sec, "Level", level);
    }
    ini.writeInteger("TREE", "Count", n);
    ASSERT_TRUE(ini.save(folder.ini()));
    const auto l = load(folder);
    ASSERT_EQ(static_cast<int>(l->tree.nodes.size()), n + 1);
    expectDepthFirst(l->tree);
    // A level below every ancestor's hangs under the top of the chain (here the root); a level
    // with no ancestor of its own hangs under the nearest ancestor above it.
    EXPECT_EQ(l->tree.nodes[1].parent, 0);  // -5 under the root
    EXPECT_EQ(l->tree.nodes[2].parent, 1);  // 3 below -5: a child
    EXPECT_EQ(l->tree.nodes[3].parent, 1);  // -1: no ancestor of that level; -5 is the nearest above
    EXPECT_EQ(l->tree.nodes[4].parent, 3);  // 0 below -1: a child
    EXPECT_EQ(l->tables.KavoSys->Dev[0][0].NodeIndex[0], 14);  // the last sensor at 1/1 wins
}

TEST(HostileConfig, TooManyOperatorsAndUdpAddresses) {
    ProgramFolder folder;
    kavox::IniFile ini;
    ini.writeInteger("OPERATORS", "Use", 1);
    ini.writeInteger("OPERATORS", "Count", 2000);
    for (int k = 0; k < 2000; ++k) {
        ini.writeString("Operator_" + std::to_string(k), "FN", "Оператор" + std::to_string(k));
        ini.writeString("Operator_" + std::to_string(k), "PW", "pw");
    }
    const int kObjects = 300;
    for (int i = 1; i <= kObjects; ++i) {
        const std::string sec = "Obj_" + std::to_string(i);
        ini.writeInteger(sec, "Type", 10);
        ini.writeInteger(sec, "Num1", 1);
        ini.writeInteger(sec, "Num2", 1);
        ini.writeInteger(sec, "Level", 1);
        ini.writeInteger(sec, "UdpUse", 1);
        ini.writeString(sec, "UdpAdress", "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256));
        ini.writeInteger(sec, "UpdPort", 950);
    }
    ini.writeInteger("TREE", "Count", kObjects);
    ASSERT_TRUE(ini.save(folder.ini()));
    const auto l = load(folder);
    EXPECT_EQ(l->operators.Count, 1000);
    EXPECT_EQ(l->operators.Operators[999].FN, "Оператор999");
    EXPECT_EQ(l->udp.size(), 255u);
    EXPECT_EQ(l->tables.Kavo2Sys->Line[254].Host, "10.1.0.255");
    EXPECT_EQ(l->tables.Kavo2Sys->Line[254].Dev[0].Inputs[0].NodeIndex, 255);
    EXPECT_EQ(static_cast<int>(l->tree.nodes.size()), kObjects + 1);  // the rest keep their nodes
}

TEST(HostileConfig, TruncatedFilesLoadAndWhatIsNoConfigurationIsRefused) {
    ProgramFolder folder;
    folder.copyFixture("lomarmtv_cfg.ini", "lomarmtv_cfg.ini");
    const std::string whole = fixtureBytes("complex_base.ini");
    // Cut after the first section line: whatever is left loads, in depth-first order.
    for (std::size_t cut : {whole.size() / 5, whole.size() / 3, whole.size() / 2, whole.size() - 200, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        writeBytes(folder.ini(), whole.substr(0, cut));
        std::unique_ptr<Loaded> l;
        ASSERT_NO_THROW(l = load(folder));
        EXPECT_EQ(l->result, 1);
        expectDepthFirst(l->tree);
    }
    // Not a configuration: nothing before the first section line, a NUL byte, a byte-order mark,
    // rubbish, a missing file. Refused with its reason; nothing is loaded.
    std::string nul = whole;
    for (const char* at : {"[MYSQL]", "Level=2", "Name=", "Count="}) {
        const auto p = nul.find(at);
        ASSERT_NE(p, std::string::npos);
        nul.insert(p + 3, 1, '\0');
    }
    std::string rubbish;
    for (int i = 0; i < 4096; ++i) rubbish += static_cast<char>((i * 131 + 7) % 256);
    const std::string refused[] = {whole.substr(0, 0), whole.substr(0, 7), nul, "\xEF\xBB\xBF" + whole, rubbish};
    for (const auto& bytes : refused) {
        writeBytes(folder.ini(), bytes);
        std::unique_ptr<Loaded> l;
        ASSERT_NO_THROW(l = load(folder));
        EXPECT_EQ(l->result, 0);
        EXPECT_NE(l->problem.find("is not a configuration"), std::string::npos) << l->problem;
        EXPECT_TRUE(l->tree.nodes.empty());
    }
    fs::remove(folder.ini());
    const auto missing = load(folder);
    EXPECT_EQ(missing->result, 0);
    EXPECT_NE(missing->problem.find("cannot be read"), std::string::npos);
}

// The call flag belongs to block inputs 4..6 (each calls through output input - 3). On any other
// input, of every block-line version, it is not taken: the input is an ordinary one, its remote
// test as the file gives it, and no call output is made present for it.
TEST(HostileConfig, CallFlagOnlyOnBlockInputs4To6) {
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        ProgramFolder folder;
        kavox::IniFile ini;
        ini.writeInteger("ULMEN", "Version", version);
        ini.writeInteger("ULMEN", "UlmenM_PortNum1", 3);
        for (int i = 1; i <= 9; ++i) {
            const std::string sec = "Obj_" + std::to_string(i);
            ini.writeInteger(sec, "Type", 3);
            ini.writeInteger(sec, "Num1", 1);
            ini.writeInteger(sec, "Num2", 2);
            ini.writeInteger(sec, "Num3", i);
            ini.writeInteger(sec, "Level", 1);
            ini.writeInteger(sec, "ConnectBlock", 1);
        }
        ini.writeInteger("TREE", "Count", 9);
        ASSERT_TRUE(ini.save(folder.ini()));
        const auto l = load(folder);
        const TDarvoBl& bl = version == 2 ? l->tables.DarvoSys2->Bl[0][1] : l->tables.DarvoSys->Kanal[0].Bl[1];
        for (int i = 1; i <= 9; ++i) {
            SCOPED_TRACE(i);
            const bool call = i >= 4 && i <= 6;
            EXPECT_EQ(l->obj(i).ConnectBlock, call);
            EXPECT_EQ(l->obj(i).DK, !call);
            EXPECT_EQ(bl.Sd[i - 1].ConnectBlock, call);
        }
        if (version != 2) {
            for (int k = 0; k < 3; ++k) EXPECT_TRUE(bl.Iu[k].Present) << "call output " << k + 1;
        }
    }
}
