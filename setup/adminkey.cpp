#include "setup/adminkey.h"

#include "common/admkey.h"
#include "common/datetime.h"
#include "common/installkey.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kavox::setup {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

AdminKeyResult fail(std::string text) {
    return {true, std::move(text), "Ошибка", {}, {}};
}

std::string createdText(double created) {
    const DateTimeParts p = DecodeDateTime(created);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return text;
}

// The mount table escapes blanks and a few other bytes as \ooo.
std::string unescapeMount(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool removableDisk(const std::string& device, const std::string& sysBlock) {
    const std::string prefix = "/dev/";
    if (device.rfind(prefix, 0) != 0) return false;
    std::string name = device.substr(prefix.size());
    // A partition (sdb1, mmcblk0p1) belongs to the disk whose name it starts with.
    while (!name.empty()) {
        std::ifstream f(sysBlock + "/" + name + "/removable");
        int flag = 0;
        if (f >> flag) return flag == 1;
        name.pop_back();
    }
    return false;
}

}  // namespace

AdminKeyResult CreateAdminKey(const std::string& root, const std::string& secretFolder, double now) {
    if (!isFolder(root)) return fail("Диск не найден!");
    std::string secret, error;
    if (!EnsureSecret(secretFolder, secret, &error)) return fail(error);
    if (!WriteAdmAudit(MakeAdmAudit(now, secret), root + kAdmAuditFile)) return fail("Ошибка создания файла аудита!");
    return {false, "Файл аудита создан", "Информация", {}, {}};
}

AdminKeyResult CheckAdminKey(const std::string& root, const std::string& secretFolder) {
    if (!isFolder(root)) return fail("Диск не найден!");
    TAdmAudit rec;
    if (!ReadAdmAudit(rec, root + kAdmAuditFile)) return fail("Ошибка чтения файла аудита!");
    std::string secret, error;
    if (!LoadSecret(secretFolder, secret, &error)) return fail(error);
    if (!AdmAuditVerifies(rec, secret)) return fail("Ошибка контрольной суммы!");
    char version[32];
    std::snprintf(version, sizeof version, "%4.2f", rec.Version);
    return {false, {}, {}, version, createdText(rec.Created)};
}

std::vector<std::string> ListRemovableDrives(const std::string& mounts, const std::string& sysBlock) {
    std::vector<std::string> roots;
    std::ifstream f(mounts);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string device, point;
        if (!(in >> device >> point)) continue;
        if (!removableDisk(device, sysBlock)) continue;
        point = unescapeMount(point);
        if (point.empty() || point.back() != '/') point += '/';
        roots.push_back(point);
    }
    return roots;
}

}  // namespace kavox::setup
