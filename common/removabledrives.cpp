/*
 * Finds mounted drives by joining two sources: a mount table gives device and mount point, and the
 * block-device folder tells whether the disk behind that device is removable or on USB. Both
 * listings read the sources anew on each call and keep the table's order. A source that can't be
 * read raises no error and simply contributes nothing.
 */
#include "common/removabledrives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kavox {

namespace {

// The mount table escapes blanks and a few other bytes as \ooo.
std::string unescapeMount(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // \040 is octal for 32, a blank, so My\040Stick becomes My Stick. A backslash without
        // three octal digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The sysfs folder of the disk a device node belongs to: a partition (sdb1, mmcblk0p1) belongs
// to the disk whose name it starts with. Empty when none is found.
std::string diskFolder(const std::string& device, const std::string& sysBlock) {
    const std::string prefix = "/dev/";
    // Entries such as tmpfs or proc name no device node and so have no disk.
    if (device.rfind(prefix, 0) != 0) return {};
    std::string name = device.substr(prefix.size());
    std::error_code ec;
    while (!name.empty()) {
        const std::string folder = sysBlock + "/" + name;
        if (std::filesystem::exists(folder + "/removable", ec)) return folder;
        // Shortens the name from its end until a folder matches: mmcblk0p1, mmcblk0p, then
        // mmcblk0.
        name.pop_back();
    }
    return {};
}

bool removableDisk(const std::string& folder) {
    std::ifstream f(folder + "/removable");
    int flag = 0;
    // A missing or unreadable flag file makes the extraction fail, which counts as not removable.
    return (f >> flag) && flag == 1;
}

// The disk's device path runs through a USB host controller.
bool usbDisk(const std::string& folder) {
    std::error_code ec;
    // Entries in /sys/block are symlinks into the device tree, so only the resolved path shows a
    // USB controller, as a part like /usb2.
    const std::string real = std::filesystem::canonical(folder, ec).string();
    return !ec && real.find("/usb") != std::string::npos;
}

struct MountEntry {
    std::string device, point;
};

std::vector<MountEntry> readMounts(const std::string& mounts) {
    std::vector<MountEntry> out;
    std::ifstream f(mounts);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        MountEntry e;
        // Splitting comes before unescaping, since a decoded blank would cut the mount point in
        // two.
        if (!(in >> e.device >> e.point)) continue;
        e.point = unescapeMount(e.point);
        if (e.point.empty() || e.point.back() != '/') e.point += '/';
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

std::vector<std::string> ListRemovableDrives(const std::string& mounts, const std::string& sysBlock) {
    std::vector<std::string> roots;
    for (const MountEntry& e : readMounts(mounts)) {
        const std::string disk = diskFolder(e.device, sysBlock);
        if (!disk.empty() && removableDisk(disk)) roots.push_back(e.point);
    }
    return roots;
}

std::vector<std::string> ListKeyDrives(const DriveSources& sources) {
    std::vector<std::string> roots;
    for (const MountEntry& e : readMounts(sources.mounts)) {
        const std::string disk = diskFolder(e.device, sources.sysBlock);
        // Some USB hard disks report themselves as not removable, so the bus is checked too. The
        // mount-point tests work without a known disk, and their final slash keeps /mediafiles/
        // from matching.
        const bool take = (!disk.empty() && (removableDisk(disk) || usbDisk(disk))) ||
                          e.point.rfind("/media/", 0) == 0 || e.point.rfind("/run/media/", 0) == 0;
        if (take && std::find(roots.begin(), roots.end(), e.point) == roots.end()) roots.push_back(e.point);
    }
    return roots;
}

}  // namespace kavox
