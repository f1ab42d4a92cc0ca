// The sensor settings panel (ScrollBox2 holding GroupBox2) as a model: one fixed set of labels,
// lists, check boxes, spin edits and the two buttons, shown, captioned, filled and placed per
// sensor family. The window shows what this holds and hands the operator's choices back.
#pragma once

#include "server/tables/cfgobj.h"
#include "server/tables/kavosys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::diag {

enum class SetupKind { Label, List, Check, Spin, Button };

struct SetupWidget {
    std::string name;  // Label11, ComboBox1, CheckBox1, CSpinEdit1, BitBtn1 ...
    SetupKind kind = SetupKind::Label;
    int x = 0, y = 0, w = 0;  // px inside GroupBox2
    bool visible = false;
    bool enabled = true;
    std::string text;                 // labels, check boxes, buttons
    std::vector<std::string> items;   // lists
    int index = -1;                   // lists: the chosen entry, -1 none
    bool checked = false;             // check boxes
    int value = 0, min = 0, max = 0;  // spin edits
};

inline constexpr int kSetupScrollWidthPx = 255;
inline constexpr int kSetupGroupWidthPx = 251;

class SettingsPanel {
public:
    SettingsPanel();

    bool Visible = false;  // ScrollBox2

    // Lays the panel out for the object's family; every value emptied. Types without a family
    // give an empty panel without buttons.
    void LayoutSettingsPanel(const tables::SCfgObj& o);
    // The stored filter settings of Brisa/Tavel sensing element e (0..3) of device d.
    void ShowThresholdWidgets(const tables::TKavo_KoncentratorDev& d, int e);

    SetupWidget& widget(std::string_view name);
    const SetupWidget& widget(std::string_view name) const;
    const std::vector<SetupWidget>& widgets() const { return widgets_; }
    const std::string& caption() const { return caption_; }
    int scrollHeight() const { return scrollHeight_; }
    int groupHeight() const { return groupHeight_; }

    // A list's entry; an index outside the list chooses none (-1).
    void setIndex(std::string_view list, int index);
    int index(std::string_view list) const { return widget(list).index; }
    void setValue(std::string_view spin, int value);
    int value(std::string_view spin) const { return widget(spin).value; }
    void setChecked(std::string_view check, bool on);
    bool checked(std::string_view check) const { return widget(check).checked; }

    // Grows at every change the model makes (the window redraws only then); the operator's own
    // choices, handed back through the setters above, count as well.
    uint64_t revision() const { return revision_; }
    void touch() { ++revision_; }

private:
    void fill(std::string_view list, std::vector<std::string> items);
    void show(std::initializer_list<std::string_view> names);
    void layoutKavoMirta(int variant);
    void layoutDetectionUnit(bool ombra);

    std::vector<SetupWidget> widgets_;
    std::string caption_ = "Настройка";
    int scrollHeight_ = 147, groupHeight_ = 500;
    uint64_t revision_ = 0;
};

}  // namespace kavox::diag
