// The rows of the plan icon dialog for an object: which of the seven state rows show, with which
// default picture and caption, and the "all" buttons; the picture files named in the record
// replace the defaults where they exist.
#pragma once

#include "common/kavoxini/kavoxini.h"

#include <array>
#include <functional>
#include <string>

namespace kavox::setup {

inline constexpr int kIconRowCount = 7;

struct IconRow {
    bool shown = true;
    int picture = 0;  // index into the configurator's picture list
    std::string caption;
    std::string file;  // a picture file to show instead (empty: the picture index)
};

struct IconRows {
    bool allButtonsShown = false;  // "Изменить все", "Сбросить все"
    bool switchEnabled = true;     // the on/off list (disabled for a protection-device input)
    std::array<IconRow, kIconRowCount> rows;
};

// The designed captions of rows 1..7.
const std::array<std::string, kIconRowCount>& DesignedIconCaptions();

// Opening the dialog: a protection-device input always has its icon (rec.IconVisible set).
void OpenIconDialog(ini::ObjectRecord& rec);

// The rows for rec. fileExists tells whether a stored path names a picture file that loads.
IconRows IconRowsOf(const ini::ObjectRecord& rec, const std::function<bool(const std::string&)>& fileExists);

// "Изменить все": for each row k, the file "<k>.ico" in folder (with '/') becomes Icon<k>Path
// when it exists. Returns how many rows changed.
int TakeIconFolder(ini::ObjectRecord& rec, const std::string& folder,
                   const std::function<bool(const std::string&)>& fileExists);

}  // namespace kavox::setup
