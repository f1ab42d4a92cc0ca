#include "status/initialstatus.h"

#include "clock.h"
#include "datetime.h"
#include "integration/requestscanner.h"

namespace wardcore::status {

namespace packet = kavox::packet;

namespace {

// Option of an ordinary object in command 0: 2 call block, 1 barrier, 0 none.
int optionOf(const tables::SCfgObj& o) {
    if (o.ConnectBlock) return 2;
    if (o.Tordal) return 1;
    return 0;
}

packet::Lines packetAround(packet::Lines blocks) {
    packet::Lines p;
    p.reserve(blocks.size() + 4);
    p.push_back(packet::packetOpen(packet::kInitialStatus));
    p.emplace_back(packet::kDevicesOpen);
    for (auto& l : blocks) p.push_back(std::move(l));
    p.emplace_back(packet::kDevicesClose);
    p.emplace_back(packet::kPacketClose);
    return p;
}

std::string requestTime() { return kavox::FormatDateTime(kavox::GetClock().now()); }

}  // namespace

std::string StatusDeviceLine(int id, const tables::SCfgObj& o, LineForm form) {
    const packet::DeviceHead head{id, o.Level, o.Type, o.Num1, o.Num2, o.Num3, o.Name};
    const auto& icon = o.IconPath;  // cameras and network devices keep their addresses here
    switch (o.Type) {
        case 24: return packet::deviceCameraPlatform(head, icon[0], icon[1], icon[2], icon[3]);
        case 25: return packet::deviceCamera(head, icon[0], icon[1], icon[2]);
        case 200: return packet::deviceNetwork(head, icon[0]);
        default: break;
    }
    if (form == LineForm::WithOptions)
        return packet::deviceLocatedOptions(head, o.Lat, o.Lon, o.Description, o.DK ? 1 : 0, optionOf(o));
    return packet::deviceLocated(head, o.Lat, o.Lon, o.Description);
}

packet::Lines StatusBlock(int id, const tables::SCfgObj& o, LineForm form, const StatusSources& src,
                          const std::string& datetime) {
    const ObjectState s = ObjectStateOf(o, *src.tables);
    std::string state = s.controlled ? packet::stateLine(s.code, datetime, StateName(s.code, o.Type, s.barrierInput, *src.texts))
                                     : packet::controlOffStateLine(datetime);
    return packet::deviceBlock(StatusDeviceLine(id, o, form), std::move(state));
}

packet::Lines BuildInitialStatus(const StatusSources& src) {
    const auto& nodes = src.tree->nodes;
    packet::Lines blocks;
    blocks.reserve(nodes.size() * 5);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        packet::Lines b = StatusBlock(static_cast<int>(i), nodes[i].obj, LineForm::WithOptions, src, requestTime());
        for (auto& l : b) blocks.push_back(std::move(l));
    }
    return packetAround(std::move(blocks));
}

packet::Lines BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3) {
    if (type <= 0) return {};
    const auto& nodes = src.tree->nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const tables::SCfgObj& o = nodes[i].obj;
        if (o.Type == type && o.Num1 == num1 && o.Num2 == num2 && o.Num3 == num3)
            return packetAround(StatusBlock(static_cast<int>(i), o, LineForm::Located, src, requestTime()));
    }
    return {};
}

packet::Lines AnswerInitialStatus(const StatusSources& src, const kavox::integration::Request& r) {
    if (r.commandId == kCommandAllObjects) return BuildInitialStatus(src);
    if (r.commandId == kCommandOneObject) return BuildInitialStatusOf(src, r.type, r.num1, r.num2, r.num3);
    return {};
}

std::function<packet::Lines(const kavox::integration::Request&)> InitialStatusHandler(StatusSources src) {
    return [src](const kavox::integration::Request& r) { return AnswerInitialStatus(src, r); };
}

}  // namespace wardcore::status
