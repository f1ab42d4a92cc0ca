/*
 * Plays the display boards: cuts the incoming bytes into checked 37-byte frames and keeps the
 * picture each of the four boards shows. onBytes hands the bytes to the stream buffer, whose drain
 * calls back with what is held; check judges that, and a good frame goes into the log, onto the
 * addressed board and, where wanted, into an acknowledgement. BoardShows turns a picture back into
 * text by looking its rows up in the font. One mutex guards the log, pictures, switches and
 * counter.
 */
#include "tools/devsim/auxdev/boardline.h"

#include "tools/devsim/core/words.h"

namespace kavox::devsim::auxdev {

namespace {

constexpr int kAllBoards = 255;
constexpr std::array<std::array<uint8_t, 9>, 10> kFont{{
    {28, 34, 34, 34, 34, 34, 34, 34, 28},
    {4, 28, 4, 4, 4, 4, 4, 4, 4},
    {28, 34, 2, 2, 4, 8, 16, 32, 62},
    {28, 34, 2, 2, 12, 2, 2, 34, 28},
    {4, 12, 12, 20, 20, 36, 62, 4, 4},
    {62, 32, 32, 60, 34, 2, 2, 34, 28},
    {28, 34, 32, 32, 60, 34, 34, 34, 28},
    {62, 2, 4, 4, 8, 8, 16, 16, 16},
    {28, 34, 34, 34, 28, 34, 34, 34, 28},
    {28, 34, 34, 34, 30, 2, 2, 34, 28},
}};

enum class Check { Frame, NeedMore, Bad };

Check check(std::span<const uint8_t> b) {
    // The length is tested before any other byte is read, so the fixed indexes up to 36 below stay
    // inside the span.
    if (b.size() < kBoardFrameBytes) return Check::NeedMore;
    unsigned s = 0;
    for (size_t i = 0; i < 6; ++i)
        s += b[i];
    // For address 255 the six bytes add up to 506 = 0x1FA, so lo is FA, hi is 1 and the frame must
    // carry FB, then FA.
    const uint8_t lo = static_cast<uint8_t>(s & 0xFF), hi = static_cast<uint8_t>(s >> 8);
    if (b[1] != 0 || b[3] != 0 || b[4] != 0 || b[5] != 0x1B) return Check::Bad;
    if (b[6] != static_cast<uint8_t>(hi + lo) || b[7] != lo) return Check::Bad;
    unsigned d = 0;
    for (size_t i = 8; i < 8 + kBoardDataBytes; ++i)
        d += b[i];
    if (b[35] != static_cast<uint8_t>(d) || b[36] != 0) return Check::Bad;
    return Check::Frame;
}

}  // namespace

std::string BoardShows(const BoardPicture& data) {
    std::string out;
    for (size_t p = 0; p < 3; ++p) {
        std::array<uint8_t, 9> rows{};
        for (size_t r = 0; r < 9; ++r)
            rows[r] = data[3 * r + p] & 0x3E;
        char c = '?';
        // Needs its own test because the font has no blank glyph; without it a dark position would
        // read as '?'.
        if (rows == std::array<uint8_t, 9>{}) c = ' ';
        for (size_t d = 0; d < kFont.size(); ++d)
            if (rows == kFont[d]) c = static_cast<char>('0' + d);
        out += c;
    }
    return out;
}

void BoardLine::onBytes(std::span<const uint8_t> bytes, LineOutput& out) {
    std::lock_guard lock(mu_);
    stream_.append(bytes, std::chrono::steady_clock::now());
    stream_.drain([&](std::span<const uint8_t> held) -> wire::Parsed {
        if (held[0] != 0xE0) return {wire::Parse::Rubbish, 1};
        const Check c = check(held);
        if (c == Check::NeedMore) return {wire::Parse::NeedMore, 0};
        if (c == Check::Bad) {
            ++bad_;
            // Gives up one byte, not 37, so that a real frame starting inside the rejected bytes
            // can still be found.
            return {wire::Parse::Rubbish, 1};
        }
        BoardFrameSeen f;
        f.addr = held[2];
        std::copy(held.begin() + 8, held.begin() + 8 + kBoardDataBytes, f.data.begin());
        // A full log keeps its oldest frames and drops new ones, but the boards below go on
        // changing.
        if (frames_.size() < kHeardMax) frames_.push_back(f);
        if (f.addr == kAllBoards) {
            for (size_t a = 1; a <= 4; ++a)
                shown_[a] = f.data;
        } else if (f.addr >= 1 && f.addr <= 4) {
            // The address is the index, so element 0 stays unused. Addresses 0 and 5 to 254 are
            // logged but change no board and get no answer.
            shown_[static_cast<size_t>(f.addr)] = f.data;
            if (ack_[static_cast<size_t>(f.addr)]) {
                const uint8_t ack[] = {0xE0, static_cast<uint8_t>(f.addr), 0x00};
                out.send(ack, kAckDelayMs);
            }
        }
        return {wire::Parse::Frame, kBoardFrameBytes};
    });
}

std::optional<std::string> BoardLine::device(const std::vector<std::string_view>& w) {
    int addr = 0;
    if (w.size() != 3 || !ReadNumber(w[0], addr) || addr < 1 || addr > 4 || w[1] != "ack" ||
        (w[2] != "on" && w[2] != "off"))
        return std::string("tablo: <addr 1-4> ack on|off");
    // setAck takes the mutex itself, so it must not be held here.
    setAck(addr, w[2] == "on");
    return std::nullopt;
}

std::vector<Heard> BoardLine::heard() const {
    std::lock_guard lock(mu_);
    std::vector<Heard> out;
    for (const auto& f : frames_)
        out.push_back({std::to_string(f.addr), {f.data.begin(), f.data.end()}});
    return out;
}

void BoardLine::clearHeard() {
    std::lock_guard lock(mu_);
    frames_.clear();
}

std::vector<BoardFrameSeen> BoardLine::frames() const {
    std::lock_guard lock(mu_);
    return frames_;
}

BoardPicture BoardLine::picture(int addr) const {
    std::lock_guard lock(mu_);
    return addr >= 1 && addr <= 4 ? shown_[static_cast<size_t>(addr)] : BoardPicture{};
}

int BoardLine::badFrames() const {
    std::lock_guard lock(mu_);
    return bad_;
}

void BoardLine::setAck(int addr, bool on) {
    std::lock_guard lock(mu_);
    if (addr >= 1 && addr <= 4) ack_[static_cast<size_t>(addr)] = on;
}

}  // namespace kavox::devsim::auxdev
