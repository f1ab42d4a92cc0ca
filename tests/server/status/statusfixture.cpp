/*
 * Builds the test complex and gives the tests a client's view of the server's packets. The Complex
 * constructor writes device states into the tables and, beside each, adds the object with the code
 * and name the packet should show. ParseWire turns wire bytes into attribute maps and notes
 * structural faults in its error field. ConnectLoopback and ReadPacket fetch such bytes over a
 * socket: connect first, read until the closing tag arrives, then hand the text to ParseWire.
 */
#include "tests/server/status/statusfixture.h"

#include "common/cp1251.h"

#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace statustest {

using kavox::tables::SCfgObj;

namespace {

SCfgObj record(int type, int n1, int n2, int n3, const std::string& name, int level = 1) {
    SCfgObj o;
    o.Type = type;
    o.Num1 = n1;
    o.Num2 = n2;
    o.Num3 = n3;
    o.Name = name;
    o.Level = level;
    return o;
}

}  // namespace

// The order of the add calls is part of the contract: position in expected equals node index, and
// tests name nodes by number, such as 4 for the camera and 7 for the barrier. A new object belongs
// at the end.
Complex::Complex() {
    using kavox::config::ObjNode;
    auto& kavo = *tables.KavoSys;
    // The record is copied into expected before it is moved into the tree; the other way round,
    // expected would receive a moved-from record. Returns the new node's index for use as a
    // parent.
    auto add = [&](int parent, SCfgObj o, int code, std::string name) {
        expected.push_back({o, code, std::move(name)});
        ObjNode n;
        n.obj = std::move(o);
        return tree.append(parent, std::move(n));
    };
    const int root = add(-1, record(0, 0, 0, 0, "Система", 0), 0, texts.t(1));

    // Concentrator input 3 on line 3, address 5: element 2 of the device, in alarm.
    auto& conc = kavo.Dev[2][4];
    conc.Controlled.fill(true);
    conc.State[2] = 20;
    add(root, record(2, 5, 3, 3, "Вход \"A\" & <B>"), 20, texts.t(8));
    // Its element 3 is off control: the fixed control-off line whatever its state.
    conc.State[3] = 1;
    conc.Controlled[3] = false;
    add(root, record(2, 5, 4, 3, "Вход 4 'кв'"), 136, "Контроль выкл");

    // A type-111 sensor is reported as 99; its code 25 has its own name.
    auto& sync = kavo.Dev[0][0];
    sync.Controlled[0] = true;
    sync.State[0] = 25;
    add(root, record(111, 1, 0, 1, "Датчик <синхр>"), 25, "Тревога - СИНХР.ИЗМ.");

    // Camera with platform and network device: addresses from the icon paths, state 0.
    SCfgObj cam = record(24, 1, 0, 0, "Камера & ПТЗ");
    cam.IconPath[0] = "10.0.0.5";
    cam.IconPath[1] = "admin";
    cam.IconPath[2] = "p&ss<\"w'>";
    cam.IconPath[3] = "10.0.0.6";
    add(root, cam, 0, texts.t(1));
    SCfgObj net = record(200, 2, 0, 0, "Коммутатор");
    net.IconPath[0] = "10.0.0.9";
    add(root, net, 0, texts.t(1));

    // Block output switched on; barrier input in 21 with its output in 2.
    auto& bl = tables.DarvoSys->Kanal[1].Bl[6];
    bl.Iu[0].State = 1;
    add(root, record(4, 2, 7, 1, "Выход 1"), 101, texts.t(12));
    // This flag, in the table, makes the state come from input and output together: 21 with 2
    // gives 113. The object record carries a flag of its own, set below.
    bl.Sd[1].Tordal = true;
    bl.Sd[1].State = 21;
    bl.Iu[1].State = 2;
    SCfgObj barrier = record(3, 2, 7, 2, "Шлагбаум \"Север\"", 2);
    barrier.Tordal = true;
    barrier.DK = false;
    add(root, barrier, 113, texts.t(29));

    // Gulen sensor with code 23, and a code without a name.
    auto& gulen = kavo.Dev[0][1];
    gulen.Controlled[0] = true;
    gulen.State[0] = 23;
    add(root, record(9, 2, 0, 1, "Гулен"), 23, "Тревога - СРАБОТКА(Луч \"чужой\")");
    auto& odd = kavo.Dev[0][2];
    odd.Controlled[0] = true;
    odd.State[0] = 201;
    SCfgObj call = record(1, 3, 0, 1, "Вызов");
    call.ConnectBlock = true;
    call.Lat = 55.75;
    call.Lon = -37.5;
    call.Description = "у ворот <2>";
    add(root, call, 201, "");

    // A Pemo-IP output numbered past 4 is outside the block: reported as code 0.
    add(root, record(12, 255, 5, 1, "Выход 5"), 0, texts.t(1));
}

ParsedPacket ParseWire(const std::string& cp1251) {
    ParsedPacket p;
    const std::string utf8 = kavox::text::toUtf8(cp1251);
    QXmlStreamReader x(QByteArray::fromStdString(utf8));
    // Reads the element the reader stands on, so it is of use only at a start element, before the
    // next readNext().
    auto attrs = [&] {
        std::map<std::string, std::string> m;
        for (const auto& a : x.attributes()) m[a.name().toString().toStdString()] = a.value().toString().toStdString();
        return m;
    };
    int depth = 0;
    int roots = 0;
    int statesInDevice = 0;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const std::string name = x.name().toString().toStdString();
            if (depth == 0) {
                ++roots;
                if (name != "KavoPlusPacket") p.error = "root " + name;
                // Indexing a map gives an empty type when the attribute is absent, where at()
                // would throw.
                p.type = attrs()["type"];
            } else if (name == "device") {
                p.devices.push_back({attrs(), {}});
                statesInDevice = 0;
            } else if (name == "state") {
                if (p.devices.empty()) p.error = "state outside a device";
                else p.devices.back().state = attrs();
                ++statesInDevice;
            }
            ++depth;
        } else if (x.isEndElement()) {
            --depth;
            // The counter restarts at each device start, so none and two states are both caught
            // here, when the device closes.
            if (x.name() == QStringLiteral("device") && statesInDevice != 1) p.error = "device without one state";
        }
    }
    // A parser error replaces any structural one noted before. Input that stops before the closing
    // tag lands here as well, because the reader reports a premature end.
    if (x.hasError()) p.error = x.errorString().toStdString();
    if (roots != 1 && p.error.empty()) p.error = "roots: " + std::to_string(roots);
    return p;
}

// On success the caller owns the descriptor and has to close it; on failure it is closed here.
int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

// Gives back whatever has arrived, so a timeout or a closed connection yields a partial packet or
// an empty string. Bytes received after the closing tag in the same read are kept.
std::string ReadPacket(int fd, std::chrono::milliseconds wait) {
    static const std::string kPacketEnd = "</KavoPlusPacket>\r\n";
    std::string got;
    const auto until = std::chrono::steady_clock::now() + wait;
    pollfd p{fd, POLLIN, 0};
    while (got.find(kPacketEnd) == std::string::npos && std::chrono::steady_clock::now() < until) {
        // Waiting in steps of 100 ms lets the loop check the deadline again, so the call can run
        // over wait by about one step.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

}  // namespace statustest
