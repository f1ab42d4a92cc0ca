// The server's reader: every key it reads, its built-in defaults, the texts a changed file gives,
// the control texts of the main window, and damaged or unreadable files.
#include "server/lang/langtexts.h"
#include "common/cp1251.h"
#include "common/lang/langdefaults.h"
#include "tests/support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>

namespace fs = std::filesystem;
using kavox::server::lang::ControlText;
using kavox::server::lang::LangTexts;

namespace {


// The literals in this source are UTF-8 while the reader takes CP1251 files, hence the conversion.
// Binary mode writes the "\r\n" endings exactly as given.
void writeUtf8AsCp1251(const fs::path& p, const std::string& utf8) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << kavox::text::toCp1251(utf8);
}

// Column -1 stands for entries that have no column, such as captions and hints. The result points
// into the vector passed in, so it is valid only while that vector lives unchanged; null means
// there is no such entry.
const ControlText* findControl(const std::vector<ControlText>& v, const std::string& control, ControlText::Kind kind,
                               int column = -1) {
    for (const auto& c : v)
        if (c.control == control && c.kind == kind && c.column == column) return &c;
    return nullptr;
}

}  // namespace

TEST(ServerLang, KeysReadAndTheirDefaults) {
    // One pass over the key list feeds both containers: the counts per section, and the set that
    // finds duplicates and later proves that certain keys are absent.
    std::map<std::string, int> perSection;
    std::set<std::string> seen;
    for (const auto& k : kavox::server::lang::ServerLangKeys()) {
        ++perSection[k.section];
        // insert() reports false in second when the section/key pair is already there, which makes
        // a key listed twice fail by name.
        EXPECT_TRUE(seen.insert(std::string(k.section) + "/" + k.key).second) << k.key << " read twice";
        EXPECT_TRUE(kavox::lang::HasDefaultText(kavox::lang::kProgramServer, k.section, k.key))
            << k.section << " " << k.key << " has no built-in default";
    }
    // The whole map is compared, so an added or dropped key, or a new section, fails until its
    // number is adjusted here. The ten sections add up to 148 keys.
    const std::map<std::string, int> expected = {
        {"OWINDOWS", 2},   {"MAINFORM", 52},  {"MSGSTRING", 34}, {"TABLE1STRINGS", 32}, {"SETSOBSTRINGS", 5},
        {"POPUPMENU1", 7}, {"POPUPMENU2", 2}, {"ABOUTDLG", 3},   {"OPERATORSDLG", 3},   {"DB", 8}};
    EXPECT_EQ(perSection, expected);
    // The six written keys of items the server's window lacks are not read; [APP] is the entry's.
    for (const char* k : {"SoundSetupItemCaption", "SoundSetupItemHint", "ScItemCaption", "SdItemCaption",
                          "HelpItemCaption", "HelpItemHint"})
        EXPECT_EQ(seen.count(std::string("MAINFORM/") + k), 0u) << k;
    EXPECT_EQ(seen.count("MSGSTRING/MsgStr2"), 0u);
    EXPECT_EQ(seen.count("MSGSTRING/MsgStr18"), 0u);
}

