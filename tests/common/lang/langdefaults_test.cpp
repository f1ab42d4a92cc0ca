// The default lang1.ini: layout, order and exact bytes, checked against texts typed in here (not
// taken from the compiled table), and the write-only-when-missing rule.
#include "common/lang/langdefaults.h"
#include "tests/support/tempfolder.h"
#include "common/cp1251.h"
#include "common/inifile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace kavox::lang;

namespace {


// Binary mode keeps CR LF pairs as they are on disk, so the result can be compared byte for byte
// with DefaultFileBytes(). A file that can't be opened yields an empty string instead of an error,
// so a caller has to compare the content to notice it.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The file split into its CR LF lines (the bytes after the last CR LF, if any, as a last line).
std::vector<std::string> crlfLines(const std::string& bytes) {
    // "a\r\n\r\n" gives two lines, "a" and "": the search goes on behind each CR LF, and the loop
    // stops once pos reaches the size, so a final CR LF adds no extra empty line. parseLayout
    // relies on this to see the closing empty line of the last section as the last element.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        // Without this branch an unterminated tail would be dropped silently; kept as a line, it
        // still reaches the checks in parseLayout.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos));
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// One parsed section. keys and lines grow together, so keys[i] is the part of lines[i] before its
// first '='. The values stay in the file's Windows-1251 bytes, hence expected texts must be
// converted before they are compared with lines.
struct Section {
    std::string name;
    std::vector<std::string> keys;   // in file order
    std::vector<std::string> lines;  // "key=value" as bytes
};

// Parses the layout strictly: "[NAME]", key lines, exactly one empty line after each section.
std::vector<Section> parseLayout(const std::string& bytes) {
    // Layout errors are reported with EXPECT_ and not ASSERT_, because googletest's fatal
    // assertions need a function that returns void and this one returns the sections. Parsing
    // therefore carries on after a failed check.
    std::vector<Section> out;
    auto lines = crlfLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && l.front() == '[') {
            EXPECT_EQ(l.back(), ']') << l;
            // Cuts off both brackets: "[PLAN]" has 6 characters, and substr(1, 4) leaves "PLAN".
            out.push_back(Section{l.substr(1, l.size() - 2), {}, {}});
        } else if (l.empty()) {
            // An empty line is accepted in two places: at the very end, or directly before a
            // section header. An empty line between two keys of the same section fails here, with
            // its zero-based index in the message.
            EXPECT_TRUE(i + 1 == lines.size() || lines[i + 1].front() == '[') << "stray empty line at " << i;
        } else {
            EXPECT_FALSE(out.empty());
            // The first '=' separates key and value, so a value may itself contain more of them.
            // The whole line is kept next to the key, which lets one test compare key order and
            // another the exact text.
            const auto eq = l.find('=');
            EXPECT_NE(eq, std::string::npos) << l;
            out.back().keys.push_back(l.substr(0, eq));
            out.back().lines.push_back(l);
        }
    }
    return out;
}

// Both ends are included: range("DBGrid1Columns", 1, 7, "TitleCaption") gives seven keys, from
// DBGrid1Columns1TitleCaption to DBGrid1Columns7TitleCaption. Numbers get no leading zeros, so
// keys such as SetSobStr02 can't be built this way. If from is greater than to, the result is
// empty.
std::vector<std::string> range(const std::string& prefix, int from, int to, const std::string& suffix = "") {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i)
        v.push_back(prefix + std::to_string(i) + suffix);
    return v;
}

// Appends the parts in argument order, without sorting or removing duplicates. The expected key
// lists mix single names with numbered runs, and their order is the very thing under test.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Returns the first section of that name, or nullptr. The pointer refers into the vector passed
// in, so callers keep the parsed sections in a local variable for as long as they use the result.
const Section* find(const std::vector<Section>& s, const std::string& name) {
    for (const auto& x : s)
        if (x.name == name) return &x;
    return nullptr;
}

}  // namespace

