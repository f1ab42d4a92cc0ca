// The server's interface texts from lang1.ini: its text members and their reader.
//
// Every member is named after its key and holds UTF-8 text. The members are empty until
// ReadLangFile fills them, once at start-up; they never change while the server runs (a changed
// file takes effect at the next start). The [MAINFORM] members are the captions and hints of the
// main window's controls: the window applies them through MainFormControlTexts, and each control
// built later takes its text from here.
#pragma once

#include <string>
#include <vector>

namespace kavox::server::lang {

struct LangTexts {
    // [OWINDOWS] caption and label of the start-up wait window
    std::string pfrm_Caption, pfrm_Label1_Caption;

    // [MAINFORM] main window: caption, menus, hints, group boxes, labels, journal grid titles
    std::string CAPTION;  // main window caption (start-up appends to it)
    std::string ZhurnalItemsCaption, ZhurnalToDbItemCaption, ZhurnalToDbItemHint;
    std::string ZhurnalPrintItemCaption, ZhurnalPrintItemHint, ZhurnalPrintViewItemCaption, ZhurnalPrintViewItemHint;
    std::string SpoolerClearItemCaption, SpoolerClearItemHint, DbItemCaption, DbItemHint;
    std::string N20Caption, N18Caption, N19Caption;  // journal font-size submenu, larger, smaller
    std::string ExitItemCaption, ExitItemHint;
    std::string AlarmItemsCaption, SoundResetItemCaption, SoundResetItemHint, AlarmResetItemCaption, AlarmResetItemHint;
    std::string ControlItems, ControlItemCaption, ControlItemHint;  // ControlItemCaption also names Control_pdi
    std::string DkItemCaption, DkItemHint, DarvoDkItemCaption, DarvoDkItemHint;
    std::string DarvoDkKanalsItem, DarvoDkKan1Item, DarvoDkKan2Item, DarvoDkKan3Item, DarvoDkKan4Item;
    std::string DiagItem, SetupItem;  // read but not in the default file
    std::string HelpItemsCaption, AboutItemCaption;
    std::string GroupBox1Caption, GroupBox5Caption, GroupBox7Caption, GroupBox3Caption;
    // titles of journal grid columns 1..7 (date and time, event, object, reason, measures,
    // operator, client); column 0 "N" keeps its title
    std::string DBGrid1Columns1TitleCaption, DBGrid1Columns2TitleCaption, DBGrid1Columns3TitleCaption;
    std::string DBGrid1Columns4TitleCaption, DBGrid1Columns5TitleCaption, DBGrid1Columns6TitleCaption;
    std::string DBGrid1Columns7TitleCaption;
    std::string GroupBox6Caption, Label10Caption, Label13Caption;

    // [MSGSTRING]
    std::string ErrorMsg;    // caption of error boxes
    std::string WarningMsg;  // caption of warning and confirmation boxes
    // start-up messages (MsgStr11 is followed by the bridge serial number; MsgStr21 is shown
    // while bridge devices are searched; MsgStr22 is the start-up failure text)
    std::string MsgStr1, MsgStr3, MsgStr4, MsgStr5, MsgStr6, MsgStr7, MsgStr8, MsgStr9, MsgStr10, MsgStr11;
    std::string MsgStr12;            // confirmation before the server closes
    std::string MsgStr13, MsgStr14;  // administrator key prompt, key not found
    std::string MsgStr15, MsgStr16;  // take an object off control, put it back
    std::string MsgStr17;            // new shift confirmation
    std::string MsgStr19, MsgStr20;  // reason or measure left empty
    std::string MsgStr21, MsgStr22;
    std::string MsgStr23;  // word before the logged-in operator's name ("%s: %s")
    std::string MsgStr24;  // new shift refused: required journal fields empty
    std::string MsgStr25;  // name of the tree node of the whole system
    std::string MsgStr26, MsgStr27, MsgStr28, MsgStr29, MsgStr30, MsgStr31, MsgStr32, MsgStr33,
        MsgStr34;  // panel words

