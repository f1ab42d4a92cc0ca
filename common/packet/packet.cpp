/*
 * Builds the text of integration protocol packets, from a single attribute up to a whole packet,
 * and hands finished wire bytes out in pieces. The write functions append through a LineWriter,
 * which escapes text values and produces either UTF-8 or Windows-1251; the matching functions that
 * return a string run the same writers in UTF-8. The packet functions wrap such lines, joinLines
 * adds the line ends and toWire converts the result. Text from a Wire-form writer is already
 * converted and must not pass through toWire again.
 */
#include "common/packet/packet.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/cp1251.h"

namespace kavox::packet {

namespace {

// The entity of a byte that an attribute value cannot hold as it is; empty for any other byte.
std::string_view entityOf(char c) {
    // An empty result means "copy the byte as it is". The cast in the default case matters: where
    // char is signed, bytes from 0x80 up are negative and would otherwise count as control
    // characters, turning Cyrillic UTF-8 into blanks.
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        // Without its own case the tab would fall into the default and become a blank.
        case '\t': return {};
        // XML cannot carry the other control characters, not even as references, and a line
        // break would split the packet's line: each becomes a blank.
        default: return static_cast<unsigned char>(c) < 0x20 ? " " : std::string_view{};
    }
}

// "%10.8f" with '.' whatever the locale; a value that is no number is written as 0.
void appendCoord(std::string& out, double value) {
    // NaN and infinity would come out as words such as "nan" or "inf", which are not coordinates.
    if (!std::isfinite(value)) value = 0.0;
    // The largest double has 309 digits before the point: sign, digits, point and 8 decimals.
    char buf[330];
    // to_chars ignores the locale, so the separator is a point everywhere: 55.75 becomes
    // "55.75000000".
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 8);
    if (res.ec != std::errc()) {  // not reached with the size above
        out += "0.00000000";
        return;
    }
    const auto n = static_cast<std::size_t>(res.ptr - buf);
    if (n < 10) out.append(10 - n, ' ');
    out.append(buf, n);
}

}  // namespace

std::string escapeAttr(std::string_view text) {
    std::string out;
    // A lower bound only: each escaped character grows, for example & from one byte to five, and
    // the string then reallocates.
    out.reserve(text.size());
    LineWriter(out, LineWriter::Form::Utf8).text(text);
    return out;
}

// Copies stretches of ordinary bytes in one go and replaces the bytes between them. For "A&B" it
// appends "A", then "&amp;", then "B". Every replaced byte is ASCII, and no byte of a multi-byte
// UTF-8 sequence is, so a stretch never ends inside a letter and can be converted to Windows-1251
// on its own.
void LineWriter::text(std::string_view utf8) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t run = i;
        while (run < utf8.size() && entityOf(utf8[run]).empty()) ++run;
        if (form_ == Form::Wire) text::appendCp1251(out_, utf8.substr(i, run - i));
        else out_.append(utf8.data() + i, run - i);
        if (run < utf8.size()) out_ += entityOf(utf8[run]);
        // Steps over the replaced byte. After the last stretch this gives size + 1, which still
        // ends the loop.
        i = run + 1;
    }
}

void LineWriter::attr(std::string_view key, std::string_view utf8) {
    // The key is written unescaped, so it must be a plain ASCII attribute name; only the value may
    // hold arbitrary text.
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    text(utf8);
    out_ += '"';
}

void LineWriter::attrInt(std::string_view key, int value) {
    // The longest int, -2147483648, takes 11 characters, so the conversion cannot run out of room
    // and its error code needs no check.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    out_.append(buf, res.ptr);
    out_ += '"';
}

void LineWriter::attrCoord(std::string_view key, double value) {
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    appendCoord(out_, value);
    out_ += '"';
}

std::string formatCoord(double value) {
    std::string s;
    appendCoord(s, value);
    return s;
}

// writeHead applies this, so a DeviceHead carries the stored code. Applying it twice does no harm,
// as 99 maps to itself.
int reportedType(int type) { return type == 111 ? 99 : type; }

// The type is inserted without escaping, so it must be a plain name such as the packet type
// constants.
std::string packetOpen(std::string_view type) {
    std::string s = "<KavoPlusPacket type=\"";
    s += type;
    s += "\">";
    return s;
}