TEST(LangDefaults, LayoutSectionsAndKeyCounts) {
    const std::string bytes = DefaultFileBytes();
    // CR LF only, no byte-order mark, ends with the empty line after the last section.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The two checks complement each other: this one looks back from LF, the next looks ahead
        // from CR. Together they prove that the two bytes occur just as pairs. ASSERT_ ends the
        // test at the first bad byte, which avoids one failure message per line of the file.
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // Guards the subtraction below: size() is unsigned, so with fewer than 4 bytes size() - 4
    // would wrap to a huge offset and substr would throw.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    // 24 bytes are "[OWINDOWS]" (10), CR LF (2) and "pfrm_Caption" (12). Since the comparison
    // starts at offset 0, a byte-order mark in front would fail it.
    EXPECT_EQ(bytes.substr(0, 24), "[OWINDOWS]\r\npfrm_Caption");

    const auto sections = parseLayout(bytes);
    // Section names with their key counts, in file order. The loop below compares by index, so
    // swapping two sections fails even if their contents are unchanged.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"OWINDOWS", 7},      {"MAINFORM", 56},  {"MSGSTRING", 40},   {"TABLE1STRINGS", 32},
        {"SETSOBSTRINGS", 6}, {"POPUPMENU1", 8}, {"POPUPMENU2", 2},   {"PLAN", 4},
        {"DB", 52},           {"ABOUTDLG", 3},   {"OPERATORSDLG", 3}, {"WARDSETUP", 109},
        {"MR", 17},           {"APP", 4}};
    // Has to be fatal, as the loop indexes sections by the positions of expected.
    ASSERT_EQ(sections.size(), expected.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sections[i].name, expected[i].first);
        EXPECT_EQ(sections[i].keys.size(), expected[i].second) << expected[i].first;
        total += sections[i].keys.size();
        // no key twice within a section
        auto keys = sections[i].keys;
        // adjacent_find spots equal neighbours only, so the keys must be sorted first. Sorting is
        // done on a copy to leave the file order in sections untouched. The same key may still
        // appear in two different sections: MsgStr2, for instance, is in both MSGSTRING and APP.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << expected[i].first;
    }
    // The fourteen counts above add up to 343. Adding or removing a default key means changing
    // both its section's count and this total.
    EXPECT_EQ(total, 343u);
    // The source holds the text as UTF-8 and the file holds Windows-1251, so the expected line is
    // converted before the comparison. This also pins MsgStr4 of APP as the last line with
    // content.
    EXPECT_EQ(sections.back().lines.back(),
              kavox::text::toCp1251("MsgStr4=Для работы программы необходимо завершить работу модуля \"Настройка\"!"));
}

