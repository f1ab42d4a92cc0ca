// The administrator-key group of the configurator without widgets: the removable drives, writing
// a new key file onto one and checking the key file a drive holds.
#pragma once

#include "common/removabledrives.h"

#include <string>
#include <vector>

namespace kavox::setup {

// What a button of the group shows: a message box, and for a verified key the version ("%4.2f")
// and the creation time.
struct AdminKeyResult {
    bool error = true;  // error icon (else information)
    std::string message, caption;
    std::string version, created;  // filled only for a verified key
};

// Writes auidit.adm into the root folder root (with '/'); the digest key comes from (or is made
// in) secretFolder. now: local date-time, days since 1899-12-30.
AdminKeyResult CreateAdminKey(const std::string& root, const std::string& secretFolder, double now);
// Reads and verifies root's auidit.adm with the secret of secretFolder.
AdminKeyResult CheckAdminKey(const std::string& root, const std::string& secretFolder);

// The removable drives (shared with the server's key gate).
using kavox::ListRemovableDrives;

}  // namespace kavox::setup
