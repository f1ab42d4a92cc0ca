/*
 * Polls cameras for pan, tilt and zoom and hands on those that changed. CamMonitor starts one
 * thread per Run call; in each cycle it passes its cameras through CheckStatus, which gets the
 * position from GetPTZ, and sends the changed ones over a CamQueue that holds a single list. HTTP
 * replies go through parseXml into a Node tree from which the reply decoders pick their values;
 * they throw on bad input, and CheckStatus turns the exception into a status. The pollers share
 * the connection cache under cacheMutex_, while stopMutex_ guards the shutdown state.
 */
#include "view/core/onvif.h"

#include "common/prompt.h"
#include "view/core/strictjson.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QXmlStreamReader>

#include <curl/curl.h>
#include <sys/random.h>

#include <charconv>
#include <cmath>
#include <ctime>
#include <regex>

namespace kavox::view {
namespace {

constexpr char kSoapNs[] = "http://www.w3.org/2003/05/soap-envelope";
constexpr char kAddressingNs[] = "http://www.w3.org/2005/08/addressing";
constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
constexpr char kMediaNs[] = "http://www.onvif.org/ver10/media/wsdl";
constexpr char kPtzNs[] = "http://www.onvif.org/ver20/ptz/wsdl";
constexpr char kSecextNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr char kUtilityNs[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
constexpr char kBase64Type[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";

// Meant for text from outside, such as the login or a camera's profile token, which could
// otherwise break the request's markup. Base64 values and time stamps contain none of these
// characters and are inserted as they are.
std::string escapeXml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A reply read into a small tree; element names without their prefixes.
struct Node {
    std::string name, text;
    std::map<std::string, std::string> attrs;
    std::vector<Node> children;

    const Node* child(const std::string& n) const {
        for (const Node& c : children)
            if (c.name == n) return &c;
        return nullptr;
    }
    // The element at a slash-separated path below this one.
    const Node& at(const std::string& path) const {
        // Follows the first match at each step: "Media/XAddr" looks for the child Media, then for
        // XAddr within it. A missing step throws with the whole path, so the decoders can chain
        // calls without testing for null.
        const Node* n = this;
        std::size_t from = 0;
        while (from <= path.size()) {
            const std::size_t slash = path.find('/', from);
            const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            n = n->child(part);
            if (!n) throw std::runtime_error("no element " + path + " in the reply");
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        return *n;
    }
    const std::string& attr(const std::string& n) const {
        const auto it = attrs.find(n);
        if (it == attrs.end()) throw std::runtime_error("element " + name + " has no attribute " + n);
        return it->second;
    }
};

Node parseXml(const std::string& bytes) {
    QXmlStreamReader r(QByteArray::fromStdString(bytes));
    Node root;
    // Holds pointers to the open elements, with the innermost last. Adding a child may move its
    // siblings in memory, but those are closed and off the stack by then, so the pointers still in
    // use stay valid.
    std::vector<Node*> stack{&root};
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            Node n;
            n.name = r.name().toString().toStdString();
            for (const auto& a : r.attributes())
                n.attrs[a.name().toString().toStdString()] = a.value().toString().toStdString();
            stack.back()->children.push_back(std::move(n));
            stack.push_back(&stack.back()->children.back());
        } else if (r.isEndElement()) {
            stack.pop_back();
        } else if (r.isCharacters()) {
            // Text can arrive in several pieces, and the line breaks between child elements are
            // collected too, which is why the decoders trim it.
            stack.back()->text += r.text().toString().toStdString();
        }
    }
    // atEnd is also true after a parse error, so the loop ends either way and the error has to be
    // asked for here.
    if (r.hasError()) throw std::runtime_error("reply is not XML: " + r.errorString().toStdString());
    if (root.children.size() != 1) throw std::runtime_error("reply is not XML: no root element");
    return std::move(root.children.front());
}

// The whole text must be a number: "0.5" passes, while "", "0.5 " and "+0.5" throw. The conversion
// ignores the locale, so a point is the decimal sign on every host.
float toFloat(const std::string& s) {
    float v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) throw std::runtime_error("not a number: \"" + s + "\"");
    return v;
}

int toInt(const std::string& s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) throw std::runtime_error("not a number: \"" + s + "\"");
    return v;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// to_chars ignores the locale as well, so the page's script gets a point and not a decimal comma,
// which would split one argument into two. 0.25 gives "0.250000".
std::string fixed6(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buf, end) : "0.000000";
}

// libcurl, once per process before any thread uses it.
struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

class CurlHttp : public HttpClient {
public:
    // A function-local static is initialised once even when several threads get here together.
    explicit CurlHttp(HttpLimits limits) : limits_(limits) { static CurlGlobal global; }