// There are two sets of default texts. Without a file the reader's built-in ones apply; a freshly
// written file brings its own, and some differ: Table1Str25 is "Модуль запущен" without a file and
// "Программа запущена" with one.
TEST(ServerLang, MissingFileAndFreshFileGiveTheirOwnTexts) {
    const kavox::testsupport::TempFolder folder("wardcore-lang");
    const fs::path dir = folder.path;
    const std::string path = (dir / "lang1.ini").string();

    // This read has to come before WriteLangDefaults creates the file at the same path. A missing
    // file counts as success.
    LangTexts none;
    ASSERT_TRUE(kavox::server::lang::ReadLangFile(path, none));
    LangTexts fresh;
    ASSERT_TRUE(kavox::lang::WriteLangDefaults(path));
    ASSERT_TRUE(kavox::server::lang::ReadLangFile(path, fresh));

    struct Case {
        // A pointer to member lets one table row check the same text in both objects.
        std::string LangTexts::*member;
        const char* withoutFile;
        const char* withFreshFile;
    };
    const Case cases[] = {
        {&LangTexts::CAPTION, "Сервер", "Сервер"},
        {&LangTexts::Table1Str8, "Тревога - СРАБОТКА", "Тревога-СРАБОТКА"},
        {&LangTexts::Table1Str9, "Тревога - ВСКРЫТИЕ", "Тревога-ВСКРЫТИЕ"},
        {&LangTexts::Table1Str10, "Тревога - КОНФ. ИЗМ.", "Тревога-КОНФ. ИЗМ."},
        {&LangTexts::Table1Str25, "Модуль запущен", "Программа запущена"},
        {&LangTexts::Table1Str26, "Модуль остановлен", "Программа остановлена"},
        {&LangTexts::Table1Str33, "Аварийное завершение работы программы", "Аварийное завершение"},
        {&LangTexts::SetSobStr02, "Модуль", "Оператор"},
        {&LangTexts::DiagItem, "Диагностика", "Диагностика"},  // not in the file: only a hand edit changes it
        {&LangTexts::SetupItem, "Настройка", "Настройка"},
        {&LangTexts::ErrorMsg, "Ошибка", "Ошибка"},
        {&LangTexts::MsgStr22, "Ошибка при запуске программы. Восстановите конфигурацию!",
         "Ошибка при запуске программы. Восстановите конфигурацию!"},
        {&LangTexts::InfoStr4, "Cообщение", "Cообщение"},  // Latin C
        {&LangTexts::pfrm_Caption, "Подождите", "Подождите"},
        {&LangTexts::PupStr9, "Добавить", "Добавить"},
        {&LangTexts::InfoStr37, "В файле KAVOX.INI не задан пароль!", "В файле KAVOX.INI не задан пароль!"},
    };
    for (const auto& c : cases) {
        // The dot binds tighter than ".*", so this reads the member that c.member points to.
        EXPECT_EQ(none.*c.member, c.withoutFile);
        EXPECT_EQ(fresh.*c.member, c.withFreshFile);
    }
    // The table cannot show this difference to the eye: a Latin C is the single byte 'C', whereas
    // the Cyrillic letter of the same shape starts with byte D0 in UTF-8.
    EXPECT_EQ(none.InfoStr4.front(), 'C');
}

TEST(ServerLang, ChangedFileReachesMembersAndControls) {
    const kavox::testsupport::TempFolder folder("wardcore-lang");
    const fs::path dir = folder.path;
    const std::string path = (dir / "lang1.ini").string();
    // Section and key names are written in changed case on purpose, since they must match
    // regardless of it. Two keys have an empty value, and many are left out, to tell these two
    // situations apart.
    writeUtf8AsCp1251(dir / "lang1.ini",
                      "[mainform]\r\n"
                      "caption=Пост охраны\r\n"
                      "CONTROLITEMCAPTION=Надзор\r\n"
                      "SoundResetItemHint=Тишина\r\n"
                      "DiagItem=Диагн.\r\n"
                      "DBGrid1Columns2TitleCaption=\r\n"
                      "[MSGSTRING]\r\n"
                      "MsgStr12=Выйти?\r\n"
                      "ErrorMsg=\r\n"
                      "[TABLE1STRINGS]\r\n"
                      "Table1Str25=Старт\r\n");
    LangTexts t;
    ASSERT_TRUE(kavox::server::lang::ReadLangFile(path, t));
    EXPECT_EQ(t.CAPTION, "Пост охраны");
    EXPECT_EQ(t.MsgStr12, "Выйти?");
    EXPECT_EQ(t.Table1Str25, "Старт");
    EXPECT_EQ(t.DiagItem, "Диагн.");
    EXPECT_EQ(t.ErrorMsg, "");  // empty value stays empty
    EXPECT_EQ(t.DBGrid1Columns2TitleCaption, "");
    EXPECT_EQ(t.WarningMsg, "Предупреждение");  // missing key keeps the default
    // A key missing from an existing file falls back to the built-in text with blanks around the
    // dash, not to the spelling a fresh file would contain.
    EXPECT_EQ(t.Table1Str8, "Тревога - СРАБОТКА");

    using Kind = ControlText::Kind;
    // The texts come as an ordered list of settings for named controls, not as a map, because the
    // order in which a window applies them matters; the checks further down depend on it.
    const auto controls = kavox::server::lang::MainFormControlTexts(t);
    struct Case {
        const char* control;
        Kind kind;
        int column;
        const char* text;
    };
    // One text can serve several controls: the changed ControlItem caption must also reach
    // Control_pdi, and the changed SoundResetItem hint must also reach ToolButton1. Keys the file
    // does not mention show up with their defaults, and the emptied title of column 2 must still
    // be present as an entry with empty text.
    const Case cases[] = {
        {kavox::server::lang::kMainFormName, Kind::Caption, -1, "Пост охраны"},
        {"ControlItem", Kind::Caption, -1, "Надзор"},
        {"Control_pdi", Kind::Caption, -1, "Надзор"},
        {"SoundResetItem", Kind::Hint, -1, "Тишина"},
        {"ToolButton1", Kind::Hint, -1, "Тишина"},
        {"ToolButton1", Kind::Caption, -1, "Сброс звука"},
        {"ToolButton2", Kind::Caption, -1, "Сброс тревог"},
        {"ToolButton2", Kind::Hint, -1, "Сброс тревожной сигнализации"},
        {"DiagItem", Kind::Caption, -1, "Диагн."},
        {"ControlItems", Kind::Caption, -1, "Управление"},
        {"DarvoDkKan3Item", Kind::Caption, -1, "Канал 3"},
        {"N20", Kind::Caption, -1, "Размер шрифта в журнале"},
        {"ZhurnalItems", Kind::Caption, -1, "Журнал"},
        {"GroupBox5", Kind::Caption, -1, "Выполнение команды УЗ Quarn"},
        {"Label10", Kind::Caption, -1, "Причины"},
        {"DBGrid1", Kind::ColumnTitle, 1, "Дата, время"},
        {"DBGrid1", Kind::ColumnTitle, 2, ""},
        {"DBGrid1", Kind::ColumnTitle, 7, "Клиент"},
    };
    for (const auto& c : cases) {
        const ControlText* found = findControl(controls, c.control, c.kind, c.column);
        // Fatal, because the pointer is dereferenced on the next line.
        ASSERT_NE(found, nullptr) << c.control;
        EXPECT_EQ(found->text, c.text) << c.control;
    }
    // Column 0 is never touched; column 7 is hidden right after its title is set.
    EXPECT_EQ(findControl(controls, "DBGrid1", Kind::ColumnTitle, 0), nullptr);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind == Kind::ColumnTitle && controls[i].column == 7) {
            // Guards the look at the following entry in case the title is the last one in the
            // list.
            ASSERT_LT(i + 1, controls.size());
            EXPECT_EQ(controls[i + 1].kind, Kind::ColumnHidden);
            EXPECT_EQ(controls[i + 1].column, 7);
        }
    }
    // Control_pdi follows SetupItem, so a window applying in order copies the final text.
    std::size_t setupAt = 0, pdiAt = 0;
    // Both positions start at 0, so if neither name is found the final comparison is 0 against 1
    // and fails rather than passing by accident.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].control == "SetupItem") setupAt = i;
        if (controls[i].control == "Control_pdi") pdiAt = i;
    }
    EXPECT_EQ(pdiAt, setupAt + 1);
}