TEST(LangDefaults, KeyOrderOfTheLongSections) {
    const auto sections = parseLayout(DefaultFileBytes());
    // The list has 46 names typed singly, 7 from the DBGrid1Columns run and 3 more, which makes
    // the 56 keys counted for MAINFORM in the layout test. A new key has to be entered at its
    // exact place here as well as in that count.
    const std::vector<std::string> mainform = join({{"CAPTION",
                                                     "ZhurnalItemsCaption",
                                                     "ZhurnalToDbItemCaption",
                                                     "ZhurnalToDbItemHint",
                                                     "ZhurnalPrintItemCaption",
                                                     "ZhurnalPrintItemHint",
                                                     "ZhurnalPrintViewItemCaption",
                                                     "ZhurnalPrintViewItemHint",
                                                     "SpoolerClearItemCaption",
                                                     "SpoolerClearItemHint",
                                                     "DbItemCaption",
                                                     "DbItemHint",
                                                     "N20Caption",
                                                     "N18Caption",
                                                     "N19Caption",
                                                     "ExitItemCaption",
                                                     "ExitItemHint",
                                                     "AlarmItemsCaption",
                                                     "SoundResetItemCaption",
                                                     "SoundResetItemHint",
                                                     "AlarmResetItemCaption",
                                                     "AlarmResetItemHint",
                                                     "SoundSetupItemCaption",
                                                     "SoundSetupItemHint",
                                                     "ScItemCaption",
                                                     "SdItemCaption",
                                                     "ControlItems",
                                                     "ControlItemCaption",
                                                     "ControlItemHint",
                                                     "DkItemCaption",
                                                     "DkItemHint",
                                                     "DarvoDkItemCaption",
                                                     "DarvoDkItemHint",
                                                     "DarvoDkKanalsItem",
                                                     "DarvoDkKan1Item",
                                                     "DarvoDkKan2Item",
                                                     "DarvoDkKan3Item",
                                                     "DarvoDkKan4Item",
                                                     "HelpItemsCaption",
                                                     "HelpItemCaption",
                                                     "HelpItemHint",
                                                     "AboutItemCaption",
                                                     "GroupBox1Caption",
                                                     "GroupBox5Caption",
                                                     "GroupBox7Caption",
                                                     "GroupBox3Caption"},
                                                    range("DBGrid1Columns", 1, 7, "TitleCaption"),
                                                    {"GroupBox6Caption", "Label10Caption", "Label13Caption"}});
    // Numbers don't rise through the section: InfoStr7 and InfoStr8 come near the top, then 9 to
    // 21 and 22 to 24, while 1 to 6 follow later and 25 to 37 close it. That is why the list is
    // joined from several runs: 11 + 13 + 9 + 6 + 13 = 52 keys.
    const std::vector<std::string> db =
        join({{"MainCaption", "FileItemsCaption", "MySQLConnectItemCaption", "ExitItemCaption", "GroupBox1Caption",
               "Label1Caption", "InfoStr7", "InfoStr8", "Label4Caption", "Label5Caption", "Label6Caption"},
              range("InfoStr", 9, 21),
              {"Label7Caption", "InfoStr22", "InfoStr23", "InfoStr24", "Button1Caption", "Button2Caption",
               "Button3Caption", "Label2Caption", "Label3Caption"},
              range("InfoStr", 1, 6),
              range("InfoStr", 25, 37)});
    // Keys are matched exactly as spelled, including RadioButton2aption, and in their irregular
    // order, such as WARDSETUPInfoStr31 before WARDSETUPInfoStr30. Numbers missing from the runs,
    // for example 4 to 16, are not keys of this section.
    const std::vector<std::string> wardsetup =
        join({{"Caption", "FileItemsCaption", "FileNewCaption", "FileOpenCaption", "FileSaveCaption",
               "PlanGroupBoxCaption", "SpeedButton7Hint", "SpeedButton8Hint", "Label65Caption"},
              range("WARDSETUPInfoStr", 1, 3),
              {"ObjGroupBoxCaption", "GroupBox2Caption", "Label36Caption", "Label1Caption", "BitBtn1Caption",
               "BitBtn2Caption", "BitBtn3Caption", "BitBtn10Caption", "BitBtn4Caption", "BitBtn5Caption",
               "GroupBox24Caption", "Label48Caption"},
              range("WARDSETUPInfoStr", 17, 22),
              {"Button5Caption", "GroupBox3Caption"},
              range("WARDSETUPInfoStr", 26, 29),
              {"WARDSETUPInfoStr62",      "GroupBox10Caption",       "WARDSETUPInfoStr31", "WARDSETUPInfoStr30",
               "Label63Caption",          "WARDSETUPInfoStr63",      "Label53Caption",     "Label54Caption",
               "GroupBox1Caption",        "RadioButton1Caption",     "RadioButton2aption", "Label34Caption",
               "BitBtn11Caption",         "Label47Caption",          "GroupBox14Caption",  "GroupBox12Caption",
               "WARDSETUPInfoStr64",      "Button1Caption",          "Label15Caption",     "ComboBox11Item0",
               "ComboBox11Item1",         "CheckBox2Caption",        "CheckBox3Caption",   "GroupBox4Caption",
               "Label24Caption",          "Label25Caption",          "Dk_pdiCaption",      "Tordal_pdiCaption",
               "Hodan11_pdiCaption",      "Hodan12_pdiCaption",      "Hodan21_pdiCaption", "Hodan22_pdiCaption",
               "OpenPictureDialog1Title", "OpenPictureDialog2Title", "OpenDialog1Title",   "OpenDialog2Title",
               "SaveDialog1Title",        "WARDSETUPInfoStr55"},
              range("WARDSETUPInfoStr", 67, 101)});
    // Table1Str31 is left out on purpose of the check: 30 numbered keys plus 32 and 33 give the 32
    // keys of this section, and a Table1Str31 in the file would fail the comparison.
    const std::vector<std::string> table1 = join({range("Table1Str", 1, 30), {"Table1Str32", "Table1Str33"}});
    const std::vector<std::string> msg = join({{"ErrorMsg", "WarningMsg"}, range("MsgStr", 1, 38)});

    for (const auto& [name, keys] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{{"MAINFORM", mainform},
                                                                       {"DB", db},
                                                                       {"WARDSETUP", wardsetup},
                                                                       {"TABLE1STRINGS", table1},
                                                                       {"MSGSTRING", msg}}) {
        // Sections are looked up by name, so this test depends on key order alone and not on where
        // a section stands. The vector comparison below then covers length, spelling and order at
        // once.
        const Section* s = find(sections, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->keys, keys) << name;
    }
}

