// In-memory INI file with the reading and writing rules shared by every program of the complex.
//
// Reading: each line is stripped of leading and trailing blanks and control characters; empty
// lines and lines beginning with ';' are skipped; "[name]" starts a section; "key=value" gives a
// key (both sides stripped); lines before the first section are ignored. Section and key names are
// compared without regard to letter case, and where a name occurs twice the first occurrence
// counts. A missing file reads as empty.
//
// Writing: sections in the order they were first created, keys in the order written; writing an
// existing key replaces its value in place, a new key goes to the end of its section. Lines end
// with CR LF; every section is followed by one empty line. The file is Windows-1251 on disk;
// names and values cross this interface as UTF-8 (the raw calls excepted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kavox {

class IniFile {
public:
    IniFile() = default;

    // Reads the file; a missing or unreadable file gives an empty object. Returns whether the file
    // could be read.
    bool load(const std::string& path);
    // Replaces the content with the parse of Windows-1251 bytes.
    void parse(std::string_view bytes);
    // The content as it would be written to disk (Windows-1251, CR LF).
    std::string toBytes() const;
    // Writes the whole file through a temporary file in the same folder renamed over the old one.
    // A new file gets newFileMode; an existing file keeps its mode and owner. Returns false and
    // fills *error (when given) on failure; the old file is then untouched.
    bool save(const std::string& path, std::string* error = nullptr, mode_t newFileMode = 0644) const;

    // Reading. A value that is missing, or does not parse in the key's form, gives def.
    std::string readString(std::string_view section, std::string_view key, std::string_view def) const;
    int readInteger(std::string_view section, std::string_view key, int def) const;
    bool readBool(std::string_view section, std::string_view key, bool def) const;
    double readFloat(std::string_view section, std::string_view key, double def) const;
    // The value's Windows-1251 bytes as they stand in the file.
    std::string readRaw(std::string_view section, std::string_view key, std::string_view def) const;
    // The same bytes in place; nullptr when the key is missing. Valid until the next change.
    const std::string* findRaw(std::string_view section, std::string_view key) const;

    // One section found once, for reading many of its keys (nothing when it is missing). Valid
    // until the next change.
    class SectionKeys {
    public:
        // The value of key in place, as findRaw.
        const std::string* findRaw(std::string_view key) const;
        // True when the section is missing or holds no key.
        bool empty() const;
        // Calls use(key, value) for every key of the section in file order, both as the
        // Windows-1251 bytes in the file (a name given twice is visited twice; findRaw takes
        // the first).
        template <class Use>
        void forEachKey(Use&& use) const {
            if (const auto* s = static_cast<const Section*>(section_))
                for (const auto& e : s->entries)
                    if (e.isKey) use(std::string_view(e.key), e.value);
        }

    private:
        friend class IniFile;
        const void* section_ = nullptr;
    };
    SectionKeys sectionKeys(std::string_view section) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;                    // UTF-8, file order
    std::vector<std::string> keys(std::string_view section) const;  // UTF-8, file order

    // Writing. Line breaks and other control characters in a value are written as blanks, so a
    // value can never start a key or section of its own.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, long long value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeFloat(std::string_view section, std::string_view key, double value);
    void writeRaw(std::string_view section, std::string_view key, std::string_view bytes);
    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);
    void clear() {
        sections_.clear();
        sectionIndex_.clear();
        lastWritten_ = kNoSection;
    }

    // Number formats shared with every writer of the complex's files.
    static std::string formatFloat(double value);                        // '.', up to 15 digits
    static bool parseFloat(std::string_view text, double& value);        // '.' or ','
    static bool parseInteger(std::string_view text, long long& value);   // decimal, 0x, $

private:
    struct Entry {
        std::string key;    // Windows-1251; empty for a line that defines no key
        std::string value;  // Windows-1251; for a line without '=' the whole line
        bool isKey = true;
    };
    // A slot of a name index: the position of the name + 1 (0: free) and the name's hash.
    struct NameSlot {
        std::uint32_t at = 0;
        std::uint32_t hash = 0;
    };
    struct Section {
        std::string name;  // Windows-1251
        std::vector<Entry> entries;
        // Open-addressed index of the first entry of each key name, for sections of more than
        // kLinearKeys entries (smaller ones are scanned); a power of two in size, at most half full.
        std::vector<NameSlot> keyIndex;

        const Entry* find(std::string_view keyCp) const;
        void append(Entry e);  // keeps the index
        void reindex();        // after entries were added or removed in bulk
    };
    static constexpr std::size_t kLinearKeys = 16;

    const Section* findSection(std::string_view nameCp) const;
    Section* findSection(std::string_view nameCp);
    const Entry* findEntry(std::string_view section, std::string_view key) const;
    static const Entry* findEntryIn(const Section* section, std::string_view key);
    void setRaw(std::string_view section, std::string_view key, std::string value);
    Section& addSection(std::string nameCp);
    void rebuildIndex();

    std::vector<Section> sections_;
    // Index of the section names (open-addressed, as a section's key index), so a file of tens of
    // thousands of sections is read and written in linear time.
    std::vector<NameSlot> sectionIndex_;
    // Position of the section written last: writers fill a section key after key.
    static constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);
    std::size_t lastWritten_ = kNoSection;
};

// Writes bytes to path through a temporary file in the same folder and a rename. A new file gets
// newFileMode; an existing one keeps its mode and owner.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                     mode_t newFileMode = 0644);

// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& bytes);

// Strips leading and trailing blanks and control characters (bytes up to 0x20).
std::string_view stripBlanks(std::string_view s);

}  // namespace kavox