namespace {

// Leaves the tag open after the name: the caller appends its own attributes and then the closing
// ">". Nothing but attributes may be written in between.
void writeHead(LineWriter& w, const DeviceHead& d) {
    w.raw("<device");
    w.attrInt("id", d.id);
    w.attrInt("level", d.level);
    w.attrInt("type", reportedType(d.type));
    w.attrInt("num1", d.num1);
    w.attrInt("num2", d.num2);
    w.attrInt("num3", d.num3);
    w.attr("name", d.name);
}

void writeLocated(LineWriter& w, double lat, double lon, std::string_view description) {
    w.attrCoord("lat", lat);
    w.attrCoord("lon", lon);
    w.attr("description", description);
}

// One line in UTF-8 from a writer function.
template <class Write>
std::string utf8Line(Write&& write) {
    // The writer keeps a reference to this string, so the callback must finish with the writer
    // before it returns.
    std::string s;
    LineWriter w(s, LineWriter::Form::Utf8);
    write(w);
    return s;
}

}  // namespace

void writeDeviceLocated(LineWriter& w, const DeviceHead& d, double lat, double lon, std::string_view description) {
    writeHead(w, d);
    writeLocated(w, lat, lon, description);
    w.raw(">");
}

void writeDeviceLocatedOptions(LineWriter& w, const DeviceHead& d, double lat, double lon,
                               std::string_view description, int dk, int option) {
    writeHead(w, d);
    writeLocated(w, lat, lon, description);
    w.attrInt("dk", dk);
    w.attrInt("option", option);
    w.raw(">");
}

void writeDeviceCameraPlatform(LineWriter& w, const DeviceHead& d, std::string_view ip, std::string_view login,
                               std::string_view password, std::string_view ip2) {
    writeHead(w, d);
    w.attr("ip", ip);
    w.attr("login", login);
    w.attr("password", password);
    w.attr("ip2", ip2);
    w.raw(">");
}

void writeDeviceCamera(LineWriter& w, const DeviceHead& d, std::string_view ip, std::string_view login,
                       std::string_view password) {
    writeHead(w, d);
    w.attr("ip", ip);
    w.attr("login", login);
    w.attr("password", password);
    w.raw(">");
}

void writeDeviceNetwork(LineWriter& w, const DeviceHead& d, std::string_view ip) {
    writeHead(w, d);
    w.attr("ip", ip);
    w.raw(">");
}

// Self-closed, unlike the device lines, which stay open for the states inside them and need a
// "</device>" later.
void writeStateLine(LineWriter& w, int code, std::string_view datetime, std::string_view name) {
    w.raw("<state");
    w.attrInt("id", code);
    w.attr("datetime", datetime);
    w.attr("name", name);
    w.raw("/>");
}

std::string deviceShort(const DeviceHead& d) {
    return utf8Line([&](LineWriter& w) {
        writeHead(w, d);
        w.raw(">");
    });
}

std::string deviceLocated(const DeviceHead& d, double lat, double lon, std::string_view description) {
    return utf8Line([&](LineWriter& w) { writeDeviceLocated(w, d, lat, lon, description); });
}

std::string deviceLocatedOptions(const DeviceHead& d, double lat, double lon, std::string_view description, int dk,
                                 int option) {
    return utf8Line([&](LineWriter& w) { writeDeviceLocatedOptions(w, d, lat, lon, description, dk, option); });
}

std::string deviceUdp(const DeviceHead& d, double lat, double lon, std::string_view description,
                      std::string_view udpAddress, int udpPort) {
    return utf8Line([&](LineWriter& w) {
        writeHead(w, d);
        writeLocated(w, lat, lon, description);
        // The key goes out with exactly this spelling, so altering it changes what readers of the
        // packet have to parse.
        w.attr("udp_adress", udpAddress);
        w.attrInt("udp_port", udpPort);
        w.raw(">");
    });
}

std::string deviceCameraPlatform(const DeviceHead& d, std::string_view ip, std::string_view login,
                                 std::string_view password, std::string_view ip2) {
    return utf8Line([&](LineWriter& w) { writeDeviceCameraPlatform(w, d, ip, login, password, ip2); });
}

