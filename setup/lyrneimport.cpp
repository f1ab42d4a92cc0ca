/*
 * Reads points in two passes: LyrneLines cuts the bytes into UTF-8 lines, and ParseLyrnePoints
 * gathers key values over successive lines until they make up one point. The gathered values live
 * across lines and are dropped at object and end marks.
 */
#include "setup/lyrneimport.h"

#include "common/cp1251.h"

namespace kavox::setup {

std::vector<std::string> LyrneLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(text::toUtf8(bytes.substr(start, i - start)));
        // Skips the LF of a CR LF pair; otherwise "a\r\nb" would give an empty line between "a"
        // and "b".
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(text::toUtf8(bytes.substr(start)));
    return lines;
}

std::vector<ini::ObjectRecord> ParseLyrnePoints(const std::vector<std::string>& lines) {
    std::vector<ini::ObjectRecord> points;
    std::string name, desc, kind, id;
    const auto clear = [&] { name.clear(), desc.clear(), kind.clear(), id.clear(); };
    const auto take = [](const std::string& line, std::string_view key, std::string& into) {
        const std::size_t at = line.find(key);
        if (at != std::string::npos) into = line.substr(at + key.size());
        return at != std::string::npos;
    };
    for (const std::string& line : lines) {
        if (line.find("object=") != std::string::npos) clear();
        take(line, "name=", name);
        take(line, "desc=", desc);
        take(line, "phispointtype=", kind);
        take(line, "pointid=", id);
        // The description is optional, but must precede the line that completes the other three to
        // reach the record. Clearing after the push keeps the next line from adding the point
        // again.
        if (!name.empty() && kind == "CO" && !id.empty()) {
            ini::ObjectRecord r;
            r.Type = 100;
            r.Level = 1;
            r.Name = name;
            r.IconVisible = false;
            r.X = 0;
            r.Y = 0;
            r.IconPath[0] = id;
            r.IconPath[1] = desc;
            r.DK = false;
            r.Tordal = false;
            r.Metka = false;
            r.Hodan = false;
            r.AdamOff = 0;
            points.push_back(std::move(r));
            clear();
        }
        if (line.find("end") != std::string::npos) clear();
    }
    return points;
}

}  // namespace kavox::setup
