// The object tree's context menu: which items show and which are ticked for the selected
// object, the flag changes that opening the menu makes in the record, and what each item does to
// the records of the tree. No widgets: the window turns the state into actions.
#pragma once

#include "setup/setuptree.h"

#include <array>
#include <string>

namespace kavox::setup {

// Items in menu order. The ten switch-off sub-items are kept apart (MenuState::autoOff).
enum class MenuItem {
    ExpandTree,    // N2 "Развернуть дерево объектов"
    CollapseTree,  // N6 "Свернуть дерево объектов"
    Separator,     // N4
    IconVisible,   // "Иконки событий"
    Dk,
    Tordal,
    Metka,  // "Отметка часового", never shown
    Hodan11,
    Hodan12,
    Hodan21,
    Hodan22,
    AutoOff,  // "Автовыключение" with its ten sub-items
    AlarmMsgOn,
    ConnectBlock,
    ResetIcon,  // N5 "Сбросить кординаты иконки"
};
inline constexpr int kMenuItemCount = 15;
inline constexpr int kAutoOffCodeCount = 10;

struct MenuEntry {
    bool visible = false;
    bool checked = false;
};

// The menu as the window shows it. It lives as long as the window: what one opening leaves in
// it (captions of the switch-off items, ticks of hidden items) is what the next one starts from.
struct MenuState {
    std::array<MenuEntry, kMenuItemCount> items{};
    std::array<MenuEntry, kAutoOffCodeCount> autoOff{};
    std::array<std::string, kAutoOffCodeCount> autoOffCaptions{};
    std::string metkaCaption = "Отметка часового";

    MenuEntry& operator[](MenuItem i) { return items[static_cast<int>(i)]; }
    const MenuEntry& operator[](MenuItem i) const { return items[static_cast<int>(i)]; }
};

// Captions of the switch-off sub-items for relay and block-line outputs, and for Lomar-M-TV
// cameras (code 9 has none for cameras: its item is hidden).
const std::array<std::string, kAutoOffCodeCount>& RelayAutoOffCaptions();
const std::array<std::string, kAutoOffCodeCount>& CameraAutoOffCaptions();

// Captions of the six items drawn with the mark picture (interface texts with their defaults).
struct MenuTexts {
    std::string Dk_pdiCaption = "Выполнять команду ДК";
    std::string Tordal_pdiCaption = "УЗ Quarn";
    std::string Hodan11_pdiCaption = "Hodan - Датчик 1 первого фланга";
    std::string Hodan12_pdiCaption = "Hodan - Датчик 2 первого фланга";
    std::string Hodan21_pdiCaption = "Hodan - Датчик 1 второго фланга";
    std::string Hodan22_pdiCaption = "Hodan - Датчик 2 второго фланга";
};
// The caption of an item (fixed ones, or the texts for the six drawn items).
std::string MenuCaption(MenuItem item, const MenuTexts& t);

// Opening the menu on an object: sets visibility, ticks and captions in menu, and brings the
// record's contradictory flags into line (a Quarn or a communication block clears DK and Metka,
// a guard-tour mark clears Tordal). isRoot: the object is the tree's root group.
void OpenObjectMenu(MenuState& menu, ini::ObjectRecord& rec, bool isRoot, int edition);

// Whether the mark picture is drawn beside a drawn item: it follows the record's flag (DK, Tordal
// or Hodan), not the item's tick. False for the other items.
bool MenuMarkShown(MenuItem item, const ini::ObjectRecord& rec);

// Choosing a flag item (Dk, Tordal, the four Hodan items, AlarmMsgOn, ConnectBlock) on the
// selected node: toggles the tick and stores it in the record with the rules that go with it.
// A Quarn on input k of a block and a communication block on input k + 3 exclude each other in
// every record of that block. Returns true when the selection must be reported again (the plan
// picture changed).
bool ChooseMenuFlag(MenuState& menu, SetupTree& tree, TreeNode& selected, MenuItem item);

// Choosing switch-off code 0..9: stored in the selected record and in every record of the same
// device (Type and the three numbers) elsewhere in the tree.
void ChooseAutoOff(MenuState& menu, SetupTree& tree, TreeNode& selected, int code);

}  // namespace kavox::setup
