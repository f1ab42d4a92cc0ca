#include "server/status/initialstatus.h"

#include "common/clock.h"
#include "common/datetime.h"
#include "server/integration/requestscanner.h"
#include "common/objecttypes.h"

namespace kavox::status {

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

void writeDeviceLine(packet::LineWriter& w, int id, const tables::SCfgObj& o, LineForm form) {
    const packet::DeviceHead head{id, o.Level, o.Type, o.Num1, o.Num2, o.Num3, o.Name};
    const auto& icon = o.IconPath;  // cameras and network devices keep their addresses here
    switch (o.Type) {
        case kavox::ObjectType::NelkaIp: return packet::writeDeviceCameraPlatform(w, head, icon[0], icon[1], icon[2], icon[3]);
        case kavox::ObjectType::OnvifCamera: return packet::writeDeviceCamera(w, head, icon[0], icon[1], icon[2]);
        case kavox::ObjectType::NetworkDevice: return packet::writeDeviceNetwork(w, head, icon[0]);
        default: break;
    }
    if (form == LineForm::WithOptions)
        return packet::writeDeviceLocatedOptions(w, head, o.Lat, o.Lon, o.Description, o.DK ? 1 : 0, optionOf(o));
    packet::writeDeviceLocated(w, head, o.Lat, o.Lon, o.Description);
}

// An object of the packet as it stood at the request: its node, state and time.
struct Taken {
    int index;
    ObjectState state;
    double time;
};

Taken take(const StatusSources& src, std::size_t index) {
    return {static_cast<int>(index), ObjectStateOf(src.tree->nodes[index].obj, *src.tables), kavox::GetClock().now()};
}

// The five lines of one object's block.
void writeBlock(packet::LineWriter& w, const Taken& t, LineForm form, const StatusSources& src) {
    const tables::SCfgObj& o = src.tree->nodes[static_cast<std::size_t>(t.index)].obj;
    writeDeviceLine(w, t.index, o, form);
    w.endLine();
    w.raw(packet::kStatesOpen);
    w.endLine();
    const std::string datetime = kavox::FormatDateTime(t.time);
    const ObjectState& s = t.state;
    if (s.controlled) packet::writeStateLine(w, s.code, datetime, StateName(s.code, o.Type, s.barrierInput, *src.texts));
    else packet::writeStateLine(w, packet::kControlOffCode, datetime, packet::kControlOffName);
    w.endLine();
    w.raw(packet::kStatesClose);
    w.endLine();
    w.raw(packet::kDeviceClose);
    w.endLine();
}

// Wire bytes of an ordinary block, for the guess at what is still to come.
constexpr std::size_t kBlockBytesGuess = 300;
constexpr std::size_t kFrameBytes = 80;  // the lines around the blocks

// The packet around the blocks of the taken objects, written as the pieces are asked for.
class StatusPieces final : public packet::PacketPieces {
public:
    StatusPieces(const StatusSources& src, LineForm form, std::vector<Taken> objects)
        : src_(src), form_(form), objects_(std::move(objects)) {}

    bool next(std::string& out, std::size_t bytes) override {
        const std::size_t start = out.size();
        packet::LineWriter w(out, packet::LineWriter::Form::Wire);
        if (!opened_) {
            w.raw(packet::packetOpen(packet::kInitialStatus));
            w.endLine();
            w.raw(packet::kDevicesOpen);
            w.endLine();
            opened_ = true;
        }
        while (next_ < objects_.size() && out.size() - start < bytes) writeBlock(w, objects_[next_++], form_, src_);
        if (next_ == objects_.size() && !closed_) {
            w.raw(packet::kDevicesClose);
            w.endLine();
            w.raw(packet::kPacketClose);
            w.endLine();
            closed_ = true;
        }
        return !closed_;
    }

    std::size_t remainingBytes() const override {
        return closed_ ? 0 : (objects_.size() - next_) * kBlockBytesGuess + kFrameBytes;
    }
    // The objects' states as they stood at the request, the blocks to come written from them.
    std::size_t heldBytes() const override { return closed_ ? 0 : objects_.capacity() * sizeof(Taken); }

private:
    StatusSources src_;
    LineForm form_;
    std::vector<Taken> objects_;
    std::size_t next_ = 0;
    bool opened_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<packet::PacketPieces> InitialStatusPieces(const StatusSources& src) {
    const auto& nodes = src.tree->nodes;
    std::vector<Taken> objects;
    objects.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) objects.push_back(take(src, i));
    return std::make_unique<StatusPieces>(src, LineForm::WithOptions, std::move(objects));
}

std::unique_ptr<packet::PacketPieces> InitialStatusPiecesOf(const StatusSources& src, int type, int num1, int num2,
                                                            int num3) {
    if (type <= 0) return nullptr;
    const auto& nodes = src.tree->nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const tables::SCfgObj& o = nodes[i].obj;
        if (o.Type == type && o.Num1 == num1 && o.Num2 == num2 && o.Num3 == num3)
            return std::make_unique<StatusPieces>(src, LineForm::Located, std::vector<Taken>{take(src, i)});
    }
    return nullptr;
}

std::unique_ptr<packet::PacketPieces> AnswerInitialStatus(const StatusSources& src,
                                                          const kavox::integration::Request& r) {
    if (r.commandId == kCommandAllObjects) return InitialStatusPieces(src);
    if (r.commandId == kCommandOneObject) return InitialStatusPiecesOf(src, r.type, r.num1, r.num2, r.num3);
    return nullptr;
}

std::string BuildInitialStatus(const StatusSources& src) { return packet::allPieces(*InitialStatusPieces(src)); }

std::string BuildInitialStatusOf(const StatusSources& src, int type, int num1, int num2, int num3) {
    const auto pieces = InitialStatusPiecesOf(src, type, num1, num2, num3);
    return pieces ? packet::allPieces(*pieces) : std::string();
}

std::function<std::unique_ptr<packet::PacketPieces>(const kavox::integration::Request&)> InitialStatusHandler(
    StatusSources src) {
    return [src](const kavox::integration::Request& r) { return AnswerInitialStatus(src, r); };
}

}  // namespace kavox::status
