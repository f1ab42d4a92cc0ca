#include "packet/packet.h"

#include <charconv>
#include <cmath>

#include "cp1251.h"

namespace kavox::packet {

std::string escapeAttr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += c; break;
            default:
                // XML cannot carry the other control characters, not even as references, and a
                // line break would split the packet's line: each becomes a blank.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string formatCoord(double value) {
    if (!std::isfinite(value)) value = 0.0;
    // The largest double has 309 digits before the point: sign, digits, point and 8 decimals.
    char buf[330];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 8);
    if (res.ec != std::errc()) return "0.00000000";  // not reached with the size above
    std::string s(buf, res.ptr);
    if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
    return s;
}

int reportedType(int type) { return type == 111 ? 99 : type; }

std::string packetOpen(std::string_view type) {
    std::string s = "<KavoPlusPacket type=\"";
    s += type;
    s += "\">";
    return s;
}

namespace {

void attr(std::string& s, std::string_view key, std::string_view escapedValue) {
    s += ' ';
    s += key;
    s += "=\"";
    s += escapedValue;
    s += '"';
}

void attrInt(std::string& s, std::string_view key, int value) { attr(s, key, std::to_string(value)); }

std::string head(const DeviceHead& d) {
    std::string s = "<device";
    attrInt(s, "id", d.id);
    attrInt(s, "level", d.level);
    attrInt(s, "type", reportedType(d.type));
    attrInt(s, "num1", d.num1);
    attrInt(s, "num2", d.num2);
    attrInt(s, "num3", d.num3);
    attr(s, "name", escapeAttr(d.name));
    return s;
}

void located(std::string& s, double lat, double lon, std::string_view description) {
    attr(s, "lat", formatCoord(lat));
    attr(s, "lon", formatCoord(lon));
    attr(s, "description", escapeAttr(description));
}

}  // namespace

std::string deviceShort(const DeviceHead& d) { return head(d) + ">"; }

std::string deviceLocated(const DeviceHead& d, double lat, double lon, std::string_view description) {
    std::string s = head(d);
    located(s, lat, lon, description);
    return s + ">";
}

std::string deviceLocatedOptions(const DeviceHead& d, double lat, double lon, std::string_view description, int dk,
                                 int option) {
    std::string s = head(d);
    located(s, lat, lon, description);
    attrInt(s, "dk", dk);
    attrInt(s, "option", option);
    return s + ">";
}

std::string deviceUdp(const DeviceHead& d, double lat, double lon, std::string_view description,
                      std::string_view udpAddress, int udpPort) {
    std::string s = head(d);
    located(s, lat, lon, description);
    attr(s, "udp_adress", escapeAttr(udpAddress));
    attrInt(s, "udp_port", udpPort);
    return s + ">";
}

std::string deviceCameraPlatform(const DeviceHead& d, std::string_view ip, std::string_view login,
                                 std::string_view password, std::string_view ip2) {
    std::string s = head(d);
    attr(s, "ip", escapeAttr(ip));
    attr(s, "login", escapeAttr(login));
    attr(s, "password", escapeAttr(password));
    attr(s, "ip2", escapeAttr(ip2));
    return s + ">";
}

std::string deviceCamera(const DeviceHead& d, std::string_view ip, std::string_view login, std::string_view password) {
    std::string s = head(d);
    attr(s, "ip", escapeAttr(ip));
    attr(s, "login", escapeAttr(login));
    attr(s, "password", escapeAttr(password));
    return s + ">";
}

std::string deviceNetwork(const DeviceHead& d, std::string_view ip) {
    std::string s = head(d);
    attr(s, "ip", escapeAttr(ip));
    return s + ">";
}

std::string stateLine(int code, std::string_view datetime, std::string_view name) {
    std::string s = "<state";
    attrInt(s, "id", code);
    attr(s, "datetime", escapeAttr(datetime));
    attr(s, "name", escapeAttr(name));
    return s + "/>";
}

std::string controlOffStateLine(std::string_view datetime) {
    return stateLine(kControlOffCode, datetime, kControlOffName);
}

Lines deviceBlock(std::string deviceLine, std::string state) {
    return {std::move(deviceLine), std::string(kStatesOpen), std::move(state), std::string(kStatesClose),
            std::string(kDeviceClose)};
}

Lines eventsAndStatesPacket(const Lines& blockLines) {
    Lines p;
    p.reserve(blockLines.size() + 4);
    p.push_back(packetOpen(kEventsAndStates));
    p.emplace_back(kDevicesOpen);
    p.insert(p.end(), blockLines.begin(), blockLines.end());
    p.emplace_back(kDevicesClose);
    p.emplace_back(kPacketClose);
    return p;
}

Lines protocolVersionInfoPacket() {
    std::string version = "<version=\"";
    version += kProtocolVersion;
    version += "\"/>";
    return {packetOpen(kProtocolVersionInfo), version, std::string(kPacketClose)};
}

std::string joinLines(const Lines& lines) {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.size() + 2;
    std::string s;
    s.reserve(n);
    for (const auto& l : lines) {
        s += l;
        s += "\r\n";
    }
    return s;
}

std::string toWire(std::string_view utf8) { return text::toCp1251(utf8); }

}  // namespace kavox::packet
