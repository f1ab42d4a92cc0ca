/*
 * Builds, checks, writes and reads the administrator key record. Making a record and verifying one
 * both go through AdmAuditCheck, so the two sides hash the same 16 bytes. Reading and writing move
 * the raw doubles without checking them; a record just read still has to pass AdmAuditVerifies.
 */
#include "admkey.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace kavox {

namespace {

static_assert(std::endian::native == std::endian::little, "the key file holds little-endian doubles");

void put(unsigned char* out, double v) {
    std::memcpy(out, &v, sizeof v);
}

}  // namespace

double AdmAuditCheck(double version, double created, std::string_view secret) {
    unsigned char head[16];
    put(head, version);
    put(head + 8, created);
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray(reinterpret_cast<const char*>(head), sizeof head),
        QByteArray(secret.data(), static_cast<qsizetype>(secret.size())), QCryptographicHash::Sha256);
    // The first 8 of the 32 digest bytes are taken as a double's bit pattern, so the value may be
    // a NaN and has no numeric meaning.
    double check = 0.0;
    std::memcpy(&check, mac.constData(), sizeof check);
    return check;
}

TAdmAudit MakeAdmAudit(double created, std::string_view secret) {
    TAdmAudit r;
    r.Version = kAdmAuditVersion;
    r.Created = created;
    r.Check = AdmAuditCheck(r.Version, r.Created, secret);
    return r;
}

bool AdmAuditVerifies(const TAdmAudit& rec, std::string_view secret) {
    const double expected = AdmAuditCheck(rec.Version, rec.Created, secret);
    // Bytes are compared because == would reject a matching NaN and treat 0.0 and -0.0 as equal.
    return std::memcmp(&expected, &rec.Check, sizeof expected) == 0;
}

bool WriteAdmAudit(const TAdmAudit& rec, const std::string& path) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    unsigned char bytes[kAdmAuditSize];
    put(bytes, rec.Version);
    put(bytes + 8, rec.Created);
    put(bytes + 16, rec.Check);
    const bool whole = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    // Sync and close are separate statements, not one && chain, so the descriptor is closed even
    // after a short write.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    struct stat st {};
    return whole && synced && closed && ::stat(path.c_str(), &st) == 0;
}

bool ReadAdmAudit(TAdmAudit& rec, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char bytes[kAdmAuditSize + 1];
    // Size and type are tested before rec is touched: 23 or 25 bytes, or a directory, end in
    // false.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kAdmAuditSize);
    // Read one byte more than needed: a file that grew since fstat is refused too.
    ok = ok && ::read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(kAdmAuditSize);
    ::close(fd);
    if (!ok) return false;
    std::memcpy(&rec.Version, bytes, 8);
    std::memcpy(&rec.Created, bytes + 8, 8);
    std::memcpy(&rec.Check, bytes + 16, 8);
    return true;
}

}  // namespace kavox
