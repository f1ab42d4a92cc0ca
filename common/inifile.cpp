#include "common/inifile.h"

#include "common/cp1251.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavox {
namespace {

using text::cp1251EqualNoCase;

std::string cp(std::string_view utf8) { return text::toCp1251(utf8); }

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Calls use with the Windows-1251 form of a UTF-8 name; ASCII names (nearly all) are their own form.
template <class Use>
auto withCp(std::string_view utf8, Use&& use) {
    if (isAscii(utf8)) return use(utf8);
    const std::string converted = cp(utf8);
    return use(std::string_view(converted));
}

// Calls use with the form setRaw gives a UTF-8 name: Windows-1251, control characters as blanks.
// Printable ASCII names (nearly all) are their own form.
template <class Use>
auto withWrittenName(std::string_view utf8, Use&& use) {
    bool plain = true;
    for (char c : utf8)
        if (static_cast<unsigned char>(c - 0x20) >= 0x60) plain = false;  // below 0x20 or above 0x7F
    if (plain) return use(utf8);
    std::string converted = cp(utf8);
    for (char& c : converted)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return use(std::string_view(converted));
}

// A value may not hold a line break: control characters become blanks; the stripping of the
// reader then decides what survives at the ends.
std::string sanitizeValue(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

}  // namespace

std::string_view stripBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

bool readFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK: a named pipe at the path must not hold the caller until a writer opens it; it is
    // refused below as not a regular file. Regular files ignore the flag.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error, mode_t newFileMode) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmpl = dir + "." + base + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary file beside " + path);

    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        (void)::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        ::fchmod(fd, newFileMode);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmpl.c_str());
            return fail("cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmpl.c_str());
        return fail("cannot write " + path);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return fail("cannot replace " + path);
    }
    return true;
}

bool IniFile::load(const std::string& path) {
    std::string bytes;
    const bool ok = readFile(path, bytes);
    parse(bytes);
    return ok;
}

void IniFile::parse(std::string_view bytes) {
    clear();
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos <= bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = stripBlanks(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++pos;

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            const std::string_view name = stripBlanks(line.substr(1, line.size() - 2));
            if (Section* existing = findSection(name)) {
                current = existing;  // a repeated section adds to the first one
            } else {
                // Sections of one file tend to be alike: room for as many lines as the last one.
                const std::size_t likely = current ? current->entries.size() : 0;
                current = &addSection(std::string(name));
                current->entries.reserve(likely);
            }
            continue;
        }
        if (!current) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            current->entries.push_back(Entry{"", std::string(line), false});
        } else {
            current->entries.push_back(
                Entry{std::string(stripBlanks(line.substr(0, eq))), std::string(stripBlanks(line.substr(eq + 1))), true});
        }
    }
    for (Section& s : sections_) s.reindex();
}

std::string IniFile::toBytes() const {
    std::size_t size = 0;
    for (const auto& s : sections_) {
        size += s.name.size() + 6;
        for (const auto& e : s.entries) size += e.key.size() + e.value.size() + 3;
    }
    std::string out;
    out.reserve(size);
    for (const auto& s : sections_) {
        out += '[';
        out += s.name;
        out += "]\r\n";
        for (const auto& e : s.entries) {
            if (e.isKey) {
                out += e.key;
                out += '=';
            }
            out += e.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const std::string& path, std::string* error, mode_t newFileMode) const {
    return writeFileAtomic(path, toBytes(), error, newFileMode);
}

namespace {

// The open-addressed name indexes: a power of two of slots, at most half full, each the position
// of a name + 1 (0: free) and the name's folded hash. isName(at) tells whether the name at a
// position is the one sought; the first of equal names keeps its slot.
template <class Slot, class IsName>
std::uint32_t findSlot(const std::vector<Slot>& slots, std::uint32_t hash, IsName&& isName) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot slot = slots[i];
        if (slot.at == 0 || (slot.hash == hash && isName(slot.at - 1))) return slot.at;
    }
}

template <class Slot, class IsName>
void placeSlot(std::vector<Slot>& slots, std::uint32_t at, std::uint32_t hash, IsName&& isName) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots[i];
        if (slot.at == 0) {
            slot = Slot{at + 1, hash};
            return;
        }
        if (slot.hash == hash && isName(slot.at - 1)) return;  // the first counts
    }
}

// Slots for count names: at least minimum, at most half full.
std::size_t slotsFor(std::size_t count, std::size_t minimum) {
    std::size_t size = minimum;
    while (size < 2 * count) size *= 2;
    return size;
}