    std::string postRequest(const std::string& url, const std::string& body) override {
        return perform("POST", url, &body);
    }
    std::string getRequest(const std::string& url) override { return perform("GET", url, nullptr); }

private:
    // libcurl takes any return value other than the number of bytes offered as a failure and
    // aborts the transfer.
    static size_t collect(char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    }
    // Called once for each header line. A later status line overwrites an earlier one, so after an
    // interim reply the final status remains.
    static size_t header(char* data, size_t size, size_t n, void* out) {
        std::string line(data, size * n);
        if (line.rfind("HTTP/", 0) == 0) *static_cast<std::string*>(out) = trimmed(line);
        return size * n;
    }

    std::string perform(const char* method, const std::string& url, const std::string* body) {
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) throw PTZConnectionError("no HTTP handle");
        std::string reply, statusLine;
        // Starts empty because libcurl does not fill it for every failure; the general text for
        // the code then takes its place.
        char error[CURL_ERROR_SIZE] = "";
        curl_slist* headers = nullptr;
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        // Keeps libcurl from using signals for its timeouts, which would be unsuitable with
        // several polling threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.whole.count()));
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        // An empty proxy string also overrides the proxy variables of the environment.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        // The media and PTZ addresses come from the camera's own reply and keep their scheme. One
        // other than http fails without a status and thus ends as a PTZConnectionError.
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        if (body) {
            headers = curl_slist_append(headers, "Content-Type: application/soap+xml");
            // A header name without a value removes the header. Otherwise libcurl may hold back a
            // larger body while it waits for an interim reply, which would use up the short time
            // limit.
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            // libcurl keeps only the pointer, so body has to live until the transfer is over. The
            // explicit size spares it from looking for a terminating zero.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        const CURLcode rc = curl_easy_perform(c);
        // The handle refers to this list without copying it, so it may be freed only after the
        // transfer.
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (rc != CURLE_OK) {
            const std::string why = *error ? error : curl_easy_strerror(rc);
            // A body that breaks off after a 200 status is a failed read: for the platform it is
            // passed on as it is, for a camera it counts as a lost connection.
            if (status == 200 && !body && rc != CURLE_OPERATION_TIMEDOUT) throw std::runtime_error(why);
            throw PTZConnectionError(why);
        }
        if (status != 200) {
            // The status line without "HTTP/1.1 ": code and reason phrase.
            const auto blank = statusLine.find(' ');
            // "HTTP/1.1 401 Unauthorized" becomes "401 Unauthorized"; without a blank in the line,
            // only the numeric code is shown.
            const std::string line = blank == std::string::npos ? std::to_string(status) : statusLine.substr(blank + 1);
            throw std::runtime_error(std::string(method) + " " + url + " => " + line);
        }
        return reply;
    }

    HttpLimits limits_;
};

}  // namespace

std::unique_ptr<HttpClient> MakeCurlHttp(HttpLimits limits) {
    return std::make_unique<CurlHttp>(limits);
}

int64_t SystemNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The raw nonce bytes go into the hash, not their Base64 form, and created must be the very text
// sent in the header; otherwise the camera computes a different digest.
std::string PasswordDigest(const std::string& nonceBytes, const std::string& created, const std::string& password) {
    QCryptographicHash sha(QCryptographicHash::Sha1);
    sha.addData(QByteArray::fromStdString(nonceBytes + created + password));
    return sha.result().toBase64().toStdString();
}

