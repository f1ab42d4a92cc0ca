// The devsim script language; its grammar is at the top of script.h and in tools/devsim/README.md.
#include "tools/devsim/script/script.h"

#include "tools/devsim/auxdev/adamline.h"
#include "tools/devsim/auxdev/boardline.h"
#include "tools/devsim/auxdev/matrixline.h"
#include "tools/devsim/auxdev/voskelline.h"
#include "tools/devsim/kavo/kavoline.h"
#include "tools/devsim/pemoip/pemoipline.h"
#include "tools/devsim/ulmen1/ulmen1line.h"
#include "tools/devsim/ulmenbus/ulmenbus.h"

namespace kavox::devsim {
namespace {

bool isPort(std::string_view w, int& port) {
    return ReadNumber(w, port) && port >= 1 && port <= 9999;
}

}  // namespace

// The auxiliary output devices, each on a port of its own, without line settings.
static bool isAuxFamily(std::string_view name) {
    return name == "matrix" || name == "voskel" || name == "adam" || name == "tablo";
}

bool IsFamily(std::string_view name) {
    return name == "kavo" || name == "pemoip" || name == "ulmen1" || name == "ulmen2" || name == "ulmen3" ||
           isAuxFamily(name);
}

std::unique_ptr<LineModel> MakeLineModel(std::string_view family, const std::vector<std::string_view>& settings,
                                         std::string& error) {
    // The Ulmen families read their settings themselves, so they are made before the check that
    // refuses settings for the rest.
    if (family == "ulmen1") return ulmen1::Ulmen1Line::make(settings, error);
    if (family == "ulmen2") return ulmenbus::UlmenBus::make(ulmenbus::UlmenBus::Version::V2, settings, error);
    if (family == "ulmen3") return ulmenbus::UlmenBus::make(ulmenbus::UlmenBus::Version::V3, settings, error);
    if (!IsFamily(family)) {
        error = "unknown family: " + std::string(family);
        return nullptr;
    }
    if (!settings.empty()) {
        error = std::string(family) + " <line> takes no settings";
        return nullptr;
    }
    if (family == "kavo") return std::make_unique<kavo::KavoLine>();
    if (family == "matrix") return std::make_unique<auxdev::MatrixLine>();
    if (family == "voskel") return std::make_unique<auxdev::VoskelLine>();
    if (family == "adam") return std::make_unique<auxdev::AdamLine>();
    if (family == "tablo") return std::make_unique<auxdev::BoardLine>();
    // Only pemoip is left here. A family added to IsFamily without a branch above would be made a
    // Pemo-IP line.
    return std::make_unique<pemoip::PemoIpLine>();
}

LineModel* Script::model(const std::string& line) const {
    auto it = lines_.find(line);
    return it == lines_.end() ? nullptr : it->second;
}

// Declares a line or hands a setting to its model; text without words succeeds. A declaration
// checks the name, the address form and the settings before it adds anything, so one that fails
// leaves lines_ unchanged.
std::optional<std::string> Script::apply(std::string_view text) {
    const auto w = Words(text);
    if (w.empty()) return std::nullopt;
    const std::string_view verb = w[0];
    if (verb == "dev") {
        if (w.size() < 3) return "dev <line> <device> [setting]";
        LineModel* m = model(std::string(w[1]));
        if (!m) return "dev before its line: " + std::string(w[1]);
        return m->device(std::vector<std::string_view>(w.begin() + 2, w.end()));
    }
    if (!IsFamily(verb)) return "unknown line: " + std::string(verb);
    if (w.size() < 2) return std::string(verb) + " <line>";
    const std::string where(w[1]);
    if (lines_.count(where)) return "line declared twice: " + where;
    int port = 0;
    const bool pty = isPort(w[1], port);
    const bool udp = !pty && ParseLoopback(where).has_value();
    const std::vector<std::string_view> settings(w.begin() + 2, w.end());
    // Between them these checks refuse a word that is neither a port nor a loopback address for
    // every family, which is why the branch below can take a line without pty as UDP. A new family
    // needs its check here too.
    if (verb == "kavo" && !pty && !udp) return "kavo <port | 127.0.0.x:port>";
    if (verb == "pemoip" && !udp) return "pemoip <127.0.0.x:port>";
    if (verb == "ulmen1" && !pty) return "ulmen1 <port> [period <ms>]";
    if ((verb == "ulmen2" || verb == "ulmen3") && !pty) return std::string(verb) + " <port>";
    if (isAuxFamily(verb) && !pty) return std::string(verb) + " <port>";
    std::string error;
    std::unique_ptr<LineModel> made = MakeLineModel(verb, settings, error);
    if (!made) return error;
    // Taken before the move: afterwards made is empty, and the simulator owns the model that
    // lines_ points to.
    LineModel* ref = made.get();
    if (pty)
        sim_.addLine(port, std::move(made));
    else
        sim_.addUdpLine(where, std::move(made));
    lines_[where] = ref;
    return std::nullopt;
}

// Works on lines already declared and declares none itself. It only looks lines_ up, so the map
// needs no lock once the script is read.
ControlResult Script::control(const std::string& command) {
    const auto w = Words(command);
    if (w.empty()) return {false, "empty command"};
    if (w[0] == "dev") {
        if (w.size() < 3) return {false, "dev <line> <device> [setting]"};
        LineModel* m = model(std::string(w[1]));
        if (!m) return {false, "no line " + std::string(w[1])};
        // The model returns text only on failure, so an empty optional means success here.
        if (auto err = m->device(std::vector<std::string_view>(w.begin() + 2, w.end()))) return {false, *err};
        return {};
    }
    if (w[0] == "received" || w[0] == "clear") {
        if (w.size() < 2) return {false, std::string(w[0]) + " <line>"};
        LineModel* m = model(std::string(w[1]));
        if (!m) return {false, "no line " + std::string(w[1])};
        if (w[0] == "clear") {
            // An extra word is refused rather than ignored, since clear forgets the whole line and
            // cannot pick one device.
            if (w.size() != 2) return {false, "clear <line>"};
            m->clearHeard();
            return {};
        }
        std::string device;
        // Joins the words with single blanks, so a device given as two words, such as channel 1
        // and block 5, is compared as "1 5".
        for (size_t k = 2; k < w.size(); ++k)
            device.append(k > 2 ? " " : "").append(w[k]);
        ControlResult r;
        // Without a device each frame is listed; a device that received nothing gives empty text,
        // not an error.
        for (const Heard& h : m->heard())
            if (device.empty() || h.device == device) r.text += wire::Hex(h.frame) + "\n";
        return r;
    }
    return {false, "unknown command: " + std::string(w[0])};
}

}  // namespace kavox::devsim
