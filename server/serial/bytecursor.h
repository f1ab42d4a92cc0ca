// A read cursor over received bytes that never reads past the end: a read beyond the last byte
// returns 0 and marks the cursor failed, so a decoder checks ok() once after its reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kavox::serial {

class ByteCursor {
public:
    explicit ByteCursor(std::span<const uint8_t> bytes, size_t pos = 0) : bytes_(bytes), pos_(pos) {}

    // True while every read so far lay within the bytes.
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    bool has(size_t n) const { return remaining() >= n; }

    // The next byte; 0 and failed when none is left.
    uint8_t u8() {
        if (!has(1)) {
            ok_ = false;
            return 0;
        }
        return bytes_[pos_++];
    }
    // A 16-bit value, high byte first.
    uint16_t be16() {
        const uint16_t hi = u8();
        return static_cast<uint16_t>((hi << 8) | u8());
    }
    // The byte at offset ahead of the cursor without moving; 0 and failed past the end.
    uint8_t peek(size_t ahead = 0) {
        if (!has(ahead + 1)) {
            ok_ = false;
            return 0;
        }
        return bytes_[pos_ + ahead];
    }
    // Skips n bytes; failed (and at the end) when fewer are left.
    void skip(size_t n) {
        if (!has(n)) {
            ok_ = false;
            pos_ = bytes_.size();
            return;
        }
        pos_ += n;
    }
    // The next n bytes as a span; empty and failed when fewer are left.
    std::span<const uint8_t> take(size_t n) {
        if (!has(n)) {
            ok_ = false;
            return {};
        }
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_;
    bool ok_ = true;
};

}  // namespace kavox::serial
