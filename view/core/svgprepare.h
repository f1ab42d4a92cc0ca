// Plan backgrounds drawn as SVG get a PNG copy beside them (name + ".png", 4800 pixels wide, the
// aspect ratio kept, on white), which the page shows instead. The converter is rsvg-convert,
// looked up in the program folder and then on PATH, never in the working directory.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kavox::view {

class ModuleLog;

inline constexpr char kSvgConverter[] = "rsvg-convert";
inline constexpr std::chrono::milliseconds kSvgConvertTimeoutMs{60000};

// The converter: <programFolder>rsvg-convert when it is an executable file, else the first
// executable rsvg-convert in the absolute folders of path (relative entries, which would name
// the working directory, are skipped). Empty when there is none.
std::string FindSvgConverter(const std::string& programFolder, const std::string& path);

// The program file of a bare name: in programFolder, else in the absolute folders of path (a
// PATH value); "" when none, and for a name holding a '/'.
std::string FindProgram(const std::string& name, const std::string& programFolder, const std::string& path);

// The converter's arguments for one background.
std::vector<std::string> SvgConverterArgs(const std::string& svg, const std::string& png);

// What prepareSvg did (for the tests; the log tells the same).
enum class SvgOutcome { NotSvg, Missing, UpToDate, Converted, Failed };

// Converts the background name when it is an SVG file (extension ".svg" in any letter case) whose
// PNG copy is missing or older; runs converter and waits for it at most timeout (then it is
// killed). Every step is logged; the start goes on whatever happens.
SvgOutcome prepareSvg(const std::string& name, const std::string& converter, ModuleLog& log,
                      std::chrono::milliseconds timeout = kSvgConvertTimeoutMs);

// The installer's notice for a background whose conversion failed while an older PNG copy of it
// exists (the page then shows that copy): a plain text naming the file. Empty when there is no
// older copy (the page tells of the missing picture).
std::string StaleBackgroundNotice(const std::string& name);

// prepareSvg for each name in turn; the notices of the conversions that failed with an older copy
// left in place, in the same order.
std::vector<std::string> PrepareBackgrounds(const std::vector<std::string>& names, const std::string& converter,
                                            ModuleLog& log);

}  // namespace kavox::view