std::string Rfc3339(int64_t ns) {
    int64_t secs = ns / 1000000000, frac = ns % 1000000000;
    // Division rounds towards zero, so times before 1970 leave a negative fraction. For ns = -1,
    // secs 0 and frac -1 become -1 and 999999999, which gives 1969-12-31T23:59:59.999999999Z.
    if (frac < 0) frac += 1000000000, --secs;
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    if (frac) {
        char f[16];
        std::snprintf(f, sizeof f, ".%09lld", static_cast<long long>(frac));
        std::string fs = f;
        // Ends at a nonzero digit because frac is not zero here: 500000000 is printed as
        // ".500000000" and shortened to ".5".
        while (fs.back() == '0')
            fs.pop_back();
        out += fs;
    }
    return out + "Z";
}

SecurityToken newSecurity(const std::string& login, const std::string& password, int64_t offsetNs, const NowNs& now) {
    std::string nonce(16, '\0');
    std::size_t got = 0;
    while (got < nonce.size()) {
        const ssize_t n = ::getrandom(nonce.data() + got, nonce.size() - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    SecurityToken t;
    t.Username = login;
    // The offset is host minus camera, so subtracting it gives the camera's time. With a host 7 s
    // ahead, 12:00:07 here is sent as 12:00:00, which keeps the token fresh by the camera's own
    // clock.
    t.Created = Rfc3339(now() - offsetNs);
    t.Password = PasswordDigest(nonce, t.Created, password);
    t.Nonce = QByteArray::fromStdString(nonce).toBase64().toStdString();
    return t;
}

// The default namespace on Security also covers its children; Created overrides it because it
// belongs to the utility namespace.
std::string SecurityXml(const SecurityToken& t) {
    return std::string("<Security xmlns=\"") + kSecextNs + "\">\n" +
           "    <UsernameToken>\n"
           "        <Username>" +
           escapeXml(t.Username) + "</Username>\n" + "        <Password Type=\"" + kDigestType + "\">" + t.Password +
           "</Password>\n" + "        <Nonce EncodingType=\"" + kBase64Type + "\">" + t.Nonce + "</Nonce>\n" +
           "        <Created xmlns=\"" + kUtilityNs + "\">" + t.Created + "</Created>\n" +
           "    </UsernameToken>\n"
           "</Security>";
}

// The body text has to declare its own default namespace, as the request bodies below do; the
// envelope defines only prefixes. The addressing prefix and the Header element appear only when
// there is a header.
std::string SoapEnvelope(const std::string& header, const std::string& body) {
    std::string out =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"") + kSoapNs + "\"";
    if (!header.empty())
        out += std::string(" xmlns:a=\"") + kAddressingNs + "\"><s:Header>" + header + "</s:Header>";
    else
        out += ">";
    return out +
           "<s:Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
           body + "</s:Body></s:Envelope>";
}

std::string GetSystemDateAndTimeBody() {
    return std::string("<GetSystemDateAndTime xmlns=\"") + kDeviceNs + "\"/>";
}
std::string GetDeviceInformationBody() {
    return std::string("<GetDeviceInformation xmlns=\"") + kDeviceNs + "\"/>";
}
std::string GetCapabilitiesBody() {
    return std::string("<GetCapabilities xmlns=\"") + kDeviceNs + "\"><Category>All</Category></GetCapabilities>";
}
std::string GetProfilesBody() {
    return std::string("<GetProfiles xmlns=\"") + kMediaNs + "\"/>";
}
std::string GetStatusBody(const std::string& profile) {
    return std::string("<GetStatus xmlns=\"") + kPtzNs + "\"><ProfileToken>" + escapeXml(profile) +
           "</ProfileToken></GetStatus>";
}

int64_t DecodeCameraTimeNs(const std::string& reply) {
    // parseXml returns the envelope element itself, so the paths here and in the other SOAP
    // decoders start at Body.
    const Node root = parseXml(reply);
    const Node& u = root.at("Body/GetSystemDateAndTimeResponse/SystemDateAndTime/UTCDateTime");
    // Each field within its calendar range, and the year within what nanoseconds since 1970 in 64
    // bits can hold; a camera's clock outside them is an unusable reply, like a malformed one.
    auto field = [&](const char* path, int low, int high) {
        const int v = toInt(trimmed(u.at(path).text));
        if (v < low || v > high) throw std::runtime_error(std::string("camera time out of range: ") + path);
        return v;
    };
    std::tm tm{};
    tm.tm_hour = field("Time/Hour", 0, 23);
    tm.tm_min = field("Time/Minute", 0, 59);
    // 60 admits a leap second, which timegm carries into the next minute.
    tm.tm_sec = field("Time/Second", 0, 60);
    // Signed 64-bit nanoseconds reach from September 1677 to April 2262, so these are the whole
    // years that fit and the multiplication below cannot overflow. tm_year counts from 1900: 2024
    // is stored as 124.
    tm.tm_year = field("Date/Year", 1678, 2261) - 1900;
    tm.tm_mon = field("Date/Month", 1, 12) - 1;
    tm.tm_mday = field("Date/Day", 1, 31);
    // timegm reads the fields as UTC, whereas mktime would apply the host's time zone and shift
    // the offset by hours.
    return static_cast<int64_t>(::timegm(&tm)) * 1000000000;
}

std::string DecodeManufacturer(const std::string& reply) {
    const Node root = parseXml(reply);
    return trimmed(root.at("Body/GetDeviceInformationResponse/Manufacturer").text);
}

std::pair<std::string, std::string> DecodeServices(const std::string& reply) {
    const Node root = parseXml(reply);
    const Node& c = root.at("Body/GetCapabilitiesResponse/Capabilities");
    // Both addresses are required: a camera that reports no PTZ service throws here and cannot be
    // monitored.
    return {trimmed(c.at("Media/XAddr").text), trimmed(c.at("PTZ/XAddr").text)};
}

std::vector<std::string> DecodeProfiles(const std::string& reply) {
    const Node root = parseXml(reply);
    const Node& r = root.at("Body/GetProfilesResponse");
    std::vector<std::string> out;
    // Other children are skipped, and a reply without profiles gives an empty list, which
    // NewONVIFCam rejects. A profile without a token throws.
    for (const Node& p : r.children)
        if (p.name == "Profiles") out.push_back(p.attr("token"));
    return out;
}

PtzPosition DecodePtzStatus(const std::string& reply) {
    const Node root = parseXml(reply);
    const Node& p = root.at("Body/GetStatusResponse/PTZStatus/Position");
    return {toFloat(p.at("PanTilt").attr("x")), toFloat(p.at("PanTilt").attr("y")), toFloat(p.at("Zoom").attr("x"))};
}

// More lenient than the camera decoders: a text that is not a whole number counts as 0 but still
// takes its place, so the second value cannot slip into the first. "90 1" and "-45 1" give 0.5 and
// -0.25.
std::pair<float, float> DecodePlatformStatus(const std::string& reply) {
    const Node root = parseXml(reply);
    std::vector<int> values;
    for (const Node& n : root.children) {
        if (n.name != "string") continue;
        const std::string word = trimmed(n.text).substr(0, trimmed(n.text).find(' '));
        int v = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        values.push_back(ec == std::errc() && end == word.data() + word.size() ? v : 0);
        if (values.size() == 2) break;
    }
    if (values.size() < 2) throw std::runtime_error("platform status has fewer than two values");
    return {static_cast<float>(values[0]) / 180.0f, static_cast<float>(values[1]) / 180.0f};
}

std::string RewriteAddress(const std::string& url, const std::string& address) {
    // Static because building a regex is costly. Only the dotted address is replaced, so scheme,
    // port and path stay; a URL with a host name comes back unchanged.
    static const std::regex ipv4(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
    return std::regex_replace(url, ipv4, address);
}

// The focal length runs from f0 at zoom 0 to f1 at zoom 1, and the angle is 2·atan(sx / 2f). For
// the second entry, zoom 0 gives f = 4.8 and about 1.087 rad, and zoom 1 gives f = 120 and about
// 0.048 rad.
float ViewAngle(const std::string& maker, float zoom) {
    struct Lens {
        const char* maker;
        double f0, f1, sx;
        bool fourthPower;
    };
    static constexpr Lens kLenses[] = {
        {"samsung techwin", 4.42, 142.6, 5.4, true},
        {"hikvision", 4.8, 120.0, 5.8, false},
    };
    for (const Lens& l : kLenses) {
        if (maker != l.maker) continue;
        // The fourth power keeps the focal length short over much of the zoom range: zoom 0.5
        // gives z = 0.0625 and f of about 13.06, where a linear course would give 73.51.
        const double z = l.fourthPower ? std::pow(static_cast<double>(zoom), 4) : zoom;
        const double f = l.f0 + z * (l.f1 - l.f0);
        return static_cast<float>(2 * std::atan(0.5 * l.sx / f));
    }
    return 0;
}

// All or nothing: one item that is not an object, or one field of the wrong kind, rejects the
// whole list and leaves the reason in error. An empty array is a valid, empty list.
std::optional<std::vector<CamInfo>> DecodeCameraList(const std::string& text, std::string& error) {
    const auto v = json::Parse(text, &error);
    if (!v) return std::nullopt;
    if (v->kind != json::Value::Kind::Array) {
        error = std::string("a list was expected, not ") + json::KindName(v->kind);
        return std::nullopt;
    }
    std::vector<CamInfo> out;
    for (const json::Value& item : v->items) {
        if (item.kind != json::Value::Kind::Object) {
            error = std::string("a camera was expected, not ") + json::KindName(item.kind);
            return std::nullopt;
        }
        CamInfo cam;
        for (const json::Member& m : item.members) {
            std::string* field = json::SameKey(m.key, "OnvifIP")      ? &cam.OnvifIP
                                 : json::SameKey(m.key, "PlatformIP") ? &cam.PlatformIP
                                 : json::SameKey(m.key, "Login")      ? &cam.Login
                                 : json::SameKey(m.key, "Password")   ? &cam.Password
                                                                      : nullptr;
            // Unknown keys are ignored, and null leaves the field empty just as a missing key
            // does. An empty PlatformIP later means that there is no separate platform.
            if (field && m.value.kind != json::Value::Kind::Null && !json::ToText(m.value, *field)) {
                error = m.key + ": a text was expected, not " + json::KindName(m.value.kind);
                return std::nullopt;
            }
        }
        out.push_back(std::move(cam));
    }
    return out;
}

// Zoom carries the view angle in radians that CheckStatus stored, not the camera's zoom value.
std::string PtzEventScript(const CamInfo& cam) {
    return "handlers.ptzEvent(" + JsonString(cam.OnvifIP) + ", " + fixed6(cam.Pan) + ", " + fixed6(cam.Tilt) + ", " +
           fixed6(cam.Zoom) + ", " + std::to_string(cam.Status) + ")";
}

// Waits twice: first until the slot is free, so that an earlier list is not overwritten, then
// until the receiver has emptied it. A slow receiver therefore holds up the poller instead of
// letting lists pile up.
bool CamQueue::send(std::vector<CamInfo> changed) {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return closed_ || !slot_; });
    if (closed_) return false;
    slot_ = std::move(changed);
    // Senders and receivers wait on the same condition variable, so all are woken; waking just one
    // might reach a thread whose condition still fails.
    cv_.notify_all();
    cv_.wait(lock, [this] { return closed_ || !slot_; });
    // Decided by the slot and not by closed_: a list taken just before close still counts as
    // delivered.
    return !slot_;
}

