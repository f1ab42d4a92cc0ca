/*
 * Ties the server's language texts to their places in the language file and to the controls that
 * show them. One key table drives the work: filling the defaults, reading a file and building the
 * main form's list all walk it and reach the text through the member pointer of each entry.
 * LangTexts has to be filled first, by defaults or from a file, because the two control lists copy
 * whatever it holds at the time of the call. The control names are mostly cut out of the key
 * names, so a key's spelling decides which control gets its text.
 */
#include "server/lang/langtexts.h"

#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"

#include <string_view>

namespace kavox::server::lang {

using kavox::lang::kProgramServer;

// Each entry gives the section, the key and the LangTexts member that holds the text. A new text
// needs a line here, or neither the defaults nor the file will reach its member. The order matters
// to MainFormControlTexts, which emits its entries in the same sequence. The numbering has gaps,
// for instance no MsgStr2, MsgStr18 or Table1Str31, so a key cannot be worked out by counting.
const std::vector<LangKey>& ServerLangKeys() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const std::vector<LangKey> keys = {
        {"OWINDOWS", "pfrm_Caption", &LangTexts::pfrm_Caption},
        {"OWINDOWS", "pfrm_Label1_Caption", &LangTexts::pfrm_Label1_Caption},
        {"MAINFORM", "CAPTION", &LangTexts::CAPTION},
        {"MAINFORM", "ZhurnalItemsCaption", &LangTexts::ZhurnalItemsCaption},
        {"MAINFORM", "ZhurnalToDbItemCaption", &LangTexts::ZhurnalToDbItemCaption},
        {"MAINFORM", "ZhurnalToDbItemHint", &LangTexts::ZhurnalToDbItemHint},
        {"MAINFORM", "ZhurnalPrintItemCaption", &LangTexts::ZhurnalPrintItemCaption},
        {"MAINFORM", "ZhurnalPrintItemHint", &LangTexts::ZhurnalPrintItemHint},
        {"MAINFORM", "ZhurnalPrintViewItemCaption", &LangTexts::ZhurnalPrintViewItemCaption},
        {"MAINFORM", "ZhurnalPrintViewItemHint", &LangTexts::ZhurnalPrintViewItemHint},
        {"MAINFORM", "SpoolerClearItemCaption", &LangTexts::SpoolerClearItemCaption},
        {"MAINFORM", "SpoolerClearItemHint", &LangTexts::SpoolerClearItemHint},
        {"MAINFORM", "DbItemCaption", &LangTexts::DbItemCaption},
        {"MAINFORM", "DbItemHint", &LangTexts::DbItemHint},
        {"MAINFORM", "N20Caption", &LangTexts::N20Caption},
        {"MAINFORM", "N18Caption", &LangTexts::N18Caption},
        {"MAINFORM", "N19Caption", &LangTexts::N19Caption},
        {"MAINFORM", "ExitItemCaption", &LangTexts::ExitItemCaption},
        {"MAINFORM", "ExitItemHint", &LangTexts::ExitItemHint},
        {"MAINFORM", "AlarmItemsCaption", &LangTexts::AlarmItemsCaption},
        {"MAINFORM", "SoundResetItemCaption", &LangTexts::SoundResetItemCaption},
        {"MAINFORM", "SoundResetItemHint", &LangTexts::SoundResetItemHint},
        {"MAINFORM", "AlarmResetItemCaption", &LangTexts::AlarmResetItemCaption},
        {"MAINFORM", "AlarmResetItemHint", &LangTexts::AlarmResetItemHint},
        {"MAINFORM", "ControlItems", &LangTexts::ControlItems},
        {"MAINFORM", "ControlItemCaption", &LangTexts::ControlItemCaption},
        {"MAINFORM", "ControlItemHint", &LangTexts::ControlItemHint},
        {"MAINFORM", "DkItemCaption", &LangTexts::DkItemCaption},
        {"MAINFORM", "DkItemHint", &LangTexts::DkItemHint},
        {"MAINFORM", "DarvoDkItemCaption", &LangTexts::DarvoDkItemCaption},
        {"MAINFORM", "DarvoDkItemHint", &LangTexts::DarvoDkItemHint},
        {"MAINFORM", "DarvoDkKanalsItem", &LangTexts::DarvoDkKanalsItem},
        {"MAINFORM", "DarvoDkKan1Item", &LangTexts::DarvoDkKan1Item},
        {"MAINFORM", "DarvoDkKan2Item", &LangTexts::DarvoDkKan2Item},
        {"MAINFORM", "DarvoDkKan3Item", &LangTexts::DarvoDkKan3Item},
        {"MAINFORM", "DarvoDkKan4Item", &LangTexts::DarvoDkKan4Item},
        {"MAINFORM", "DiagItem", &LangTexts::DiagItem},
        {"MAINFORM", "SetupItem", &LangTexts::SetupItem},
        {"MAINFORM", "HelpItemsCaption", &LangTexts::HelpItemsCaption},
        {"MAINFORM", "AboutItemCaption", &LangTexts::AboutItemCaption},
        {"MAINFORM", "GroupBox1Caption", &LangTexts::GroupBox1Caption},
        {"MAINFORM", "GroupBox5Caption", &LangTexts::GroupBox5Caption},
        {"MAINFORM", "GroupBox7Caption", &LangTexts::GroupBox7Caption},
        {"MAINFORM", "GroupBox3Caption", &LangTexts::GroupBox3Caption},
        {"MAINFORM", "DBGrid1Columns1TitleCaption", &LangTexts::DBGrid1Columns1TitleCaption},
        {"MAINFORM", "DBGrid1Columns2TitleCaption", &LangTexts::DBGrid1Columns2TitleCaption},
        {"MAINFORM", "DBGrid1Columns3TitleCaption", &LangTexts::DBGrid1Columns3TitleCaption},
        {"MAINFORM", "DBGrid1Columns4TitleCaption", &LangTexts::DBGrid1Columns4TitleCaption},
        {"MAINFORM", "DBGrid1Columns5TitleCaption", &LangTexts::DBGrid1Columns5TitleCaption},
        {"MAINFORM", "DBGrid1Columns6TitleCaption", &LangTexts::DBGrid1Columns6TitleCaption},
        {"MAINFORM", "DBGrid1Columns7TitleCaption", &LangTexts::DBGrid1Columns7TitleCaption},
        {"MAINFORM", "GroupBox6Caption", &LangTexts::GroupBox6Caption},
        {"MAINFORM", "Label10Caption", &LangTexts::Label10Caption},
        {"MAINFORM", "Label13Caption", &LangTexts::Label13Caption},
        {"MSGSTRING", "ErrorMsg", &LangTexts::ErrorMsg},
        {"MSGSTRING", "WarningMsg", &LangTexts::WarningMsg},
        {"MSGSTRING", "MsgStr1", &LangTexts::MsgStr1},
        {"MSGSTRING", "MsgStr3", &LangTexts::MsgStr3},
        {"MSGSTRING", "MsgStr4", &LangTexts::MsgStr4},
        {"MSGSTRING", "MsgStr5", &LangTexts::MsgStr5},
        {"MSGSTRING", "MsgStr6", &LangTexts::MsgStr6},
        {"MSGSTRING", "MsgStr7", &LangTexts::MsgStr7},
        {"MSGSTRING", "MsgStr8", &LangTexts::MsgStr8},
        {"MSGSTRING", "MsgStr9", &LangTexts::MsgStr9},
        {"MSGSTRING", "MsgStr10", &LangTexts::MsgStr10},
        {"MSGSTRING", "MsgStr11", &LangTexts::MsgStr11},
        {"MSGSTRING", "MsgStr12", &LangTexts::MsgStr12},
        {"MSGSTRING", "MsgStr13", &LangTexts::MsgStr13},
        {"MSGSTRING", "MsgStr14", &LangTexts::MsgStr14},
        {"MSGSTRING", "MsgStr15", &LangTexts::MsgStr15},
        {"MSGSTRING", "MsgStr16", &LangTexts::MsgStr16},
        {"MSGSTRING", "MsgStr17", &LangTexts::MsgStr17},
        {"MSGSTRING", "MsgStr19", &LangTexts::MsgStr19},
        {"MSGSTRING", "MsgStr20", &LangTexts::MsgStr20},
        {"MSGSTRING", "MsgStr21", &LangTexts::MsgStr21},
        {"MSGSTRING", "MsgStr22", &LangTexts::MsgStr22},
        {"MSGSTRING", "MsgStr23", &LangTexts::MsgStr23},
        {"MSGSTRING", "MsgStr24", &LangTexts::MsgStr24},
        {"MSGSTRING", "MsgStr25", &LangTexts::MsgStr25},
        {"MSGSTRING", "MsgStr26", &LangTexts::MsgStr26},
        {"MSGSTRING", "MsgStr27", &LangTexts::MsgStr27},
        {"MSGSTRING", "MsgStr28", &LangTexts::MsgStr28},
        {"MSGSTRING", "MsgStr29", &LangTexts::MsgStr29},
        {"MSGSTRING", "MsgStr30", &LangTexts::MsgStr30},
        {"MSGSTRING", "MsgStr31", &LangTexts::MsgStr31},
        {"MSGSTRING", "MsgStr32", &LangTexts::MsgStr32},
        {"MSGSTRING", "MsgStr33", &LangTexts::MsgStr33},
        {"MSGSTRING", "MsgStr34", &LangTexts::MsgStr34},
        {"TABLE1STRINGS", "Table1Str1", &LangTexts::Table1Str1},
        {"TABLE1STRINGS", "Table1Str2", &LangTexts::Table1Str2},
        {"TABLE1STRINGS", "Table1Str3", &LangTexts::Table1Str3},
        {"TABLE1STRINGS", "Table1Str4", &LangTexts::Table1Str4},
        {"TABLE1STRINGS", "Table1Str5", &LangTexts::Table1Str5},
        {"TABLE1STRINGS", "Table1Str6", &LangTexts::Table1Str6},
        {"TABLE1STRINGS", "Table1Str7", &LangTexts::Table1Str7},
        {"TABLE1STRINGS", "Table1Str8", &LangTexts::Table1Str8},
        {"TABLE1STRINGS", "Table1Str9", &LangTexts::Table1Str9},
        {"TABLE1STRINGS", "Table1Str10", &LangTexts::Table1Str10},
        {"TABLE1STRINGS", "Table1Str11", &LangTexts::Table1Str11},
        {"TABLE1STRINGS", "Table1Str12", &LangTexts::Table1Str12},
        {"TABLE1STRINGS", "Table1Str13", &LangTexts::Table1Str13},
        {"TABLE1STRINGS", "Table1Str14", &LangTexts::Table1Str14},
        {"TABLE1STRINGS", "Table1Str15", &LangTexts::Table1Str15},
        {"TABLE1STRINGS", "Table1Str16", &LangTexts::Table1Str16},
        {"TABLE1STRINGS", "Table1Str17", &LangTexts::Table1Str17},
        {"TABLE1STRINGS", "Table1Str18", &LangTexts::Table1Str18},
        {"TABLE1STRINGS", "Table1Str19", &LangTexts::Table1Str19},
        {"TABLE1STRINGS", "Table1Str20", &LangTexts::Table1Str20},
        {"TABLE1STRINGS", "Table1Str21", &LangTexts::Table1Str21},
        {"TABLE1STRINGS", "Table1Str22", &LangTexts::Table1Str22},
        {"TABLE1STRINGS", "Table1Str23", &LangTexts::Table1Str23},
        {"TABLE1STRINGS", "Table1Str24", &LangTexts::Table1Str24},
        {"TABLE1STRINGS", "Table1Str25", &LangTexts::Table1Str25},
        {"TABLE1STRINGS", "Table1Str26", &LangTexts::Table1Str26},
        {"TABLE1STRINGS", "Table1Str27", &LangTexts::Table1Str27},
        {"TABLE1STRINGS", "Table1Str28", &LangTexts::Table1Str28},
        {"TABLE1STRINGS", "Table1Str29", &LangTexts::Table1Str29},
        {"TABLE1STRINGS", "Table1Str30", &LangTexts::Table1Str30},
        {"TABLE1STRINGS", "Table1Str32", &LangTexts::Table1Str32},
        {"TABLE1STRINGS", "Table1Str33", &LangTexts::Table1Str33},
        {"SETSOBSTRINGS", "SetSobStr02", &LangTexts::SetSobStr02},
        {"SETSOBSTRINGS", "SetSobStr03", &LangTexts::SetSobStr03},
        {"SETSOBSTRINGS", "SetSobStr04", &LangTexts::SetSobStr04},
        {"SETSOBSTRINGS", "SetSobStr05", &LangTexts::SetSobStr05},
        {"SETSOBSTRINGS", "SetSobStr06", &LangTexts::SetSobStr06},
        {"POPUPMENU1", "PupStr1", &LangTexts::PupStr1},
        {"POPUPMENU1", "PupStr2", &LangTexts::PupStr2},
        {"POPUPMENU1", "PupStr3", &LangTexts::PupStr3},
        {"POPUPMENU1", "PupStr4", &LangTexts::PupStr4},
        {"POPUPMENU1", "PupStr5", &LangTexts::PupStr5},
        {"POPUPMENU1", "PupStr6", &LangTexts::PupStr6},
        {"POPUPMENU1", "PupStr7", &LangTexts::PupStr7},
        {"POPUPMENU2", "PupStr9", &LangTexts::PupStr9},
        {"POPUPMENU2", "PupStr10", &LangTexts::PupStr10},
        {"ABOUTDLG", "AboutDlgStr1", &LangTexts::AboutDlgStr1},
        {"ABOUTDLG", "AboutDlgStr2", &LangTexts::AboutDlgStr2},
        {"ABOUTDLG", "AboutDlgStr3", &LangTexts::AboutDlgStr3},
        {"OPERATORSDLG", "OperatorsDlgCaption", &LangTexts::OperatorsDlgCaption},
        {"OPERATORSDLG", "OperatorsDlgLabel1Caption", &LangTexts::OperatorsDlgLabel1Caption},
        {"OPERATORSDLG", "OperatorsDlgLabel2Caption", &LangTexts::OperatorsDlgLabel2Caption},
        {"DB", "InfoStr2", &LangTexts::InfoStr2},
        {"DB", "InfoStr3", &LangTexts::InfoStr3},
        {"DB", "InfoStr4", &LangTexts::InfoStr4},
        {"DB", "InfoStr6", &LangTexts::InfoStr6},
        {"DB", "InfoStr34", &LangTexts::InfoStr34},
        {"DB", "InfoStr35", &LangTexts::InfoStr35},
        {"DB", "InfoStr36", &LangTexts::InfoStr36},
        {"DB", "InfoStr37", &LangTexts::InfoStr37},
    };
    return keys;
}