TEST(ServerLang, DamagedOrUnreadableFile) {
    const kavox::testsupport::TempFolder folder("wardcore-lang");
    const fs::path dir = folder.path;
    // Binary garbage with a huge line: the reader finishes and every text is its default.
    std::mt19937 rng(99);
    // Half a mebibyte of pseudo-random bytes, zero bytes and stray line ends included. The
    // generator's fixed seed makes the content the same on each run, so a failure can be repeated.
    std::string bytes(512 * 1024, '\0');
    for (char& c : bytes)
        c = static_cast<char>(rng() & 0xFF);
    // The leading line end closes whatever line the garbage left open, so that the section header
    // stands on its own line. Then comes a line of 8 MiB without an equals sign, which the reader
    // has to get past to reach CAPTION.
    bytes += "\r\n[MAINFORM]\r\n" + std::string(8 * 1024 * 1024, 'y') + "\r\nCAPTION=";
    // No line end follows, so this also checks that the last line counts without one.
    bytes += kavox::text::toCp1251("Пост");
    { std::ofstream(dir / "lang1.ini", std::ios::binary) << bytes; }
    LangTexts t;
    ASSERT_TRUE(kavox::server::lang::ReadLangFile((dir / "lang1.ini").string(), t));
    // Finding this text proves that reading went on correctly after the garbage and the huge line.
    EXPECT_EQ(t.CAPTION, "Пост");
    EXPECT_EQ(t.MsgStr22, "Ошибка при запуске программы. Восстановите конфигурацию!");

    // Something that exists but cannot be read: failure, and the failure box has its defaults.
    fs::create_directory(dir / "unreadable.ini");
    // The path names a folder, so it exists but has no content to read as a file. That must be
    // told apart from a missing file, which the reader accepts.
    LangTexts u;
    std::string error;
    EXPECT_FALSE(kavox::server::lang::ReadLangFile((dir / "unreadable.ini").string(), u, &error));
    // The caller needs a reason to show, so a failure must fill the optional error text as well.
    EXPECT_FALSE(error.empty());
    // The texts are filled in even though the call failed; without that, the message about the
    // failure would have no words.
    EXPECT_EQ(u.ErrorMsg, "Ошибка");
    EXPECT_EQ(u.MsgStr22, "Ошибка при запуске программы. Восстановите конфигурацию!");
}
