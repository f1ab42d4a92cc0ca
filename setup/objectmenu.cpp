/*
 * Keeps the context menu and the object records in step. OpenObjectMenu derives visibility and
 * ticks from the record's type, numbers and flags and the edition, and clears flags that
 * contradict each other. ChooseMenuFlag and ChooseAutoOff then carry a choice back into the
 * selected record and into other records of the same device in the tree. The MenuState outlives
 * each opening, so whatever a branch does not set is left over from the object shown before.
 */
#include "setup/objectmenu.h"

#include "setup/typecatalog.h"

namespace kavox::setup {

namespace {

// The order matters: openBlockLineInput indexes this array with Num3 - 1.
constexpr std::array<MenuItem, 4> kHodanItems{MenuItem::Hodan11, MenuItem::Hodan12, MenuItem::Hodan21,
                                              MenuItem::Hodan22};

bool isHodan(MenuItem item) {
    for (MenuItem h : kHodanItems)
        if (h == item) return true;
    return false;
}

bool oneOf(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (s == v) return true;
    return false;
}

// Num3 is left out on purpose of the comparison: callers add their own condition on it, either
// equality or an offset of 3.
bool sameDevice(const ini::ObjectRecord& a, const ini::ObjectRecord& b) {
    return a.Type == b.Type && a.Num1 == b.Num1 && a.Num2 == b.Num2;
}

// Row A: a block-line sensor input.
void openBlockLineInput(MenuState& m, ini::ObjectRecord& r) {
    m[MenuItem::IconVisible].visible = true;
    m[MenuItem::Tordal].checked = r.Tordal;
    m[MenuItem::AlarmMsgOn] = {true, r.AlarmMsgOn};
    // Each of inputs 1 to 4 has its own Hodan item, so Num3 = 3 shows Hodan21. All four items
    // reflect the single Hodan flag of the record.
    if (r.Type == 3 && r.Num3 >= 1 && r.Num3 <= 4) m[kHodanItems[r.Num3 - 1]] = {true, r.Hodan};
    m[MenuItem::Tordal].visible = r.Num3 <= 3;
    if (r.Num3 >= 4 && r.Num3 <= 6) m[MenuItem::ConnectBlock] = {true, r.ConnectBlock};

    // The first matching flag wins, in the order Tordal, ConnectBlock, Metka. The first two also
    // clear DK and Metka in the record, so merely opening the menu can change it.
    if (r.Tordal) {
        r.DK = false;
        r.Metka = false;
        m[MenuItem::Dk] = {false, false};
    } else if (r.ConnectBlock) {
        r.DK = false;
        r.Metka = false;
        m[MenuItem::Dk] = {false, false};
        // Input 4 can offer both Hodan22 and ConnectBlock. Once it is a ConnectBlock, the Hodan
        // item shown above is hidden again.
        for (MenuItem h : kHodanItems)
            m[h] = {false, false};
    } else if (r.Metka) {
        r.Tordal = false;
        m[MenuItem::Tordal].checked = false;
        m[MenuItem::Dk] = {true, r.DK};
    } else if (r.Num3 >= 9) {
        m[MenuItem::Dk] = {false, false};  // tamper input
    } else {
        m[MenuItem::Dk] = {true, r.DK};
    }
}

// Captions are rewritten at each call because relays and cameras share the same ten sub-items. The
// ticks are not touched here; OpenObjectMenu sets them at its end.
void showAutoOff(MenuState& m, const std::array<std::string, kAutoOffCodeCount>& captions, bool lastShown) {
    for (int code = 0; code < kAutoOffCodeCount; ++code) {
        m.autoOffCaptions[code] = captions[code];
        m.autoOff[code].visible = code < kAutoOffCodeCount - 1 || lastShown;
    }
    m[MenuItem::AutoOff].visible = true;
}

}  // namespace

const std::array<std::string, kAutoOffCodeCount>& RelayAutoOffCaptions() {
    static const std::array<std::string, kAutoOffCodeCount> k{"Выкл",   "5 сек.",  "10 сек.", "30 сек.", "1 мин.",
                                                              "5 мин.", "10 мин.", "20 мин.", "30 мин.", "1 час."};
    return k;
}

// The index is the code stored in AdamOff, so its meaning depends on the type: code 1 is 5 seconds
// for a relay and 1 hour for a camera.
const std::array<std::string, kAutoOffCodeCount>& CameraAutoOffCaptions() {
    static const std::array<std::string, kAutoOffCodeCount> k{"Выкл",    "1 час",   "2 часа",  "3 часа",  "4 часа",
                                                              "5 часов", "6 часов", "7 часов", "8 часов", ""};
    return k;
}

std::string MenuCaption(MenuItem item, const MenuTexts& t) {
    switch (item) {
        case MenuItem::ExpandTree:
            return "Развернуть дерево объектов";
        case MenuItem::CollapseTree:
            return "Свернуть дерево объектов";
        case MenuItem::Separator:
            return "-";
        case MenuItem::IconVisible:
            return "Иконки событий";
        case MenuItem::Dk:
            return t.Dk_pdiCaption;
        case MenuItem::Tordal:
            return t.Tordal_pdiCaption;
        case MenuItem::Metka:
            return "Отметка часового";
        case MenuItem::Hodan11:
            return t.Hodan11_pdiCaption;
        case MenuItem::Hodan12:
            return t.Hodan12_pdiCaption;
        case MenuItem::Hodan21:
            return t.Hodan21_pdiCaption;
        case MenuItem::Hodan22:
            return t.Hodan22_pdiCaption;
        case MenuItem::AutoOff:
            return "Автовыключение";
        case MenuItem::AlarmMsgOn:
            return "Выдавать сообщение при тревогах";
        case MenuItem::ConnectBlock:
            return "Блок связи";
        case MenuItem::ResetIcon:
            return "Сбросить кординаты иконки";
    }
    // Reached by a value without a case above; a new MenuItem would get an empty caption until one
    // is added.
    return {};
}

void OpenObjectMenu(MenuState& m, ini::ObjectRecord& r, bool isRoot, int edition) {
    m[MenuItem::ExpandTree].visible = isRoot;
    m[MenuItem::CollapseTree].visible = isRoot;
    m[MenuItem::Separator].visible = isRoot;

    // These items are shown by some branches only, so they are hidden first. IconVisible, Dk and
    // Tordal are not reset here, which means every branch below has to set their visibility
    // itself.
    for (MenuItem h : kHodanItems)
        m[h].visible = false;
    m[MenuItem::AutoOff].visible = false;
    m[MenuItem::Metka].visible = false;
    m.metkaCaption = "Отметка часового";
    m[MenuItem::AlarmMsgOn].visible = false;
    m[MenuItem::ConnectBlock].visible = false;

    const int t = r.Type;
    bool autoOffRow = false;
    // Type 3 gets the full block-line menu except in kEditionLomarMUlmen, where the shorter branch
    // after this one applies. Type 33 comes here in every edition.
    if ((t == 3 && edition != kEditionLomarMUlmen) || t == 33) {
        openBlockLineInput(m, r);
    } else if (t == 3) {
        m[MenuItem::IconVisible].visible = true;
        m[MenuItem::Dk] = {true, r.DK};
        if (r.Num3 == 1)
            m[MenuItem::Tordal] = {true, r.Tordal};
        else
            m[MenuItem::Tordal].visible = false;
        if (r.Tordal) {
            r.DK = false;
            m[MenuItem::Dk] = {false, false};
        }
    } else if ((t == 4 && (edition == kEditionUlmen || edition == kEditionLomarMUlmen)) || t == 7 || t == 12) {
        m[MenuItem::IconVisible].visible = true;
        m[MenuItem::Dk].visible = false;
        m[MenuItem::Tordal].visible = false;
        showAutoOff(m, RelayAutoOffCaptions(), true);
        autoOffRow = true;
    } else if (oneOf(t, {1, 2, 8, 9, 10, 11, 21, 91, 111})) {
        m[MenuItem::IconVisible].visible = true;
        m[MenuItem::Tordal].visible = false;
        if (t == 2 || t == 21)
            m[MenuItem::Dk] = {true, r.DK};
        else
            m[MenuItem::Dk].visible = false;
        // For type 11, Num2 up to 3 offers both Tordal and Dk, 4 to 8 only Dk, and above 8
        // neither. Dk also disappears while Tordal is set.
        if (t == 11 && r.Num2 <= 3) m[MenuItem::Tordal] = {true, r.Tordal};
        if (oneOf(t, {1, 10, 11, 111})) m[MenuItem::AlarmMsgOn] = {true, r.AlarmMsgOn};
        if (t == 11 && r.Num2 <= 8) {
            if (r.Tordal)
                m[MenuItem::Dk] = {false, false};
            else
                m[MenuItem::Dk] = {true, r.DK};
        }
    } else if (t == 28 || t == 31) {
        m[MenuItem::IconVisible].visible = false;
        m[MenuItem::Dk].visible = false;
        m[MenuItem::Tordal].visible = false;
        m[MenuItem::AlarmMsgOn] = {true, r.AlarmMsgOn};
    } else if (t == 42) {
        m[MenuItem::IconVisible].visible = true;
        m[MenuItem::Dk].visible = false;
        m[MenuItem::Tordal].visible = false;
        showAutoOff(m, CameraAutoOffCaptions(), false);
        autoOffRow = true;
    } else if (t >= 14 && t <= 17) {
        m[MenuItem::IconVisible].visible = true;
        m[MenuItem::Dk].visible = false;
        m[MenuItem::Tordal].visible = false;
    } else {
        // Type 4 arrives here only in editions that did not give it the switch-off list above, and
        // of those just these two show its icon item.
        const bool icon = (t == 4 && (edition == kEditionBase || edition == kEditionLomarMTv)) ||
                          oneOf(t, {5, 6, 26, 27, 29, 30, 41, 51});
        m[MenuItem::IconVisible].visible = icon;
        m[MenuItem::Dk].visible = false;
        m[MenuItem::Tordal].visible = false;
    }
    // Copies the final visibility of IconVisible, so it has to stay after the branches.
    m[MenuItem::ResetIcon].visible = m[MenuItem::IconVisible].visible;

    if (autoOffRow) {
        for (MenuEntry& e : m.autoOff)
            e.checked = false;
        // An AdamOff outside 0 to 9 is shown as code 0, for example 12 ticks the first item; the
        // record keeps its number until a code is chosen.
        const int code = r.AdamOff >= 0 && r.AdamOff < kAutoOffCodeCount ? r.AdamOff : 0;
        m.autoOff[code].checked = true;
    }
}

bool MenuMarkShown(MenuItem item, const ini::ObjectRecord& r) {
    if (item == MenuItem::Dk) return r.DK;
    if (item == MenuItem::Tordal) return r.Tordal;
    if (isHodan(item)) return r.Hodan;
    return false;
}

bool ChooseMenuFlag(MenuState& m, SetupTree& tree, TreeNode& selected, MenuItem item) {
    MenuEntry& e = m[item];
    // The new flag value comes from the toggled tick, not from the record. OpenObjectMenu must
    // therefore have run for this same object first, or the toggle would start from another
    // object's tick.
    e.checked = !e.checked;
    SetupObject& obj = selected.obj;
    ini::ObjectRecord& r = obj.rec;

    if (item == MenuItem::Dk) {
        r.DK = e.checked;
        return false;
    }
    if (isHodan(item)) {
        // Whichever of the four items is chosen, the same flag is written. Tordal and Metka are
        // cleared even when the tick is being removed.
        r.Hodan = e.checked;
        r.Tordal = false;
        r.Metka = false;
        return false;
    }
    if (item == MenuItem::AlarmMsgOn) {
        r.AlarmMsgOn = e.checked;
        return false;
    }
    // Gives back the picture an object has without Tordal or ConnectBlock, the same index that
    // opens its plain row set in the icon dialog. Types other than 3 and 11 keep their present
    // picture.
    const auto idlePicture = [&r, &obj] {
        if (r.Type == 3) obj.ImageIndex = 0;
        if (r.Type == 11) obj.ImageIndex = 10;
    };
    if (item == MenuItem::Tordal) {
        r.Tordal = e.checked;
        r.Metka = false;
        if (r.Tordal) {
            r.DK = false;
            obj.ImageIndex = 49;
        } else {
            idlePicture();
        }
        // Setting Tordal on input 2 clears ConnectBlock on input 5 of the same device. All nodes
        // are searched, since several may stand for one input. Removing Tordal restores nothing
        // there.
        if (r.Tordal)
            for (TreeNode* n : tree.nodes())
                if (sameDevice(n->obj.rec, r) && n->obj.rec.Num3 == r.Num3 + 3) n->obj.rec.ConnectBlock = false;
        return true;
    }
    if (item == MenuItem::ConnectBlock) {
        r.ConnectBlock = e.checked;
        r.Metka = false;
        if (r.ConnectBlock)
            obj.ImageIndex = 56;
        else
            idlePicture();
        // The same exclusion from the other side: a ConnectBlock on input 5 clears Tordal on input
        // 2.
        if (r.ConnectBlock)
            for (TreeNode* n : tree.nodes())
                if (sameDevice(n->obj.rec, r) && n->obj.rec.Num3 == r.Num3 - 3) n->obj.rec.Tordal = false;
        return true;
    }
    e.checked = !e.checked;  // not a flag item: nothing changes
    return false;
}

void ChooseAutoOff(MenuState& m, SetupTree& tree, TreeNode& selected, int code) {
    if (code < 0 || code >= kAutoOffCodeCount) return;
    // The selected record is written directly and the loop then covers equal records elsewhere in
    // the tree. Here Num3 must match too, so other outputs of the device keep their codes.
    const ini::ObjectRecord key = selected.obj.rec;
    selected.obj.rec.AdamOff = code;
    for (TreeNode* n : tree.nodes())
        if (sameDevice(n->obj.rec, key) && n->obj.rec.Num3 == key.Num3) n->obj.rec.AdamOff = code;
    for (int i = 0; i < kAutoOffCodeCount; ++i)
        m.autoOff[i].checked = i == code;
}

}  // namespace kavox::setup
