// What every device family's model offers beyond answering bytes: the device lines of the devsim
// script and control socket, and the report of what its devices received. One folder per family
// under tools/devsim/ holds its model; tools/devsim/script knows them by name.
#pragma once

#include "tools/devsim/core/line.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavox::devsim {

// One frame a device of the line received.
struct Heard {
    std::string device;  // the device as the family names it in "dev" lines ("5", "1 3")
    std::vector<uint8_t> frame;
};

class LineModel : public LineHandler {
public:
    // The words of "dev <line> ..." after the line: a device and optionally one of its settings.
    // Returns an error text, or nothing when the line was applied. Thread-safe.
    virtual std::optional<std::string> device(const std::vector<std::string_view>& words) = 0;
    // Frames the line's devices received, oldest first (at most kHeardMax). Thread-safe.
    virtual std::vector<Heard> heard() const = 0;
    virtual void clearHeard() = 0;

    static constexpr size_t kHeardMax = 10000;
};

}  // namespace kavox::devsim
