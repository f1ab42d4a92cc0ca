// The edition of the complex that a program runs as, chosen at start from the program's own name
// (argv[0] without its folder, so a link named wardcore_ulmen selects the Ulmen edition) and from
// marker files in the program folder.
#pragma once

#include <string>
#include <string_view>

namespace kavox {

inline constexpr int kEditionBase = 0;
inline constexpr int kEditionUlmen = 1;
inline constexpr int kEditionLomarMUlmen = 2;
inline constexpr int kEditionLomarMTv = 3;  // known to the configurator only

// Which editions a program knows beyond the first three.
enum class EditionSet { Common, WithLomarMTv };

// Tests in this order, a later hit replacing an earlier one: the name contains "ulmen" (1),
// "ulmen.ver" exists (1), the name contains "lomarmulmen" (2), "lomarmulmen.ver" exists (2); with
// WithLomarMTv also the name contains "lomarmtv" (3), "lomarmtv.ver" exists (3). Name tests are
// case-sensitive substring tests. programFolder ends with '/'.
int DetectEdition(std::string_view programName, const std::string& programFolder,
                  EditionSet set = EditionSet::Common);

}  // namespace kavox
