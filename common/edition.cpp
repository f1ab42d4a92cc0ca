#include "common/edition.h"

#include <sys/stat.h>

namespace kavox {
namespace {

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int DetectEdition(std::string_view programName, const std::string& programFolder, EditionSet set) {
    struct Test {
        const char* name;
        int edition;
    };
    static constexpr Test kTests[] = {
        {"ulmen", kEditionUlmen}, {"lomarmulmen", kEditionLomarMUlmen}, {"lomarmtv", kEditionLomarMTv}};
    int edition = kEditionBase;
    for (const Test& t : kTests) {
        if (t.edition == kEditionLomarMTv && set != EditionSet::WithLomarMTv) break;
        if (programName.find(t.name) != std::string_view::npos) edition = t.edition;
        if (fileExists(programFolder + t.name + ".ver")) edition = t.edition;
    }
    return edition;
}

}  // namespace kavox
