// The camera monitor: every camera of the page's list is polled over ONVIF (SOAP 1.2 over HTTP,
// WS-Security user-name token with password digest) for its pan, tilt and zoom, optionally with
// pan and tilt from a separate pan/tilt platform over plain HTTP; the zoom becomes a horizontal
// view angle by the maker's lens data. After each poll cycle the cameras whose state or position
// changed go to the forwarder, which turns them into page calls.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavox::view {

inline constexpr int kCamUndetermined = 0, kCamNormal = 1, kCamNoLink = 10, kCamFault = 12;
inline constexpr int kCamTries = 3;  // failures after a success that pass unreported

// A transport failure: no connection, connection lost or timed out, reply body unreadable.
class PTZConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// HTTP of the monitor: each request its own connection, no proxy, time limits as below. Both
// calls give the whole reply body of a 200 reply; a transport failure throws
// PTZConnectionError, any other status std::runtime_error("POST <url> => <status line>").
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::string postRequest(const std::string& url, const std::string& body) = 0;
    virtual std::string getRequest(const std::string& url) = 0;
};

struct HttpLimits {
    std::chrono::milliseconds connect{300};
    std::chrono::milliseconds whole{500};
};
std::unique_ptr<HttpClient> MakeCurlHttp(HttpLimits limits = {});

// Nanoseconds since 1970-01-01 UTC (the host's clock).
using NowNs = std::function<int64_t()>;
int64_t SystemNowNs();

struct SecurityToken {
    std::string Username, Password /* digest */, Nonce /* Base64 */, Created;
};
// The token for login and password at the camera's clock (host time - offset); the nonce is 16
// bytes from the system's random source.
SecurityToken newSecurity(const std::string& login, const std::string& password, int64_t offsetNs, const NowNs& now);
// Base64(SHA-1(nonce bytes + created + password)).
std::string PasswordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password);
// RFC 3339 UTC with the fraction's trailing zeros dropped (none when zero) and "Z".
std::string Rfc3339(int64_t ns);
// The security header, indented by four blanks.
std::string SecurityXml(const SecurityToken& token);

// The SOAP envelopes of the five requests (header "" for none).
std::string SoapEnvelope(const std::string& header, const std::string& body);
std::string GetSystemDateAndTimeBody();
std::string GetDeviceInformationBody();
std::string GetCapabilitiesBody();
std::string GetProfilesBody();
std::string GetStatusBody(const std::string& profile);

// Reply decoders; each throws std::runtime_error with the decoder's text.
int64_t DecodeCameraTimeNs(const std::string& reply);                          // UTC date and time
std::string DecodeManufacturer(const std::string& reply);                      // as reported
std::pair<std::string, std::string> DecodeServices(const std::string& reply);  // media, PTZ XAddr
std::vector<std::string> DecodeProfiles(const std::string& reply);             // tokens
struct PtzPosition {
    float pan = 0, tilt = 0, zoom = 0;
};
PtzPosition DecodePtzStatus(const std::string& reply);
// The first two string texts up to the first blank, divided by 180; fewer than two: an error.
std::pair<float, float> DecodePlatformStatus(const std::string& reply);

// Every dotted IPv4 address in url replaced by address.
std::string RewriteAddress(const std::string& url, const std::string& address);
// The horizontal view angle in radians for the maker (lower case) and zoom; 0 for a maker
// without lens data (the page draws no sector for it).
float ViewAngle(const std::string& maker, float zoom);

struct ONVIFCam {
    std::string addr, login, password;
    int64_t offset = 0;  // ns, host clock minus the camera's
    std::string deviceService, mediaService, ptzService, profile, Manufacturer;
};

struct CamInfo {
    std::string OnvifIP, PlatformIP, Login, Password;
    float Pan = 0, Tilt = 0, Zoom = 0;
    int Status = kCamUndetermined;
    int TriesLeft = 0;
};

// Decodes the page's JSON array of cameras (keys without regard to case); error text on failure.
std::optional<std::vector<CamInfo>> DecodeCameraList(const std::string& json, std::string& error);
// "handlers.ptzEvent('<ip>', pan, tilt, zoom, status)" with six digits after a '.' point.
std::string PtzEventScript(const CamInfo& cam);

// A list of changed cameras handed from a poller to the forwarder (the poller waits until the
// forwarder takes it).
class CamQueue {
public:
    // False when the queue was closed before the list was taken.
    bool send(std::vector<CamInfo> changed);
    // A list, or nothing after wait or once closed.
    std::optional<std::vector<CamInfo>> receive(std::chrono::milliseconds wait);
    void close();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<std::vector<CamInfo>> slot_;
    bool closed_ = false;
};

class CamMonitor {
public:
    using Logger = std::function<void(const std::string& line)>;
    struct Timing {
        std::chrono::milliseconds cycle{5000};
    };

    CamMonitor(Logger log, std::unique_ptr<HttpClient> http, NowNs now, Timing timing);
    explicit CamMonitor(Logger log);  // libcurl, the system's clock, 5 s cycles
    ~CamMonitor();                    // stop()
    CamMonitor(const CamMonitor&) = delete;
    CamMonitor& operator=(const CamMonitor&) = delete;

    // Starts one more poller on the list; its changes come on the returned queue.
    std::shared_ptr<CamQueue> Run(std::vector<CamInfo> cameras);
    void stop();

    // One poll of one camera: updates it; true when the page must be told.
    bool CheckStatus(CamInfo& cam);
    // Pan, tilt and view angle of the camera at address (builds and caches its connection).
    std::array<float, 3> GetPTZ(const std::string& address, const std::string& login, const std::string& password);
    std::pair<float, float> GetPlatformStatus(const std::string& platform);
    ONVIFCam NewONVIFCam(const std::string& address, const std::string& login, const std::string& password);
    bool cached(const std::string& address) const;

private:
    std::string request(const ONVIFCam& cam, const std::string& url, const std::string& body, bool security);
    void poller(std::vector<CamInfo> cameras, std::shared_ptr<CamQueue> queue);

    Logger log_;
    std::unique_ptr<HttpClient> http_;
    NowNs now_;
    Timing timing_;
    mutable std::mutex cacheMutex_;
    std::map<std::string, ONVIFCam> cache_;
    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<CamQueue>> queues_;
    std::vector<std::thread> pollers_;
};

}  // namespace kavox::view