std::optional<std::vector<CamInfo>> CamQueue::receive(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The slot is tested after the wait, so a list that is still there is handed over even when
    // the queue has been closed.
    if (!cv_.wait_for(lock, wait, [this] { return closed_ || slot_; }) || !slot_) return std::nullopt;
    std::optional<std::vector<CamInfo>> out = std::move(slot_);
    // A moved-from optional still counts as holding a value. Without the reset, the sender would
    // go on waiting and the next receive would return an emptied list.
    slot_.reset();
    cv_.notify_all();
    return out;
}

void CamQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    cv_.notify_all();
}

CamMonitor::CamMonitor(Logger log, std::unique_ptr<HttpClient> http, NowNs now, Timing timing)
    : log_(std::move(log)), http_(std::move(http)), now_(std::move(now)), timing_(timing) {}

CamMonitor::CamMonitor(Logger log) : CamMonitor(std::move(log), MakeCurlHttp(), SystemNowNs, Timing{}) {}

CamMonitor::~CamMonitor() {
    // The pollers use this object's members, so they must be joined before those are destroyed;
    // destroying a joinable std::thread would also end the process.
    stop();
}

std::shared_ptr<CamQueue> CamMonitor::Run(std::vector<CamInfo> cameras) {
    auto queue = std::make_shared<CamQueue>();
    // Queue and thread are registered under one lock, so stop finds either both or neither. Each
    // poller owns its copy of the camera list, so the CamInfo entries need no lock.
    std::lock_guard lock(stopMutex_);
    queues_.push_back(queue);
    pollers_.emplace_back([this, cameras = std::move(cameras), queue]() mutable { poller(std::move(cameras), queue); });
    return queue;
}

