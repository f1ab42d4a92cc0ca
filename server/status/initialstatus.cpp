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

// Which set of attributes an object's device line carries.
enum class LineForm {
    WithOptions,  // command 0: ordinary objects add dk and option
    Located,      // command 1301: lat, lon and description only
};

std::string requestTime() { return kavox::FormatDateTime(kavox::GetClock().now()); }

void writeDeviceLine(packet::LineWriter& w, int id, const tables::SCfgObj& o, LineForm form) {
    const packet::DeviceHead head{id, o.Level, o.Type, o.Num1, o.Num2, o.Num3, o.Name};
    const auto& icon = o.IconPath;  // cameras and network devices keep their addresses here
    switch (o.Type) {
        case 24: return packet::writeDeviceCameraPlatform(w, head, icon[0], icon[1], icon[2], icon[3]);
        case 25: return packet::writeDeviceCamera(w, head, icon[0], icon[1], icon[2]);
        case 200: return packet::writeDeviceNetwork(w, head, icon[0]);
        default: break;
    }
    if (form == LineForm::WithOptions)
        return packet::writeDeviceLocatedOptions(w, head, o.Lat, o.Lon, o.Description, o.DK ? 1 : 0, optionOf(o));
    packet::writeDeviceLocated(w, head, o.Lat, o.Lon, o.Description);
}

// The five lines of one object's block; datetime is the time of the request.
void writeBlock(packet::LineWriter& w, int id, const tables::SCfgObj& o, LineForm form, const StatusSources& src,
                std::string_view datetime) {
    writeDeviceLine(w, id, o, form);
    w.endLine();
    w.raw(packet::kStatesOpen);
    w.endLine();
    const ObjectState s = ObjectStateOf(o, *src.tables);
    if (s.controlled) packet::writeStateLine(w, s.code, datetime, StateName(s.code, o.Type, s.barrierInput, *src.texts));
    else packet::writeStateLine(w, packet::kControlOffCode, datetime, packet::kControlOffName);
    w.endLine();
    w.raw(packet::kStatesClose);
    w.endLine();
    w.raw(packet::kDeviceClose);
    w.endLine();
}

// The packet around the blocks that writeBlocks writes.
template <class WriteBlocks>
std::string initialStatusPacket(std::size_t sizeHint, WriteBlocks&& writeBlocks) {
    std::string out;
    out.reserve(sizeHint);
    packet::LineWriter w(out, packet::LineWriter::Form::Wire);
    w.raw(packet::packetOpen(packet::kInitialStatus));
    w.endLine();
    w.raw(packet::kDevicesOpen);
    w.endLine();
    writeBlocks(w);
    w.raw(packet::kDevicesClose);
    w.endLine();
    w.raw(packet::kPacketClose);
    w.endLine();
    return out;
}

// Wire bytes of an ordinary block, for the first guess at the size of the whole packet.
constexpr std::size_t kBlockBytesGuess = 300;

}  // namespace

std::string BuildInitialStatus(const StatusSources& src) {
    const auto& nodes = src.tree->nodes;
    return initialStatusPacket(nodes.size() * kBlockBytesGuess, [&](packet::LineWriter& w) {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            writeBlock(w, static_cast<int>(i), nodes[i].obj, LineForm::WithOptions, src, requestTime());
    });
}

std::string BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3) {
    if (type <= 0) return {};
    const auto& nodes = src.tree->nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const tables::SCfgObj& o = nodes[i].obj;
        if (o.Type == type && o.Num1 == num1 && o.Num2 == num2 && o.Num3 == num3)
            return initialStatusPacket(kBlockBytesGuess * 2, [&](packet::LineWriter& w) {
                writeBlock(w, static_cast<int>(i), o, LineForm::Located, src, requestTime());
            });
    }
    return {};
}

std::string AnswerInitialStatus(const StatusSources& src, const kavox::integration::Request& r) {
    if (r.commandId == kCommandAllObjects) return BuildInitialStatus(src);
    if (r.commandId == kCommandOneObject) return BuildInitialStatusOf(src, r.type, r.num1, r.num2, r.num3);
    return {};
}

std::function<std::string(const kavox::integration::Request&)> InitialStatusHandler(StatusSources src) {
    return [src](const kavox::integration::Request& r) { return AnswerInitialStatus(src, r); };
}

}  // namespace wardcore::status
