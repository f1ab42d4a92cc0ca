// wardview's module log: one text file in the working directory, one line per entry beginning
// with the local date and time ("2019/12/11 10:20:30 ") and ending with a line break. All tasks of
// the module write through one logger, which serialises the writes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kavox::view {

inline constexpr char kLogFile[] = "wardview.log";
inline constexpr char kPreviousLogFile[] = "wardview.log.0";
inline constexpr uint64_t kLogRotateBytes = 1048576;  // a larger log becomes the previous generation

// At start: a log larger than kLogRotateBytes (strictly) is renamed to previous, replacing an older
// one. A failed rename is ignored. True when it was renamed.
bool RotateLog(const std::string& log = kLogFile, const std::string& previous = kPreviousLogFile);

class ModuleLog {
public:
    ~ModuleLog();

    // Opens path for appending (created 0644 when missing; not inherited by started programs).
    // False when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const;

    // One entry; a text that already ends with a line break gets no second one. Before open (or
    // after a failed one) the entry goes to standard error.
    void write(const std::string& text);

private:
    mutable std::mutex mutex_;
    int fd_ = -1;
};

// The process-wide logger of the module.
ModuleLog& HostLog();
inline void Log(const std::string& text) {
    HostLog().write(text);
}

}  // namespace kavox::view
