/*
 * Creates, loads and checks two files of an installation, a short text key and a fixed-length
 * binary secret, and uses the key to turn values into a scrambled form and back. The Ensure
 * functions hand an existing file to the matching Load function, so old files pass the same
 * checks; otherwise they write a fresh random value. Outputs are assigned only on success.
 * EncodeScrambled and DecodeScrambled make the same ScramblePassword call, so the round trip
 * relies on that call undoing itself.
 */
#include "common/installkey.h"

#include "common/inifile.h"
#include "common/myapi.h"

#include <QCryptographicHash>

#include <stdexcept>
#include <sys/random.h>

namespace kavox {
namespace {

// Accepts any mix of lower-case letters and digits of the right length: "abcdef" passes, although
// RandomScrambleKey always puts in a digit.
bool validKey(std::string_view k) {
    if (k.size() != kScrambleKeyLength) return false;
    for (char c : k)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

bool startsWithHexTag(std::string_view s) {
    return s.size() >= 4 && (s[0] == 'h' || s[0] == 'H') && (s[1] == 'e' || s[1] == 'E') &&
           (s[2] == 'x' || s[2] == 'X') && s[3] == ':';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string RandomBytes(std::size_t n) {
    std::string out(n, '\0');
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked, so each turn continues at the offset reached.
    while (done < n) {
        ssize_t r = ::getrandom(out.data() + done, n - done, 0);
        if (r < 0) throw std::runtime_error("no random source");
        done += static_cast<std::size_t>(r);
    }
    return out;
}

std::string RandomScrambleKey() {
    const std::string r = RandomBytes(kScrambleKeyLength + 1);
    std::string key(kScrambleKeyLength, 'a');
    for (std::size_t i = 0; i < kScrambleKeyLength; ++i) key[i] = static_cast<char>('a' + static_cast<unsigned char>(r[i]) % 26);
    // The extra seventh byte picks which letter gives way to the digit, leaving five letters and
    // one digit: a byte of 8 gives position 8 % 6 = 2.
    key[static_cast<unsigned char>(r[kScrambleKeyLength]) % kScrambleKeyLength] =
        static_cast<char>('0' + static_cast<unsigned char>(r[0]) % 10);
    return key;
}

bool LoadScrambleKey(const std::string& folder, std::string& key, std::string* error) {
    std::string bytes;
    const std::string path = folder + kScrambleKeyFile;
    if (!readFile(path, bytes)) {
        if (error) *error = "the installation key file " + path + " is missing";
        return false;
    }
    // Without a line break nl is npos and substr takes the whole file; a leading line break gives
    // an empty line, which validKey refuses.
    auto nl = bytes.find_first_of("\r\n");
    std::string_view line = stripBlanks(std::string_view(bytes).substr(0, nl));
    if (!validKey(line)) {
        if (error) *error = "the installation key file " + path + " does not hold a valid key";
        return false;
    }
    key = std::string(line);
    return true;
}

bool EnsureScrambleKey(const std::string& folder, std::string& key, std::string* error) {
    std::string bytes;
    // A readable file with a bad key is reported, not replaced: values scrambled with the old key
    // would not decode with a new one.
    if (readFile(folder + kScrambleKeyFile, bytes)) return LoadScrambleKey(folder, key, error);
    std::string fresh = RandomScrambleKey();
    if (!writeFileAtomic(folder + kScrambleKeyFile, fresh + "\n", error, 0600)) return false;
    key = fresh;
    return true;
}

bool LoadSecret(const std::string& folder, std::string& secret, std::string* error) {
    std::string bytes;
    const std::string path = folder + kSecretFile;
    if (!readFile(path, bytes)) {
        if (error) *error = "the installation secret file " + path + " is missing";
        return false;
    }
    // Nothing is stripped before the comparison, since random bytes may themselves be blanks or
    // line breaks; a newline added by an editor makes 33 bytes and is refused.
    if (bytes.size() != kSecretLength) {
        if (error) *error = "the installation secret file " + path + " is damaged";
        return false;
    }
    secret = bytes;
    return true;
}

bool EnsureSecret(const std::string& folder, std::string& secret, std::string* error) {
    std::string bytes;
    if (readFile(folder + kSecretFile, bytes)) return LoadSecret(folder, secret, error);
    std::string fresh = RandomBytes(kSecretLength);
    if (!writeFileAtomic(folder + kSecretFile, fresh, error, 0600)) return false;
    secret = fresh;
    return true;
}

std::string ScrambleKeyCheck(std::string_view key) {
    // A digest of the key under a label of its own, so the check is no digest used elsewhere.
    QByteArray data("kavox.ini scrambling key check:");
    data.append(key.data(), static_cast<qsizetype>(key.size()));
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < kScrambleKeyCheckLength / 2; ++i) {
        const auto b = static_cast<unsigned char>(digest[i]);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// False does not prove the keys equal: four hex digits have 65536 values, so different keys can
// share a check.
bool CheckNamesOtherKey(std::string_view check, std::string_view key) {
    if (check.size() != static_cast<std::size_t>(kScrambleKeyCheckLength)) return false;
    std::string lower;
    for (char c : check) {
        if (hexDigit(c) < 0) return false;
        lower += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return lower != ScrambleKeyCheck(key);
}

std::string EncodeScrambled(std::string_view clear, std::string_view key) {
    const std::string s = ScramblePassword(clear, key);
    bool hex = startsWithHexTag(s);
    // The bytes must be unsigned: as signed char, a Windows-1251 letter above 0x7F would compare
    // below 0x20 and force the hex form.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) hex = true;
    if (!s.empty() && (s.front() == ' ' || s.back() == ' ')) hex = true;
    if (!hex) return s;
    static const char* kDigits = "0123456789abcdef";
    std::string out = "hex:";
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string DecodeScrambled(std::string_view stored, std::string_view key) {
    if (stored.empty()) return {};
    if (startsWithHexTag(stored)) {
        std::string_view h = stored.substr(4);
        std::string bytes;
        // An odd digit count keeps the loop from starting, so h[i + 1] stays inside the string.
        // "hex:1f41" gives the bytes 0x1F and 0x41; "hex:4g" fails at the g and is read raw.
        bool ok = h.size() % 2 == 0;
        for (std::size_t i = 0; ok && i < h.size(); i += 2) {
            int hi = hexDigit(h[i]), lo = hexDigit(h[i + 1]);
            if (hi < 0 || lo < 0) ok = false;
            else bytes += static_cast<char>(hi * 16 + lo);
        }
        // A value of an older file that merely begins with "hex:" is read raw.
        if (ok) return ScramblePassword(bytes, key);
    }
    return ScramblePassword(stored, key);
}

}  // namespace kavox
