// The journal viewer's interface texts: read once from lang1.ini, each key with the viewer's
// built-in default, and the item lists built from them (query modes, object types, event
// classes, detail selectors).
#pragma once

#include "common/lang/langfile.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::wardlog {

// Fixed text of the no-data box (not read from the file).
inline constexpr char kNoDataText[] = "Данные с заданными параметрами сортировки. Измените параметры сортировки";
inline constexpr char kVersionText[] = "release 04.11.2019";

class ViewerTexts {
public:
    // Every key of the viewer with its default (the file need not exist).
    ViewerTexts();
    // Reads the viewer's keys from the file; missing keys keep their defaults.
    void read(const lang::LangFile& file);
    // The text of a key (names as in lang1.ini: "InfoStr1", "ErrorMsg", "Table1Str8", ...). A key
    // the viewer does not read is a programming error (throws std::out_of_range).
    const std::string& operator[](std::string_view key) const;

private:
    std::map<std::string, std::string, std::less<>> texts_;
};

// ComboBox1: all shifts, by parameters.
std::vector<std::string> QueryModeItems(const ViewerTexts& t);
// ComboBox4: 18 items in edition 0, the first three otherwise. The position is what the query
// maps to object types.
std::vector<std::string> ObjectTypeItems(const ViewerTexts& t, int edition);

// Which event-class list applies: chosen by the object type's text.
enum class ClassList { Inputs, Outputs, Other };
ClassList ClassListOf(const ViewerTexts& t, const std::string& objectTypeText);
// ComboBox5 for that list (11, 5 or 4 items).
std::vector<std::string> EventClassItems(const ViewerTexts& t, ClassList list);
// ComboBox6 (channel), ComboBox7 (block), ComboBox8 (input or output), ComboBox9 (connected type).
std::vector<std::string> ChannelItems(const ViewerTexts& t);
std::vector<std::string> BlockItems(const ViewerTexts& t);
std::vector<std::string> InputItems(const ViewerTexts& t);
std::vector<std::string> OutputItems(const ViewerTexts& t);
std::vector<std::string> ConnectedTypeItems();

}  // namespace kavox::wardlog