    // [TABLE1STRINGS] journal and packet texts of event codes
    std::string Table1Str1, Table1Str2, Table1Str3, Table1Str4, Table1Str5, Table1Str6, Table1Str7, Table1Str8;
    std::string Table1Str9, Table1Str10, Table1Str11, Table1Str12, Table1Str13, Table1Str14, Table1Str15;
    std::string Table1Str16, Table1Str17, Table1Str18, Table1Str19, Table1Str20, Table1Str21, Table1Str22;
    std::string Table1Str23, Table1Str24, Table1Str25, Table1Str26, Table1Str27, Table1Str28, Table1Str29;
    std::string Table1Str30, Table1Str32, Table1Str33;

    // [SETSOBSTRINGS]
    std::string SetSobStr02;               // object name of the server's own events
    std::string SetSobStr03;               // object name of the Ulmen subsystem as a whole
    std::string SetSobStr04, SetSobStr05;  // "channel" and "block" in Ulmen remote-test event names
    std::string SetSobStr06;               // journal text of event 903 (alarm reset)

    // [POPUPMENU1] object context menu items; [POPUPMENU2] add and delete of the reason and
    // measure list menus
    std::string PupStr1, PupStr2, PupStr3, PupStr4, PupStr5, PupStr6, PupStr7;
    std::string PupStr9, PupStr10;

    // [ABOUTDLG] lines of the About box; [OPERATORSDLG] operator log-in dialog
    std::string AboutDlgStr1, AboutDlgStr2, AboutDlgStr3;
    std::string OperatorsDlgCaption, OperatorsDlgLabel1Caption, OperatorsDlgLabel2Caption;

    // [DB] MySQL connection and write errors; empty [MYSQL] settings at start
    std::string InfoStr2, InfoStr3, InfoStr4, InfoStr6;
    std::string InfoStr34, InfoStr35, InfoStr36, InfoStr37;
};

// One key the server reads, in reading order.
struct LangKey {
    const char* section;
    const char* key;
    std::string LangTexts::*member;
};

// The 148 keys of the server in the order it reads them.
const std::vector<LangKey>& ServerLangKeys();

// Fills every member with the server's built-in default.
void FillLangDefaults(LangTexts& texts);

// Reads the server's texts from the language file at path: each key's text when the file has the
// key (an empty value stays empty), else the built-in default. A missing file gives the defaults.
// Returns false (texts then hold the built-in defaults, error says why) only when something exists
// at path that cannot be read; start-up then fails.
bool ReadLangFile(const std::string& path, LangTexts& texts, std::string* error = nullptr);

// A text the main window gives one of its controls, by the control's object name.
struct ControlText {
    enum class Kind {
        Caption,       // window caption, menu or menu item text, group box title, label, button
        Hint,          // tool tip and status tip
        ColumnTitle,   // title of a journal grid column
        ColumnHidden,  // the journal grid column is hidden (text empty)
    };
    std::string control;  // object name: "MainForm" for the window itself, "DBGrid1" for the grid
    Kind kind;
    int column;  // grid column for ColumnTitle and ColumnHidden, else -1
    std::string text;
};

// Object name of the server's main window.
inline constexpr char kMainFormName[] = "MainForm";

// The [MAINFORM] texts as the main window applies them, in reading order: `CAPTION` gives the
// window caption; `<name>Caption` the caption of control <name>; `<name>Hint` its hint; the keys
// without suffix the caption of the item of that name; the grid keys the column titles. After
// SetupItem, Control_pdi takes ControlItem's caption; after AboutItem, ToolButton1 and ToolButton2
// take caption and hint of SoundResetItem and AlarmResetItem; after column 7's title the column
// is hidden.
std::vector<ControlText> MainFormControlTexts(const LangTexts& texts);

// The add and delete items of the reason and measure list menus: `PupStr9` on AddPrichina_pdi
// and AddMera_pdi, `PupStr10` on DelPrichina_pdi and DelMera_pdi.
std::vector<ControlText> CommentMenuControlTexts(const LangTexts& texts);

}  // namespace kavox::server::lang
