// A named shared-memory area of one installation: the file <runtime folder>/<name>, mode 0600,
// mapped shared by every program that opens it.
//
// Every holder keeps a shared flock on the file for as long as it has the area open. An opener
// that can take the lock exclusively is alone, so whatever the file holds is left from a holder
// that ended (perhaps crashed): it zero-fills the area before it downgrades to shared. A crashed
// server therefore never leaves stale data, say a "server up" flag, for the next opener.
#pragma once

#include <cstddef>
#include <string>

namespace kavox {

class SharedArea {
public:
    SharedArea() = default;
    ~SharedArea() { close(); }
    SharedArea(const SharedArea&) = delete;
    SharedArea& operator=(const SharedArea&) = delete;
    SharedArea(SharedArea&& other) noexcept;
    SharedArea& operator=(SharedArea&& other) noexcept;

    // Opens (creating when missing) the area of that name and maps sizeBytes of it; the file grows
    // to sizeBytes when it is shorter. False with *error (when given) filled when the runtime
    // folder is refused, the name is not a plain file name, or the file cannot be opened or mapped.
    bool open(const std::string& name, std::size_t sizeBytes, std::string* error = nullptr);
    // Unmaps the area and gives up this holder's lock.
    void close();

    bool isOpen() const { return data_ != nullptr; }
    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // True when this opener found no other holder and zero-filled the area.
    bool zeroFilled() const { return zeroFilled_; }

private:
    int fd_ = -1;  // holder descriptor: carries the shared flock, never mapped
    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool zeroFilled_ = false;
};

}  // namespace kavox