// The queues are closed first because a poller may be blocked in send, where stopping_ is not
// looked at. The threads are joined outside the lock, since they need stopMutex_ to see the flag.
// The swap leaves nothing to join for a second call, such as the destructor's.
void CamMonitor::stop() {
    std::vector<std::thread> pollers;
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
        for (auto& q : queues_)
            q->close();
        pollers.swap(pollers_);
    }
    stopCv_.notify_all();
    for (std::thread& t : pollers)
        t.join();  // a poll in progress ends within its time limits
}

void CamMonitor::poller(std::vector<CamInfo> cameras, std::shared_ptr<CamQueue> queue) {
    while (true) {
        // The cycle is measured from start to start: when polling and handing over take 2 s of the
        // default 5 s, the wait is 3 s. A cycle that overruns is followed by the next at once.
        const auto start = std::chrono::steady_clock::now();
        std::vector<CamInfo> changed;
        for (CamInfo& cam : cameras) {
            {
                std::lock_guard lock(stopMutex_);
                // Tested before each camera, so stop waits for at most the poll in progress and
                // not for the rest of the list.
                if (stopping_) return;
            }
            // A copy goes to the forwarder; the original keeps its state for comparison in the
            // next cycle.
            if (CheckStatus(cam)) changed.push_back(cam);
        }
        if (!changed.empty() && !queue->send(std::move(changed))) return;
        std::unique_lock lock(stopMutex_);
        if (stopCv_.wait_until(lock, start + timing_.cycle, [this] { return stopping_; })) return;
    }
}