// Exact key=value lines of the default file, typed from the texts the file must carry.
TEST(LangDefaults, ExactBytesOfTellingLines) {
    const auto sections = parseLayout(DefaultFileBytes());
    struct Row {
        const char* section;
        std::string line;  // Windows-1251 bytes
    };
    auto cp = [](const char* utf8) { return kavox::text::toCp1251(utf8); };
    // Some rows contain raw bytes where a letter would look ambiguous or needs pinning. In the
    // Hodan21_pdiCaption row, "\xB9" is a literal of its own because a hex escape takes in all hex
    // digits that follow: joined to the next text, it would swallow the "1".
    const std::vector<Row> rows = {
        {"OWINDOWS", cp("pfrm_Caption=Подождите")},
        {"OWINDOWS", cp("pfrm_Label1_Caption=Загрузка данных...")},
        {"OWINDOWS", cp("RestoreDlg_OKBtn_Caption=OK")},
        {"MAINFORM", cp("CAPTION=Сервер")},
        {"MAINFORM", cp("DarvoDkItemHint=Выполнить команду ДК для подсистемы Ulmen")},
        {"MAINFORM", cp("GroupBox5Caption=Выполнение команды УЗ Quarn")},
        {"MAINFORM", cp("DBGrid1Columns1TitleCaption=Дата, время")},
        {"MAINFORM", cp("DBGrid1Columns7TitleCaption=Клиент")},
        {"MAINFORM", cp("SdItemCaption=Системный динамик")},
        {"MSGSTRING", cp("MsgStr8=Ошибка открытия COM-порта, к которому подключена подсистема Ulmen. Опрос датчиков "
                         "по этому порту производится не будет!")},
        {"MSGSTRING", cp("MsgStr11=Не найдено устройство Nuvik-U485 с серийным номером:")},
        {"MSGSTRING", cp("MsgStr22=Ошибка при запуске программы. Восстановите конфигурацию!")},
        {"MSGSTRING", cp("MsgStr37=Lomar (аналогов.)")},
        {"TABLE1STRINGS", cp("Table1Str8=Тревога-СРАБОТКА")},
        {"TABLE1STRINGS", cp("Table1Str10=Тревога-КОНФ. ИЗМ.")},
        {"TABLE1STRINGS", cp("Table1Str25=Программа запущена")},
        {"TABLE1STRINGS", cp("Table1Str33=Аварийное завершение")},
        {"SETSOBSTRINGS", cp("SetSobStr02=Оператор")},
        {"SETSOBSTRINGS", cp("SetSobStr06=Выполнен сброс тревог")},
        {"POPUPMENU1", cp("PupStr1=Включить/Выключить")},
        {"POPUPMENU2", cp("PupStr10=Удалить")},
        {"PLAN", cp("PlanStr1=Размер плана:")},
        // "Cообщение": Latin C (0x43), then Cyrillic о (0xEE) ...
        {"DB", std::string("InfoStr4=C\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5")},
        {"DB", cp("InfoStr29=Пароль")},
        {"DB", cp("InfoStr33=дата,время создания")},
        {"DB", cp("InfoStr34=В файле KAVOX.INI не задано имя базы данных!")},
        {"ABOUTDLG", cp("AboutDlgStr2=Комплекс Lomar-М-Ulmen")},
        {"OPERATORSDLG", cp("OperatorsDlgLabel1Caption=ФИО оператора")},
        {"WARDSETUP", cp("RadioButton2aption=Только после \"Сброса тревог\"")},
        {"WARDSETUP", cp("Label47Caption=Интервал \"Я жив\", сек")},
        // "№" is the single byte 0xB9
        {"WARDSETUP", cp("Hodan21_pdiCaption=Hodan - Датчик ") + "\xB9" + cp("1 второго фланга")},
        {"WARDSETUP", cp("OpenDialog2Title=Открыть файл настроек \"Lomar-М-ТВ\"")},
        {"WARDSETUP", cp("WARDSETUPInfoStr97=Файл lomarmtv_cfg.ini не найден!")},
        {"MR", cp("MRInfoStr6=Ошибка - Время ожидания превышено!")},
        {"APP", cp("MsgStr2=Для работы программы необходимо завершить работу модуля \"Клиент\"!")},
    };
    for (const auto& r : rows) {
        const Section* s = find(sections, r.section);
        ASSERT_NE(s, nullptr) << r.section;
        // Counting instead of searching makes a repeated line fail as well as an absent one. The
        // key is part of the compared line, so the right text under a wrong key doesn't match. The
        // message is turned back into UTF-8 to be readable.
        EXPECT_EQ(std::count(s->lines.begin(), s->lines.end(), r.line), 1)
            << r.section << ": " << kavox::text::toUtf8(r.line);
    }
    // The key set twice sits on the line of its first setting, right after RadioButton1Caption.
    const Section* ws = find(sections, "WARDSETUP");
    // ws is known to be non-null here: the rows above include WARDSETUP, and their ASSERT_NE would
    // have ended the test. The check on the next line is fatal because the iterator is
    // dereferenced afterwards.
    auto it = std::find(ws->keys.begin(), ws->keys.end(), "RadioButton1Caption");
    ASSERT_NE(it, ws->keys.end());
    EXPECT_EQ(*(it + 1), "RadioButton2aption");
}

