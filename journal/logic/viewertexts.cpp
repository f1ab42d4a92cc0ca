/*
 * Holds the viewer's interface texts by key and builds the selector lists from them. The
 * constructor fills in the defaults, read replaces them from a language file, and the list
 * functions look texts up through operator[], which throws for a key outside kKeys. A list is a
 * snapshot of the texts at the time of the call, so it must be built again after read. The order
 * of items matters because callers work with positions.
 */
#include "journal/logic/viewertexts.h"

#include "common/lang/langdefaults.h"

#include <stdexcept>

namespace kavox::wardlog {

namespace {

// The section serves only the lookup in the language source. texts_ is indexed by key alone, so a
// key name must be unique across all sections, or the later entry would overwrite the earlier.
struct Key {
    const char* section;
    const char* key;
};

// Every key the viewer reads, in the order it reads them.
constexpr Key kKeys[] = {
    {"DB", "MainCaption"}, {"DB", "FileItemsCaption"}, {"DB", "MySQLConnectItemCaption"}, {"DB", "ExitItemCaption"},
    {"DB", "GroupBox1Caption"}, {"DB", "Label1Caption"}, {"DB", "InfoStr7"}, {"DB", "InfoStr8"},
    {"DB", "Label4Caption"}, {"DB", "Label5Caption"}, {"DB", "Label6Caption"},
    {"DB", "InfoStr9"}, {"DB", "InfoStr10"}, {"DB", "InfoStr11"}, {"DB", "InfoStr12"}, {"DB", "InfoStr13"},
    {"DB", "InfoStr14"}, {"DB", "InfoStr15"}, {"DB", "InfoStr16"}, {"DB", "InfoStr17"}, {"DB", "InfoStr18"},
    {"DB", "InfoStr19"}, {"DB", "InfoStr20"}, {"DB", "InfoStr21"}, {"DB", "Label7Caption"},
    {"DB", "InfoStr22"}, {"DB", "InfoStr23"}, {"DB", "InfoStr24"},
    {"DB", "Button1Caption"}, {"DB", "Button2Caption"}, {"DB", "Button3Caption"}, {"DB", "Label2Caption"},
    {"DB", "Label3Caption"}, {"DB", "InfoStr1"}, {"DB", "InfoStr2"}, {"DB", "InfoStr3"}, {"DB", "InfoStr4"},
    {"DB", "InfoStr6"}, {"DB", "InfoStr25"}, {"DB", "InfoStr26"}, {"DB", "InfoStr27"}, {"DB", "InfoStr28"},
    {"DB", "InfoStr29"}, {"MSGSTRING", "ErrorMsg"}, {"MSGSTRING", "WarningMsg"}, {"MSGSTRING", "MsgStr1"},
    {"MSGSTRING", "MsgStr3"}, {"MSGSTRING", "MsgStr4"}, {"MSGSTRING", "MsgStr12"}, {"MSGSTRING", "MsgStr19"},
    {"MSGSTRING", "MsgStr20"}, {"MSGSTRING", "MsgStr27"}, {"MSGSTRING", "MsgStr28"}, {"MSGSTRING", "MsgStr29"},
    {"MSGSTRING", "MsgStr30"}, {"MSGSTRING", "MsgStr32"},
    {"MAINFORM", "DBGrid1Columns1TitleCaption"}, {"MAINFORM", "DBGrid1Columns2TitleCaption"},
    {"MAINFORM", "DBGrid1Columns3TitleCaption"}, {"MAINFORM", "DBGrid1Columns4TitleCaption"},
    {"MAINFORM", "DBGrid1Columns5TitleCaption"}, {"MAINFORM", "DBGrid1Columns6TitleCaption"},
    {"MAINFORM", "DBGrid1Columns7TitleCaption"}, {"OWINDOWS", "pfrm_Caption"}, {"OWINDOWS", "pfrm_Label1_Caption"},
    {"TABLE1STRINGS", "Table1Str5"}, {"TABLE1STRINGS", "Table1Str6"}, {"TABLE1STRINGS", "Table1Str7"},
    {"TABLE1STRINGS", "Table1Str8"}, {"TABLE1STRINGS", "Table1Str9"}, {"MSGSTRING", "MsgStr23"},
    {"MAINFORM", "DkItemCaption"}, {"WARDSETUP", "Tordal_pdiCaption"}, {"DB", "InfoStr30"},
    {"DB", "InfoStr31"}, {"DB", "InfoStr32"}, {"DB", "InfoStr33"},
};

}  // namespace

// Gives every listed key an entry, so lookups of listed keys work before any file is read.
ViewerTexts::ViewerTexts() {
    for (const Key& k : kKeys) texts_[k.key] = lang::DefaultText(lang::kProgramJournal, k.section, k.key);
}

// Assigns to entries that already exist, so references handed out by operator[] stay valid but
// show the new text.
void ViewerTexts::read(const lang::LangFile& file) {
    for (const Key& k : kKeys) texts_[k.key] = file.programText(lang::kProgramJournal, k.section, k.key);
}

const std::string& ViewerTexts::operator[](std::string_view key) const {
    // The map's transparent comparison finds a string_view without building a std::string. A plain
    // [] on the map would insert an empty text for a mistyped key instead of reporting it.
    const auto it = texts_.find(key);
    if (it == texts_.end()) throw std::out_of_range("the journal viewer reads no text " + std::string(key));
    return it->second;
}

std::vector<std::string> QueryModeItems(const ViewerTexts& t) { return {t["InfoStr7"], t["InfoStr8"]}; }

std::vector<std::string> ObjectTypeItems(const ViewerTexts& t, int edition) {
    std::vector<std::string> items{t["InfoStr9"], t["InfoStr10"], t["InfoStr11"]};
    if (edition != 0) return items;
    // These ten texts, InfoStr12 to InfoStr21, and the five literals after them extend the first
    // three items to 18. New items belong at the end, since inserting one would shift the
    // positions after it.
    for (int k = 12; k <= 21; ++k) items.push_back(t["InfoStr" + std::to_string(k)]);
    // These names do not come from the language file and stay the same in every language.
    for (const char* fixed : {"Kavo-Mirta-С", "БОД Brisa-М/Tavel-М", "ДД Brisa-М/Tavel-М", "БО Ombra/Ombra-М",
                              "ДД Ombra/Ombra-М"})
        items.emplace_back(fixed);
    return items;
}

// Compares the displayed text, not a position, so the text must come from a list built with the
// same texts; one kept from before a read may no longer match and would give Other. Should both
// texts be equal, Inputs wins.
ClassList ClassListOf(const ViewerTexts& t, const std::string& text) {
    if (text == t["InfoStr10"]) return ClassList::Inputs;
    if (text == t["InfoStr11"]) return ClassList::Outputs;
    return ClassList::Other;
}

std::vector<std::string> EventClassItems(const ViewerTexts& t, ClassList list) {
    // The dash marks an item as a subdivision of the nearest undashed item above it.
    const auto sub = [](const std::string& s) { return "- " + s; };
    switch (list) {
        case ClassList::Inputs:
            return {t["InfoStr9"], t["InfoStr22"], sub(t["Table1Str8"]), sub(t["Table1Str9"]), t["InfoStr23"],
                    sub(t["Table1Str5"]), sub(t["Table1Str6"]), t["InfoStr24"], sub(t["DkItemCaption"]),
                    sub(t["Tordal_pdiCaption"]), sub(t["MsgStr23"])};
        case ClassList::Outputs:
            return {t["InfoStr9"], t["InfoStr23"], sub(t["Table1Str5"]), sub(t["Table1Str7"]), t["InfoStr24"]};
        // Leaves the switch for the short list of main classes below, which are the undashed items
        // of the Inputs list.
        case ClassList::Other: break;
    }
    return {t["InfoStr9"], t["InfoStr22"], t["InfoStr23"], t["InfoStr24"]};
}

std::vector<std::string> ChannelItems(const ViewerTexts& t) { return {t["InfoStr9"], "1", "2", "3", "4"}; }

std::vector<std::string> BlockItems(const ViewerTexts& t) {
    std::vector<std::string> items{t["InfoStr9"]};
    // Pads to two digits, 1 to "01" and 15 to "15". With InfoStr9 at position 0, block b stands at
    // position b.
    for (int b = 1; b <= 15; ++b) items.push_back((b < 10 ? "0" : "") + std::to_string(b));
    return items;
}

std::vector<std::string> InputItems(const ViewerTexts& t) {
    std::vector<std::string> items{t["InfoStr9"]};
    for (int i = 1; i <= 8; ++i) items.push_back(std::to_string(i));
    // Takes position 9, right after inputs 1..8, so position and input number still agree.
    items.push_back(t["MsgStr32"]);
    return items;
}

std::vector<std::string> OutputItems(const ViewerTexts& t) { return {t["InfoStr9"], "1", "2", "3"}; }

// Needs no ViewerTexts: all items are fixed, including the first.
std::vector<std::string> ConnectedTypeItems() {
    return {"не указан", "Kavo-Mirta", "Kavo-Soren", "Kavo-Sorena", "Kavo-Mirta-С", "Vilna", "Brisa/Tavel", "Sterk"};
}

}  // namespace kavox::wardlog
