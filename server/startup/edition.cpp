/*
 * Picks the edition from substrings of the program name and marker files in the program folder,
 * the last match winning.
 */
#include "server/startup/edition.h"

#include <sys/stat.h>

namespace kavox::startup {
namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int DetectEdition(std::string_view programName, const std::string& programFolder) {
    int edition = kEditionBase;
    if (programName.find("ulmen") != std::string_view::npos) edition = kEditionUlmen;
    if (fileExists(programFolder + "ulmen.ver")) edition = kEditionUlmen;
    // Must follow the "ulmen" tests: "lomarmulmen" contains "ulmen", so such a name has already
    // matched above.
    if (programName.find("lomarmulmen") != std::string_view::npos) edition = kEditionLomarMUlmen;
    if (fileExists(programFolder + "lomarmulmen.ver")) edition = kEditionLomarMUlmen;
    return edition;
}

}  // namespace kavox::startup