bool CamMonitor::cached(const std::string& address) const {
    std::lock_guard lock(cacheMutex_);
    return cache_.count(address) != 0;
}

// Each secured request gets a new token, because the nonce and the creation time are meant for a
// single use.
std::string CamMonitor::request(const ONVIFCam& cam, const std::string& url, const std::string& body, bool security) {
    const std::string header =
        security ? SecurityXml(newSecurity(cam.login, cam.password, cam.offset, now_)) : std::string();
    return http_->postRequest(url, SoapEnvelope(header, body));
}

ONVIFCam CamMonitor::NewONVIFCam(const std::string& address, const std::string& login, const std::string& password) {
    ONVIFCam cam;
    cam.addr = address;
    cam.login = login;
    cam.password = password;
    cam.deviceService = "http://" + address + "/onvif/device_service";
    // Must come first and without a token: the offset that later tokens depend on is still
    // unknown, and a camera may refuse a token stamped by a differing clock.
    const int64_t camera = DecodeCameraTimeNs(request(cam, cam.deviceService, GetSystemDateAndTimeBody(), false));
    cam.offset = now_() - camera;
    std::string maker = DecodeManufacturer(request(cam, cam.deviceService, GetDeviceInformationBody(), true));
    for (char& c : maker)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    cam.Manufacturer = maker;
    const auto [media, ptz] = DecodeServices(request(cam, cam.deviceService, GetCapabilitiesBody(), true));
    // Later requests thus go to the address from the page's list even if the camera reports
    // another one for itself.
    cam.mediaService = RewriteAddress(media, address);
    cam.ptzService = RewriteAddress(ptz, address);
    const std::vector<std::string> profiles = DecodeProfiles(request(cam, cam.mediaService, GetProfilesBody(), true));
    if (profiles.empty()) throw std::runtime_error("Empty ONVIF profiles list");
    // All later status requests ask for this first profile.
    cam.profile = profiles.front();
    return cam;
}

