// KavoPlusPacket writer shared by every program that speaks the integration protocol.
//
// A packet is a list of text lines; on the wire every line is followed by CR LF and the whole
// text is Windows-1251, sent in one write. There is no length prefix: a reader ends a packet at
// the line "</KavoPlusPacket>". Lines are built here in UTF-8; toWire() converts at the socket.
//
// Every text value placed into an attribute is XML-escaped (& < > " ') and its control characters
// other than tab are written as blanks, so an object name can never end an attribute, a line or a
// packet early, and every packet is well-formed XML. Numbers never follow the user's locale: coordinates
// are "%10.8f" with a '.' (eight decimals, padded on the left with blanks to ten characters).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::packet {

using Lines = std::vector<std::string>;

inline constexpr std::string_view kProtocolVersion = "1.19";
inline constexpr std::string_view kPacketClose = "</KavoPlusPacket>";
inline constexpr std::string_view kDevicesOpen = "<devices>";
inline constexpr std::string_view kDevicesClose = "</devices>";
inline constexpr std::string_view kStatesOpen = "<states>";
inline constexpr std::string_view kStatesClose = "</states>";
inline constexpr std::string_view kDeviceClose = "</device>";
// Name of the fixed state written for an object that is not under control (no final stop).
inline constexpr std::string_view kControlOffName = "Контроль выкл";
inline constexpr int kControlOffCode = 136;

// Packet types of the protocol.
inline constexpr std::string_view kEventsAndStates = "EventsAndStates";
inline constexpr std::string_view kEventBook = "EventBook";
inline constexpr std::string_view kInitialStatus = "InitialStatus";
inline constexpr std::string_view kProtocolVersionInfo = "ProtocolVersionInfo";

// & < > " ' as entities; every control character below 0x20 except tab (CR and LF included) as
// a blank; everything else unchanged.
std::string escapeAttr(std::string_view text);

// "%10.8f" with '.' whatever the locale.
std::string formatCoord(double value);

// The object type as the protocol reports it: 111 is written as 99, every other type unchanged.
int reportedType(int type);

// "<KavoPlusPacket type="X">"
std::string packetOpen(std::string_view type);

// Attributes common to every device line. `type` is the stored type (111 is reported as 99).
struct DeviceHead {
    int id = 0;
    int level = 0;
    int type = 0;
    int num1 = 0, num2 = 0, num3 = 0;
    std::string_view name;  // UTF-8, escaped by the writer; viewed, so it must outlive the head
};

// Appends packet text to a string, as UTF-8 lines or directly as the Windows-1251 bytes of the
// wire, so a large packet is written without a string per line and without converting it again.
class LineWriter {
public:
    enum class Form { Utf8, Wire };
    LineWriter(std::string& out, Form form) : out_(out), form_(form) {}

    // Markup (ASCII).
    void raw(std::string_view ascii) { out_ += ascii; }
    // A text value, XML-escaped, in the writer's form.
    void text(std::string_view utf8);
    // ' key="value"' with the value escaped; with a number; with a coordinate ("%10.8f").
    void attr(std::string_view key, std::string_view utf8);
    void attrInt(std::string_view key, int value);
    void attrCoord(std::string_view key, double value);
    // CR LF, the end of every line on the wire.
    void endLine() { out_ += "\r\n"; }

private:
    std::string& out_;
    Form form_;
};

// A packet in its wire form that is written piece by piece as its reader takes it, so a packet
// of megabytes neither waits whole in memory nor holds its writer until it is complete.
class PacketPieces {
public:
    virtual ~PacketPieces() = default;
    // Appends the next piece, of about `bytes` bytes, to out; false once the packet is complete.
    virtual bool next(std::string& out, std::size_t bytes) = 0;
    // Bytes still to come, as far as known.
    virtual std::size_t remainingBytes() const = 0;
    // Memory the packet keeps for the pieces still to come.
    virtual std::size_t heldBytes() const { return remainingBytes(); }
};

// Bytes already in their wire form, handed out in pieces.
std::unique_ptr<PacketPieces> piecesOf(std::string wire);
// Every remaining piece joined.
std::string allPieces(PacketPieces& pieces);

// The device lines and the state line below, written into a LineWriter (no line end).
void writeDeviceLocated(LineWriter& w, const DeviceHead& d, double lat, double lon, std::string_view description);
void writeDeviceLocatedOptions(LineWriter& w, const DeviceHead& d, double lat, double lon,
                               std::string_view description, int dk, int option);
void writeDeviceCameraPlatform(LineWriter& w, const DeviceHead& d, std::string_view ip, std::string_view login,
                               std::string_view password, std::string_view ip2);
void writeDeviceCamera(LineWriter& w, const DeviceHead& d, std::string_view ip, std::string_view login,
                       std::string_view password);
void writeDeviceNetwork(LineWriter& w, const DeviceHead& d, std::string_view ip);
void writeStateLine(LineWriter& w, int code, std::string_view datetime, std::string_view name);

// <device id level type num1 num2 num3 name>
std::string deviceShort(const DeviceHead& d);
// ... lat lon description
std::string deviceLocated(const DeviceHead& d, double lat, double lon, std::string_view description);
// ... lat lon description dk option
std::string deviceLocatedOptions(const DeviceHead& d, double lat, double lon, std::string_view description, int dk,
                                 int option);
// ... lat lon description udp_adress udp_port
std::string deviceUdp(const DeviceHead& d, double lat, double lon, std::string_view description,
                      std::string_view udpAddress, int udpPort);
// ... ip login password ip2 (camera with a pan-tilt platform)
std::string deviceCameraPlatform(const DeviceHead& d, std::string_view ip, std::string_view login,
                                 std::string_view password, std::string_view ip2);
// ... ip login password (camera)
std::string deviceCamera(const DeviceHead& d, std::string_view ip, std::string_view login, std::string_view password);
// ... ip (network device)
std::string deviceNetwork(const DeviceHead& d, std::string_view ip);

// "<state id="%d" datetime="%s" name="%s"/>"; datetime is "yyyy-mm-dd hh:nn:ss".
std::string stateLine(int code, std::string_view datetime, std::string_view name);
// The fixed state of an object that is not under control.
std::string controlOffStateLine(std::string_view datetime);

// The five lines of a device block: the device line, "<states>", the state, "</states>",
// "</device>".
Lines deviceBlock(std::string deviceLine, std::string state);

// A whole EventsAndStates packet around device blocks (already flattened into lines).
Lines eventsAndStatesPacket(const Lines& blockLines);

// A whole EventBook packet: nine lines carrying one located device with one state (the journal
// row double-clicked in the server or in the journal viewer).
Lines eventBookPacket(const DeviceHead& d, double lat, double lon, std::string_view description, int code,
                      std::string_view datetime, std::string_view name);

// The ProtocolVersionInfo reply: header, "<version="1.19"/>", closing tag.
Lines protocolVersionInfoPacket();

// Lines joined as on the wire: every line followed by CR LF (UTF-8).
std::string joinLines(const Lines& lines);

// UTF-8 text -> Windows-1251 bytes for the socket.
std::string toWire(std::string_view utf8);

}  // namespace kavox::packet
