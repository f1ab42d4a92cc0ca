// The packet writer given any names, descriptions, addresses, logins, passwords, state names and
// numbers: the packet as a client receives it (Windows-1251 on the wire) is well-formed XML with
// one line per written line, and every text attribute reads back as the value given (as the code
// page carries it, control bytes as blanks).
#include "common/cp1251.h"
#include "fuzz/fuzzsupport.h"
#include "common/packet/packet.h"

#include <QString>
#include <QXmlStreamReader>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using namespace kavox::packet;

namespace {

// What a value becomes on the client's side: the code page's characters, a blank for every
// control byte (the writer's, and the parser's normalisation of the tab).
std::string expected(std::string_view utf8) {
    std::string s = kavox::text::toUtf8(kavox::text::toCp1251(utf8));
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return s;
}

using Attrs = std::map<std::string, std::string>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    Lines blocks;
    std::vector<Attrs> devices;  // text attributes of every device line, expected form
    std::vector<std::string> stateNames;
    while (fdp.remaining_bytes() > 0 && devices.size() < 16) {
        DeviceHead d;
        d.id = fdp.ConsumeIntegral<int>();
        d.level = fdp.ConsumeIntegral<int>();
        d.type = fdp.ConsumeIntegral<int>();
        d.num1 = fdp.ConsumeIntegral<int>();
        d.num2 = fdp.ConsumeIntegral<int>();
        d.num3 = fdp.ConsumeIntegral<int>();
        // DeviceHead holds a view of its name: the text must outlive it.
        const std::string name = fdp.ConsumeRandomLengthString(300);
        d.name = name;
        const std::string a = fdp.ConsumeRandomLengthString(100);
        const std::string b = fdp.ConsumeRandomLengthString(100);
        const std::string c = fdp.ConsumeRandomLengthString(100);
        const std::string e = fdp.ConsumeRandomLengthString(100);
        const double lat = fdp.ConsumeFloatingPoint<double>();
        const double lon = fdp.ConsumeFloatingPoint<double>();
        const int n1 = fdp.ConsumeIntegral<int>();
        const int n2 = fdp.ConsumeIntegral<int>();
        Attrs attrs{{"name", expected(d.name)}};
        std::string line;
        switch (fdp.ConsumeIntegralInRange<int>(0, 6)) {
            case 0: line = deviceShort(d); break;
            case 1:
                line = deviceLocated(d, lat, lon, a);
                attrs["description"] = expected(a);
                break;
            case 2:
                line = deviceLocatedOptions(d, lat, lon, a, n1, n2);
                attrs["description"] = expected(a);
                break;
            case 3:
                line = deviceUdp(d, lat, lon, a, b, n1);
                attrs["description"] = expected(a);
                attrs["udp_adress"] = expected(b);
                break;
            case 4:
                line = deviceCameraPlatform(d, a, b, c, e);
                attrs["ip"] = expected(a), attrs["login"] = expected(b), attrs["password"] = expected(c);
                attrs["ip2"] = expected(e);
                break;
            case 5:
                line = deviceCamera(d, a, b, c);
                attrs["ip"] = expected(a), attrs["login"] = expected(b), attrs["password"] = expected(c);
                break;
            default:
                line = deviceNetwork(d, a);
                attrs["ip"] = expected(a);
                break;
        }
        const std::string stateName = fdp.ConsumeRandomLengthString(100);
        const std::string when = fdp.ConsumeRandomLengthString(30);
        const Lines block = deviceBlock(line, stateLine(fdp.ConsumeIntegral<int>(), when, stateName));
        blocks.insert(blocks.end(), block.begin(), block.end());
        attrs["datetime"] = expected(when);  // checked on the state element
        devices.push_back(std::move(attrs));
        stateNames.push_back(expected(stateName));
    }
    const Lines packet = eventsAndStatesPacket(blocks);
    const std::string wire = toWire(joinLines(packet));

    // One line on the wire per written line: a reader that ends a packet at its closing line
    // never ends it early.
    std::size_t breaks = 0;
    for (std::size_t p = wire.find('\n'); p != std::string::npos; p = wire.find('\n', p + 1)) ++breaks;
    FUZZ_CHECK(breaks == packet.size());
    FUZZ_CHECK(wire.find('\r') == wire.find("\r\n"));

    const std::string received = kavox::text::toUtf8(wire);
    QXmlStreamReader xml(QByteArray::fromRawData(received.data(), static_cast<qsizetype>(received.size())));
    std::size_t device = 0, state = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto attrs = xml.attributes();
        auto value = [&](const char* key) { return attrs.value(QLatin1String(key)).toString().toStdString(); };
        if (xml.name() == QLatin1String("device")) {
            FUZZ_CHECK(device < devices.size());
            for (const auto& [key, want] : devices[device]) {
                if (key == "datetime") continue;
                FUZZ_CHECK(attrs.hasAttribute(QLatin1String(key.c_str())));
                FUZZ_CHECK(value(key.c_str()) == want);
            }
            ++device;
        } else if (xml.name() == QLatin1String("state")) {
            FUZZ_CHECK(state < stateNames.size());
            FUZZ_CHECK(value("name") == stateNames[state]);
            FUZZ_CHECK(value("datetime") == devices[state].at("datetime"));
            ++state;
        }
    }
    if (xml.hasError()) {
        std::fprintf(stderr, "not well-formed: %s at line %lld\n", xml.errorString().toStdString().c_str(),
                     static_cast<long long>(xml.lineNumber()));
        FUZZ_CHECK(!xml.hasError());
    }
    FUZZ_CHECK(device == devices.size() && state == stateNames.size());
    return 0;
}