// The cache lock is held only for the lookup and the insertion, not during requests, so a slow
// camera does not hold up other pollers. A failed build throws before the insertion, so the next
// poll tries again from the start.
std::array<float, 3> CamMonitor::GetPTZ(const std::string& address, const std::string& login,
                                        const std::string& password) {
    std::optional<ONVIFCam> cam;
    {
        std::lock_guard lock(cacheMutex_);
        if (const auto it = cache_.find(address); it != cache_.end()) cam = it->second;
    }
    if (!cam) {
        cam = NewONVIFCam(address, login, password);
        std::lock_guard lock(cacheMutex_);
        // If two pollers built the same camera at once, emplace keeps the first entry. Entries are
        // keyed by address alone and stay as long as the monitor, so login and password matter
        // only until a build has succeeded.
        cache_.emplace(address, *cam);
    }
    const PtzPosition p = DecodePtzStatus(request(*cam, cam->ptzService, GetStatusBody(cam->profile), true));
    return {p.pan, p.tilt, ViewAngle(cam->Manufacturer, p.zoom)};
}

std::pair<float, float> CamMonitor::GetPlatformStatus(const std::string& platform) {
    return DecodePlatformStatus(http_->getRequest("http://" + platform + "/status.xml"));
}

// TriesLeft starts at 0, so a camera that fails its very first poll is reported at once. After a
// success it is 3: three failures in a row pass silently and the fourth changes the status.
bool CamMonitor::CheckStatus(CamInfo& cam) {
    float pan, tilt, angle;
    try {
        const auto ptz = GetPTZ(cam.OnvifIP, cam.Login, cam.Password);
        pan = ptz[0], tilt = ptz[1], angle = ptz[2];
        // The camera is asked even when a platform supplies pan and tilt, because the view angle
        // comes from it. If either request fails, the whole poll fails and the old position stays.
        if (!cam.PlatformIP.empty()) std::tie(pan, tilt) = GetPlatformStatus(cam.PlatformIP);
    } catch (const std::exception& e) {
        // The cast tests the real type behind the base reference: lost connections become
        // kCamNoLink, and anything else, such as an HTTP error status or an unreadable reply,
        // becomes kCamFault.
        const int status = dynamic_cast<const PTZConnectionError*>(&e) ? kCamNoLink : kCamFault;
        if (cam.TriesLeft > 0) {
            --cam.TriesLeft;
            return false;
        }
        // A lasting failure is logged and reported once; a change between the two failure states
        // is reported again.
        if (status == cam.Status) return false;
        cam.Status = status;
        log_(e.what());
        return true;
    }
    // Exact comparison works because equal reply texts decode to equal floats. The status is part
    // of it, so a camera that recovers at its old position is still reported.
    const bool same = cam.Status == kCamNormal && cam.Pan == pan && cam.Tilt == tilt && cam.Zoom == angle;
    // Refilled before the early return, so an unchanged position restores the tries as well.
    cam.TriesLeft = kCamTries;
    if (same) return false;
    cam.Status = kCamNormal;
    cam.Pan = pan, cam.Tilt = tilt, cam.Zoom = angle;
    return true;
}

}  // namespace kavox::view
