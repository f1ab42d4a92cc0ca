// Where an installation keeps its files.
//
// Program folder: every data file that the programs keep "next to the program" (kavox.ini,
// lang1.ini, AppData/, Icons/, layout files, lists, last-alive files, ports/COMn links) lives
// there. It is $KAVOX_HOME when set, else the folder of the running executable.
// Runtime folder: lock files and shared-memory areas of one installation; $KAVOX_RUNTIME_DIR when
// set, else <program folder>/run. Created 0700; refused when it is a symlink or another user's.
#pragma once

#include <stdexcept>
#include <string>

namespace kavox {

// The program folder with a trailing '/'.
std::string ProgramFolder();

// Records argv[0]; ProgramName() then gives its base name ("wardcore", "wardcore_ulmen").
void SetProgramName(const char* argv0);
std::string ProgramName();

struct RuntimeDirError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The runtime folder with a trailing '/', created when missing. Throws RuntimeDirError with a
// clear message when it cannot be used.
std::string RuntimeDir();

}  // namespace kavox