std::uint32_t hashOf(std::string_view name) { return static_cast<std::uint32_t>(text::cp1251FoldedHash(name)); }

}  // namespace

const IniFile::Section* IniFile::findSection(std::string_view nameCp) const {
    if (sectionIndex_.empty()) return nullptr;
    const std::uint32_t at = findSlot(sectionIndex_, hashOf(nameCp),
                                      [&](std::size_t i) { return cp1251EqualNoCase(sections_[i].name, nameCp); });
    return at ? &sections_[at - 1] : nullptr;
}

IniFile::Section* IniFile::findSection(std::string_view nameCp) {
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(nameCp));
}

IniFile::Section& IniFile::addSection(std::string nameCp) {
    sections_.push_back(Section{std::move(nameCp), {}, {}});
    if (2 * sections_.size() > sectionIndex_.size()) {
        rebuildIndex();
    } else {
        const std::string& name = sections_.back().name;
        placeSlot(sectionIndex_, static_cast<std::uint32_t>(sections_.size() - 1), hashOf(name),
                  [&](std::size_t i) { return cp1251EqualNoCase(sections_[i].name, name); });
    }
    return sections_.back();
}

const IniFile::Entry* IniFile::Section::find(std::string_view keyCp) const {
    if (keyIndex.empty()) {
        for (const auto& e : entries)
            if (e.isKey && cp1251EqualNoCase(e.key, keyCp)) return &e;
        return nullptr;
    }
    const std::uint32_t at =
        findSlot(keyIndex, hashOf(keyCp), [&](std::size_t i) { return cp1251EqualNoCase(entries[i].key, keyCp); });
    return at ? &entries[at - 1] : nullptr;
}

void IniFile::Section::append(Entry e) {
    entries.push_back(std::move(e));
    if (keyIndex.empty() && entries.size() <= kLinearKeys) return;
    if (2 * entries.size() > keyIndex.size()) {
        reindex();
        return;
    }
    const Entry& added = entries.back();
    if (added.isKey)
        placeSlot(keyIndex, static_cast<std::uint32_t>(entries.size() - 1), hashOf(added.key),
                  [&](std::size_t i) { return cp1251EqualNoCase(entries[i].key, added.key); });
}

void IniFile::Section::reindex() {
    keyIndex.clear();
    if (entries.size() <= kLinearKeys) return;
    keyIndex.resize(slotsFor(entries.size(), 64));
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const Entry& e = entries[at];
        if (e.isKey)
            placeSlot(keyIndex, static_cast<std::uint32_t>(at), hashOf(e.key),
                      [&](std::size_t i) { return cp1251EqualNoCase(entries[i].key, e.key); });
    }
}

void IniFile::rebuildIndex() {
    lastWritten_ = kNoSection;
    sectionIndex_.assign(slotsFor(sections_.size(), 16), NameSlot{});
    for (std::size_t at = 0; at < sections_.size(); ++at) {
        const std::string& name = sections_[at].name;
        placeSlot(sectionIndex_, static_cast<std::uint32_t>(at), hashOf(name),
                  [&](std::size_t i) { return cp1251EqualNoCase(sections_[i].name, name); });
    }
}

const IniFile::Entry* IniFile::findEntry(std::string_view section, std::string_view key) const {
    return findEntryIn(withCp(section, [this](std::string_view sec) { return findSection(sec); }), key);
}

const IniFile::Entry* IniFile::findEntryIn(const Section* s, std::string_view key) {
    if (!s) return nullptr;
    return withCp(key, [s](std::string_view k) { return s->find(k); });
}

IniFile::SectionKeys IniFile::sectionKeys(std::string_view section) const {
    SectionKeys keys;
    keys.section_ = withCp(section, [this](std::string_view sec) { return findSection(sec); });
    return keys;
}

const std::string* IniFile::SectionKeys::findRaw(std::string_view key) const {
    const Entry* e = findEntryIn(static_cast<const Section*>(section_), key);
    return e ? &e->value : nullptr;
}

bool IniFile::SectionKeys::empty() const {
    const auto* sec = static_cast<const Section*>(section_);
    if (!sec) return true;
    for (const Entry& e : sec->entries)
        if (e.isKey && !e.key.empty()) return false;
    return true;
}

std::string IniFile::readRaw(std::string_view section, std::string_view key, std::string_view def) const {
    const Entry* e = findEntry(section, key);
    return e ? e->value : std::string(def);
}

const std::string* IniFile::findRaw(std::string_view section, std::string_view key) const {
    const Entry* e = findEntry(section, key);
    return e ? &e->value : nullptr;
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const Entry* e = findEntry(section, key);
    return e ? text::toUtf8(e->value) : std::string(def);
}

