/*
 * Applies the choices of the settings area straight to the document: ini values in doc.cfg, port
 * owners in doc.portOwner and pictures in the tree. The port functions share portOwner, so a port
 * taken through one of them is refused in the lists of the others. A refused port leaves the
 * document as it was, and the returned entry or view tells the caller what its control has to
 * show. LoadedUlmen must run before ChangeUlmenVersion, which writes that snapshot back. The
 * bridge search and the host name do not touch the document.
 */
#include "setup/complexsettings.h"

#include "common/inifile.h"
#include "setup/numberrule.h"

#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace kavox::setup {

namespace {

// Ties a port list to the ini key that stores its port, the owner code it writes into portOwner
// and the object types to repaint.
struct ListDef {
    const char* section;
    const char* key;
    int owner;
    std::vector<int> types;  // objects whose tree picture follows the port
};

ListDef defOf(PortList list) {
    switch (list) {
        // Sensors and outputs follow their own channel's port, the Ulmen cameras the second
        // channel's (TreePictureOf): every channel list repaints all three types, so a picture
        // after a port change is the one Open and Add give for the same settings.
        case PortList::Ulmen1:
            return {"ULMEN", "UlmenM_PortNum1", kPortUlmen, {3, 4, 41}};
        case PortList::Ulmen2:
            return {"ULMEN", "UlmenM_PortNum2", kPortUlmen, {3, 4, 41}};
        case PortList::Ulmen3:
            return {"ULMEN", "UlmenM_PortNum3", kPortUlmen, {3, 4, 41}};
        case PortList::Ulmen4:
            return {"ULMEN", "UlmenM_PortNum4", kPortUlmen, {3, 4, 41}};
        case PortList::Lomar:
            return {"LOMAR", "Port", kPortLomar, {5}};
        case PortList::Voskel:
            return {"VOSKEL", "Port", kPortVoskel, {6}};
        case PortList::Adam:
            return {"ADAM4068", "Port", kPortAdam, {7}};
        case PortList::Tablo:
            return {"TABLO", "Port", kPortTablo, {71}};
    }
    // Only a value outside the enum gets here; with no types listed, repaint then changes no node.
    return {"", "", kPortFree, {}};
}

// Tree pictures of the objects of the given types follow the document's ports.
void repaint(SetupDocument& doc, const std::vector<int>& types) {
    // The ports are taken from cfg once per call, so repaint has to run after the new port is
    // stored; run earlier, it would draw the old state.
    const SubsystemPorts ports = PortsOf(doc.cfg);
    for (TreeNode* n : doc.tree.nodes()) {
        if (n == doc.tree.root()) continue;
        for (int t : types)
            if (n->obj.rec.Type == t) n->picture = TreePictureOf(n->obj.rec, ports);
    }
}

// A null msg means the caller wants no text; the refusal then shows only in the return value.
void say(SettingsMessage* msg, std::string text, std::string caption) {
    if (msg) *msg = {std::move(text), std::move(caption)};
}

// Port 0, the entry for no port, fails here, which keeps the index port - 1 of the speed and
// interval arrays from going negative.
bool validLine(int port) {
    return port >= 1 && port < ini::kKavoLineCount;
}

const char* const kNoPortText = "Не выбран COM-порт!";

}  // namespace

int HeldPort(const SetupDocument& doc, PortList list) {
    const ListDef d = defOf(list);
    return doc.cfg.integer(d.section, d.key);
}

int LastPortOfList(PortList list) {
    const ListDef d = defOf(list);
    // The list has 100 entries counting entry 0, so the key's maximum is cut to 0..99: a maximum
    // of 4 gives COM4, one of 255 would give COM99.
    return std::clamp(RuleOfKey(d.section, d.key).max, 0, kPortListEntries - 1);
}