// Overwrites every member named in the key table, whatever it held before; a member without an
// entry is left as it is.
void FillLangDefaults(LangTexts& texts) {
    for (const auto& k : ServerLangKeys())
        texts.*k.member = kavox::lang::DefaultText(kProgramServer, k.section, k.key);
}

// The texts are filled on both paths, so the caller can go on with them even after false. The
// error text is written only on failure and is not cleared on success, which makes the return
// value the one thing to test.
bool ReadLangFile(const std::string& path, LangTexts& texts, std::string* error) {
    kavox::lang::LangFile file;
    // Only Unreadable counts as failure; any other status goes on to the key by key reading below.
    if (file.open(path) == kavox::lang::LangFile::Status::Unreadable) {
        FillLangDefaults(texts);
        // The caller may pass null when it does not want the message.
        if (error) *error = "cannot read " + path;
        return false;
    }
    // Asks the opened file for each key under the server's program name, the same name the
    // defaults are taken with.
    for (const auto& k : ServerLangKeys())
        texts.*k.member = file.programText(kProgramServer, k.section, k.key);
    return true;
}

namespace {

bool endsWith(std::string_view s, std::string_view tail) {
    // The length test has to come first: for a shorter s the unsigned subtraction would wrap round
    // and substr() would throw. For "N20Caption" and "Caption" the tail starts at 10 - 7 = 3. A
    // text equal to the tail matches too.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

// Derives the target from the key's ending: "ExitItemCaption" becomes the caption of ExitItem and
// "ExitItemHint" its hint. The branches run from the special to the general, and their order must
// be kept. The column number is -1 wherever the entry is not about a grid column.
std::vector<ControlText> MainFormControlTexts(const LangTexts& t) {
    using Kind = ControlText::Kind;
    constexpr std::string_view kGridPrefix = "DBGrid1Columns";
    constexpr std::string_view kGridSuffix = "TitleCaption";
    std::vector<ControlText> out;
    for (const auto& k : ServerLangKeys()) {
        // The other sections hold no main form controls; their texts are used by name elsewhere,
        // as the comment menu does below.
        if (std::string_view(k.section) != "MAINFORM") continue;
        const std::string_view key = k.key;
        const std::string& text = t.*k.member;
        // The comparison is case-sensitive, so "CAPTION" would not match the "Caption" ending
        // below; without this branch it would fall to the last one and name a control "CAPTION".
        if (key == "CAPTION") {
            out.push_back({kMainFormName, Kind::Caption, -1, text});
        } else if (key.starts_with(kGridPrefix) && endsWith(key, kGridSuffix)) {
            // The prefix has 14 characters, so the character at index 14 is the digit:
            // "DBGrid1Columns3TitleCaption" gives '3' - '0' = 3. One digit is read, so a column 10
            // would come out as 1. This branch stands before the general one because these keys
            // end in "Caption" as well and would otherwise yield a control named
            // "DBGrid1Columns3Title".
            const int column = key[kGridPrefix.size()] - '0';  // 1..7
            out.push_back({"DBGrid1", Kind::ColumnTitle, column, text});
            // The seventh column gets its title like the others and then a second entry that hides
            // it, with an empty text.
            if (column == 7) out.push_back({"DBGrid1", Kind::ColumnHidden, 7, {}});
        } else if (endsWith(key, "Caption")) {
            // 7 is the length of "Caption": "GroupBox1Caption" has 16 characters and leaves the
            // first 9, "GroupBox1".
            out.push_back({std::string(key.substr(0, key.size() - 7)), Kind::Caption, -1, text});
        } else if (endsWith(key, "Hint")) {
            // 4 is the length of "Hint".
            out.push_back({std::string(key.substr(0, key.size() - 4)), Kind::Hint, -1, text});
        } else {
            // Reached by keys such as "DiagItem" or "ControlItems", which carry no ending to cut
            // off.
            out.push_back({std::string(key), Kind::Caption, -1, text});  // items named like their key
        }
        // These extra entries have no key of their own and borrow texts from other members. They
        // are tied to a key only to fix their place in the list, after that key's own entry; if
        // the key left the table, they would vanish with it.
        if (key == "SetupItem") {
            // Takes the caption of ControlItem, not the text of the SetupItem key being handled.
            out.push_back({"Control_pdi", Kind::Caption, -1, t.ControlItemCaption});
        } else if (key == "AboutItemCaption") {
            // The two tool buttons repeat the caption and hint of the sound reset and alarm reset
            // menu items, so each pair shows the same words in any language.
            out.push_back({"ToolButton1", Kind::Caption, -1, t.SoundResetItemCaption});
            out.push_back({"ToolButton1", Kind::Hint, -1, t.SoundResetItemHint});
            out.push_back({"ToolButton2", Kind::Caption, -1, t.AlarmResetItemCaption});
            out.push_back({"ToolButton2", Kind::Hint, -1, t.AlarmResetItemHint});
        }
    }
    return out;
}

// Needs no walk through the key table: four fixed controls share two texts from the "POPUPMENU2"
// section.
std::vector<ControlText> CommentMenuControlTexts(const LangTexts& t) {
    using Kind = ControlText::Kind;
    // The reason and measure menus use the same words, PupStr9 for both adding items and PupStr10
    // for both deleting ones, so changing either text changes both menus.
    return {{"AddPrichina_pdi", Kind::Caption, -1, t.PupStr9},
            {"AddMera_pdi", Kind::Caption, -1, t.PupStr9},
            {"DelPrichina_pdi", Kind::Caption, -1, t.PupStr10},
            {"DelMera_pdi", Kind::Caption, -1, t.PupStr10}};
}

}  // namespace kavox::server::lang
