/*
 * Loads the viewer's settings, files configured objects into tables by address, and answers
 * journal rows from those tables. LoadComplexConfig has to run first: slotFor turns an object's
 * type and three numbers into a Place pointer, creating records on the way, and the object is
 * copied there. LocateRow repeats that mapping without creating anything and returns a copy, so
 * the two switches and isFilingType must change together. Sections and sensors depend on file
 * order, because the object of their processing unit creates the arrays they go into.
 */
#include "journal/logic/viewertables.h"

#include "common/cp1251.h"
#include "common/kavoxini/kavoxini.h"

#include <algorithm>

namespace kavox::wardlog {

namespace {

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Takes a zero-based index, so callers pass number - 1. A number of 0 becomes -1 and yields
// nullptr, which lets callers skip their own check.
template <std::size_t N>
Place* at(std::array<Place, N>& a, int index) {
    return index >= 0 && index < static_cast<int>(N) ? &a[static_cast<std::size_t>(index)] : nullptr;
}
template <std::size_t N>
const Place* at(const std::array<Place, N>& a, int index) {
    return index >= 0 && index < static_cast<int>(N) ? &a[static_cast<std::size_t>(index)] : nullptr;
}

void fileAll(Place& p, int n, const ini::ObjectRecord& o) {
    p = Place{n, o.Level, o.Name, o.Description, o.Lat, o.Lon};
}
// Leaves description and coordinates blank. The whole Place is replaced, so nothing of an object
// filed here earlier survives.
void fileShort(Place& p, int n, const ini::ObjectRecord& o) { p = Place{n, o.Level, o.Name, {}, 0.0, 0.0}; }

// Where an object of a filing type goes; nullptr when its numbers lie outside the tables (or its
// processing unit has not been read). *isUnit: a processing unit, whose arrays start anew.
Place* slotFor(DeviceTables& t, const ini::ObjectRecord& o, bool& shortForm) {
    shortForm = false;
    // The meaning of the numbers depends on the family: for KavoSys Num3 is the line, Num1 the
    // address and Num2 the element; for the DarvoSys tables Num1 is the channel, Num2 the block
    // and Num3 the input or output.
    switch (o.Type) {
        case 1: case 111: case 8: case 9: case 91: case 26: case 29:
            // The device itself shares element 0 with a type 2, 21 or 10 object whose Num2 is 1;
            // whichever is read last stays.
            if (TKavoRecord* r = t.KavoSys.obtain(o.Num3, o.Num1)) return &r->Elements[0];
            return nullptr;
        case 2: case 21: case 10:
            // Checked before obtain, so a bad element number does not create an empty record.
            if (!inRange(o.Num2, 1, kElementCount)) return nullptr;
            if (TKavoRecord* r = t.KavoSys.obtain(o.Num3, o.Num1)) return at(r->Elements, o.Num2 - 1);
            return nullptr;
        case 11:
            // Types 11 and 12 share the twelve elements of address 101: type 11 takes indexes
            // 0..7, type 12 takes 8..11. Without this limit a type 11 object numbered 9 would land
            // on the first type 12 place.
            if (!inRange(o.Num2, 1, 8)) return nullptr;
            if (TKavoRecord* r = t.KavoSys.obtain(o.Num3, kAddressCount)) return at(r->Elements, o.Num2 - 1);
            return nullptr;
        case 12:
            if (!inRange(o.Num2, 1, 4)) return nullptr;
            if (TKavoRecord* r = t.KavoSys.obtain(o.Num3, kAddressCount)) return at(r->Elements, o.Num2 + 7);
            return nullptr;
        case 27: case 30: {
            // find, not obtain: a section must not create a record, since the arrays come from the
            // unit's own object.
            TKavoRecord* r = t.KavoSys.find(o.Num3, o.Num1);
            if (!r || !r->Sections || o.Num2 < 100) return nullptr;
            // The hundreds select the section: Num2 250 gives 250 / 100 - 1 = 1, the second entry.
            return at(*r->Sections, o.Num2 / 100 - 1);
        }
        case 28: case 31: {
            TKavoRecord* r = t.KavoSys.find(o.Num3, o.Num1);
            if (!r || !r->Units || o.Num2 < 0) return nullptr;
            return at(*r->Units, SensorSlot(o.Type, o.Num2));
        }
        case 3: case 33: {
            TDarvoBl* b = (o.Type == 3 ? t.DarvoSys : t.DarvoSys2).obtain(o.Num1, o.Num2);
            return b ? at(b->Inputs, o.Num3 - 1) : nullptr;
        }
        case 4: case 43: {
            shortForm = true;
            TDarvoBl* b = (o.Type == 4 ? t.DarvoSys : t.DarvoSys2).obtain(o.Num1, o.Num2);
            return b ? at(b->Outputs, o.Num3 - 1) : nullptr;
        }
        default: return nullptr;
    }
}

// Must list the same types as slotFor. A type missing here is passed over without being counted as
// skipped; one listed here but absent there would count as skipped each time.
bool isFilingType(int type) {
    switch (type) {
        case 1: case 111: case 8: case 9: case 91: case 2: case 21: case 10: case 11: case 12: case 26: case 29:
        case 27: case 30: case 28: case 31: case 3: case 33: case 4: case 43:
            return true;
        default: return false;
    }
}

}  // namespace

TKavoRecord* TKavoSys::find(int line, int address) {
    if (!inRange(line, 1, kLineCount) || !inRange(address, 1, kAddressCount)) return nullptr;
    return records_[static_cast<std::size_t>((line - 1) * kAddressCount + address - 1)].get();
}
const TKavoRecord* TKavoSys::find(int line, int address) const { return const_cast<TKavoSys*>(this)->find(line, address); }
TKavoRecord* TKavoSys::obtain(int line, int address) {
    if (!inRange(line, 1, kLineCount) || !inRange(address, 1, kAddressCount)) return nullptr;
    auto& r = records_[static_cast<std::size_t>((line - 1) * kAddressCount + address - 1)];
    // An existing record is kept, so elements of one device can arrive in separate objects and in
    // any order.
    if (!r) r = std::make_unique<TKavoRecord>();
    return r.get();
}

TDarvoBl* TDarvoSys::find(int channel, int block) {
    if (!inRange(channel, 1, kChannelCount) || !inRange(block, 1, kBlockCount)) return nullptr;
    // 128 blocks per channel: channel 2, block 3 is index 130.
    return blocks_[static_cast<std::size_t>((channel - 1) * kBlockCount + block - 1)].get();
}
const TDarvoBl* TDarvoSys::find(int channel, int block) const { return const_cast<TDarvoSys*>(this)->find(channel, block); }
TDarvoBl* TDarvoSys::obtain(int channel, int block) {
    if (!inRange(channel, 1, kChannelCount) || !inRange(block, 1, kBlockCount)) return nullptr;
    auto& b = blocks_[static_cast<std::size_t>((channel - 1) * kBlockCount + block - 1)];
    if (!b) b = std::make_unique<TDarvoBl>();
    return b.get();
}

int SensorSlot(int type, int num2) {
    const int section = num2 / 100;
    // For example 205 gives slot 5 for both types, while 305 gives 31 for type 28 and 105 for type
    // 31. The highest result, 99 + 100 = 199, just fits kUnitCount. Sections 1 and 2 use the same
    // slots, as do all sections from 3 on.
    return num2 % 100 + (section >= 3 ? (type == 28 ? 26 : 100) : 0);
}

// Entries already in t stay unless an object overwrites them, so a full reload needs fresh tables.
LoadReport LoadComplexConfig(const IniFile& ini, const std::string& keyFolder, ViewerSettings& s, DeviceTables& t) {
    LoadReport report;
    const ini::KeyReader r(ini, ini::Reader::Log, keyFolder);
    s.MySqlHost = r.text("MYSQL", "Host");
    s.MySqlPort = r.integer("MYSQL", "Port");
    s.MySqlLogin = r.text("MYSQL", "Login");
    s.MySqlPassword = r.unscrambled("MYSQL", "Password", "MySQL password", &report.passwordProblem);
    s.MySqlDbName = r.text("MYSQL", "DbName");
    s.IntegrationUse = r.boolean("INTEGRATION", "Use");
    s.IntegrationPort = r.integer("INTEGRATION", "Port2");
    s.IntegrationKeepAlive = r.integer("INTEGRATION", "KeepAliveInterval");

    // The cap bounds the loop whatever the file claims; a zero or negative Count reads no objects.
    const int count = std::min(r.integer("TREE", "Count"), ini::kMaxObjects);
    for (int n = 1; n <= count; ++n) {
        const ini::ObjectRecord o = ini::ReadObject(r, n);
        ++report.objectsRead;
        // Objects of other types count as read but neither as filed nor as skipped, so the three
        // totals need not add up.
        if (!isFilingType(o.Type)) continue;
        bool shortForm = false;
        Place* p = slotFor(t, o, shortForm);
        if (!p) {
            ++report.objectsSkipped;
            continue;
        }
        if (shortForm) fileShort(*p, n, o);
        else fileAll(*p, n, o);
        if (o.Type == 26 || o.Type == 29) {
            // slotFor has just obtained this record, so find cannot return null. New arrays
            // discard sections and sensors filed under an earlier unit object at this address.
            TKavoRecord* rec = t.KavoSys.find(o.Num3, o.Num1);
            rec->Sections = std::make_unique<std::array<Place, kSectionCount>>();
            rec->Units = std::make_unique<std::array<Place, kUnitCount>>();
        }
        ++report.objectsFiled;
    }
    return report;
}

// A slot that exists but was never filed gives the same empty Place as a missing one, with
// NodeIndex 0.
Place LocateRow(const DeviceTables& t, int dtype, int num1, int num2, int num3) {
    const Place* p = nullptr;
    bool shortForm = false;
    switch (dtype) {
        case 1: case 8: case 9: case 91: case 111: case 26: case 29:
            if (const TKavoRecord* r = t.KavoSys.find(num3, num1)) p = &r->Elements[0];
            break;
        case 2: case 10: case 21:
            if (const TKavoRecord* r = t.KavoSys.find(num3, num1)) p = at(r->Elements, num2 - 1);
            break;
        case 11:
            if (!inRange(num2, 1, 8)) break;
            if (const TKavoRecord* r = t.KavoSys.find(num3, kAddressCount)) p = at(r->Elements, num2 - 1);
            break;
        case 12:
            // Type 12 is filed in full, so its description and coordinates have to be dropped
            // here; for types 4 and 43 they were never stored.
            shortForm = true;
            if (!inRange(num2, 1, 4)) break;
            if (const TKavoRecord* r = t.KavoSys.find(num3, kAddressCount)) p = at(r->Elements, num2 + 7);
            break;
        case 27: case 30:
            if (const TKavoRecord* r = t.KavoSys.find(num3, num1); r && r->Sections && num2 >= 100)
                p = at(*r->Sections, num2 / 100 - 1);
            break;
        case 28: case 31:
            if (const TKavoRecord* r = t.KavoSys.find(num3, num1); r && r->Units && num2 >= 0)
                p = at(*r->Units, SensorSlot(dtype, num2));
            break;
        case 3: case 33:
            if (const TDarvoBl* b = (dtype == 3 ? t.DarvoSys : t.DarvoSys2).find(num1, num2)) p = at(b->Inputs, num3 - 1);
            break;
        case 4: case 43:
            shortForm = true;
            if (const TDarvoBl* b = (dtype == 4 ? t.DarvoSys : t.DarvoSys2).find(num1, num2)) p = at(b->Outputs, num3 - 1);
            break;
        default: break;
    }
    if (!p) return {};
    // Clearing works on the copy, which leaves the table entry intact.
    Place out = *p;
    if (shortForm) {
        out.Description.clear();
        out.Lat = out.Lon = 0.0;
    }
    return out;
}

}  // namespace kavox::wardlog
