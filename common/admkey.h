// The administrator key: the file auidit.adm in the root of a removable drive, 24 bytes, three
// little-endian doubles: version, creation date-time (days since 1899-12-30, local time) and a
// check value. The check is keyed: the first 8 bytes of HMAC-SHA-256 of the first 16 bytes under
// the installation secret (kavox.secret), so only an installation that holds the secret can make
// a key its server accepts.
#pragma once

#include <string>
#include <string_view>

namespace kavox {

inline constexpr const char* kAdmAuditFile = "auidit.adm";
inline constexpr std::size_t kAdmAuditSize = 24;
inline constexpr double kAdmAuditVersion = 2.0;

struct TAdmAudit {
    double Version = 0.0;
    double Created = 0.0;
    double Check = 0.0;
};
static_assert(sizeof(TAdmAudit) == kAdmAuditSize);

// The check value of version and created under secret.
double AdmAuditCheck(double version, double created, std::string_view secret);
// A record of the current format made at created.
TAdmAudit MakeAdmAudit(double created, std::string_view secret);
// The record's check matches (byte for byte) the one the secret gives.
bool AdmAuditVerifies(const TAdmAudit& rec, std::string_view secret);

// Replaces the file by the 24 bytes of rec (an existing file is removed first). True when the
// file was written whole and exists afterwards.
bool WriteAdmAudit(const TAdmAudit& rec, const std::string& path);
// Fills rec from a file of exactly 24 bytes; anything else returns false and leaves rec alone.
bool ReadAdmAudit(TAdmAudit& rec, const std::string& path);

}  // namespace kavox
