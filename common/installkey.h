// Installation secrets kept beside the programs, never in the source tree:
//  - kavox.key: the 6-character scrambling key for passwords in kavox.ini (first line of the file,
//    lower-case Latin letters and one digit), mode 0600;
//  - kavox.secret: 32 random bytes, the key of the administrator key file's digest, mode 0600.
// A writer that finds no key creates one; a reader that must unscramble never invents one.
#pragma once

#include <string>
#include <string_view>

namespace kavox {

inline constexpr const char* kScrambleKeyFile = "kavox.key";
inline constexpr const char* kSecretFile = "kavox.secret";
inline constexpr std::size_t kScrambleKeyLength = 6;
inline constexpr std::size_t kSecretLength = 32;
inline constexpr int kScrambleKeyCheckLength = 4;  // hex digits

// Reads the scrambling key of the installation in folder (with trailing '/'). False, with a
// clear message in *error, when the file is missing or its first line is not a valid key.
bool LoadScrambleKey(const std::string& folder, std::string& key, std::string* error = nullptr);
// The existing key, or a new random one written to the folder (0600). False when neither works.
bool EnsureScrambleKey(const std::string& folder, std::string& key, std::string* error = nullptr);
// A new key of the required shape.
std::string RandomScrambleKey();

bool LoadSecret(const std::string& folder, std::string& secret, std::string* error = nullptr);
bool EnsureSecret(const std::string& folder, std::string& secret, std::string* error = nullptr);

// The stored form of a clear value (Windows-1251 bytes): the scrambled bytes as they are, or
// "hex:" and two lower-case hex digits per scrambled byte when the bytes would not survive a line
// of an INI file (a byte below 0x20 or 0x7F, a blank at either end) or themselves begin with "hex:".
std::string EncodeScrambled(std::string_view clear, std::string_view key);
// The clear value of a stored form (either form; hex digits in either case). An empty value
// stays empty.
std::string DecodeScrambled(std::string_view stored, std::string_view key);

// The check kept beside each scrambled value in kavox.ini (key "<name>Check" right after it): four
// lower-case hex digits of a digest of the key that scrambled it, so a reader tells a value of
// another installation's key from its own. It narrows the key no more than four hex digits can.
std::string ScrambleKeyCheck(std::string_view key);
// True when check is a well-formed check (four hex digits, either case) of a key other than key.
// An empty or malformed check (files written before checks existed) names no other key: such a
// value is read as it always was.
bool CheckNamesOtherKey(std::string_view check, std::string_view key);

// Random bytes from the system's source.
std::string RandomBytes(std::size_t n);

}  // namespace kavox