TEST(LangDefaults, ProgramsKeepTheirOwnDefaults) {
    struct Case {
        const char* program;
        const char* section;
        const char* key;
        const char* text;
    };
    // A program's default may differ from the file's text for the same key. Table1Str8 is "Тревога
    // - СРАБОТКА" for the server and the journal but "Тревога-СРАБОТКА" in the file, and DB
    // InfoStr6 differs between journal and setup. Making these texts uniform would break the
    // cases. They are compared as typed here, without the conversion to Windows-1251 that file
    // lines need.
    const Case cases[] = {
        {kProgramServer, "TABLE1STRINGS", "Table1Str8", "Тревога - СРАБОТКА"},
        {kProgramServer, "TABLE1STRINGS", "Table1Str25", "Модуль запущен"},
        {kProgramServer, "TABLE1STRINGS", "Table1Str33", "Аварийное завершение работы программы"},
        {kProgramServer, "SETSOBSTRINGS", "SetSobStr02", "Модуль"},
        {kProgramServer, "MAINFORM", "DiagItem", "Диагностика"},
        {kProgramServer, "MAINFORM", "SetupItem", "Настройка"},
        {kProgramServer, "APP", "MsgStr5",
         "Для работы программы необходимо завершить работу модуля \"Настройка изделий\"!"},
        {kProgramServer, "TABLE1STRINGS", "Table1Str2", "Норма"},  // same as the file
        {kProgramJournal, "TABLE1STRINGS", "Table1Str8", "Тревога - СРАБОТКА"},
        {kProgramJournal, "TABLE1STRINGS", "Table1Str25", "Программа запущена"},
        {kProgramJournal, "DB", "InfoStr6", "Ошибка записи в таблицу EVENTS!"},
        {kProgramJournal, "DB", "InfoStr33", "дата, время создания"},
        {kProgramSetup, "WARDSETUP", "Hodan12_pdiCaption", "Hodan - Датчик 2 первого фланга"},
        {kProgramSetup, "MSGSTRING", "MsgStr37", "Lomar (аналог.)"},
        {kProgramSetup, "MAINFORM", "MsgStr38", "Инф. табло"},
        {kProgramSetup, "WARDSETUP", "RadioButton2aption", "Только после \"Сброса тревог\""},  // last setting
        {kProgramSetup, "DB", "InfoStr6", "Ошибка записи в таблицу"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultText(c.program, c.section, c.key), c.text) << c.program << " " << c.key;
    // A program's own key is not another program's default, and is never written.
    EXPECT_FALSE(HasDefaultText(kProgramJournal, "MAINFORM", "DiagItem"));
    const std::string bytes = DefaultFileBytes();
    // The key is plain ASCII and can be searched for directly, while the Cyrillic phrase below,
    // taken from the server's MsgStr5, must be converted first. Unconverted, it could not match
    // the file's bytes and the check would pass without proving anything.
    EXPECT_EQ(bytes.find("DiagItem"), std::string::npos);
    EXPECT_EQ(bytes.find(kavox::text::toCp1251("Настройка изделий")), std::string::npos);
}

TEST(LangDefaults, WrittenOnlyWhenMissing) {
    const kavox::testsupport::TempFolder folder("kavox-lang");
    const fs::path dir = folder.path;
    const std::string path = (dir / kLangFileName).string();

    bool written = false;
    std::string error;
    // Fatal, since the following steps read the file this call creates.
    ASSERT_TRUE(WriteLangFileIfMissing(path, &written, &error)) << error;
    EXPECT_TRUE(written);
    const std::string first = slurp(path);
    // Ties the file on disk to the bytes in memory, so what the layout and text tests establish
    // for DefaultFileBytes() holds for the written file too.
    EXPECT_EQ(first, DefaultFileBytes());
    // The mask drops the set-user-ID, set-group-ID and sticky bits. The remaining nine must equal
    // 0644 exactly: an execute bit, or write access for group or others, fails just as a missing
    // read bit does.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // A second start leaves the file as it is, byte for byte.
    ASSERT_TRUE(WriteLangFileIfMissing(path, &written));
    // written is still true from the first call, so this shows that the function stores false
    // itself when it leaves the file alone.
    EXPECT_FALSE(written);
    EXPECT_EQ(slurp(path), first);

    // An existing file, even an empty one, is never rewritten.
    { std::ofstream(path, std::ios::trunc); }
    // What counts is whether the file exists, not what it holds. The size check below carries the
    // proof, because written was already false before this call.
    ASSERT_TRUE(WriteLangFileIfMissing(path, &written));
    EXPECT_FALSE(written);
    EXPECT_EQ(fs::file_size(path), 0u);

    // A folder in which the file cannot be created: failure is reported, nothing pretends success.
    const fs::path blocker = dir / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    // Emptied first, so that a non-empty text afterwards must come from the failing call.
    error.clear();
    EXPECT_FALSE(WriteLangFileIfMissing((blocker / kLangFileName).string(), &written, &error));
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
}