int ChooseSubsystemPort(SetupDocument& doc, PortList list, int n, const SettingsTexts& t, SettingsMessage* msg) {
    const ListDef d = defOf(list);
    const int held = HeldPort(doc, list);
    if (n < 0 || n >= kPortCount) return held;
    // Entry 0 skips the owner test, so a list can be switched off at any time.
    if (n > 0 && doc.portOwner[static_cast<std::size_t>(n)] != kPortFree) {
        if (list == PortList::Voskel || list == PortList::Adam)
            say(msg, "Этот порт уже используется!", "Ошибка");
        else
            say(msg, t.InfoStr93, t.ErrorMsg);
        return held;
    }
    // The old port is released before the new one is claimed: with held 3 and n 5, portOwner[3]
    // becomes free and portOwner[5] gets d.owner. With n 0 only the release happens. The held
    // value comes from the document, so it is range-checked before it serves as an index.
    if (held > 0 && held < kPortCount) doc.portOwner[static_cast<std::size_t>(held)] = kPortFree;
    doc.cfg.setInteger(d.section, d.key, n);
    if (n > 0) doc.portOwner[static_cast<std::size_t>(n)] = d.owner;
    repaint(doc, d.types);
    return n;
}

int KavoSpeedEntry(int baud) {
    // 19200 gives entry 2. A speed missing from the table, such as 14400, gives 0, and this lookup
    // writes nothing back.
    for (std::size_t i = 0; i < kKavoSpeeds.size(); ++i)
        if (kKavoSpeeds[i] == baud) return static_cast<int>(i);
    return 0;
}

KavoPortView ChooseKavoPort(SetupDocument& doc, int n, const SettingsTexts& t, SettingsMessage* msg) {
    KavoPortView v;
    // An entry that is no line, and below a port of another subsystem, return the default view:
    // entry 0, speed entry 0, interval 50.
    if (!validLine(n)) return v;
    const int owner = doc.portOwner[static_cast<std::size_t>(n)];
    // A port the Kavo lines already own may be chosen again, unlike in ChooseSubsystemPort,
    // because this list moves between lines in order to edit them.
    if (owner != kPortFree && owner != kPortKavo) {
        say(msg, t.InfoStr93, t.ErrorMsg);
        return v;
    }
    v.entry = n;
    // Ports count from 1 and the arrays from 0, so COM3 reads element 2.
    v.speedEntry = KavoSpeedEntry(doc.cfg.kavoPortSpeed[static_cast<std::size_t>(n - 1)]);
    v.interval = doc.cfg.kavoPortInterval[static_cast<std::size_t>(n - 1)];
    // Selecting a free port is enough to claim it; ChooseSubsystemPort refuses it from then on.
    doc.portOwner[static_cast<std::size_t>(n)] = kPortKavo;
    return v;
}

bool SetKavoSpeed(SetupDocument& doc, int port, int speedEntry, SettingsMessage* msg) {
    if (!validLine(port)) {
        say(msg, kNoPortText, "Ошибка");
        return false;
    }
    // An entry outside the list, such as -1 for no selection, stores 4800.
    const int baud =
        speedEntry >= 0 && speedEntry < static_cast<int>(kKavoSpeeds.size()) ? kKavoSpeeds[speedEntry] : 4800;
    doc.cfg.kavoPortSpeed[static_cast<std::size_t>(port - 1)] = baud;
    return true;
}

bool SetKavoInterval(SetupDocument& doc, int port, const std::string& text, SettingsMessage* msg) {
    if (!validLine(port)) {
        say(msg, kNoPortText, "Ошибка");
        return false;
    }
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // from_chars accepts no leading blank or plus sign and sets ec on overflow. Because p must
    // also reach end, "50ms" is rejected as a whole and not stored as 50.
    if (ec != std::errc() || p != end || v < 1 || v > 4999) return false;
    doc.cfg.kavoPortInterval[static_cast<std::size_t>(port - 1)] = v;
    return true;
}

// Take this snapshot right after loading. Taken after edits, it would hold the edited numbers, and
// a version change could no longer return to the loaded ones.
UlmenLoaded LoadedUlmen(const SetupDocument& doc) {
    UlmenLoaded l;
    for (int c = 0; c < 4; ++c) {
        const std::string k = std::to_string(c + 1);
        l.intervals[c] = doc.cfg.integer("ULMEN", "UlmenM_Interval" + k);
        l.requestCounts[c] = doc.cfg.integer("ULMEN", "UlmenM_MaxErrCnt" + k);
    }
    return l;
}

