// Removable drives of this machine: the mount points of file systems on removable or USB block
// devices, read from a mount table and the block-device folder of sysfs. Both are parameters so
// that tests can stand temporary folders in for them.
#pragma once

#include <string>
#include <vector>

namespace kavox {

struct DriveSources {
    std::string mounts = "/proc/mounts";  // a file in /proc/mounts form
    std::string sysBlock = "/sys/block";  // the block-device folder
};

// Mount points (ending in '/') of the file systems on block devices whose removable flag is set,
// in the order of the mount table.
std::vector<std::string> ListRemovableDrives(const std::string& mounts = "/proc/mounts",
                                             const std::string& sysBlock = "/sys/block");

// The drives an administrator key may sit on: mount points of file systems on removable block
// devices, on block devices attached through USB, and every mount point below /media/ or
// /run/media/ (where desktops mount what is plugged in). Mount-table order, no mount point twice.
std::vector<std::string> ListKeyDrives(const DriveSources& sources = {});

}  // namespace kavox
