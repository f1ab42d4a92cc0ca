// The server link: one TCP connection to wardcore's integration port. It subscribes to the pushed
// packets, sends keep-alives and the page's command packets, and hands every received packet,
// converted from Windows-1251 to UTF-8, to the page as a call of handlers.msg; it tells the page
// when the link is lost and when it is back (handlers.connectionLost).
//
// Threads: the link thread (connect, read), one keep-alive thread per established connection
// (it ends with its connection, so reconnects never pile them up), and the callers of
// SendCommand and Reset (the window's thread). The connection handle is read, replaced and closed
// under one lock; every send holds it for its whole write, and a write gives up after
// kSendTimeoutMs, so a server that stops reading never holds the window for long. Connecting
// never holds the lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kavox::view {

inline constexpr char kFirstPacket[] =
    "<KavoPlusPacket type=\"Commands\"><Commands><Command id=\"0\"/><Command id=\"10000\"/></Commands>"
    "</KavoPlusPacket>";
inline constexpr char kKeepAlivePacket[] = "<KavoPlusPacket type=\"KeepAlive\" />";
inline constexpr char kPacketEnd[] = "</KavoPlusPacket>";
inline constexpr char kReceivedMarker[] = "\n\n====================== <<< =====================\n\n";
inline constexpr char kSentMarker[] = "\n\n====================== >>> =====================\n\n";
inline constexpr int kDefaultKeepAliveS = 5;
// A packet that grows past this without its end tag drops the connection.
inline constexpr std::size_t kMaxPacketBytes = 4u << 20;

// Cuts the byte stream into packets: a packet ends at the ">" that completes "</KavoPlusPacket>"
// (exact letter case); what follows (the CR LF) starts the next packet.
class PacketReader {
public:
    // Appends the packets completed by bytes to out. False when the unfinished packet has grown
    // past kMaxPacketBytes (the reader is then cleared).
    bool feed(std::string_view bytes, std::vector<std::string>& out);
    void clear() { pending_.clear(); }
    std::size_t pendingBytes() const { return pending_.size(); }

private:
    std::string pending_;
};

// One received packet (Windows-1251) as the argument of handlers.msg: converted to UTF-8, CR and
// LF removed, JSON-encoded (a string literal of the page's script).
std::string transcodeXML(std::string_view packet);
// The script that hands one packet to the page.
std::string MsgScript(std::string_view packet);
// The packet for the traffic log: UTF-8, the value of every password attribute in asterisks.
std::string MaskPasswords(std::string_view utf8);

class XMLapi {
public:
    using Dispatch = std::function<void(const std::string& script)>;  // posts a page script
    using Logger = std::function<void(const std::string& line)>;

    struct Timing {
        std::chrono::milliseconds connectTimeout{500};
        std::chrono::milliseconds retryPause{500};
        std::chrono::milliseconds keepAliveUnit{1000};  // one second of the KeepAlive setting
        std::chrono::milliseconds sendTimeout{2000};
    };

    XMLapi(Dispatch dispatch, Logger log, Timing timing);
    XMLapi(Dispatch dispatch, Logger log) : XMLapi(std::move(dispatch), std::move(log), Timing{}) {}
    ~XMLapi();  // stop()
    XMLapi(const XMLapi&) = delete;
    XMLapi& operator=(const XMLapi&) = delete;

    // The server and the keep-alive period (s; 0 or less: kDefaultKeepAliveS) the next
    // connection uses.
    void setServer(const std::string& host, int port, int keepAliveS);

    // Starts the link thread once. logXml: the traffic log file ("" none). False (logged) when
    // the traffic log cannot be opened: the module then ends.
    bool Run(const std::string& logXml);
    bool running() const { return thread_.joinable(); }

    // Closes the current connection; the link reconnects with the current settings.
    void Reset();
    // Sends one packet text of the page unchanged; logs "Can't send remote command" when it fails.
    void SendCommand(const std::string& text);
    // Writes the whole text on the current connection; true only when every byte went out.
    bool send(const std::string& text);

    // Ends the link and keep-alive threads (bounded by the connect and send time-outs).
    void stop();

    // Keep-alive threads alive at this moment (for the tests of reconnects).
    int keepAliveTasks() const { return keepAlives_.load(); }

private:
    void run();
    void keepAlive(uint64_t connection, std::chrono::milliseconds period);
    // A connected socket or -1 (after at most connectTimeout).
    int connectOnce(const std::string& host, int port, std::string& error);
    void readConnection(int fd);
    bool sendLocked(const std::string& text);  // connMutex_ held
    void writeTrafficLog(const char* marker, const std::string& text);

    Dispatch dispatch_;
    Logger log_;
    Timing timing_;

    std::mutex settingsMutex_;
    std::string host_;
    int port_ = 0;
    int keepAliveS_ = 0;

    std::mutex connMutex_;  // fd_ and connection_
    std::condition_variable connChanged_;
    int fd_ = -1;
    uint64_t connection_ = 0;  // number of the current connection; 0 while down

    std::mutex logMutex_;
    std::FILE* trafficLog_ = nullptr;

    std::atomic<bool> stop_{false};
    std::atomic<int> keepAlives_{0};
    std::thread thread_;
};

}  // namespace kavox::view
