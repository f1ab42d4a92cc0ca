// Reader of integration client requests: finds keywords in the byte stream of one connection.
//
// Requests are not parsed as XML. The scanner looks, at every byte position, for the keywords
//   keepalive                       - the sender's keep-alive counter is reset
//   command?id="<value>"            - a command (any one byte between "command" and "id")
//   alarmsreset                     - remote alarm reset
//   dbstart                         - remote new shift
// letters compared without regard to case; '=', '"' and ' ' match only themselves. After a
// command it searches the attribute keys the command needs (device id=", level=", type=",
// num1="..num3="), each from the end of the value of the key before it.
//
// A value begins at the byte after the opening quote (that byte is always taken) and ends before
// the next '"' after it.
//
// Stream rules (a TCP read delivers any piece of a request):
//  - per connection the scanner keeps only the unscanned tail that may still be the start of a
//    keyword, an unfinished value, or a command still waiting for its attributes, so a request
//    split across reads acts once, when its last byte arrives;
//  - a command that needs attributes acts as soon as all of its keys are found, or when its
//    request ends (the next "</KavoPlusPacket" or "<KavoPlusPacket"), taking a missing key as 0;
//    the owner ends a held command's wait with flushHeld when the stream pauses or closes;
//  - no value still arriving is guessed: while the bytes after a held command end inside a tag or
//    inside a quoted value (`<device id="1`, `<dev`), a pause does not end its wait; if the
//    connection closes there, the command is dropped, never carried out with a 0 for the key;
//  - the values of the text attributes a client echoes back (name, description, ip, login,
//    password) are stepped over whole: a keyword inside an object name does nothing;
//  - values and a command's attribute region are bounded (kMaxValueBytes, kMaxCommandBytes), so
//    no read rescans more than a few KiB, and the tail kept between reads never passes
//    kMaxTailBytes whatever a client sends. A command whose attributes run past that bound (or
//    whose attribute value does) is no request of the protocol: the scanner fails (overflowed()),
//    drops the command and everything after it, and the owner closes the connection; it never
//    carries the command out with the keys it could not reach counted 0.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kavox::integration {

// A value (command id, attribute, echoed text) that finds no closing quote within this many bytes
// is no value the protocol carries: a command id is dropped, an attribute fails the stream (see
// overflowed()), an echoed text is scanned like any other bytes.
inline constexpr std::size_t kMaxValueBytes = 8u << 10;
// A command takes its attributes from at most this many bytes after its id.
inline constexpr std::size_t kMaxCommandBytes = 8u << 10;
// The most a connection's scanner keeps between reads: a command's region and its last value, and
// the start of a keyword.
inline constexpr std::size_t kMaxTailBytes = kMaxCommandBytes + kMaxValueBytes + 64;

struct Request {
    enum class Kind { KeepAlive, Command, AlarmsReset, DbStart };
    Kind kind = Kind::KeepAlive;
    int commandId = 0;
    // Attributes a command names (0 when absent or not an integer).
    int deviceId = 0;
    int level = 0;
    int type = 0;
    int num1 = 0, num2 = 0, num3 = 0;
};

// Which attribute keys a command id reads.
enum class CommandAttrs { None, DeviceId, TestAll, Address, StateOfOne };
CommandAttrs attrsOfCommand(int id);

// Integer forms accepted for a command id: optional sign and decimal digits, or '$'/"0x" and hex
// digits, as every integer of the complex's files is read; false for anything else, empty included.
bool parseInt(std::string_view text, int& value);

class RequestScanner {
public:
    using Handler = std::function<void(const Request&)>;

    // Scans newly received bytes; calls onRequest for every request found, in stream order.
    // Afterwards at most kMaxTailBytes are kept.
    void feed(std::string_view bytes, const Handler& onRequest);

    // True when the last feed left a command whose id is complete waiting for its attributes.
    bool holdsCommand() const { return held_; }
    // What ends a held command's wait: the stream paused (the connection is still open), or the
    // connection closed.
    enum class End { Pause, Closed };
    // Held commands act now with the keys that have arrived, missing keys counting 0; but a
    // command whose bytes end inside a tag or a quoted value keeps waiting at a pause and is
    // dropped at the close. An unfinished keyword or command id stays in the tail, to be joined
    // with the bytes that follow.
    void flushHeld(End end, const Handler& onRequest);
    // A command's attributes ran past kMaxCommandBytes (or one of its values past kMaxValueBytes):
    // the stream is no request of the protocol. The scanner keeps nothing and takes nothing more.
    bool overflowed() const { return overflowed_; }

    // Bytes kept for the next read.
    std::size_t tailSize() const { return buf_.size() - pos_; }
    void reset();

private:
    enum class Step { Done, NeedMore };
    Step scanAt(std::size_t p, std::size_t& next, const Handler& onRequest);
    Step commandAt(std::size_t p, std::size_t& next, const Handler& onRequest);

    std::string buf_;          // received bytes; [pos_, end) not yet decided
    std::size_t pos_ = 0;      // first undecided position
    char prev_ = ' ';          // byte before buf_[0] (for the attribute-name boundary)
    bool held_ = false;        // the scan stopped at a command waiting for its attributes
    bool flushing_ = false;    // within flushHeld: the end of the bytes ends every command
    End flushEnd_ = End::Pause;
    bool overflowed_ = false;
};

}  // namespace kavox::integration