bool IniFile::parseInteger(std::string_view t, long long& value) {
    t = stripBlanks(t);
    if (t.empty()) return false;
    bool neg = false;
    if (t.front() == '-' || t.front() == '+') {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    }
    if (t.empty() || t.front() == '-' || t.front() == '+') return false;
    unsigned long long u = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    if (base == 16) {
        // Hexadecimal text is a 32-bit pattern ("$FFFFFFFF" is -1).
        if (u > 0xFFFFFFFFull) return false;
        long long v = static_cast<int32_t>(static_cast<uint32_t>(u));
        value = neg ? -v : v;
        return true;
    }
    if (u > static_cast<unsigned long long>(INT_MAX) + (neg ? 1u : 0u)) return false;
    value = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
    return true;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const Entry* e = findEntry(section, key);
    long long v = 0;
    if (!e || !parseInteger(e->value, v)) return def;
    return static_cast<int>(v);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    const Entry* e = findEntry(section, key);
    long long v = 0;
    if (!e || !parseInteger(e->value, v)) return def;
    return v != 0;
}

bool IniFile::parseFloat(std::string_view t, double& value) {
    t = stripBlanks(t);
    if (t.empty()) return false;
    std::string s(t);
    for (char& c : s)
        if (c == ',') c = '.';
    const char* b = s.data();
    if (*b == '+') ++b;
    double v = 0;
    auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    value = v;
    return true;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double def) const {
    const Entry* e = findEntry(section, key);
    double v = 0;
    if (!e || !parseFloat(e->value, v)) return def;
    return v;
}

std::string IniFile::formatFloat(double value) {
    // General form with 15 significant digits: fixed notation unless the decimal exponent is
    // below -4 or at least 15, then "1E-5" / "1.5E20" (no '+', no leading zeros in the exponent).
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string s(buf, ec == std::errc() ? p : buf);
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    return mant + "E" + (neg ? "-" : "") + exp;
}

bool IniFile::sectionExists(std::string_view section) const {
    return withCp(section, [this](std::string_view sec) { return findSection(sec); }) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const auto& s : sections_) out.push_back(text::toUtf8(s.name));
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = withCp(section, [this](std::string_view sec) { return findSection(sec); })) {
        out.reserve(s->entries.size());
        for (const auto& e : s->entries)
            if (e.isKey) out.push_back(text::toUtf8(e.key));
    }
    return out;
}

void IniFile::setRaw(std::string_view section, std::string_view key, std::string value) {
    withWrittenName(section, [&](std::string_view secCp) {
        withWrittenName(key, [&](std::string_view keyCp) {
            Section* s = lastWritten_ < sections_.size() && cp1251EqualNoCase(sections_[lastWritten_].name, secCp)
                             ? &sections_[lastWritten_]
                             : findSection(secCp);
            if (s) {
                lastWritten_ = static_cast<std::size_t>(s - sections_.data());
                if (const Entry* e = s->find(keyCp)) {
                    const_cast<Entry*>(e)->value = std::move(value);
                    return;
                }
            }
            Entry fresh{std::string(keyCp), std::move(value), true};  // before the names may move
            if (!s) {
                // Sections written one after another tend to be alike: room for as many entries
                // as the last one has.
                const std::size_t likely = sections_.empty() ? 0 : sections_.back().entries.size();
                s = &addSection(std::string(secCp));
                s->entries.reserve(likely);
                lastWritten_ = sections_.size() - 1;
            }
            s->append(std::move(fresh));
        });
    });
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    setRaw(section, key, sanitizeValue(cp(value)));
}

void IniFile::writeRaw(std::string_view section, std::string_view key, std::string_view bytes) {
    setRaw(section, key, sanitizeValue(bytes));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, long long value) {
    setRaw(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    setRaw(section, key, value ? "1" : "0");
}

void IniFile::writeFloat(std::string_view section, std::string_view key, double value) {
    setRaw(section, key, formatFloat(value));
}

void IniFile::eraseSection(std::string_view section) {
    const std::string secCp = cp(section);
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (cp1251EqualNoCase(it->name, secCp)) {
            sections_.erase(it);
            rebuildIndex();
            return;
        }
    }
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    Section* s = findSection(cp(section));
    if (!s) return;
    const std::string keyCp = cp(key);
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (it->isKey && cp1251EqualNoCase(it->key, keyCp)) {
            s->entries.erase(it);
            s->reindex();
            return;
        }
    }
}

}  // namespace kavox
