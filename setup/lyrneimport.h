// The import of a Lyrne configuration file (.lgp): every point of the physical kind "CO" becomes
// a network-point object (type 100) directly under a new root group. The file is Windows-1251
// text with CR LF, CR or LF line ends; only six keys are looked at, each anywhere in a line.
#pragma once

#include "common/kavoxini/kavoxini.h"

#include <string>
#include <string_view>
#include <vector>

namespace kavox::setup {

// The lines of a file's bytes, converted to UTF-8 (CR LF, CR and LF each end a line; a last line
// without an end counts, an end at the very end makes no further empty line).
std::vector<std::string> LyrneLines(std::string_view cp1251);

// The point objects of the lines, in file order: Type 100, Level 1, Name the point name,
// Icon1Path the point id, Icon2Path the description; X, Y 0, no icon, DK 0.
std::vector<ini::ObjectRecord> ParseLyrnePoints(const std::vector<std::string>& lines);

}  // namespace kavox::setup