std::string deviceCamera(const DeviceHead& d, std::string_view ip, std::string_view login, std::string_view password) {
    return utf8Line([&](LineWriter& w) { writeDeviceCamera(w, d, ip, login, password); });
}

std::string deviceNetwork(const DeviceHead& d, std::string_view ip) {
    return utf8Line([&](LineWriter& w) { writeDeviceNetwork(w, d, ip); });
}

std::string stateLine(int code, std::string_view datetime, std::string_view name) {
    return utf8Line([&](LineWriter& w) { writeStateLine(w, code, datetime, name); });
}

std::string controlOffStateLine(std::string_view datetime) {
    return stateLine(kControlOffCode, datetime, kControlOffName);
}

// The device line must be an opening tag ending in ">", as the device functions above return it,
// because the last line here closes that element.
Lines deviceBlock(std::string deviceLine, std::string state) {
    return {std::move(deviceLine), std::string(kStatesOpen), std::move(state), std::string(kStatesClose),
            std::string(kDeviceClose)};
}

Lines eventsAndStatesPacket(const Lines& blockLines) {
    Lines p;
    // Four lines surround the blocks, so two blocks of five lines make a packet of 14. With no
    // blocks the devices element is simply empty.
    p.reserve(blockLines.size() + 4);
    p.push_back(packetOpen(kEventsAndStates));
    p.emplace_back(kDevicesOpen);
    p.insert(p.end(), blockLines.begin(), blockLines.end());
    p.emplace_back(kDevicesClose);
    p.emplace_back(kPacketClose);
    return p;
}

// Spells out the same five lines as deviceBlock inside the four surrounding ones, so a change to
// the block layout has to be made in both places.
Lines eventBookPacket(const DeviceHead& d, double lat, double lon, std::string_view description, int code,
                      std::string_view datetime, std::string_view name) {
    return {packetOpen(kEventBook),
            std::string(kDevicesOpen),
            deviceLocated(d, lat, lon, description),
            std::string(kStatesOpen),
            stateLine(code, datetime, name),
            std::string(kStatesClose),
            std::string(kDeviceClose),
            std::string(kDevicesClose),
            std::string(kPacketClose)};
}

Lines protocolVersionInfoPacket() {
    std::string version = "<version=\"";
    version += kProtocolVersion;
    version += "\"/>";
    return {packetOpen(kProtocolVersionInfo), version, std::string(kPacketClose)};
}

std::string joinLines(const Lines& lines) {
    std::size_t n = 0;
    // The 2 is for CR LF, which makes the reservation exact: lines of 5 and 3 bytes need 7 + 5 =
    // 12.
    for (const auto& l : lines) n += l.size() + 2;
    std::string s;
    s.reserve(n);
    for (const auto& l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

namespace {

// Owns the complete wire text and only moves a read position through it, so the text must be
// converted before it is handed in.
class FixedPieces final : public PacketPieces {
public:
    explicit FixedPieces(std::string wire) : wire_(std::move(wire)) {}
    // The last bytes arrive together with the false result: 10 bytes taken 4 at a time give 4
    // (true), 4 (true) and 2 (false). Callers must use what was appended before acting on the
    // result. A further call appends nothing and returns false again.
    bool next(std::string& out, std::size_t bytes) override {
        const std::size_t n = std::min(bytes, wire_.size() - sent_);
        out.append(wire_, sent_, n);
        sent_ += n;
        return sent_ < wire_.size();
    }
    std::size_t remainingBytes() const override { return wire_.size() - sent_; }

private:
    std::string wire_;
    // Never exceeds the size of wire_, because next() adds at most what is left; the subtractions
    // above therefore cannot wrap around.
    std::size_t sent_ = 0;
};

}  // namespace

std::unique_ptr<PacketPieces> piecesOf(std::string wire) { return std::make_unique<FixedPieces>(std::move(wire)); }

std::string allPieces(PacketPieces& pieces) {
    std::string out;
    out.reserve(pieces.remainingBytes());
    // The body is empty because next() does the appending, its final piece included. Each call
    // asks for 1 MiB, and pieces taken earlier by someone else are not returned again.
    while (pieces.next(out, std::size_t{1} << 20)) {
    }
    return out;
}

std::string toWire(std::string_view utf8) { return text::toCp1251(utf8); }

}  // namespace kavox::packet
