// The camera monitor: the protocol pieces (time stamps, digest, angles, address rewrite, replies,
// the page's list and call), and the whole poll against a stand-in camera on port 80 of a
// loopback address that checks every WS-Security digest: positions reported on change only, the
// clock offset, the rewritten PTZ address, the failure statuses and the poller's queue.
#include "view/core/onvif.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace kavox::view {
namespace {

using namespace std::chrono_literals;

// A fraction is written without its trailing zeros and is dropped when it is zero: 500000000 ns
// gives ".5", 1000 ns gives ".000001".
TEST(OnvifProtocol, TimeStampsAndDigest) {
    struct Case {
        int64_t ns;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1576059630LL * 1000000000 + 500000000, "2019-12-11T10:20:30.5Z"},
        {1576059630LL * 1000000000 + 123456789, "2019-12-11T10:20:30.123456789Z"},
        {1576059630LL * 1000000000 + 1000, "2019-12-11T10:20:30.000001Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rfc3339(c.ns), c.text);

    // The digest as a camera recomputes it.
    const std::string nonce = "0123456789abcdef";
    const std::string created = "2019-12-11T10:20:30Z";
    QCryptographicHash sha(QCryptographicHash::Sha1);
    sha.addData(QByteArray::fromStdString(nonce + created + "pass"));
    // The digest is the base64 of SHA-1 over nonce, Created and password joined in that order,
    // with the nonce as raw bytes.
    EXPECT_EQ(PasswordDigest(nonce, created, "pass"), sha.result().toBase64().toStdString());

    // The camera's clock one hour behind: Created one hour behind the host's.
    const int64_t host = 1576059630LL * 1000000000;
    // A positive offset means the camera is behind, so it is subtracted from the host's clock:
    // 10:20:30 less 3600 s gives 09:20:30. The clock is passed in as a function, which keeps the
    // result exact.
    const SecurityToken t = newSecurity("admin", "pass", 3600LL * 1000000000, [&] { return host; });
    EXPECT_EQ(t.Created, "2019-12-11T09:20:30Z");
    // The token carries the nonce in base64, while the digest is taken over the 16 decoded bytes.
    // Hashing the base64 text instead would give a password the camera refuses.
    const QByteArray nonceBytes = QByteArray::fromBase64(QByteArray::fromStdString(t.Nonce));
    EXPECT_EQ(nonceBytes.size(), 16);
    EXPECT_EQ(t.Password, PasswordDigest(nonceBytes.toStdString(), t.Created, "pass"));
    // The clock is the same for both tokens, so differing nonces show that the nonce does not come
    // from the time alone.
    EXPECT_NE(newSecurity("admin", "pass", 0, [&] { return host; }).Nonce, t.Nonce);
    const std::string xml = SecurityXml(t);
    EXPECT_NE(xml.find("\n    <UsernameToken>\n        <Username>admin</Username>\n"), std::string::npos);
}

// The expected angle is 2 * atan(0.5 * a / b), where b grows with the zoom. For "samsung techwin"
// at zoom 0.5, b is 4.42 + 0.0625 * 138.18 = 13.056, far from the middle of its range, so a linear
// zoom would fail here.
TEST(OnvifProtocol, ViewAnglesByMaker) {
    struct Case {
        const char* maker;
        float zoom;
        double angle;
    } cases[] = {
        {"hikvision", 0, 2 * std::atan(0.5 * 5.8 / 4.8)},
        {"hikvision", 1, 2 * std::atan(0.5 * 5.8 / 120)},
        {"samsung techwin", 0.5f, 2 * std::atan(0.5 * 5.4 / (4.42 + 0.0625 * (142.6 - 4.42)))},
        {"samsung techwin", 0, 2 * std::atan(0.5 * 5.4 / 4.42)},
        {"acme", 0.5f, 0},  // no lens data: no sector
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ViewAngle(c.maker, c.zoom), c.angle, 1e-6) << c.maker << c.zoom;
    // Worked values in radians, independent of the formula in the table: 0.5 * 5.8 / 4.8 = 0.6042,
    // whose arctangent doubled is 1.0870. The camera tests below expect the same two numbers.
    EXPECT_NEAR(ViewAngle("hikvision", 0), 1.0870, 1e-4);
    EXPECT_NEAR(ViewAngle("hikvision", 1), 0.0483, 1e-4);
}

TEST(OnvifProtocol, AddressRewriteAndReplies) {
    // A numeric host is replaced by the configured address while port and path stay. A host given
    // by name is left as it is.
    EXPECT_EQ(RewriteAddress("http://192.168.1.64:8999/onvif/ptz", "10.0.0.5"), "http://10.0.0.5:8999/onvif/ptz");
    EXPECT_EQ(RewriteAddress("http://cam.local/onvif/media", "10.0.0.5"), "http://cam.local/onvif/media");

    const std::string status =
        "<env:Envelope xmlns:env=\"e\" xmlns:t=\"t\"><env:Body><t:GetStatusResponse><t:PTZStatus><t:Position>"
        "<t:PanTilt x=\"0.25\" y=\"-0.5\"/><t:Zoom x=\"1\"/></t:Position></t:PTZStatus></t:GetStatusResponse>"
        "</env:Body></env:Envelope>";
    // The prefixes and namespaces in this reply are arbitrary, so the decoder has to go by local
    // names. The values are exact in binary, which allows plain equality on floats.
    const PtzPosition p = DecodePtzStatus(status);
    EXPECT_EQ(p.pan, 0.25f);
    EXPECT_EQ(p.tilt, -0.5f);
    EXPECT_EQ(p.zoom, 1.0f);
    // Well-formed XML without a position is an error too, not a camera standing at 0, 0.
    EXPECT_THROW(DecodePtzStatus("<Envelope><Body/></Envelope>"), std::runtime_error);
    EXPECT_THROW(DecodePtzStatus("not xml"), std::runtime_error);

    // The camera's clock: its UTC fields, each within its range; years beyond what nanoseconds
    // since 1970 hold are refused, not overflowed.
    auto timeReply = [](const char* h, const char* y, const char* mo, const char* d) {
        return std::string("<Envelope><Body><GetSystemDateAndTimeResponse><SystemDateAndTime><UTCDateTime><Time><Hour>") +
               h + "</Hour><Minute>20</Minute><Second>30</Second></Time><Date><Year>" + y + "</Year><Month>" + mo +
               "</Month><Day>" + d + "</Day></Date></UTCDateTime></SystemDateAndTime></GetSystemDateAndTimeResponse>"
               "</Body></Envelope>";
    };
    // The expected value is 2026-12-17T10:20:30Z in seconds, scaled to nanoseconds. The next line
    // is 00:20:30 on the first day of 1970, that is 1230 s.
    EXPECT_EQ(DecodeCameraTimeNs(timeReply("10", "2026", "12", "17")), 1797502830LL * 1000000000);
    EXPECT_EQ(DecodeCameraTimeNs(timeReply("0", "1970", "1", "1")), 20LL * 60 * 1000000000 + 30LL * 1000000000);
    // The year limit is coarse: 64-bit nanoseconds reach into April 2262, yet 2262 is refused from
    // January on. The year -2147483648 is the smallest int, where even subtracting 1900 would
    // overflow.
    for (const auto& bad : {timeReply("10", "1009", "12", "11"), timeReply("10", "2262", "1", "1"),
                            timeReply("24", "2026", "1", "1"), timeReply("10", "2026", "13", "1"),
                            timeReply("10", "-2147483648", "1", "1"), timeReply("10", "2026", "1", "0")})
        EXPECT_THROW(DecodeCameraTimeNs(bad), std::runtime_error) << bad;

    // The first two strings are pan and tilt in degrees, divided by 180: "90 deg" gives 0.5 and
    // "-45" gives -0.25. Text after the number and further strings are ignored, and a string
    // without a number counts as 0. Fewer than two strings, or broken XML, throws.
    struct Platform {
        const char* reply;
        float pan, tilt;
        bool ok;
    } platforms[] = {
        {"<status><string>90 deg</string><string>-45</string><string>7</string></status>", 0.5f, -0.25f, true},
        {"<status><string>abc</string><string>180</string></status>", 0, 1, true},
        {"<status><string>90</string></status>", 0, 0, false},
        {"<status", 0, 0, false},
    };
    for (const Platform& c : platforms) {
        if (!c.ok) {
            EXPECT_THROW(DecodePlatformStatus(c.reply), std::runtime_error) << c.reply;
            continue;
        }
        const auto [pan, tilt] = DecodePlatformStatus(c.reply);
        EXPECT_FLOAT_EQ(pan, c.pan) << c.reply;
        EXPECT_FLOAT_EQ(tilt, c.tilt) << c.reply;
    }
}

TEST(OnvifProtocol, ThePagesListAndThePagesCall) {
    std::string error;
    // Key names match in any letter case, unknown keys such as "other" are skipped, and an entry
    // may leave out fields.
    const auto list = DecodeCameraList(
        R"([{"onvifip":"10.0.0.5","PLATFORMIP":"","Login":"admin","password":"p'w","other":1},{"OnvifIP":"10.0.0.6"}])",
        error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].OnvifIP, "10.0.0.5");
    EXPECT_EQ((*list)[0].Password, "p'w");
    EXPECT_EQ((*list)[1].OnvifIP, "10.0.0.6");
    // In turn: cut-off JSON, an object where the list should be, an element that is no object, and
    // a field of the wrong type. One bad entry refuses the whole list.
    for (const char* bad : {"{", "{}", "[1]", R"([{"Login":5}])"}) {
        EXPECT_FALSE(DecodeCameraList(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }

    // Numbers with a point whatever the locale.
    std::setlocale(LC_ALL, "ru_RU.UTF-8");
    CamInfo cam;
    cam.OnvifIP = "10.0.0.5";
    cam.Pan = 0.5f, cam.Tilt = -0.25f, cam.Zoom = 1.0870f, cam.Status = 1;
    // A decimal comma would break the call, since JavaScript would read 0,500000 as two arguments.
    EXPECT_EQ(PtzEventScript(cam), "handlers.ptzEvent(\"10.0.0.5\", 0.500000, -0.250000, 1.087000, 1)");
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_ALL, "C");
}

// The loopback address of the stand-ins of this test process (port 80 of a distinct address).
std::string standInAddress(int n) {
    return "127.0." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n);
}

// Returns a listening socket that the caller must close, or -1 when the address cannot be taken,
// for example port 80 without the privilege for it.
int listenOn(const std::string& address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the text of the first element written exactly as name, without a prefix but with
// attributes allowed. A missing element gives an empty string, which then fails the comparisons in
// handle().
std::string element(const std::string& body, const std::string& name) {
    const std::regex re("<" + name + "[^>]*>([^<]*)</" + name + ">");
    std::smatch m;
    return std::regex_search(body, m, re) ? m[1].str() : std::string();
}

// A camera on port 80 of its address (and its PTZ service on port 8999 of it): the five requests,
// each with security checked by recomputing the digest (401 when it does not match), and the
// pan/tilt platform's status file.
class StandInCamera {
public:
    enum class Mode { Answer, Silent };
    // What the camera currently answers with. The test thread edits it through change(), and
    // handle() copies it once per request, so one reply never mixes old and new values.
    struct State {
        std::string maker = "HIKVISION";
        std::string password = "secret";
        int64_t clockBehindS = 0;
        bool profiles = true;
        float pan = 0.1f, tilt = 0.2f, zoom = 0;
        Mode mode = Mode::Answer;
        std::string platform = "<status><string>90 deg</string><string>-45 deg</string></status>";
    };

    // Both sockets are open before the thread starts, because serve() reads fds_ without a lock.
    // If either port is refused, no thread starts and ok() tells the test to skip.
    explicit StandInCamera(const std::string& address) : address_(address) {
        fds_[0] = listenOn(address, 80);
        fds_[1] = listenOn(address, 8999);
        if (ok()) thread_ = std::thread([this] { serve(); });
    }
    ~StandInCamera() { stop(); }
    bool ok() const { return fds_[0] >= 0 && fds_[1] >= 0; }
    // The thread is joined before the sockets are closed, since it polls them until it sees the
    // flag. A second call, as from the destructor, finds nothing to join and both descriptors at
    // -1.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int& fd : fds_)
            if (fd >= 0) ::close(fd), fd = -1;
    }
    // Runs f on the state with the mutex held. The mutex is not recursive, so f must not call
    // requests(), lastCreated() or change() itself.
    template <class F>
    void change(F f) {
        std::lock_guard lock(mutex_);
        f(state_);
    }
    // Returns a copy, so a test may use [] for a request that never came: it reads 0 and the real
    // counters stay as they were.
    std::map<std::string, int> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::string lastCreated() {
        std::lock_guard lock(mutex_);
        return lastCreated_;
    }

private:
    // Serves one connection at a time on both ports. The 20 ms poll limit is what lets the loop
    // notice stop_ when nobody connects.
    void serve() {
        while (!stop_) {
            pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                const int c = ::accept4(fds_[i], nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                handle(c, i == 1 ? 8999 : 80);
                ::close(c);
            }
        }
    }

    // Reads until the headers and the announced body are in, as TCP may deliver them in pieces:
    // headers ending at 120 with a length of 300 need 120 + 4 + 300 = 424 bytes. After a second of
    // silence, or when the client closes, it returns what has come so far.
    std::string readRequest(int c) {
        std::string in;
        char buf[4096];
        while (true) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) return in;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return in;
            in.append(buf, static_cast<std::size_t>(n));
            const auto end = in.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            std::smatch m;
            const std::string head = in.substr(0, end);
            // Stays 0 without a Content-Length, so a plain GET is complete at the blank line.
            std::size_t length = 0;
            if (std::regex_search(head, m, std::regex("Content-Length: *([0-9]+)", std::regex::icase)))
                length = std::stoul(m[1].str());
            if (in.size() >= end + 4 + length) return in;
        }
    }

    void reply(int c, const std::string& status, const std::string& body) {
        // MSG_NOSIGNAL matters below: a client that has already given up would otherwise raise
        // SIGPIPE and end the whole test process.
        const std::string out = "HTTP/1.1 " + status + "\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
    }

    static std::string envelope(const std::string& body) {
        return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:tds=\"d\" xmlns:tt=\"t\"><env:Body>" +
               body + "</env:Body></env:Envelope>";
    }

    void handle(int c, int port) {
        const std::string request = readRequest(c);
        State s;
        {
            // The lock covers only the copy. Held through the 800 ms of silence, it would block
            // the test thread in change() and requests().
            std::lock_guard lock(mutex_);
            s = state_;
        }
        if (s.mode == Mode::Silent) {
            // The pause has to outlast the client's time limit. Closing earlier would end the
            // request by a dropped connection instead of by the limit.
            std::this_thread::sleep_for(800ms);
            return;
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        // The platform's file is served before any SOAP handling, so it needs no digest and is not
        // counted in requests_.
        if (line.rfind("GET /status.xml ", 0) == 0) return reply(c, "200 OK", s.platform);
        const std::string body = request.substr(request.find("\r\n\r\n") + 4);
        // The operation is known by its element in the body, with a space after the name, so the
        // element must carry an attribute. An unknown request leaves op empty and is refused
        // further down.
        std::string op;
        for (const char* name :
             {"GetSystemDateAndTime", "GetDeviceInformation", "GetCapabilities", "GetProfiles", "GetStatus"})
            if (body.find("<" + std::string(name) + " ") != std::string::npos) op = name;
        {
            std::lock_guard lock(mutex_);
            // Counted before the digest is checked, so refused requests count as well. The port
            // suffix lets a test tell which service address was used.
            ++requests_[op + (port == 8999 ? "@8999" : "")];
        }
        // The time request is exempt from the check: a client has to learn the camera's clock
        // before it can send a Created that fits it.
        if (op != "GetSystemDateAndTime") {
            const std::string nonce =
                QByteArray::fromBase64(QByteArray::fromStdString(element(body, "Nonce"))).toStdString();
            const std::string created = element(body, "Created");
            {
                // Stored before the check, so lastCreated() also shows the stamp of a refused
                // request.
                std::lock_guard lock(mutex_);
                lastCreated_ = created;
            }
            if (element(body, "Username") != "admin" || nonce.size() != 16 ||
                element(body, "Password") != PasswordDigest(nonce, created, s.password))
                return reply(c, "401 Unauthorized", "");
        }
        if (op == "GetSystemDateAndTime") {
            // The reply has whole seconds only, so the offset a client works out can be off by
            // about a second.
            const std::time_t t = std::time(nullptr) - s.clockBehindS;
            std::tm tm{};
            ::gmtime_r(&t, &tm);
            // struct tm counts years from 1900 and months from 0, hence the + 1900 and + 1 in the
            // arguments.
            char b[512];
            std::snprintf(b, sizeof b,
                          "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:UTCDateTime><tt:Time>"
                          "<tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time><tt:Date>"
                          "<tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date></tt:UTCDateTime>"
                          "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
                          tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
            return reply(c, "200 OK", envelope(b));
        }
        if (op == "GetDeviceInformation")
            return reply(c, "200 OK",
                         envelope("<tds:GetDeviceInformationResponse><tds:Manufacturer>" + s.maker +
                                  "</tds:Manufacturer></tds:GetDeviceInformationResponse>"));
        if (op == "GetCapabilities")
            // The camera names its private address; the monitor must use the configured one.
            return reply(c, "200 OK",
                         envelope("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Media><tt:XAddr>"
                                  "http://192.168.1.64/onvif/media_service</tt:XAddr></tt:Media><tt:PTZ><tt:XAddr>"
                                  "http://192.168.1.64:8999/onvif/ptz_service</tt:XAddr></tt:PTZ></tds:Capabilities>"
                                  "</tds:GetCapabilitiesResponse>"));
        if (op == "GetProfiles")
            return reply(c, "200 OK",
                         envelope(std::string("<trt:GetProfilesResponse xmlns:trt=\"m\">") +
                                  (s.profiles ? "<trt:Profiles token=\"main\"/><trt:Profiles token=\"sub\"/>" : "") +
                                  "</trt:GetProfilesResponse>"));
        // Only the token "main" is accepted, so the monitor must ask with the first of the two
        // profiles listed above. Another token falls through to the 400 at the end.
        if (op == "GetStatus" && element(body, "ProfileToken") == "main") {
            char b[512];
            // %g prints six significant digits, so 0.1f, which widens to 0.100000001, goes out as
            // "0.1".
            std::snprintf(b, sizeof b,
                          "<tptz:GetStatusResponse xmlns:tptz=\"p\"><tptz:PTZStatus><tt:Position>"
                          "<tt:PanTilt x=\"%g\" y=\"%g\"/><tt:Zoom x=\"%g\"/></tt:Position></tptz:PTZStatus>"
                          "</tptz:GetStatusResponse>",
                          static_cast<double>(s.pan), static_cast<double>(s.tilt), static_cast<double>(s.zoom));
            return reply(c, "200 OK", envelope(b));
        }
        reply(c, "400 Bad Request", "");
    }

    std::string address_;
    int fds_[2] = {-1, -1};
    // Atomic because serve() reads it without taking mutex_.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards state_, requests_ and lastCreated_, which the serving thread shares with the test
    // thread.
    std::mutex mutex_;
    State state_;
    std::map<std::string, int> requests_;
    std::string lastCreated_;
};

// The logger keeps a pointer to this object, so a test declares it before the CamMonitor and it is
// destroyed after it. The mutex is for lines logged from the poller's thread.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    CamMonitor::Logger logger() {
        return [this](const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        };
    }
    std::string last() {
        std::lock_guard lock(mutex);
        return lines.empty() ? "" : lines.back();
    }
};

