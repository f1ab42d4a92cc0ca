/*
 * Creates and checks an audit file in a given root folder, using a secret kept in a separate
 * folder. Creation obtains the secret first, then writes a record made from it and the given time;
 * checking reads the record back and verifies it against the secret. The first step that fails
 * ends the work with an error result.
 */
#include "setup/adminkey.h"

#include "common/admkey.h"
#include "common/datetime.h"
#include "common/installkey.h"

#include <sys/stat.h>

#include <cstdio>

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

}  // namespace

AdminKeyResult CreateAdminKey(const std::string& root, const std::string& secretFolder, double now) {
    if (!isFolder(root)) return fail("Диск не найден!");
    std::string secret, error;
    if (!EnsureSecret(secretFolder, secret, &error)) return fail(error);
    // No separator is inserted here, so the slash has to come from root or from kAdmAuditFile.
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
    // Reached only once the record has verified, so a failed check returns no version or creation
    // time. A version of 1.5 becomes "1.50".
    char version[32];
    std::snprintf(version, sizeof version, "%4.2f", rec.Version);
    return {false, {}, {}, version, createdText(rec.Created)};
}

}  // namespace kavox::setup