UlmenView ChangeUlmenVersion(SetupDocument& doc, int entry, const UlmenLoaded& loaded, const SettingsTexts& t) {
    UlmenView v;
    // The cast relies on Ulmen1..Ulmen4 being the first four enumerators, in channel order.
    for (int c = 0; c < 4; ++c)
        v.ports[c] = HeldPort(doc, static_cast<PortList>(c));
    // Channels 2..4 become 0 only in the view. Their ports stay in the document and keep their
    // owners, so switching back shows them again.
    if (entry == 1) {
        v.version = 1;
        v.channelsShown = false;
        v.ports = {v.ports[0], 0, 0, 0};
    } else {
        v.version = 2;
        v.channel1Caption = t.MsgStr27 + " 1";
        v.intervals = loaded.intervals;
        v.requestCounts = loaded.requestCounts;
        // Edits made to these keys since loading are overwritten, so the document agrees with the
        // fields the view resets.
        for (int c = 0; c < 4; ++c) {
            const std::string k = std::to_string(c + 1);
            doc.cfg.setInteger("ULMEN", "UlmenM_Interval" + k, loaded.intervals[c]);
            doc.cfg.setInteger("ULMEN", "UlmenM_MaxErrCnt" + k, loaded.requestCounts[c]);
        }
    }
    doc.cfg.setInteger("ULMEN", "Version", v.version);
    return v;
}

std::optional<std::vector<LomarMtvDevice>> ReadLomarMtvDevices(const std::string& path) {
    IniFile ini;
    if (!ini.load(path)) return std::nullopt;
    std::vector<LomarMtvDevice> devices;
    for (int k = 0; k < 4; ++k) {
        const std::string section = "DEVICE_" + std::to_string(k);
        LomarMtvDevice d{ini.readString(section, "Name", ""), ini.readString(section, "SerNum", "")};
        // Entries without a serial number leave no gap: with only DEVICE_0 and DEVICE_2 filled,
        // the result has positions 0 and 1. A readable file without devices gives an empty vector,
        // not nullopt.
        if (!d.SerNum.empty()) devices.push_back(std::move(d));
    }
    return devices;
}

int ChangeVideoMode(SetupDocument& doc, int entry, int edition, const std::string& folder,
                    std::vector<LomarMtvDevice>& devices, const SettingsTexts& t, SettingsMessage* msg) {
    int shown = entry;
    // Entry 1 needs the file in every edition, entries 2 and 3 only in kEditionLomarMTv. In the
    // other cases devices stays as it is.
    if (entry == 1 || (edition == kEditionLomarMTv && (entry == 2 || entry == 3))) {
        auto read = ReadLomarMtvDevices(folder + "lomarmtv_cfg.ini");
        if (!read) {
            say(msg, t.InfoStr97, t.ErrorMsg);
            // The fallback is also what gets stored in Use and decides the pictures below.
            shown = 0;
        } else {
            devices = std::move(*read);
        }
    }
    doc.cfg.setInteger("LOMARMTV", "Use", shown);
    for (TreeNode* n : doc.tree.nodes())
        if (n != doc.tree.root() && (n->obj.rec.Type == 51 || n->obj.rec.Type == 52)) n->picture = shown != 0 ? 9 : 8;
    return shown;
}

std::vector<std::string> SearchBridges(const DeviceIdReader& getDeviceId) {
    std::vector<std::string> found;
    for (int index = 0; index < 4; ++index) {
        // A fresh zeroed buffer per index keeps the bytes of one device from showing up under the
        // next. Silent devices are skipped, so a position in the result is not the device index.
        unsigned char buffer[128] = {};
        if (getDeviceId(index, buffer) != 0) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X", buffer[3], buffer[4], buffer[5], buffer[6],
                      buffer[7]);
        found.emplace_back(text);
    }
    return found;
}

std::optional<std::string> LocalHostName() {
    // One byte longer than the length passed to gethostname, so the name stays terminated even
    // when all 128 bytes are filled.
    char name[129] = {};
    if (gethostname(name, 128) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* res = nullptr;
    std::string official = name;
    if (getaddrinfo(name, nullptr, &hints, &res) == 0) {
        // The canonical name is copied into official before freeaddrinfo releases the memory it
        // points to.
        if (res && res->ai_canonname && *res->ai_canonname) official = res->ai_canonname;
        freeaddrinfo(res);
    }
    return official;
}

std::string OperatorCellText(const std::string& text) {
    return text == "(null)" ? " " : text;
}

}  // namespace kavox::setup