// The login and password match what StandInCamera accepts by default.
CamInfo camera(const std::string& address) {
    CamInfo c;
    c.OnvifIP = address;
    c.Login = "admin";
    c.Password = "secret";
    return c;
}

// A macro, not a function: GTEST_SKIP returns from the function it stands in, which has to be the
// test body.
#define NEED_STAND_IN(cam) \
    if (!(cam).ok()) GTEST_SKIP() << "port 80 of a loopback address cannot be taken here"

TEST(OnvifCamera, PositionsAreReportedOnChangeOnly) {
    const std::string address = standInAddress(11);
    StandInCamera standIn(address);
    NEED_STAND_IN(standIn);
    // Set before the first check, because the monitor measures the clock offset once, when it sets
    // up the connection.
    standIn.change([](auto& s) { s.clockBehindS = 3600; });
    LogLines log;
    CamMonitor mon(log.logger());
    CamInfo cam = camera(address);

    // CheckStatus writes the result into cam and returns true only when there is something new to
    // report.
    ASSERT_TRUE(mon.CheckStatus(cam)) << log.last();
    EXPECT_EQ(cam.Status, kCamNormal);
    EXPECT_FLOAT_EQ(cam.Pan, 0.1f);
    EXPECT_FLOAT_EQ(cam.Tilt, 0.2f);
    EXPECT_NEAR(cam.Zoom, 1.0870, 1e-4);  // "HIKVISION" lower-cased finds its lens data
    EXPECT_TRUE(mon.cached(address));
    // GetStatus went to the configured address with the camera's port 8999.
    EXPECT_EQ(standIn.requests()["GetStatus@8999"], 1);
    EXPECT_EQ(standIn.requests()["GetStatus"], 0);
    // The camera's clock is an hour behind: so are the time stamps sent to it.
    const std::string created = standIn.lastCreated();
    std::tm tm{};
    // The format stops after the seconds, so a fraction and the Z are left unread.
    ASSERT_TRUE(strptime(created.c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) << created;
    EXPECT_NEAR(static_cast<double>(::timegm(&tm)), static_cast<double>(std::time(nullptr) - 3600), 5);

    EXPECT_FALSE(mon.CheckStatus(cam));  // unchanged
    standIn.change([](auto& s) { s.zoom = 1; });
    // The raw zoom went from 0 to 1, while cam.Zoom holds the view angle worked out from it, which
    // therefore shrinks from 1.0870 to 0.0483.
    ASSERT_TRUE(mon.CheckStatus(cam));
    EXPECT_NEAR(cam.Zoom, 0.0483, 1e-4);
    // The connection's set-up ran once; later polls ask only for the status.
    EXPECT_EQ(standIn.requests()["GetSystemDateAndTime"], 1);
    // One status request for each of the three checks so far, including the one that reported
    // nothing.
    EXPECT_EQ(standIn.requests()["GetStatus@8999"], 3);

    // A platform gives pan and tilt.
    cam.PlatformIP = address;
    // The platform's 90 and -45 degrees become 0.5 and -0.25 and replace the camera's own 0.1 and
    // 0.2.
    ASSERT_TRUE(mon.CheckStatus(cam));
    EXPECT_FLOAT_EQ(cam.Pan, 0.5f);
    EXPECT_FLOAT_EQ(cam.Tilt, -0.25f);
}

// No check here ends in success, so each failure is reported at once. A refusal or an unusable
// reply gives kCamFault, while no reply at all gives kCamNoLink.
TEST(OnvifCamera, FailureStatuses) {
    const std::string address = standInAddress(12);
    StandInCamera standIn(address);
    NEED_STAND_IN(standIn);
    LogLines log;
    CamMonitor mon(log.logger());

    // A wrong password: the camera refuses the digest.
    CamInfo wrong = camera(address);
    wrong.Password = "other";
    ASSERT_TRUE(mon.CheckStatus(wrong));
    EXPECT_EQ(wrong.Status, kCamFault);
    EXPECT_EQ(log.last(), "POST http://" + address + "/onvif/device_service => 401 Unauthorized");
    // A set-up that failed is not cached, so a later check starts from the beginning.
    EXPECT_FALSE(mon.cached(address));
    EXPECT_FALSE(mon.CheckStatus(wrong));  // the same status again: nothing new

    // No profiles.
    standIn.change([](auto& s) { s.profiles = false; });
    CamInfo cam = camera(address);
    ASSERT_TRUE(mon.CheckStatus(cam));
    EXPECT_EQ(cam.Status, kCamFault);
    EXPECT_EQ(log.last(), "Empty ONVIF profiles list");

    // A platform that answers with too little.
    standIn.change([](auto& s) {
        s.profiles = true;
        s.platform = "<status><string>1</string></status>";
    });
    CamInfo withPlatform = camera(address);
    withPlatform.PlatformIP = address;
    ASSERT_TRUE(mon.CheckStatus(withPlatform));
    EXPECT_EQ(withPlatform.Status, kCamFault);

    // Accepts and says nothing: no link, after the request's time limit.
    standIn.change([](auto& s) { s.mode = StandInCamera::Mode::Silent; });
    CamInfo silent = camera(address);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(mon.CheckStatus(silent));
    EXPECT_EQ(silent.Status, kCamNoLink);
    // The lower bound shows that the monitor really waited for its limit; the upper one shows that
    // it did not go through several long waits.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

    // Nobody listening at all.
    CamInfo none = camera(standInAddress(13));
    ASSERT_TRUE(mon.CheckStatus(none));
    EXPECT_EQ(none.Status, kCamNoLink);
}

TEST(OnvifCamera, AfterASuccessThreeFailuresPassAndTheFourthIsReported) {
    const std::string address = standInAddress(14);
    // Held by pointer so that the camera can vanish in mid-test: reset() joins the thread and
    // closes both ports before the next check.
    auto standIn = std::make_unique<StandInCamera>(address);
    NEED_STAND_IN(*standIn);
    LogLines log;
    CamMonitor mon(log.logger());
    CamInfo cam = camera(address);
    ASSERT_TRUE(mon.CheckStatus(cam));
    standIn.reset();  // the camera goes away
    for (int i = 0; i < 3; ++i) {
        // During the three tolerated failures cam keeps its old status too, so a caller reading it
        // sees no trace of them.
        EXPECT_FALSE(mon.CheckStatus(cam)) << i;
        EXPECT_EQ(cam.Status, kCamNormal);
    }
    EXPECT_TRUE(mon.CheckStatus(cam));
    EXPECT_EQ(cam.Status, kCamNoLink);
    EXPECT_FALSE(mon.CheckStatus(cam));
    // It comes back: reported at once, the cached connection still good.
    StandInCamera back(address);
    NEED_STAND_IN(back);
    EXPECT_TRUE(mon.CheckStatus(cam));
    EXPECT_EQ(cam.Status, kCamNormal);
    EXPECT_EQ(back.requests()["GetSystemDateAndTime"], 0);
}

TEST(OnvifCamera, ThePollerSendsChangedCamerasOnly) {
    const std::string address = standInAddress(15);
    StandInCamera standIn(address);
    NEED_STAND_IN(standIn);
    LogLines log;
    // With 100 ms here, the 400 ms wait below spans several polls.
    CamMonitor mon(log.logger(), MakeCurlHttp(), SystemNowNs, CamMonitor::Timing{100ms});
    auto queue = mon.Run({camera(address), camera(standInAddress(16))});
    auto first = queue->receive(5s);
    ASSERT_TRUE(first);
    // Both cameras are new to the poller, so the first batch has both, in the order given to Run,
    // the unreachable one included.
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0].Status, kCamNormal);
    EXPECT_EQ((*first)[1].Status, kCamNoLink);
    EXPECT_FALSE(queue->receive(400ms));  // several cycles without change
    standIn.change([](auto& s) { s.pan = -1; });
    auto next = queue->receive(5s);
    ASSERT_TRUE(next);
    // The batch holds the changed camera alone, so its receiver must go by OnvifIP and not by
    // position in the list.
    ASSERT_EQ(next->size(), 1u);
    EXPECT_EQ((*next)[0].OnvifIP, address);
    EXPECT_FLOAT_EQ((*next)[0].Pan, -1);
    mon.stop();
}

}  // namespace
}  // namespace kavox::view
